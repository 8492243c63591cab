#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>

/// Test double of the system's browser (context property `urlOpener`): it takes every web
/// address that Qt.openUrlExternally opens while it lives and records it in `urls`, so tests
/// open nothing. Lives on the GUI thread.
class FakeUrlOpener : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList urls READ urls NOTIFY urlsChanged)
public:
    explicit FakeUrlOpener(QObject *parent = nullptr);
    ~FakeUrlOpener() override;

    QStringList urls() const { return m_urls; }
    Q_INVOKABLE void clear();

public slots:
    void openUrl(const QUrl &url);

signals:
    void urlsChanged();

private:
    QStringList m_urls;
};
