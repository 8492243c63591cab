#pragma once

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QString>
#include <QtGlobal>

/// A duration as value and unit, padded to fixed widths ("  1.50 ms", "  1.50  m").
QString formatDuration(quint64 nanoseconds);

/// The process-wide log: one file per run in the log directory, one formatted line per
/// message, echoed to standard error unless quiet. Any thread may log; `initialize` runs
/// during single-threaded start-up. The logger that `initialize` creates lives until the
/// process ends.
class TLogger {
public:
    /// (Re)starts logging into the directory; prunes it to the newest log files first.
    static void initialize(const QString &directory, bool quiet);
    /// The message handler to install; forwards to the current logger.
    static void logHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);
    /// This run's log file, or an empty text when logging has not started.
    static QString currentLogFile();
    /// Deletes the oldest "*.vmlog" files (by modification time) beyond the newest 10.
    static void cleanLogs(const QString &directory, bool verbose);

    static constexpr int kMaxLogFiles = 10;

    /// Creates the directory and a new log file in it; never reuses an existing file.
    TLogger(const QString &directory, bool quiet);
    TLogger(const TLogger &) = delete;
    TLogger &operator=(const TLogger &) = delete;

    void log(QtMsgType type, const QMessageLogContext &context, const QString &message);

    /// The path of a new log file named after the current time; n > 0 adds the suffix "-n".
    QString generateFilename(int n = 0) const;
    QString getLogPrefix(QtMsgType type) const;
    QString getLogSuffix(const QMessageLogContext &context) const;
    /// Nanoseconds since the calling thread's previous line (0 for its first); records now.
    quint64 getLogDelta() const;

private:
    void openNewFile();

    QMutex mutex;
    QString logFilePath;
    QFile logFile;
    QDir logDir;
    bool quiet = false;
};
