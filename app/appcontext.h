#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

/// The fixed facts of the running application, for QML (context property `appContext`)
/// and the command line. Every value is set at construction and never changes. Use it from
/// the thread that created it.
class AppContext : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Cannot create AppContext from QML")
    Q_PROPERTY(QString appName READ appName CONSTANT)
    Q_PROPERTY(QString cname READ cname CONSTANT)
    Q_PROPERTY(QString webApiKey READ webApiKey CONSTANT)
    Q_PROPERTY(QString appVersion READ appVersion CONSTANT)
    Q_PROPERTY(bool isAlpha READ isAlpha CONSTANT)
    Q_PROPERTY(bool isBeta READ isBeta CONSTANT)
    Q_PROPERTY(bool isDev READ isDev CONSTANT)
    Q_PROPERTY(bool isWindows READ isWindows CONSTANT)
    Q_PROPERTY(bool isMac READ isMac CONSTANT)
    Q_PROPERTY(QString modelDirectory READ modelDirectory CONSTANT)
    Q_PROPERTY(QString logDirectory READ logDirectory CONSTANT)

public:
    /// Settings key of the web-service key; it is deployment configuration, empty unless set.
    static constexpr auto kWebApiKeySetting = "webApiKey";

    /// Reads the application name as it is now and the web-service key from the settings
    /// store of the current organisation and application.
    AppContext(const QString &modelDirectory, const QString &logDirectory);

    QString appName() const { return m_appName; }
    QString cname() const { return m_cname; }
    QString webApiKey() const { return m_webApiKey; }
    QString appVersion() const { return m_appVersion; }
    bool isAlpha() const { return true; }
    bool isBeta() const { return false; }
    bool isDev() const { return false; }
    bool isWindows() const { return false; }
    bool isMac() const { return false; }
    QString modelDirectory() const { return m_modelDirectory; }
    QString logDirectory() const { return m_logDirectory; }

private:
    const QString m_appName;
    const QString m_cname;
    const QString m_webApiKey;
    const QString m_appVersion;
    const QString m_modelDirectory;
    const QString m_logDirectory;
};
