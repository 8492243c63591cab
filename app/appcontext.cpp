/*
 * Sets every member in the initialiser list, since they are const; the organisation and
 * application names must be set beforehand, because QSettings() picks its store by them.
 */
#include "appcontext.h"

#include "appinfo.h"

#include <QCoreApplication>
#include <QSettings>

AppContext::AppContext(const QString &modelDirectory, const QString &logDirectory) :
    m_appName(QCoreApplication::applicationName()), m_cname(QStringLiteral("LUMICOR")),
    m_webApiKey(QSettings().value(kWebApiKeySetting).toString()), m_appVersion(AppInfo::version()),
    m_modelDirectory(modelDirectory), m_logDirectory(logDirectory) {}
