#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QQmlApplicationEngine;

/// The start-up steps that both modes share, and the command-line path of `main`.

/// The identity both modes give the application object, so that they share one settings
/// store.
constexpr auto kOrganizationName = "Velmora";
constexpr auto kOrganizationDomain = "velmora.example";

/// The arguments after the program path, each decoded as UTF-8.
QStringList getArgList(int argc, char *argv[]);

/// The mode flags: each is set when some argument equals it, in any letter case.
struct ModeFlags {
    static ModeFlags fromArguments(const QStringList &arguments);

    bool help = false;        // "--help", else "-h"
    bool commandLine = false; // "--cli"
    bool logEcho = false;     // "--log"
    /// The command line and the help do not echo log lines unless "--log" is given.
    bool quiet() const { return (help || commandLine) && !logEcho; }
};

/// Sets QT_LOGGING_RULES, starts the log in the log directory and installs its message
/// handler. Returns the log directory.
QString initializeLogging(bool quiet);

/// The log directory: the per-user application-local data location as it is before any
/// application or organisation name is set, + "/Velmora/<application name>/Logs".
QString logDirectoryPath();

/// The program file's real location (from the kernel), not the argument vector's first
/// entry, which whoever starts the program controls. Empty when it cannot be read.
QString programLocation();

/// Settings keys of the crash-report upload; both are deployment configuration, empty
/// unless set, and the token is never logged.
constexpr auto kCrashUploadAddressSetting = "crashReportUploadAddress";
constexpr auto kCrashUploadTokenSetting = "crashReportUploadToken";

/// Starts the crash handler found beside the program (programPath's directory, one level
/// up, "Resources/crashpad/crashpad_handler"), else in the installed location, with the
/// crash database at logDirectory + "/../crashpad". True when it started.
bool startCrashpadHandler(const QString &logDirectory, const QString &programPath);

/// The application directory + "/../Resources/models"; needs an application object.
QString getModelDir();

/// Organisation name and domain, application name and version, shared by every graphical
/// run (and by the QML tests, so that they see what the program sees).
void setApplicationIdentity();

/// The program's own QML modules: "AppContext" (uncreatable AppContext), "TControls" and
/// "TImageSettings" (uncreatable, for its enumeration). Call once, before any engine loads.
void registerQmlTypes();

/// The application font: Roboto from the resources (the Regular face names the family; the
/// other faces join it), at 12 points. Needs an application object.
void setAppFont();

/// The application palette: window #121419, window and button text #F2F4F8, in every colour
/// group. Needs an application object.
void setAppStyle();

/// Runs the graphical mode: application object, host integration, instance election and
/// hand-off, names, translations, font and palette, QML registrations, context, engine and
/// main window, event loop, shut-down. Returns the exit status: 0 when a running instance took
/// this launch's host request, -1 when the main window could not be created, else the event
/// loop's result. afterLoad, when given, runs once the main window is loaded, before the
/// event loop starts.
int runGraphicalMode(int &argc, char **argv, const QString &logDirectory,
                     const std::function<void(QQmlApplicationEngine &)> &afterLoad = {});

/// Runs the help (and returns 0) or the batch mode, which ends the process with its exit
/// status as soon as the batch is over.
int runCommandLine(int &argc, char **argv, const ModeFlags &flags, const QString &logDirectory);
