/*
 * Runs both range loops over the same index ranges and counts the visits to each index, which must
 * come to exactly one.
 */
#include <parallelloop.h>

#include <QTest>

#include <atomic>
#include <memory>

class TestParallelLoop : public QObject {
    Q_OBJECT

private slots:
    void coversEveryIndexOnce_data();
    void coversEveryIndexOnce();
};

void TestParallelLoop::coversEveryIndexOnce_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    // parallelLoop() still calls the body once here, with the empty range [5, 5); parallelItems()
    // does not call it.
    QTest::newRow("empty") << 5 << 5;
    QTest::newRow("one") << 0 << 1;
    QTest::newRow("three planes") << 0 << 3;
    // 17 rows make 17 / 8 = 2 chunks, [7, 15) and [15, 24).
    QTest::newRow("offset, not a multiple of the chunk") << 7 << 24;
    QTest::newRow("many rows") << 0 << 1001;
}

/// Bodies written for cv::parallel_for_ rely on every index being handed to exactly one range
/// inside the loop's bounds; items additionally come one per range.
void TestParallelLoop::coversEveryIndexOnce() {
    QFETCH(int, start);
    QFETCH(int, end);
    for (const bool items : {false, true}) {
        auto visits = std::make_unique<std::atomic<int>[]>(size_t(end + 1));
        // The body runs on several threads, so it only sets flags; QVERIFY returns from its
        // enclosing function and stays outside the lambda.
        std::atomic<bool> inBounds{true}, single{true};
        const auto body = [&](const cv::Range &range) {
            if (range.start < start || range.end > end || range.start > range.end)
                inBounds = false;
            if (range.size() > 1)
                single = false;
            // Clamped so that a wrong range fails the test instead of writing outside the array.
            for (int i = std::max(range.start, start); i < std::min(range.end, end); ++i)
                ++visits[size_t(i)];
        };
        if (items)
            parallelItems(cv::Range(start, end), body);
        else
            parallelLoop(cv::Range(start, end), body);
        QVERIFY(inBounds);
        if (items)
            QVERIFY(single);
        for (int i = start; i < end; ++i)
            QCOMPARE(visits[size_t(i)].load(), 1);
    }
}

QTEST_GUILESS_MAIN(TestParallelLoop)
#include "tst_parallelloop.moc"
