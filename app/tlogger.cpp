/*
 * Sends Qt messages through one global logger to a log file and, unless quiet, to standard error.
 * Start-up calls initialize, which prunes old files and creates the logger; the static handler
 * then forwards each message to it. Messages that arrive while there is no logger are dropped
 * after a single notice. A line is formatted without a lock, and only the write to the shared file
 * is serialized.
 */
#include "tlogger.h"

#include <benchmark/elapsedtime.h>

#include <QDateTime>
#include <QFileInfo>
#include <QTextStream>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

constexpr auto kLogExtension = ".vmlog";
// A bound on the "-n" suffixes tried: a directory that refuses every name would loop forever.
constexpr int kMaxNameAttempts = 10000;

// Plain pointer, so that a message arriving after the owner's destruction at exit still
// finds a well-defined null.
std::unique_ptr<TLogger> s_logger; // the global logger; closes its file at process exit
bool s_initializedLogged = false;
bool s_missingLoggerReported = false;

// One value per thread, so each thread measures the gap between its own lines and needs no lock.
// Living outside the class also lets the const getLogDelta update it.
thread_local quint64 t_lastLineTime = 0;

quint64 nowNanoseconds() {
    using namespace std::chrono;
    // Cut to whole microseconds before scaling, so the last three digits of the result are zero.
    const auto us = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    return quint64(us) * 1000;
}

} // namespace

QString formatDuration(quint64 nanoseconds) {
    // The same aligned form as the "[Benchmark]" lines, so both read alike in one log.
    return benchmark::ElapsedTime(std::chrono::nanoseconds(nanoseconds)).toString(true);
}

void TLogger::initialize(const QString &directory, bool quiet) {
    s_logger.reset();
    // Pruning runs before the new file exists, so the limit does not count it: 12 old files are
    // cut to 10, and the new one makes 11.
    cleanLogs(directory, !quiet);
    s_logger = std::make_unique<TLogger>(directory, quiet);
    // Announced once per process, even when logging is restarted into another directory.
    if (!quiet && !s_initializedLogged) {
        s_initializedLogged = true;
        qInfo() << "Logger initialized";
    }
}

void TLogger::logHandler(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (s_logger) {
        s_logger->log(type, context, message);
        return;
    }
    if (!s_missingLoggerReported) {
        s_missingLoggerReported = true;
        std::fputs("Must call TLogger::initialize before logging\n", stderr);
        std::fflush(stderr);
    }
}

QString TLogger::currentLogFile() {
    return s_logger ? s_logger->logFilePath : QString();
}

void TLogger::cleanLogs(const QString &directory, bool verbose) {
    const QDir dir(directory);
    // Sorting by time puts the newest file first, so taking names from the end removes the oldest.
    QStringList names =
        dir.entryList({QStringLiteral("*") + kLogExtension}, QDir::Files | QDir::NoSymLinks, QDir::Time);
    if (verbose) {
        qInfo() << "Checking if log directory should be pruned. Currently have" << names.size()
                << "log files.";
        if (names.size() <= kMaxLogFiles) {
            qInfo() << "Log file count is within bounds";
            return;
        }
        qInfo() << "Number of logs exceeds max number to keep (" << kMaxLogFiles
                << "). Cleaning excess logs.";
    }
    // Each name leaves the list whether or not its file could be deleted, so the loop ends even
    // when a deletion fails.
    while (names.size() > kMaxLogFiles) {
        const QString path = dir.absoluteFilePath(names.takeLast());
        if (!QFile::remove(path) && verbose)
            qWarning() << "Error deleting log file:" << path;
    }
}

TLogger::TLogger(const QString &directory, bool quiet) : logDir(directory), quiet(quiet) {
    logDir.mkpath(logDir.absolutePath());
    openNewFile();
}

void TLogger::openNewFile() {
    // Created exclusively: another instance started in the same second takes the next
    // suffix instead of truncating this file.
    for (int n = 0; n < kMaxNameAttempts; ++n) {
        logFilePath = generateFilename(n);
        logFile.setFileName(logFilePath);
        // Opening fails when the file already exists, which leads to the next suffix. If no
        // attempt succeeds, the file stays closed and log skips it.
        if (logFile.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return;
        if (!QFileInfo::exists(logFilePath))
            return; // not a name clash: the directory refuses the file; log to stderr only
    }
}

QString TLogger::generateFilename(int n) const {
    // The seconds are not padded: second 5 is written "5", not "05". Names therefore do not sort
    // strictly by time, and pruning relies on the modification time instead.
    const QString base = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-hh-mm-s"));
    const QString suffix = n > 0 ? QStringLiteral("-%1").arg(n) : QString();
    return logDir.absoluteFilePath(base + suffix + kLogExtension);
}

// The texts are all five characters wide, so the messages behind them line up. A type outside the
// list gives an empty text, which makes log drop the message.
QString TLogger::getLogPrefix(QtMsgType type) const {
    switch (type) {
    case QtDebugMsg:
        return QStringLiteral("Debug");
    case QtInfoMsg:
        return QStringLiteral("Info ");
    case QtWarningMsg:
        return QStringLiteral("Warn ");
    case QtCriticalMsg:
        return QStringLiteral("Error");
    case QtFatalMsg:
        return QStringLiteral("Fatal");
    }
    return QString();
}

// Qt leaves the file and function null when a build does not record message contexts, so both are
// checked. A full suffix reads " | (main.cpp:12, run)".
QString TLogger::getLogSuffix(const QMessageLogContext &context) const {
    if (!context.file || !*context.file)
        return QString();
    QString suffix = QStringLiteral(" | (%1:%2").arg(QString::fromUtf8(context.file)).arg(context.line);
    if (context.function && *context.function)
        suffix += QStringLiteral(", ") + QString::fromUtf8(context.function);
    return suffix + QLatin1Char(')');
}

quint64 TLogger::getLogDelta() const {
    const quint64 now = nowNanoseconds();
    const quint64 delta = t_lastLineTime == 0 ? 0 : now - t_lastLineTime;
    t_lastLineTime = now;
    return delta;
}

void TLogger::log(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    // Taken before the prefix check, so even a dropped message restarts the thread's interval.
    const QString deltaText = formatDuration(getLogDelta());
    const QString prefix = getLogPrefix(type);
    if (prefix.isEmpty())
        return;
    // All values go into one arg call, which fills the placeholders in a single pass. With chained
    // calls, a "%1" inside the message text could be replaced by a later value.
    const QString line =
        QStringLiteral("[%1, %2] [%3] %4 | %5 %6\n")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")), deltaText,
                 QString::number(quintptr(QThread::currentThreadId()), 16), prefix, message,
                 getLogSuffix(context));
    {
        // The scope limits the lock to the file. The echo below runs outside it, so lines of
        // different threads may appear on standard error in another order than in the file.
        QMutexLocker lock(&mutex);
        if (logFile.isOpen() && logFile.isWritable()) {
            QTextStream stream(&logFile);
            stream.setEncoding(QStringConverter::Utf8);
            stream << line;
            // Two buffers are emptied: the stream's into the file object, then the file object's
            // to the system, so a line is not lost if the process crashes right after.
            stream.flush();
            logFile.flush();
        }
    }
    if (!quiet) {
        const QByteArray bytes = line.toUtf8();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
        std::fflush(stderr);
    }
}
