#pragma once

#include <QString>
#include <QThread>

#include <memory>

/// The worker thread of a threaded facade (reader, writer, image view, engine, intercom). The
/// facade owns it;
/// the worker object is created without parent, moved in with `adopt` and deleted when the
/// thread finishes.
///
/// Stopping follows one rule for every facade: quit and wait, then terminate and wait. A
/// thread that still runs after both waits is left alive together with its worker, because
/// destroying a running QThread aborts the process; the critical line says so.
class WorkerThread {
public:
    /// workerName names the worker class in the stop log lines ("TImageReaderWorker");
    /// stoppedLine replaces the line of a clean stop ("<workerName> thread stopped").
    explicit WorkerThread(QString workerName, QString stoppedLine = QString());
    ~WorkerThread();
    WorkerThread(const WorkerThread &) = delete;
    WorkerThread &operator=(const WorkerThread &) = delete;

    /// Moves worker (which must have no parent) into the thread and deletes it when the
    /// thread finishes.
    void adopt(QObject *worker);
    /// Starts the thread with the inherited priority.
    void start();
    /// Stops the thread as described above. Returns false when it still runs; the thread
    /// object and its worker are then released and stay alive.
    bool stop(int quitWaitMs = 5000, int terminateWaitMs = 5000);

    QThread *thread() const { return m_thread.get(); }

private:
    QString m_workerName;
    QString m_stoppedLine;
    std::unique_ptr<QThread> m_thread;
};
