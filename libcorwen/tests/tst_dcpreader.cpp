/*
 * Builds small DCP files in memory, writes them to a temporary directory and checks what DCPReader
 * makes of them: header acceptance, gzip input, typed tag reads and directory entries whose counts
 * or offsets don't fit the file. A slot ending in _data supplies rows, and the slot of the same
 * name without the suffix runs once per row. Expected log messages are announced before the load
 * that emits them; an announced message that never arrives fails the test, so the message texts
 * are part of what is checked. The directory and the file counter are shared across slots.
 */
#include "dcpbuilder.h"
#include "dcpreader.h"

#include <QtTest>

using DcpBuilder::Entry;

namespace {
constexpr quint16 kUniqueCameraModel = 50708;
constexpr quint16 kIlluminant1 = 50778;
} // namespace

class tst_DCPReader : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function and data row; a failure here skips that run, so
    // later steps can rely on the directory.
    void init() { QVERIFY(m_dir.isValid()); }
    void header_data();
    void header();
    void missingFile();
    void gzipLoadsLikePlain();
    void gzipUncompress_data();
    void gzipUncompress();
    void typedReads_data();
    void typedReads();
    void lastEqualTagWins();
    void entryCountFromFile();
    void dataOutsideFileRejected_data();
    void dataOutsideFileRejected();

private:
    // The counter gives each file its own name, p1.dcp, p2.dcp and so on, so no row reads back a
    // file from an earlier one. A failed write returns an empty path.
    QString writeFile(const QByteArray &bytes) {
        const QString path = m_dir.filePath(QStringLiteral("p%1.dcp").arg(++m_files));
        return DcpBuilder::write(path, bytes) ? path : QString();
    }
    QTemporaryDir m_dir;
    int m_files = 0;
};

void tst_DCPReader::header_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("loads");
    QTest::addColumn<QString>("critical");
    // After the four marker and version bytes come a 32-bit directory offset of 8, pointing just
    // behind itself, and a 16-bit entry count of 0. The big-endian twin swaps only the offset
    // bytes, as a zero count reads alike in both orders.
    const QByteArray dir = QByteArray::fromHex("08000000") + QByteArray(2, '\0');
    const QByteArray dirBE = QByteArray::fromHex("00000008") + QByteArray(2, '\0');
    QTest::newRow("II RC") << "IIRC" + dir << true << QString();
    QTest::newRow("II VQ") << "IIVQ" + dir << true << QString();
    // The version is a number in the file's byte order, so its letters swap: "CR" big-endian is
    // 0x4352 = 17234, the same as "RC" little-endian. "VQ" is 0x5156 = 20822 little-endian but
    // 0x5651 = 22097 big-endian, hence the rejection in the next row.
    QTest::newRow("MM CR") << "MMCR" + dirBE << true << QString();
    QTest::newRow("MM VQ")
        << "MMVQ" + dirBE << false
        << "Version number does not match expected version. Found 22097 but expected 17234 or "
           "20822";
    QTest::newRow("wrong marker") << "IXRC" + dir << false
                                  << "Not a valid DCP file: Invalid TIFF marker \"IX\"";
    QTest::newRow("empty file") << QByteArray() << false << "Not a valid DCP file: Invalid TIFF marker \"\"";
    // Begins like gzip but stops inside the gzip header, so decompression yields nothing and the
    // marker check sees an empty string. Two messages are expected: the truncation warning and the
    // marker error.
    QTest::newRow("3-byte gzip") << QByteArray::fromHex("1f8b08") << false
                                 << "Not a valid DCP file: Invalid TIFF marker \"\"";
}

void tst_DCPReader::header() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, loads);
    QFETCH(QString, critical);
    const QString path = writeFile(bytes);
    QVERIFY(!path.isEmpty());
    if (bytes.startsWith("\x1f\x8b"))
        QTest::ignoreMessage(QtWarningMsg, "gUncompress: Input data is truncated");
    if (!critical.isEmpty())
        QTest::ignoreMessage(QtCriticalMsg, critical.toUtf8());
    DCPReader reader;
    QCOMPARE(reader.load(path), loads);
    // Holds for accepted rows too, since their entry count is 0.
    QVERIFY(reader.tags().isEmpty());
    if (loads)
        QCOMPARE(reader.isLittleEndian(), bytes.startsWith("II"));
}

void tst_DCPReader::missingFile() {
    const QString path = m_dir.filePath("absent.dcp");
    QTest::ignoreMessage(QtWarningMsg,
                         QString("Could not open DCP file for reading: \"%1\"").arg(path).toUtf8());
    DCPReader reader;
    QVERIFY(!reader.load(path));
}

void tst_DCPReader::gzipLoadsLikePlain() {
    // Both copies are written under a .dcp name, so the reader has to recognise gzip by content,
    // not by extension.
    const QByteArray plain = DcpBuilder::build("II", DCPReader::kVersionVQ,
                                               {Entry{kUniqueCameraModel, 2, 12, "Test Camera1"},
                                                Entry{kIlluminant1, 3, 1, DcpBuilder::u16(21, true)}});
    DCPReader a, b;
    QVERIFY(a.load(writeFile(plain)));
    QVERIFY(b.load(writeFile(DcpBuilder::gzip(plain))));
    QCOMPARE(b.tags().keys(), a.tags().keys());
    QByteArray model;
    QVERIFY(b.tagData(kUniqueCameraModel, &model));
    QCOMPARE(model, QByteArray("Test Camera1"));
    quint16 illuminant = 0;
    QVERIFY(b.tagData(kIlluminant1, &illuminant));
    QCOMPARE(illuminant, quint16(21));
}

void tst_DCPReader::gzipUncompress_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<bool>("endsEarly");
    const QByteArray text = QByteArray("camera profile ").repeated(500);
    const QByteArray packed = DcpBuilder::gzip(text);
    QTest::newRow("whole stream") << packed << text << false;
    // A stream cut short must not pass for a whole profile.
    QTest::newRow("trailer missing") << packed.left(packed.size() - 4) << QByteArray() << true;
    // A gzip stream ends in an 8-byte trailer, a CRC-32 and then the length. Cutting 4 bytes loses
    // only the length; cutting 10 also takes the last 2 bytes of compressed data.
    QTest::newRow("truncated stream") << packed.left(packed.size() - 10) << QByteArray() << true;
    QTest::newRow("cut in the middle") << packed.left(packed.size() / 2) << QByteArray() << true;
    // The fixed gzip header takes 10 bytes, so without optional fields bytes 12 and 13 are
    // compressed data. Corrupt data must give an empty result too, but is not announced as an
    // early end.
    QByteArray damaged = packed;
    damaged[12] = char(damaged[12] ^ 0xff);
    damaged[13] = char(damaged[13] ^ 0xff);
    QTest::newRow("damaged") << damaged << QByteArray() << false;
}

void tst_DCPReader::gzipUncompress() {
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, output);
    QFETCH(bool, endsEarly);
    if (endsEarly)
        QTest::ignoreMessage(QtWarningMsg, "gUncompress: Compressed data end before the end of the stream");
    QCOMPARE(DCPReader::gzipUncompress(input), output);
}

void tst_DCPReader::typedReads_data() {
    QTest::addColumn<QByteArray>("marker");
    QTest::addColumn<Entry>("entry");
    QTest::addColumn<QString>("as"); // the type asked for
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<int>("reportedType");

    Entry shortBE{1, 3, 1, QByteArray::fromHex("0015")};
    QTest::newRow("short 21 big-endian") << QByteArray("MM") << shortBE << "u16" << QVariantList{21} << 3;
    Entry shortLE{1, 3, 1, QByteArray::fromHex("1500")};
    QTest::newRow("short 21 little-endian") << QByteArray("II") << shortLE << "u16" << QVariantList{21} << 3;
    Entry ascii2{1, 2, 2, "AB"};
    QTest::newRow("ascii 2 inline") << QByteArray("II") << ascii2 << "bytes" << QVariantList{QByteArray("AB")}
                                    << 2;
    // A short text stored at an offset is still taken from the value field, by the TIFF rule.
    Entry asciiAtOffset{1, 2, 2, QByteArray(), 0x00004241u};
    // 0x00004241 is stored little-endian as 41 42 00 00, whose first two bytes are "AB". Two bytes
    // fit the 4-byte value field, so the number is not followed as an offset.
    QTest::newRow("ascii 2 at offset")
        << QByteArray("II") << asciiAtOffset << "bytes" << QVariantList{QByteArray("AB")} << 2;
    Entry float1{1, 11, 1, QByteArray::fromHex("0000803f")};
    QTest::newRow("float 1.0") << QByteArray("II") << float1 << "float" << QVariantList{1.0} << 11;
    // Type code 13 is reported as 7, while the five bytes come back unchanged.
    Entry type13{1, 13, 5, "abcde"};
    QTest::newRow("type 13 as undefined")
        << QByteArray("II") << type13 << "bytes" << QVariantList{QByteArray("abcde")} << 7;
    // SHORT 1, 2, 3 read as 32-bit: the first value takes 4 bytes, the second lacks two.
    Entry short3{1, 3, 3, QByteArray::fromHex("010002000300")};
    QTest::newRow("short read as long")
        << QByteArray("II") << short3 << "u32" << QVariantList{0x00020001u, 0u, 0u} << 3;
    Entry longs{1, 4, 2, QByteArray::fromHex("0000000100000002")};
    QTest::newRow("longs big-endian") << QByteArray("MM") << longs << "u32" << QVariantList{1u, 2u} << 4;
    // Even a single signed rational takes 8 bytes, so it cannot sit in the 4-byte value field.
    Entry srational1{1, 10, 1, DcpBuilder::srationals({{-3, 4}}, true)};
    QTest::newRow("srational count 1")
        << QByteArray("II") << srational1 << "srational" << QVariantList{QPoint(-3, 4)} << 10;
}

void tst_DCPReader::typedReads() {
    QFETCH(QByteArray, marker);
    QFETCH(Entry, entry);
    QFETCH(QString, as);
    QFETCH(QVariantList, values);
    QFETCH(int, reportedType);
    DCPReader reader;
    QVERIFY(reader.load(writeFile(DcpBuilder::build(marker, DCPReader::kVersionRC, {entry}))));
    quint32 count = 0;
    ImageFileDirectory::Type type;
    QVERIFY(reader.tagInfo(entry.tag, count, type));
    QCOMPARE(count, entry.count);
    QCOMPARE(int(type), reportedType);

    // The pointer type selects the read, so each list is sized by count in the type asked for, not
    // the stored one. The lists start zeroed, which gives elements the read leaves alone a defined
    // value.
    QVariantList got;
    if (as == "bytes") {
        QByteArray bytes;
        QVERIFY(reader.tagData(entry.tag, &bytes));
        got << bytes;
    } else if (as == "u16") {
        QList<quint16> v(count);
        QVERIFY(reader.tagData(entry.tag, v.data()));
        for (quint16 x : v)
            got << int(x);
    } else if (as == "u32") {
        QList<quint32> v(count);
        QVERIFY(reader.tagData(entry.tag, v.data()));
        for (quint32 x : v)
            got << x;
    } else if (as == "float") {
        QList<float> v(count);
        QVERIFY(reader.tagData(entry.tag, v.data()));
        for (float x : v)
            got << double(x);
    } else {
        QList<SRational> v(count);
        QVERIFY(reader.rationalTagData(entry.tag, v.data()));
        for (const SRational &x : v)
            got << QPoint(x.numerator, x.denominator);
    }
    QCOMPARE(got, values);

    // The file holds one entry, so the next tag number is absent: the read must return false and
    // leave the caller's variable as it was.
    quint16 untouched = 7;
    QVERIFY(!reader.tagData(quint16(entry.tag + 1), &untouched));
    QCOMPARE(untouched, quint16(7));
}

// Lookup by tag yields the later of two equal entries, 21 and not 17, while the entry list keeps
// both.
void tst_DCPReader::lastEqualTagWins() {
    DCPReader reader;
    QVERIFY(
        reader.load(writeFile(DcpBuilder::build("II", DCPReader::kVersionRC,
                                                {Entry{kIlluminant1, 3, 1, DcpBuilder::u16(17, true)},
                                                 Entry{kIlluminant1, 3, 1, DcpBuilder::u16(21, true)}}))));
    quint16 code = 0;
    QVERIFY(reader.tagData(kIlluminant1, &code));
    QCOMPARE(code, quint16(21));
    QCOMPARE(reader.entries().size(), 2);
}

void tst_DCPReader::entryCountFromFile() {
    // A count field of 40000 in a file far too short: every entry is read, as zero fields.
    QByteArray bytes =
        DcpBuilder::build("II", DCPReader::kVersionRC, {Entry{1, 3, 1, DcpBuilder::u16(5, true)}});
    // The count sits right after the 8-byte header. 40000 is above 32767, so it must be read as
    // unsigned; at 12 bytes per entry the directory would need 480000 bytes.
    bytes.replace(8, 2, DcpBuilder::u16(40000, true));
    DCPReader reader;
    QVERIFY(reader.load(writeFile(bytes)));
    QCOMPARE(reader.entries().size(), 40000);
    QCOMPARE(reader.entries().first().tag(), quint16(1));
    QCOMPARE(reader.entries().last().tag(), quint16(0));
}

void tst_DCPReader::dataOutsideFileRejected_data() {
    QTest::addColumn<Entry>("bad");
    // 0x40000001 LONG values wrap to 4 bytes in 32 bits; the real length is 4 GiB.
    QTest::newRow("count wraps") << Entry{2, 4, 0x40000001u, QByteArray(), 20u};
    QTest::newRow("huge count") << Entry{2, 11, 0xffffffffu, QByteArray(), 20u};
    // 0xfffffff0 + 16 is exactly 2^32, which wraps to 0 in 32 bits, so a narrow sum would make the
    // end look valid.
    QTest::newRow("offset past end") << Entry{2, 1, 16, QByteArray(), 0xfffffff0u};
    // The start lies inside the file, but 8 doubles need 64 bytes, up to byte 90, which is beyond
    // its end.
    QTest::newRow("runs past end") << Entry{2, 12, 8, QByteArray(), 26u};
}

void tst_DCPReader::dataOutsideFileRejected() {
    QFETCH(Entry, bad);
    const QString path = writeFile(DcpBuilder::build(
        "II", DCPReader::kVersionRC,
        {Entry{1, 3, 1, DcpBuilder::u16(9, true)}, bad, Entry{3, 2, 6, QByteArray("Model", 6)}}));
    // One bad entry costs only itself: it is counted in the warning and dropped, and load still
    // succeeds.
    QTest::ignoreMessage(
        QtWarningMsg,
        QString("DCP file entries with data outside the file were skipped: 1 in \"%1\"").arg(path).toUtf8());
    DCPReader reader;
    QVERIFY(reader.load(path));
    quint32 count = 0;
    ImageFileDirectory::Type type;
    QVERIFY(!reader.tagInfo(bad.tag, count, type));
    // The sound entries around it stay readable.
    quint16 nine = 0;
    QVERIFY(reader.tagData(quint16(1), &nine));
    QCOMPARE(nine, quint16(9));
    // The 6 bytes include the terminating NUL, which the reader must hand back untrimmed.
    QByteArray model;
    QVERIFY(reader.tagData(quint16(3), &model));
    QCOMPARE(model, QByteArray("Model", 6));
}

// Runs on a QCoreApplication, so no display is needed. The moc include below is required because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_DCPReader)
#include "tst_dcpreader.moc"
