#include "batchlanescheduler.h"

#include <QtTest>

using Stage = BatchLaneScheduler::Stage;

namespace {

constexpr qint64 kMB = 1024 * 1024;

/// Marks the file's engine as done with the stage it is in.
void finish(BatchLaneScheduler &scheduler, int file, Stage next) {
    for (int lane = 0; lane < BatchLaneScheduler::kLaneCount; ++lane) {
        if (scheduler.file(lane) == file) {
            scheduler.setStage(lane, next);
            return;
        }
    }
    QFAIL("the file is in no engine");
}

} // namespace

class tst_BatchLaneScheduler : public QObject {
    Q_OBJECT
private slots:
    void filesEnterFreeEngines();
    void batchOrderWhateverFinishesFirst_data();
    void batchOrderWhateverFinishesFirst();
    void memoryBoundAdmitsFewer();
};

void tst_BatchLaneScheduler::filesEnterFreeEngines() {
    BatchLaneScheduler scheduler(100 * kMB);
    QCOMPARE(scheduler.enter(0, kMB), 0);
    QCOMPARE(scheduler.enter(1, kMB), 1);
    QCOMPARE(scheduler.enter(2, kMB), -1); // both engines busy
    QCOMPARE(scheduler.stage(1), Stage::Autopilot);
    scheduler.leave(0);
    QCOMPARE(scheduler.file(0), -1);
    QCOMPARE(scheduler.stage(0), Stage::Free);
    QCOMPARE(scheduler.enter(2, kMB), 0);
    // The earliest file comes first, not the first engine.
    scheduler.setStage(0, Stage::Ready);
    scheduler.setStage(1, Stage::Ready);
    QCOMPARE(scheduler.nextToProcess(), 1);
}

void tst_BatchLaneScheduler::batchOrderWhateverFinishesFirst_data() {
    QTest::addColumn<bool>("laterFirst"); // the second file's engine finishes before the first's
    QTest::newRow("in order") << false;
    QTest::newRow("out of order") << true;
}

// Settings are announced and outputs handed on in the batch's order: a file that finishes
// early waits for the earlier one.
void tst_BatchLaneScheduler::batchOrderWhateverFinishesFirst() {
    QFETCH(bool, laterFirst);
    BatchLaneScheduler scheduler(100 * kMB);
    QCOMPARE(scheduler.enter(0, kMB), 0);
    QCOMPARE(scheduler.enter(1, kMB), 1);
    const auto inTurn = [&](int early, int late, Stage done, const auto &next) {
        finish(scheduler, early, done);
        if (laterFirst)
            QCOMPARE(next(), -1);
        finish(scheduler, late, done);
    };
    const auto announce = [&] { return scheduler.nextToAnnounce(); };
    inTurn(laterFirst ? 1 : 0, laterFirst ? 0 : 1, Stage::Analysed, announce);
    QCOMPARE(scheduler.file(scheduler.nextToAnnounce()), 0);
    scheduler.setStage(scheduler.nextToAnnounce(), Stage::Ready);
    QCOMPARE(scheduler.file(scheduler.nextToAnnounce()), 1);
    scheduler.setStage(scheduler.nextToAnnounce(), Stage::Ready);
    QCOMPARE(scheduler.nextToAnnounce(), -1);

    QCOMPARE(scheduler.file(scheduler.nextToProcess()), 0);
    scheduler.setStage(scheduler.nextToProcess(), Stage::Processing);
    QCOMPARE(scheduler.file(scheduler.nextToProcess()), 1);
    scheduler.setStage(scheduler.nextToProcess(), Stage::Processing);
    QCOMPARE(scheduler.nextToProcess(), -1);

    const auto handOver = [&] { return scheduler.nextToHandOver(); };
    inTurn(laterFirst ? 1 : 0, laterFirst ? 0 : 1, Stage::Processed, handOver);
    QCOMPARE(scheduler.file(scheduler.nextToHandOver()), 0);
    scheduler.leave(scheduler.nextToHandOver());
    QCOMPARE(scheduler.file(scheduler.nextToHandOver()), 1);
    scheduler.leave(scheduler.nextToHandOver());
    QCOMPARE(scheduler.stage(0), Stage::Free);
    QCOMPARE(scheduler.stage(1), Stage::Free);
}

void tst_BatchLaneScheduler::memoryBoundAdmitsFewer() {
    BatchLaneScheduler scheduler(10 * kMB);
    // Larger than the bound, but no engine is busy: it goes through alone.
    QCOMPARE(scheduler.enter(0, 30 * kMB), 0);
    QCOMPARE(scheduler.enter(1, kMB), -1);
    QCOMPARE(scheduler.memory().held(), 30 * kMB);
    scheduler.memory().release(0);
    scheduler.leave(0);
    QCOMPARE(scheduler.enter(1, 6 * kMB), 0);
    // A file already read holds its estimate, and entering replaces it.
    scheduler.memory().hold(2, 3 * kMB);
    QCOMPARE(scheduler.enter(2, 4 * kMB), 1);
    QCOMPARE(scheduler.memory().held(), 10 * kMB);
}

QTEST_GUILESS_MAIN(tst_BatchLaneScheduler)
#include "tst_batchlanescheduler.moc"
