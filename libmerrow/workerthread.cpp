/*
 * Ties a worker object's life to one QThread and ends both in a bounded time. Callers adopt the
 * worker, then start the thread. After stop() the thread pointer is null whatever the outcome, so
 * neither adopt() nor start() may follow, and the destructor's own stop() returns at once.
 */
#include "workerthread.h"

#include <QDebug>

WorkerThread::WorkerThread(QString workerName, QString stoppedLine) :
    m_workerName(std::move(workerName)),
    m_stoppedLine(stoppedLine.isEmpty() ? QStringLiteral("%1 thread stopped").arg(m_workerName)
                                        : std::move(stoppedLine)),
    m_thread(std::make_unique<QThread>()) {}

WorkerThread::~WorkerThread() {
    stop();
}

void WorkerThread::adopt(QObject *worker) {
    worker->moveToThread(m_thread.get());
    // Qt still handles deferred deletions as a thread finishes, so the worker is destroyed
    // although its event loop has ended.
    QObject::connect(m_thread.get(), &QThread::finished, worker, &QObject::deleteLater);
}

void WorkerThread::start() {
    m_thread->start(QThread::InheritPriority);
}

bool WorkerThread::stop(int quitWaitMs, int terminateWaitMs) {
    if (!m_thread)
        return true; // stopped before, or left running and reported then
    qInfo().noquote() << QStringLiteral("Stopping %1 thread").arg(m_workerName);
    // quit() only ends the event loop; a slot that is running finishes first, hence the wait.
    m_thread->quit();
    if (m_thread->wait(quitWaitMs)) {
        qInfo().noquote() << m_stoppedLine;
        m_thread.reset();
        return true;
    }
    qWarning().noquote() << QStringLiteral("%1 thread timed out. Attempting to terminate.").arg(m_workerName);
    m_thread->terminate();
    if (m_thread->wait(terminateWaitMs)) {
        qInfo().noquote() << QStringLiteral("%1 thread terminated").arg(m_workerName);
        m_thread.reset();
        return true;
    }
    qCritical().noquote()
        << QStringLiteral("%1 thread could not terminate in time. Time to crash.").arg(m_workerName);
    // Destroying a running QThread aborts the process: leave it and its worker alive.
    (void)m_thread.release();
    return false;
}
