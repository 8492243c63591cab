/*
 * Checks the accounting that decides whether another image may be taken into memory.
 * BatchMemoryGate keeps one estimate per file: hold sets it, release drops it, and admits asks
 * whether a further size fits under the bound without recording anything. The other tests cover
 * where the numbers come from: the pixel count declared in metadata, the part of the process's
 * bound that is left for images, and the resident size that MemoryBudget measures.
 */
#include "batchmemorygate.h"

#include "memorybudget.h"

#include <QtTest>

#include <vector>

using Estimates = QList<QPair<int, qint64>>;

class tst_BatchMemoryGate : public QObject {
    Q_OBJECT
private slots:
    void admits_data();
    void admits();
    void declaredPixels_data();
    void declaredPixels();
    void imageBoundLeavesRoomOutsideImages();
    void residentBytesFollowsTouchedMemory();
};

// The rows are written for the bound of 1000 that admits() sets, and several sit right at its
// edge.
void tst_BatchMemoryGate::admits_data() {
    QTest::addColumn<Estimates>("held"); // file and estimate, in the order they are set
    QTest::addColumn<QList<int>>("released");
    QTest::addColumn<int>("file"); // the file in flight that asks; -1: a file yet to start
    QTest::addColumn<qint64>("asked");
    QTest::addColumn<bool>("admitted");
    QTest::addColumn<qint64>("heldAfter");
    // With nothing in flight even 5000 passes a bound of 1000, otherwise such an image could never
    // be processed. Nothing is held afterwards, because asking reserves nothing.
    QTest::newRow("nothing held, image above the bound")
        << Estimates() << QList<int>() << -1 << qint64(5000) << true << qint64(0);
    // 600 + 400 is exactly 1000, so the bound itself is still allowed; the next row asks for one
    // more and is refused.
    QTest::newRow("fits beside one") << Estimates{{0, 600}} << QList<int>() << -1 << qint64(400) << true
                                     << qint64(600);
    QTest::newRow("too large beside one")
        << Estimates{{0, 600}} << QList<int>() << -1 << qint64(401) << false << qint64(600);
    // The second hold for file 0 replaces 900 with 100, and 100 + 900 fits. If the two were added,
    // 1000 would be held and the request refused.
    QTest::newRow("a new estimate replaces the old")
        << Estimates{{0, 900}, {0, 100}} << QList<int>() << -1 << qint64(900) << true << qint64(100);
    QTest::newRow("released files hold nothing")
        << Estimates{{0, 700}, {1, 300}} << QList<int>{0} << -1 << qint64(700) << true << qint64(300);
    // File 0 is released twice. The second release must change nothing, so the total is back at 0
    // and the gate counts as idle.
    QTest::newRow("all released, image above the bound")
        << Estimates{{0, 700}, {1, 300}} << QList<int>{1, 0, 0} << -1 << qint64(5000) << true << qint64(0);
    // A file that holds nothing yet still counts as in flight.
    QTest::newRow("zero estimate in flight")
        << Estimates{{3, 0}} << QList<int>() << -1 << qint64(1001) << false << qint64(0);
    // A file in flight grows in place of its own estimate.
    QTest::newRow("grows within the bound")
        << Estimates{{0, 600}, {1, 300}} << QList<int>() << 1 << qint64(400) << true << qint64(900);
    // File 1 gives up its own 300 in the sum: 600 + 401 is 1001, one too many. The refusal leaves
    // the old estimate in place, so 900 stays held.
    QTest::newRow("grows beyond the bound")
        << Estimates{{0, 600}, {1, 300}} << QList<int>() << 1 << qint64(401) << false << qint64(900);
    // File 2 has no estimate to give up, so the sum is again 600 + 401.
    QTest::newRow("a file not in flight grows from nothing")
        << Estimates{{0, 600}} << QList<int>() << 2 << qint64(401) << false << qint64(600);
}

void tst_BatchMemoryGate::admits() {
    QFETCH(Estimates, held);
    QFETCH(QList<int>, released);
    QFETCH(int, file);
    QFETCH(qint64, asked);
    QFETCH(bool, admitted);
    QFETCH(qint64, heldAfter);
    BatchMemoryGate gate(1000);
    for (const auto &[holder, bytes] : held)
        gate.hold(holder, bytes);
    for (int holder : released)
        gate.release(holder);
    // A file of -1 selects the overload for a newcomer; otherwise the asking file's own estimate
    // is left out of the sum.
    QCOMPARE(file < 0 ? gate.admits(asked) : gate.admits(file, asked), admitted);
    QCOMPARE(gate.held(), heldAfter);
}

void tst_BatchMemoryGate::declaredPixels_data() {
    QTest::addColumn<QVariantMap>("metadata");
    QTest::addColumn<qint64>("pixels");
    // The composite size wins over the EXIF pair, which would give only 160 * 120 = 19200 pixels.
    QTest::newRow("composite size") << QVariantMap{{"Composite:ImageSize", "2012 1324"},
                                                   {"EXIF:ImageWidth", 160},
                                                   {"EXIF:ImageHeight", 120}}
                                    << qint64(2012 * 1324);
    QTest::newRow("composite size with x")
        << QVariantMap{{"Composite:ImageSize", "6000x4000"}} << qint64(24000000);
    // Width and height are paired within a group. File has a width of 9000 but no height, so it
    // does not count, and MakerNotes with 3871488 pixels beats EXIF with 19200.
    QTest::newRow("largest group without composite") << QVariantMap{{"EXIF:ImageWidth", 160},
                                                                    {"EXIF:ImageHeight", 120},
                                                                    {"MakerNotes:ImageWidth", 2272},
                                                                    {"MakerNotes:ImageHeight", 1704},
                                                                    {"File:ImageWidth", 9000}}
                                                     << qint64(2272 * 1704);
    QTest::newRow("nothing said") << QVariantMap{{"File:FileType", "JPEG"}} << qint64(0);
}

void tst_BatchMemoryGate::declaredPixels() {
    QFETCH(QVariantMap, metadata);
    QFETCH(qint64, pixels);
    QCOMPARE(BatchMemoryGate::declaredPixels(metadata), pixels);
}

// The batch's bound holds for the whole process: what it holds apart from the images (its
// libraries, its metadata interpreters) leaves that much less for them.
void tst_BatchMemoryGate::imageBoundLeavesRoomOutsideImages() {
    constexpr qint64 kMiB = 1024 * 1024;
    const qint64 bound = 1024 * kMiB;
    QCOMPARE(BatchMemoryGate::imageBound(bound, 0, 0, 0), bound);
    QCOMPARE(BatchMemoryGate::imageBound(bound, 200 * kMiB, 0, 0), 824 * kMiB);
    // The last two arguments are the numbers of metadata readers and copiers, and each kind lowers
    // the bound further.
    const qint64 withReaders = BatchMemoryGate::imageBound(bound, 200 * kMiB, 2, 0);
    const qint64 withCopiers = BatchMemoryGate::imageBound(bound, 200 * kMiB, 2, 2);
    QVERIFY(withReaders < 824 * kMiB);
    QVERIFY(withCopiers < withReaders);
    // Each interpreter is counted at tens of mebibytes, as ExifTool's tables take.
    QVERIFY(824 * kMiB - withReaders >= 2 * 16 * kMiB);
    // The two copiers together must take at least 64 MiB, where the two readers above need only
    // take 32 MiB.
    QVERIFY(withReaders - withCopiers >= 2 * 32 * kMiB);

    // A process that holds the whole bound already still takes its files, one at a time.
    const qint64 none = BatchMemoryGate::imageBound(bound, 2 * bound, 2, 2);
    // 1024 MiB less 2048 MiB would be negative; the result stops at zero.
    QCOMPARE(none, qint64(0));
    BatchMemoryGate gate(none);
    QVERIFY(gate.admits(100 * kMiB));
    gate.hold(0, 100 * kMiB);
    // With a bound of zero the first file passed only because nothing was in flight. Once it is
    // held, a single byte more is refused.
    QVERIFY(!gate.admits(1));
}

void tst_BatchMemoryGate::residentBytesFollowsTouchedMemory() {
    constexpr qint64 kTouched = 64 * 1024 * 1024;
    const qint64 before = MemoryBudget::residentBytes();
    QVERIFY(before > 0);
    std::vector<char> block(size_t(kTouched), 1); // written through, so resident
    const qint64 after = MemoryBudget::residentBytes();
    // Only nine tenths of the 64 MiB must show up, which leaves room for other pages the process
    // gives back between the two readings.
    QVERIFY2(after - before >= kTouched * 9 / 10, qPrintable(QString::number(after - before)));
    // Reading the block after the second measurement keeps it in use until then.
    QVERIFY(block.back() == 1);
}

QTEST_GUILESS_MAIN(tst_BatchMemoryGate)
#include "tst_batchmemorygate.moc"
