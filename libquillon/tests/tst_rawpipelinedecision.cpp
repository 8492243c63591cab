/*
 * Tests the two functions that decide whether a raw file may enter the RAW pipeline.
 * isValidFujiFile() reads the header of a RAF file, so the tests assemble such headers byte by
 * byte; decideRawPipeline() works mostly from metadata, so its rows need no file on disk. Expected
 * log lines are checked with the answers, because several rules end in the same refusal. RAF and
 * DNG answers are cached by path for the whole process, which forces a separate path on each
 * metadata row and is itself tested, eviction included.
 */
#include "rawpipelinedecision.h"

#include <logcapture.h>
#include <testfixtures.h>
#include <texiftoolmetadata.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

// One directory entry. Its length field is not stored here, since rafHeader() derives it from
// data.
struct RafRecord {
    quint16 tag;
    QByteArray data;
};

// RAF numbers are stored with the high byte first: 100 becomes 00 00 00 64.
QByteArray bigEndian32(qint32 v) {
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}

QByteArray bigEndian16(quint16 v) {
    QByteArray b(2, '\0');
    qToBigEndian(v, b.data());
    return b;
}

/// A RAF header: identifier, directory offset at byte 92, directory at byte 100.
QByteArray rafHeader(const QList<RafRecord> &records, qint32 directoryOffset = 100,
                     const QByteArray &identifier = "FUJIFILMCCD-RAW ") {
    // The default identifier is 16 bytes long, its closing space included.
    QByteArray file = identifier;
    file.resize(92, '\0');
    // This fills bytes 92 to 95. The parameter changes just the pointer: the directory itself
    // stays at byte 100, so a test can point somewhere wrong.
    file += bigEndian32(directoryOffset);
    file.resize(100, '\0');
    // The record count takes bytes 100 to 103, so a header without records is 104 bytes long.
    file += bigEndian32(qint32(records.size()));
    // A record is a two-byte tag, a two-byte length and the data, with no padding: four bytes of
    // data make eight in the file.
    for (const RafRecord &r : records)
        file += bigEndian16(r.tag) + bigEndian16(quint16(r.data.size())) + r.data;
    return file;
}

// Data for a record that the layout check has to step over.
const QByteArray kOtherRecord = QByteArray::fromHex("00000001");

} // namespace

class tst_RawPipelineDecision : public QObject {
    Q_OBJECT
private slots:
    void init() { QVERIFY(m_dir.isValid()); }
    void fujiHeader_data();
    void fujiHeader();
    void fujiStubFixture();
    void metadataTests_data();
    void metadataTests();
    void cachesRafAndDngOnly();
    void evictsLeastRecentlyUsed();

private:
    // Returns an empty path if the file cannot be opened or fully written. The QFile is destroyed
    // on return, so the bytes are on disk before the caller uses the path.
    QString writeFile(const QString &name, const QByteArray &bytes) {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return QString();
        return path;
    }
    QTemporaryDir m_dir;
};

void tst_RawPipelineDecision::fujiHeader_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("logLine");

    const QByteArray safe = QByteArray::fromHex("0c0c0c0c");
    // The record in front of the layout tag shows that the check walks the directory and does not
    // stop at the first entry. The log prints the value without its leading zero.
    QTest::newRow("safe layout") << rafHeader({{0x100, kOtherRecord}, {0x130, safe}}) << true
                                 << "Safe Fuji Layout: 0xc0c0c0c";
    // With the top bit set, the value is still printed as unsigned hexadecimal.
    QTest::newRow("top bit set") << rafHeader({{0x130, QByteArray::fromHex("8c0c0c0c")}}) << false
                                 << "RAF file has 4x4 Fuji layout, so cannot use RAW model: 0x8c0c0c0c";
    QTest::newRow("low bits only") << rafHeader({{0x130, QByteArray::fromHex("01010101")}}) << false
                                   << "RAF file has 4x4 Fuji layout, so cannot use RAW model: 0x1010101";
    // The X-Trans tag refuses the file even though an acceptable layout was found before it.
    QTest::newRow("x-trans") << rafHeader({{0x130, safe}, {0x131, QByteArray(36, '\1')}}) << false
                             << "RAF file has X-Trans Layout tag, so cannot use RAW model";
    // With no layout record at all the file is accepted; 0x64 is the directory offset 100.
    QTest::newRow("no records") << rafHeader({}) << true << "RAW Header Offset: 0x64";
    // The file is 104 bytes long, so offset 104 leaves no byte for the record count.
    QTest::newRow("offset at end") << rafHeader({}, 104) << false
                                   << "RAW header offset read goes past end of file, aborting check.";
    // A negative offset must be caught by the same check as one that is too large.
    QTest::newRow("negative offset") << rafHeader({}, -4) << false
                                     << "RAW header offset read goes past end of file, aborting check.";
    // The full file has 112 bytes. Cutting three leaves the record's tag and length but one of its
    // four data bytes, and the answer is still true.
    QTest::newRow("directory cut short")
        << rafHeader({{0x100, kOtherRecord}}).chopped(3) << true << "RAW Header Offset: 0x64";
    // One wrong character at the end, an underscore for the space, is enough to refuse the file.
    QTest::newRow("wrong identifier") << rafHeader({}, 100, "FUJIFILMCCD-RAW_") << false
                                      << "RAF header identifier is wrong: \"FUJIFILMCCD-RAW_\"";
    QTest::newRow("short file") << QByteArray("FUJI") << false << "RAF header identifier is wrong: \"FUJI\"";
}

void tst_RawPipelineDecision::fujiHeader() {
    QFETCH(QByteArray, file);
    QFETCH(bool, valid);
    QFETCH(QString, logLine);
    // The rows reuse one path with different contents, which works because isValidFujiFile() gives
    // a new answer each time.
    const QString path = writeFile(QStringLiteral("a.raf"), file);
    QVERIFY(!path.isEmpty());
    LogCapture log;
    QCOMPARE(isValidFujiFile(path), valid);
    // messages() holds whole lines, so the expected text must match a complete message and not a
    // part of one.
    QVERIFY2(log.messages().contains(logLine), qPrintable(log.messages().join('\n')));
}

void tst_RawPipelineDecision::fujiStubFixture() {
    // A real S5Pro header whose layout word 01 02 01 00 is a 4x4 layout.
    LogCapture log;
    QVERIFY(!isValidFujiFile(TestFixtures::path("raw/failure/exiftool_FujiFilm_S5Pro_stub.raf")));
    QVERIFY(log.contains("RAF file has 4x4 Fuji layout, so cannot use RAW model: 0x1020100"));
    // A file that cannot be opened is refused as well, and logged as critical.
    QVERIFY(!isValidFujiFile(m_dir.filePath("missing.raf")));
    QVERIFY(log.contains("Could not open RAF file:", QtCriticalMsg));
}

void tst_RawPipelineDecision::metadataTests_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariantMap>("metadata");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<QString>("logLine");

    const QVariantMap balance{{"Composite:RedBalance", 2.1}, {"Composite:BlueBalance", 1.4}};
    // Adds both colour balances to a row's own metadata, so the row can fail or pass on the one
    // tag it is about.
    auto with = [&](QVariantMap m) {
        for (auto it = balance.cbegin(); it != balance.cend(); ++it)
            m.insert(it.key(), it.value());
        return m;
    };
    QTest::newRow("cr2 plain") << "a.cr2" << with({{"EXIF:PhotometricInterpretation", 32803}}) << true << "";
    QTest::newRow("cr2 no balance") << "a.cr2" << QVariantMap() << false
                                    << "Cannot open in RAW pipeline: Missing Red/Blue balance";
    // One balance without the other counts as missing.
    QTest::newRow("blue balance only") << "a.nef" << QVariantMap{{"Composite:BlueBalance", 1.4}} << false
                                       << "Cannot open in RAW pipeline: Missing Red/Blue balance";
    QTest::newRow("canon sraw") << "a.cr2" << with({{"MakerNotes:SRAWQuality", 1}}) << false
                                << "Cannot open in RAW pipeline: Canon SRAW Quality is not 0 ( 1 )";
    QTest::newRow("canon full raw") << "a.cr2" << with({{"MakerNotes:SRAWQuality", 0}}) << true << "";
    QTest::newRow("nikon small") << "a.nef" << with({{"MakerNotes:ImageSizeRAW", 2}}) << false
                                 << "Cannot open in RAW pipeline: Nikon ImageSizeRAW is not Large ( 2 )";
    QTest::newRow("resolutions differ")
        << "a.nef" << with({{"EXIF:XResolution", 300}, {"EXIF:YResolution", 150}}) << false
        << "Cannot open in RAW pipeline: X and Y resolution do not match ( 300 != 150 )";
    QTest::newRow("iiq not cfa")
        << "a.IIQ" << with({{"EXIF:PhotometricInterpretation", 2}}) << false
        << "Cannot open in RAW pipeline: Photometric Interpretation not valid for extension";
    // For CR3 a non-CFA interpretation is logged but does not decide; the next row shows that the
    // balance check still follows.
    QTest::newRow("cr3 not cfa goes on") << "a.cr3" << with({{"EXIF:PhotometricInterpretation", 2}}) << true
                                         << "Photometric Interpretation not CFA: 2";
    QTest::newRow("cr3 not cfa no balance")
        << "a.cr3" << QVariantMap{{"EXIF:PhotometricInterpretation", 2}} << false
        << "Cannot open in RAW pipeline: Missing Red/Blue balance";
    QTest::newRow("dng linear raw") << "a.dng" << QVariantMap{{"EXIF:PhotometricInterpretation", 34892}}
                                    << false << "No CFA Photometric Interpretation found in DNG exif data.";
    QTest::newRow("dng 6x6") << "a.dng"
                             << QVariantMap{{"EXIF:PhotometricInterpretation", 32803},
                                            {"EXIF:CFARepeatPatternDim", "6 6"}}
                             << false << "CFA Pattern Dims are not 2x2: \"6 6\"";
    // Accepted without any colour balance: a DNG is judged by its interpretation and pattern size.
    // The capitals show that the extension's case does not matter.
    QTest::newRow("dng 2x2") << "a.DNG"
                             << QVariantMap{{"EXIF:PhotometricInterpretation", 32803},
                                            {"EXIF:CFARepeatPatternDim", "2 2"}}
                             << true << "DNG has a CFA image, setting to valid DNG for RAW pipeline.";
    // The CFA message is logged, yet without the pattern size the answer is still no.
    QTest::newRow("dng no pattern") << "a.dng" << QVariantMap{{"EXIF:PhotometricInterpretation", 32803}}
                                    << false << "DNG has a CFA image, setting to valid DNG for RAW pipeline.";
    // The metadata holds nothing but the balances: for a CR2, a missing interpretation is no
    // reason to refuse.
    QTest::newRow("raf named cr2") << "fuji.cr2" << with({}) << true << "";
}

void tst_RawPipelineDecision::metadataTests() {
    QFETCH(QString, name);
    QFETCH(QVariantMap, metadata);
    QFETCH(bool, allowed);
    QFETCH(QString, logLine);
    // A unique path per row: RAF and DNG answers are cached for the whole process.
    const QString path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + "/" + name);
    LogCapture log;
    QCOMPARE(decideRawPipeline(path, TExifToolMetadata(metadata)), allowed);
    // Rows with an empty log line check the answer alone.
    if (!logLine.isEmpty())
        QVERIFY2(log.messages().contains(logLine), qPrintable(log.messages().join('\n')));
}

void tst_RawPipelineDecision::cachesRafAndDngOnly() {
    const QString raf =
        writeFile(QStringLiteral("cached.RAF"), rafHeader({{0x130, QByteArray::fromHex("0c0c0c0c")}}));
    QVERIFY(!raf.isEmpty());
    const TExifToolMetadata none{QVariantMap()};
    // The RAF is accepted on its header although the metadata is empty. This first call also fills
    // the cache.
    QVERIFY(decideRawPipeline(raf, none));
    // The answer is kept under the path: a file replaced under it is not read again.
    QVERIFY(QFile::remove(raf));
    {
        LogCapture log;
        QVERIFY(decideRawPipeline(raf, none));
        // The cached line must be the sole message, which shows that no other check ran.
        QCOMPARE(log.messages(), QStringList{"Returning cached RAW pipeline result: true"});
    }
    const QString cr2 = m_dir.filePath(QStringLiteral("a.cr2"));
    QVERIFY(!decideRawPipeline(cr2, none));
    // Capturing starts after the first call, so the single balance message counted below comes
    // from the second, which therefore judged the file again.
    LogCapture log;
    QVERIFY(!decideRawPipeline(cr2, none));
    QCOMPARE(log.count("Returning cached RAW pipeline result:"), 0);
    QCOMPARE(log.count("Missing Red/Blue balance"), 1);
}

void tst_RawPipelineDecision::evictsLeastRecentlyUsed() {
    // Refused on metadata alone and with one known message, so a thousand paths need no files and
    // a fresh decision can be told from a cached one.
    const TExifToolMetadata linear{QVariantMap{{"EXIF:PhotometricInterpretation", 34892}}};
    const auto path = [&](int i) { return m_dir.filePath(QStringLiteral("evict/%1.dng").arg(i)); };
    QVERIFY(!decideRawPipeline(path(0), linear));
    // Together with path 0 this makes 1000 answers, the cache limit the test expects. Answers left
    // by earlier tests are older and go first.
    for (int i = 1; i < 1000; ++i)
        QVERIFY(!decideRawPipeline(path(i), linear));
    QVERIFY(!decideRawPipeline(path(0), linear)); // a hit: 0 becomes the most recent, 1 the oldest
    // The 1001st path pushes out the answer used longest ago, which is now path 1.
    QVERIFY(!decideRawPipeline(path(1000), linear));
    LogCapture log;
    QVERIFY(!decideRawPipeline(path(0), linear));
    QVERIFY(!decideRawPipeline(path(1), linear));
    // Path 0 is answered from the cache and path 1 is decided anew: one message of each kind.
    QCOMPARE(log.count("Returning cached RAW pipeline result:"), 1);
    QCOMPARE(log.count("No CFA Photometric Interpretation found in DNG exif data."), 1);
}

QTEST_GUILESS_MAIN(tst_RawPipelineDecision)
#include "tst_rawpipelinedecision.moc"
