/*
 * Runs a child process to its end or a timeout, collecting its status and output, and reads back
 * the most recently modified log. The log directory is resolved in the calling process, so the
 * environment given to the child does not affect it.
 */
#include "programrun.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

Run runProgram(const QStringList &arguments, const QString &program, const QProcessEnvironment &environment,
               const std::function<void()> &childSetup) {
    QProcess process;
    process.setProcessEnvironment(environment);
    if (childSetup)
        process.setChildProcessModifier(childSetup);
    process.start(program, arguments);
    Run run;
    run.finished = process.waitForFinished(kRunTimeoutMs);
    if (run.finished) {
        run.crashed = process.exitStatus() == QProcess::CrashExit;
        // An exit code is meaningful only after a normal exit.
        run.status = run.crashed ? -1 : process.exitCode();
    } else {
        // Waiting again after the kill lets the process end before its partial output is read.
        process.kill();
        process.waitForFinished();
    }
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QString logDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           "/Velmora/Velmora Lumicor Alpha/Logs";
}

QString newestLog() {
    const QStringList logs = QDir(logDirectory()).entryList({"*.vmlog"}, QDir::Files, QDir::Time);
    // QDir::Time sorts newest first; with no logs the path is the directory itself, which fails to
    // open, giving an empty string.
    QFile file(QDir(logDirectory()).filePath(logs.value(0)));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
