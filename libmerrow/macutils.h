#pragma once

#include <QColorSpace>
#include <QObject>
#include <QQuickWindow>
#include <QString>
#include <QStringList>

/// The native window and dialog helpers: the main window's title bar, the monitor's colour
/// profile and modal alerts. Alerts answer with the pressed button's code: 1000 for the first
/// button, 1001 for the second, 1002 for the third.
///
/// The window and alert slots run on the GUI thread of a widget application and block it
/// while an alert is open; getMonitorColorSpace may be called from any thread. Keeps no state
/// beyond one X connection, opened on first use and shared by all threads.
class MacUtils : public QObject {
    Q_OBJECT
public:
    explicit MacUtils(QObject *parent = nullptr);

public slots:
    /// The window keeps the title bar the system draws; nothing to change on this platform.
    void hideTitleBar(QQuickWindow *window);
    /// The colour profile set on the X11 root window (_ICC_PROFILE), else sRGB. The result may
    /// be invalid when the profile cannot be read; callers check.
    static QColorSpace getMonitorColorSpace();
    /// "Save", "Don't Save", "Cancel".
    int askExitConfirm(const QString &messageText, const QString &informativeText = QString());
    /// "Close", "Cancel".
    int askCloseConfirm(const QString &messageText, const QString &informativeText = QString());
    /// "Apply", "Cancel".
    int askApplyConfirm(const QString &messageText, const QString &informativeText = QString());
    /// Critical alert with the single button "Ok".
    int showAlert(const QString &messageText, const QString &informativeText, bool forceFocus = false);
    /// Critical alert with the given buttons, in order; 0 without buttons (nothing shown).
    int showAlert(const QString &messageText, const QString &informativeText, const QStringList &buttons,
                  bool forceFocus = false);

private:
    int askConfirmation(const QList<QString> &buttons, const QString &messageText,
                        const QString &informativeText);
};
