#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

/// Drives an ExifTool program that runs as a separate process in stay-open mode: each
/// command is written to its standard input as argument lines, queued and run one at a time,
/// and reported through cmdCompleted with both output channels and the time it took.
///
/// Lives in one thread with its process; all calls and signals belong to that thread. Each
/// argument is one line of the argument stream, and ExifTool takes every argument that begins
/// with "-" for an option: pass file names through the files list of command(), which
/// hands them on as absolute paths.
class ZExifToolProcess : public QObject {
    Q_OBJECT
public:
    struct Command {
        int id = 0;
        QString text;
    };

    explicit ZExifToolProcess(QObject *parent = nullptr);
    ~ZExifToolProcess() override;

    /// The ExifTool program and, when not empty, the Perl interpreter that runs it.
    void setProgram(const QString &etExePath, const QString &perlExePath = QString());
    void start();
    /// Queues a command; its id, or 0 when it was refused (not running, ended, empty, or an
    /// argument holding a line break).
    int command(const QList<QByteArray> &args);
    /// The same with file names after the options, each as an absolute path so that no name
    /// can be read as an option.
    int command(const QList<QByteArray> &options, const QStringList &files);

    bool isRunning() const;
    bool isBusy() const;
    qint64 processId() const;
    QProcess::ProcessState state() const;
    QProcess::ExitStatus exitStatus() const;
    QProcess::ProcessError error() const;
    QString errorString() const;
    bool waitForStarted(int msecs = 30000) const;
    bool waitForFinished(int msecs = 30000) const;

public slots:
    /// Ends stay-open mode (the tool then exits on its own), or terminates a process that is
    /// not running yet. Does not wait.
    void terminate();
    void kill();

signals:
    void started();
    void finished(int exitCode, QProcess::ExitStatus exitStatus);
    void stateChanged(QProcess::ProcessState newState);
    void errorOccurred(QProcess::ProcessError error);
    void cmdCompleted(int cmdId, int execTime, const QByteArray &cmdOutputChannel,
                      const QByteArray &cmdErrorChannel);

private slots:
    void onStarted();
    void onFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void onStateChanged(QProcess::ProcessState newState);
    void onErrorOccurred(QProcess::ProcessError error);
    void onReadyReadStandardOutput();
    void onReadyReadStandardError();

private:
    struct Channel {
        int awaitedId = 0;
        bool ready = false;
        QByteArray buffer;
    };

    void execNextCmd();
    void readOutput(QProcess::ProcessChannel channel);
    void setProcessErrorAndEmit(QProcess::ProcessError error, const QString &description);

    QString m_etExePath;
    QString m_perlExePath;
    QProcess *m_process = nullptr;
    QElapsedTimer m_execTimer;
    QList<Command> m_cmdQueue;
    int m_cmdRunning = 0;
    Channel m_channels[2];
    bool m_writeChannelIsClosed = true;
    QProcess::ProcessError m_processError = QProcess::UnknownError;
    QString m_errorString;
};
