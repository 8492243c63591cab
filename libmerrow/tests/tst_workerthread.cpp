#include "workerthread.h"

#include <logcapture.h>

#include <QPointer>
#include <QTest>

#include <atomic>
#include <thread>

namespace {

/// Spins without reaching a cancellation point, so that neither quit nor terminate ends it.
/// It runs until the process exits: once cancelled, its next cancellation point would unwind
/// through Qt's event loop and abort.
class StuckWorker : public QObject {
    Q_OBJECT
public:
    std::atomic<bool> running{false};
public slots:
    void spin() {
        running = true;
        for (;;)
            std::this_thread::yield();
    }
};

} // namespace

class tst_WorkerThread : public QObject {
    Q_OBJECT
private slots:
    void stopsAndDeletesWorker_data();
    void stopsAndDeletesWorker();
    void stuckThreadIsLeftAlive(); // last: its thread spins until the process exits
};

void tst_WorkerThread::stopsAndDeletesWorker_data() {
    QTest::addColumn<QString>("stoppedLine");
    QTest::addColumn<QString>("expected");
    QTest::newRow("default line") << QString() << "TestWorker thread stopped";
    QTest::newRow("own line") << "TestWorker worker thread stopped"
                              << "TestWorker worker thread stopped";
}

void tst_WorkerThread::stopsAndDeletesWorker() {
    QFETCH(QString, stoppedLine);
    QFETCH(QString, expected);
    LogCapture log;
    QPointer<QObject> worker = new QObject;
    {
        WorkerThread thread(QStringLiteral("TestWorker"), stoppedLine);
        thread.adopt(worker);
        thread.start();
        QVERIFY(thread.thread()->isRunning());
        QVERIFY(thread.stop());
    }
    QVERIFY(worker.isNull());
    QCOMPARE(log.messages(), (QStringList{"Stopping TestWorker thread", expected}));
}

void tst_WorkerThread::stuckThreadIsLeftAlive() {
    LogCapture log;
    auto *worker = new StuckWorker;
    QThread *leftRunning = nullptr;
    {
        WorkerThread thread(QStringLiteral("TestWorker"));
        thread.adopt(worker);
        thread.start();
        QMetaObject::invokeMethod(worker, &StuckWorker::spin, Qt::QueuedConnection);
        QTRY_VERIFY(worker->running.load());
        leftRunning = thread.thread();
        QVERIFY(!thread.stop(50, 50));
        QVERIFY(leftRunning->isRunning());
    } // destroying the facade's thread holder must not abort the process
    QVERIFY(log.contains("TestWorker thread timed out. Attempting to terminate.", QtWarningMsg));
    QVERIFY(log.contains("TestWorker thread could not terminate in time. Time to crash.", QtCriticalMsg));
    QVERIFY(leftRunning->isRunning());
}

QTEST_GUILESS_MAIN(tst_WorkerThread)
#include "tst_workerthread.moc"
