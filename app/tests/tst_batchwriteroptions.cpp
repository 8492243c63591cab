/*
 * Checks how BatchWriterOptions turns the batch's options into the attributes for the image
 * writer, and how it replaces LZW by Zip for 16-bit TIFF and DNG. That replacement is state of the
 * object: the first request that needs it prints a message, and later requests use Zip silently.
 * So each table row builds its own object, while the last test sends two requests through one.
 */
#include "batchwriteroptions.h"

#include "stderrcapture.h"

#include <QtTest>

using Format = BatchOptions::OutputFileFormat;
using Compression = BatchOptions::TiffCompression;

namespace {

// The full expected error text, line break included, as the tests compare all of standard error
// with it.
const QString kLzwSwitch =
    QStringLiteral("16-bit TIFF is not supported with LZW compression. Using Zip compression instead.\n");

// Expected attributes for TIFF and DNG. Only compression and bit depth vary; the strip and zip
// quality entries are there for every compression.
QVariantMap tiff(const char *compression, int bits) {
    return {{"compression", compression},
            {"oiio:BitsPerSample", bits},
            {"tiff:RowsPerStrip", 1},
            {"tiff:zipquality", 4}};
}

} // namespace

class tst_BatchWriterOptions : public QObject {
    Q_OBJECT
private slots:
    void perFormat_data();
    void perFormat();
    void lzwSwitchHoldsForTheRun();
};

void tst_BatchWriterOptions::perFormat_data() {
    QTest::addColumn<Format>("format");
    QTest::addColumn<Compression>("compression");
    QTest::addColumn<int>("bits");
    QTest::addColumn<QVariantMap>("expected");
    QTest::addColumn<QString>("message");

    // LZW at 16 bits is set here too, but JPEG does not use it, so no message may appear.
    QTest::newRow("jpeg") << Format::JPEG << Compression::Lzw << 16 << QVariantMap{{"Compression", "jpeg:70"}}
                          << QString();
    QTest::newRow("png") << Format::PNG << Compression::Lzw << 16 << QVariantMap{{"png:compressionLevel", 5}}
                         << QString();
    QTest::newRow("tiff 16-bit none")
        << Format::TIFF << Compression::None << 16 << tiff("none", 16) << QString();
    // At 8 bits LZW is kept and nothing is printed.
    QTest::newRow("tiff 8-bit lzw") << Format::TIFF << Compression::Lzw << 8 << tiff("lzw", 8) << QString();
    QTest::newRow("tiff 16-bit lzw") << Format::TIFF << Compression::Lzw << 16 << tiff("zip", 16)
                                     << kLzwSwitch;
    QTest::newRow("dng 16-bit lzw") << Format::DNG << Compression::Lzw << 16 << tiff("zip", 16) << kLzwSwitch;
    // Preserve names no concrete format to write, so the map stays empty.
    QTest::newRow("unknown format") << Format::Preserve << Compression::Zip << 8 << QVariantMap()
                                    << QString();
}

void tst_BatchWriterOptions::perFormat() {
    QFETCH(Format, format);
    QFETCH(Compression, compression);
    QFETCH(int, bits);
    QFETCH(QVariantMap, expected);
    QFETCH(QString, message);
    BatchOptions options;
    // Values other than the defaults 95 and 2, so the expected maps show that the options are
    // really passed on.
    options.jpegQuality = 70;
    options.pngCompression = 5;
    options.tiffCompression = compression;
    options.tiffBitDepth = bits;
    BatchWriterOptions writerOptions(options);
    StderrCapture errors;
    QCOMPARE(writerOptions.getOiioOptions(format), expected);
    QCOMPARE(errors.text(), message);
}

// The run's summary and later outputs name the compression the outputs are written with.
void tst_BatchWriterOptions::lzwSwitchHoldsForTheRun() {
    BatchOptions options;
    options.tiffCompression = Compression::Lzw;
    BatchWriterOptions writerOptions(options);
    // Asking for the value does not cause the switch; only a request for writer options does.
    QCOMPARE(writerOptions.tiffCompressionValue(), QString("lzw"));
    StderrCapture errors;
    writerOptions.getOiioOptions(Format::TIFF);
    QCOMPARE(writerOptions.getOiioOptions(Format::DNG).value("compression").toString(), QString("zip"));
    // Two requests were made, but the message is printed once.
    QCOMPARE(errors.text(), kLzwSwitch);
    QCOMPARE(writerOptions.tiffCompressionValue(), QString("zip"));
}

QTEST_GUILESS_MAIN(tst_BatchWriterOptions)
#include "tst_batchwriteroptions.moc"
