/*
 * Starts the built test host as a child process, with the plug-in's path ahead of the caller's
 * arguments, and collects its output, errors and running time. run() blocks until the host ends or
 * 60 seconds are over; line() then picks single values out of the collected output. A test that
 * needs the install setting writes it before run(), since the plug-in reads it in the other
 * process.
 */
#include "filterhostrun.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

namespace {
const QString kTestHost = QStringLiteral(VELMORA_BINARY_DIR "/tests/filter-testhost");
const QString kPlugin = QStringLiteral(VELMORA_BINARY_DIR "/lib/libfilter.so");
constexpr int kRunTimeoutMs = 60000;
} // namespace

bool FilterHostRun::writeInstallSetting(const QString &value) {
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Velmora");
    if (!QDir().mkpath(config))
        return false;
    QFile settings(config + QStringLiteral("/Velmora Lumicor Alpha.conf"));
    if (!settings.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A null value leaves the file empty, as opening has truncated it; an empty but non-null one
    // still writes an InstallDir line.
    return value.isNull() || settings.write("[General]\nInstallDir=" + value.toUtf8() + "\n") > 0;
}

FilterHostRun FilterHostRun::run(const QStringList &arguments, const QProcessEnvironment &extra,
                                 const std::function<void(const QString &err)> &watch) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(extra);
    process.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    process.start(kTestHost, QStringList{kPlugin} + arguments);
    FilterHostRun result;
    QByteArray err;
    const auto finished = [&] {
        if (!watch)
            return process.waitForFinished(kRunTimeoutMs);
        process.setReadChannel(QProcess::StandardError);
        while (process.state() != QProcess::NotRunning && timer.elapsed() < kRunTimeoutMs) {
            if (process.waitForReadyRead(100)) {
                err += process.readAllStandardError();
                // The whole buffer is decoded each time, so a UTF-8 character split between two
                // reads comes out right once its rest has arrived.
                watch(QString::fromUtf8(err));
            }
        }
        return process.state() == QProcess::NotRunning || process.waitForFinished(0);
    };
    // After a timeout out stays empty and elapsedMs 0; the second wait collects the killed
    // process.
    if (!finished()) {
        process.kill();
        process.waitForFinished();
        result.err = QStringLiteral("test host did not finish");
        return result;
    }
    result.elapsedMs = timer.elapsed();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    // The watch loop has already taken part of the errors into err, so the remainder is appended
    // to it.
    result.err = QString::fromUtf8(err + process.readAllStandardError());
    if (process.exitCode() != 0)
        result.err += QStringLiteral("exit code %1").arg(process.exitCode());
    return result;
}

QString FilterHostRun::line(const QString &name) const {
    const QRegularExpression re(QStringLiteral("^%1 (.*)$").arg(QRegularExpression::escape(name)),
                                QRegularExpression::MultilineOption);
    return re.match(out).captured(1);
}
