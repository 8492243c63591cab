#include "appinfo.h"
#include "startup.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[]) {
    const QStringList arguments = getArgList(argc, argv);
    const ModeFlags flags = ModeFlags::fromArguments(arguments);
    const QString logDirectory = initializeLogging(flags.quiet());
    startCrashpadHandler(logDirectory, programLocation());
    crashIfRequestedForTest();

    if (flags.help || flags.commandLine)
        return runCommandLine(argc, argv, flags, logDirectory);

    QCoreApplication app(argc, argv);
    QTextStream(stdout) << AppInfo::nameAndVersion() << Qt::endl;
    return 0;
}
