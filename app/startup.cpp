#include "startup.h"

#include "appcontext.h"
#include "appinfo.h"
#include "cliapplication.h"
#include "controlsregistration.h"
#include "macutils.h"
#include "tformat.h"
#include "tintegrations.h"
#include "tintercom.h"
#include "tlogger.h"

#include "client/crash_report_database.h"
#include "client/crashpad_client.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLocale>
#include <QPalette>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QSettings>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTranslator>
#include <QtQml/qqml.h>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr auto kHandlerInBundle = "/Resources/crashpad/crashpad_handler";
constexpr auto kMainWindowUrl = "qrc:/imageenhance/main.qml";
constexpr int kHandOffTimeoutMs = 5000;

// The first translation the user's languages find, installed on the application; the
// resources carry none yet, so the search ends without one.
void setupTranslations(QApplication &application, QTranslator &translator) {
    for (const QString &language : QLocale::system().uiLanguages()) {
        if (translator.load(QStringLiteral(":/i18n/mainapp_") + QLocale(language).name())) {
            application.installTranslator(&translator);
            return;
        }
    }
}

// Written by the termination handler, read by the event loop.
int gTerminationPipe[2] = {-1, -1};

void onTerminationSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(gTerminationPipe[1], &byte, 1);
}

// A termination request (a host ending its filter run, the session ending) ends the event loop
// as a quit does, so that the application cleans up after itself: the host hears how the
// session ended and the private copies of its images are removed. A request that comes before
// the loop runs waits in the pipe.
void quitOnTerminationRequest(QCoreApplication &application) {
    if (::pipe2(gTerminationPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning() << "Cannot watch for termination requests";
        return;
    }
    auto *notifier = new QSocketNotifier(gTerminationPipe[0], QSocketNotifier::Read, &application);
    QObject::connect(notifier, &QSocketNotifier::activated, &application, [] {
        qInfo() << "Termination requested, quitting";
        QCoreApplication::exit(128 + SIGTERM);
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
}

// A launch with a host request either serves it here (when this instance is the server) or
// hands it to the server.
void handOffHostRequest(const TIntegrations &integrations, TIntercom &intercom) {
    const HostIntegration *host = integrations.hostIntegration.get();
    if (!host || !host->hasHandOff())
        return;
    const QString editor = host->hostEditorName();
    if (intercom.isServer()) {
        emit intercom.setExternalEditor(editor);
        return;
    }
    emit intercom.send(QStringLiteral("plugin:") + editor + QStringLiteral("::") + host->handOffPayload(),
                       kHandOffTimeoutMs);
}

} // namespace

QStringList getArgList(int argc, char *argv[]) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromUtf8(argv[i]);
    return arguments;
}

ModeFlags ModeFlags::fromArguments(const QStringList &arguments) {
    // Arguments after "--" are file names, never options.
    const QStringList options = arguments.mid(0, arguments.indexOf(QLatin1String("--")));
    const auto has = [&](const char *flag) {
        return options.contains(QLatin1String(flag), Qt::CaseInsensitive);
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

void setAppFont() {
    const QStringList faces{"Regular", "Italic",       "Light", "LightItalic",
                            "Medium",  "MediumItalic", "Bold",  "BoldItalic"};
    int regularId = -1;
    for (const QString &face : faces) {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/Roboto-%1.ttf").arg(face));
        if (face == faces.first())
            regularId = id;
    }
    QFont font;
    if (regularId < 0) {
        qCritical() << "Could not load Roboto font from resources. Default font may not look correct. ID:"
                    << regularId;
        font = QFont(QStringLiteral("Roboto"));
        font.setStyleHint(QFont::SansSerif);
    } else {
        qInfo() << "Loaded Roboto font from resources";
        font = QFont(QFontDatabase::applicationFontFamilies(regularId).value(0));
    }
    font.setPointSize(12);
    QGuiApplication::setFont(font);
}

void setAppStyle() {
    QPalette palette;
    palette.setBrush(QPalette::Window, QColor(18, 20, 25));
    // The theme's secondary button: the light button text must stand on a dark button.
    palette.setBrush(QPalette::Button, QColor(77, 81, 88));
    palette.setBrush(QPalette::ButtonText, QColor(242, 244, 248));
    palette.setBrush(QPalette::WindowText, QColor(242, 244, 248));
    QGuiApplication::setPalette(palette);
}

int runGraphicalMode(int &argc, char **argv, const QString &logDirectory,
                     const std::function<void(QQmlApplicationEngine &)> &afterLoad) {
    qInfo() << "Creating application";
    QApplication application(argc, argv);
    quitOnTerminationRequest(application);
    TIntegrations integrations(QCoreApplication::arguments());
    // The election happens in the constructor.
    auto intercom = std::make_unique<TIntercom>(&application);
    QObject::connect(intercom.get(), &TIntercom::mergeInstance, &integrations, &TIntegrations::mergeInstance);

    handOffHostRequest(integrations, *intercom);
    if (!intercom->isServer() && !intercom->waitForContinue()) {
        // The running instance took this launch's request.
        integrations.cleanup();
        intercom.reset();
        return 0;
    }
    integrations.setup(&application, intercom.get());

    qInfo() << "Using Graphics API Index" << int(QQuickWindow::graphicsApi());
    setApplicationIdentity();

    qInfo() << "Setting up translations";
    QTranslator translator;
    setupTranslations(application, translator);
    qInfo() << "Finished setting up translations";

    setAppFont();
    setAppStyle();

    qInfo() << "Initializing QML engine";
    registerQmlTypes();
    AppContext context(getModelDir(), logDirectory);
    TFormat format;

    const QUrl mainUrl(QString::fromLatin1(kMainWindowUrl));
    int status = 0;
    {
        QQmlApplicationEngine engine;
        // Qt 6.4 does not look for imports in the resources by itself.
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlContext *root = engine.rootContext();
        root->setContextProperty(QStringLiteral("appContext"), &context);
        root->setContextProperty(QStringLiteral("tIntegrations"), &integrations);
        root->setContextProperty(QStringLiteral("tIntercom"), intercom.get());
        root->setContextProperty(QStringLiteral("TFormat"), &format);
        // The native dialogs object lives as long as the application.
        root->setContextProperty(QStringLiteral("macUtils"), new MacUtils(&application));
        QObject::connect(
            &engine, &QQmlApplicationEngine::objectCreated, &application,
            [mainUrl](QObject *object, const QUrl &url) {
                if (!object && url == mainUrl)
                    QCoreApplication::exit(-1);
            },
            Qt::QueuedConnection);

        qInfo() << "QML engine initialized";
        engine.load(mainUrl);
        qInfo() << "QML engine loaded";
        if (afterLoad)
            afterLoad(engine);

        status = QApplication::exec();

        integrations.cleanup();
        qInfo() << "Exiting app:" << status;
        qInstallMessageHandler(nullptr);
        intercom.reset();
    }
    return status;
}

int runCommandLine(int &argc, char **argv, const ModeFlags &flags, const QString &logDirectory) {
    CLIApplication cli(argc, argv);
    if (flags.help)
        return 0;
    const AppContext context(getModelDir(), logDirectory);
    const int status = cli.run(context);
    // Once the run is over every output is written, named and reported, and each log line is
    // in its file. Tearing down the interpreters, threads and libraries would only make the
    // batch end later, so the process ends here and leaves that to the system.
    std::fflush(nullptr);
    std::_Exit(status);
}
