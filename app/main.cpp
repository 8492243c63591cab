#include "startup.h"

#include <QtQml/qqmlextensionplugin.h>

// The QML module of the user interface is linked in statically.
Q_IMPORT_QML_PLUGIN(imageenhancePlugin)

int main(int argc, char *argv[]) {
    const QStringList arguments = getArgList(argc, argv);
    const ModeFlags flags = ModeFlags::fromArguments(arguments);
    const QString logDirectory = initializeLogging(flags.quiet());
    startCrashpadHandler(logDirectory, programLocation());

    if (flags.help || flags.commandLine)
        return runCommandLine(argc, argv, flags, logDirectory);
    return runGraphicalMode(argc, argv, logDirectory);
}
