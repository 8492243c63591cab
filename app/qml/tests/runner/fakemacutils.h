#pragma once

#include <QColorSpace>
#include <QObject>
#include <QQuickWindow>
#include <QString>
#include <QStringList>
#include <QVariantList>

/// Test double of the native dialogs object (context property `macUtils`): alerts show
/// nothing and answer `answer` at once (1000, the first button, unless the test sets another
/// code); every call is recorded in `calls` as {"name", "args"}. Lives on the GUI thread.
class FakeMacUtils : public QObject {
    Q_OBJECT
    Q_PROPERTY(int answer MEMBER m_answer)
    Q_PROPERTY(QVariantList calls READ calls NOTIFY callsChanged)
public:
    using QObject::QObject;

    QVariantList calls() const { return m_calls; }
    Q_INVOKABLE void clearCalls();

public slots:
    void hideTitleBar(QQuickWindow *window);
    QColorSpace getMonitorColorSpace();
    int askExitConfirm(const QString &messageText, const QString &informativeText = QString());
    int askCloseConfirm(const QString &messageText, const QString &informativeText = QString());
    int askApplyConfirm(const QString &messageText, const QString &informativeText = QString());
    int showAlert(const QString &messageText, const QString &informativeText, bool forceFocus = false);
    int showAlert(const QString &messageText, const QString &informativeText, const QStringList &buttons,
                  bool forceFocus = false);

signals:
    void callsChanged();

private:
    int answerCall(const QString &name, const QVariantList &args);

    int m_answer = 1000;
    QVariantList m_calls;
};
