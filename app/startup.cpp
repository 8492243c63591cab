#include "startup.h"

#include "appcontext.h"
#include "appinfo.h"
#include "cliapplication.h"
#include "controlsregistration.h"
#include "tlogger.h"

#include "client/crash_report_database.h"
#include "client/crashpad_client.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QtQml/qqml.h>

#include <csignal>

namespace {
constexpr auto kHandlerInBundle = "/Resources/crashpad/crashpad_handler";
} // namespace

QStringList getArgList(int argc, char *argv[]) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromUtf8(argv[i]);
    return arguments;
}

ModeFlags ModeFlags::fromArguments(const QStringList &arguments) {
    const auto has = [&](const char *flag) {
        return arguments.contains(QLatin1String(flag), Qt::CaseInsensitive);
    };
    ModeFlags flags;
    flags.help = has("--help") || has("-h");
    flags.commandLine = has("--cli");
    flags.logEcho = has("--log");
    return flags;
}

QString logDirectoryPath() {
    const QStringList locations = QStandardPaths::standardLocations(QStandardPaths::AppLocalDataLocation);
    return locations.value(0) + QStringLiteral("/%1/%2/Logs").arg(kOrganizationName, AppInfo::name());
}

QString initializeLogging(bool quiet) {
    qputenv("QT_LOGGING_RULES", "qt.qml.binding.removal.info=true");
    const QString logDirectory = logDirectoryPath();
    TLogger::initialize(logDirectory, quiet);
    qInstallMessageHandler(&TLogger::logHandler);
    qInfo() << "Log directory:" << logDirectory;
    return logDirectory;
}

QString programLocation() {
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

bool startCrashpadHandler(const QString &logDirectory, const QString &programPath) {
    // Read without an application object: the store the graphical mode also uses.
    const QSettings settings(kOrganizationName, AppInfo::name());
    const QString uploadBase = settings.value(kCrashUploadAddressSetting).toString();
    const QString token = settings.value(kCrashUploadTokenSetting).toString();
    const QString uploadAddress = uploadBase.isEmpty() ? QString() : uploadBase + token + "/minidump";

    QString handler;
    if (!programPath.isEmpty())
        handler =
            QFileInfo(QFileInfo(programPath).absolutePath() + "/..").absoluteFilePath() + kHandlerInBundle;
    if (!QFileInfo(handler).isFile())
        handler = QStringLiteral(VELMORA_INSTALL_PREFIX) + kHandlerInBundle;
    const QString database = logDirectory + "/../crashpad";
    const QString attachment = TLogger::currentLogFile();

    if (!QFileInfo(handler).isFile()) {
        qCritical() << "Crashpad handler executable does not exist, cannot start crashpad.";
        qCritical() << "Crashpad handler expected to be found at:" << handler;
        return false;
    }
    const base::FilePath databasePath(database.toStdString());
    const auto crashDatabase = crashpad::CrashReportDatabase::Initialize(databasePath);
    if (!crashDatabase || !crashDatabase->GetSettings())
        return false;
    qInfo() << "Starting Crashpad handler";
    crashDatabase->GetSettings()->SetUploadsEnabled(true);

    const std::map<std::string, std::string> annotations{
        {"appName", AppInfo::name().toStdString()},
        {"appVersion", AppInfo::version().toStdString()},
        {"format", "minidump"},
        {"token", token.toStdString()},
    };
    std::vector<base::FilePath> attachments;
    if (!attachment.isEmpty())
        attachments.emplace_back(QFile::encodeName(attachment).toStdString());
    crashpad::CrashpadClient client;
    return client.StartHandler(base::FilePath(QFile::encodeName(handler).toStdString()), databasePath,
                               databasePath, uploadAddress.toStdString(), annotations, {"--no-rate-limit"},
                               false, false, attachments);
}

QString getModelDir() {
    const QString applicationDir = QCoreApplication::applicationDirPath();
    if (applicationDir.isEmpty())
        qFatal("Application dir path is empty. Make sure this is called after a QApplication instance is "
               "created.");
    return applicationDir + "/../Resources/models";
}

void setApplicationIdentity() {
    QCoreApplication::setOrganizationName(kOrganizationName);
    QCoreApplication::setOrganizationDomain(kOrganizationDomain);
    QCoreApplication::setApplicationName(AppInfo::name());
    QCoreApplication::setApplicationVersion(AppInfo::version());
}

void registerQmlTypes() {
    qmlRegisterUncreatableType<AppContext>("AppContext", 1, 0, "AppContext",
                                           QStringLiteral("Cannot create AppContext from QML"));
    ControlsRegistration::registerQmlTypes();
}

int runCommandLine(int &argc, char **argv, const ModeFlags &flags, const QString &logDirectory) {
    CLIApplication cli(argc, argv);
    if (flags.help)
        return 0;
    const AppContext context(getModelDir(), logDirectory);
    return cli.run(context);
}

void crashIfRequestedForTest() {
    if (qEnvironmentVariableIsSet("VELMORA_CRASH_TEST"))
        std::raise(SIGSEGV);
}
