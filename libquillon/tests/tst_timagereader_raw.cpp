/*
 * Checks how TImageReader loads camera raw files, using real samples, DNG files generated by
 * CfaDng and damaged content. A test puts its input into the shared temporary directory, sets
 * reader properties before loading, waits in loadAndWait, then inspects error() and the map
 * returned by imagedata(). The helpers at the top pull the image, the raw data and the lens
 * correction out of that map and reduce pictures to means or a quadrant number. A valid TRawData
 * marks a file that went through the raw pipeline; an invalid one marks a file developed outside
 * it. Where the result alone does not show which path was taken, captured log messages are
 * compared too.
 */
#include "readertestsupport.h"
#include "timagereader.h"

#include <imagedata.h>
#include <lenscorrection.h>
#include <logcapture.h>
#include <testfixtures.h>
#include <trawdata.h>

#include "cfadng.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <opencv2/core.hpp>

namespace {

using ReaderTestSupport::kReadTimeoutMs;
using ReaderTestSupport::loadAndWait;

// Pinned means move only when decoding or colour changes; the libraries' float paths may
// differ by a few steps between builds.
constexpr double kPinTolerance = 64;

using Means = QList<double>;

// Yields a null pointer when the key is absent or holds another type, because QVariant then
// returns a default value. Tests use that null to assert that a load produced no image.
std::shared_ptr<ImageData> imageOf(const QVariantMap &map) {
    return map.value(QStringLiteral("image")).value<std::shared_ptr<ImageData>>();
}

// Three outcomes matter to the tests: null when the file was not read as raw, non-null but invalid
// when it was developed outside the pipeline, and valid when the pipeline handled it.
std::shared_ptr<TRawData> rawOf(const QVariantMap &map) {
    return map.value(QStringLiteral("raw")).value<std::shared_ptr<TRawData>>();
}

std::shared_ptr<LensCorrection> lensCorrectionOf(const QVariantMap &map) {
    return map.value(QStringLiteral("lenscorrection")).value<std::shared_ptr<LensCorrection>>();
}

/// Mean of the central quarter of the image.
cv::Scalar centreMean(const cv::Mat &image) {
    // A quarter of the width and of the height, starting at three eighths, so borders do not
    // influence the mean. For 64 x 48 this is the 16 x 12 rectangle at (24, 18).
    return cv::mean(image(cv::Rect(image.cols * 3 / 8, image.rows * 3 / 8, image.cols / 4, image.rows / 4)));
}

/// A 64 x 48 mosaic, dark grey with a bright top-left quadrant.
cv::Mat markedMosaic() {
    cv::Mat mosaic = CfaDng::flatMosaic(64, 48, QStringLiteral("RGGB"), cv::Vec3w(2000, 2000, 2000));
    // The quadrant has even sides and starts at the origin, so it covers whole 2x2 pattern cells
    // and all colours brighten together.
    mosaic(cv::Rect(0, 0, 32, 24)).setTo(16000);
    return mosaic;
}

/// Which quadrant (0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right) is brightest.
int brightQuadrant(const cv::Mat &image) {
    const int w = image.cols / 2, h = image.rows / 2;
    int best = 0;
    // Below any possible mean, so quadrant 0 is always taken first. The strict comparison below
    // lets the lowest number win a tie.
    double bestMean = -1;
    for (int q = 0; q < 4; ++q) {
        // q % 2 picks the column and q / 2 the row, so q = 2 is bottom-left. Channel 1 is the
        // middle one, which is green in both RGB and BGR order.
        const double m = cv::mean(image(cv::Rect((q % 2) * w, (q / 2) * h, w, h)))[1];
        if (m > bestMean) {
            bestMean = m;
            best = q;
        }
    }
    return best;
}

} // namespace

class tst_TImageReaderRaw : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void realRawFiles_data();
    void realRawFiles();
    void turnedExactlyOnce_data();
    void turnedExactlyOnce();
    void cropsTheRawData();
    void lensCorrection_data();
    void lensCorrection();
    void lensCorrectionOfARealFile();
    void cameraProfileWithoutProfile();
    void cameraProfileOutsideThePipeline();
    void corruptRawFiles_data();
    void corruptRawFiles();

private:
    // Returns an empty string when writing fails, so callers must check the path before loading.
    // Not being a slot, it is not run as a test.
    QString writeDng(const QString &name, const cv::Mat &mosaic, const CfaDng::Spec &spec) {
        const QString path = m_dir.filePath(name);
        return CfaDng::write(path, mosaic, spec) ? path : QString();
    }

    // Shared by all tests and data rows, so file names must differ between them. The directory is
    // deleted together with the test object.
    QTemporaryDir m_dir;
};

// Qt Test runs this before the other slots and skips them if it fails, so they can rely on the
// directory.
void tst_TImageReaderRaw::initTestCase() {
    QVERIFY(m_dir.isValid());
}

void tst_TImageReaderRaw::realRawFiles_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");
    // Expected value of TRawData::isValid() for the row.
    QTest::addColumn<bool>("pipeline");
    QTest::addColumn<Means>("centre"); // pinned mean colour of the central quarter
    QTest::newRow("Nikon D1 NEF") << "raw/RAW_NIKON_D1.NEF" << QSize(2012, 1324) << true
                                  << Means{24653.8, 26251, 18668};
    QTest::newRow("Canon G2 CRW") << "raw/Canon_PowerShot_G2_CRW_0304.CRW" << QSize(2312, 1720) << false
                                  << Means{37726.6, 23106.6, 12979.8};
    QTest::newRow("Kodak DC120 KDC") << "raw/Kodak_DC120_P003908.KDC" << QSize(1301, 976) << false
                                     << Means{6476.1, 5300.9, 5722.7};
    QTest::newRow("Kodak DC50 KDC") << "raw/Kodak_DC50_DC0008L.KDC" << QSize(768, 512) << false
                                    << Means{51752, 48166.5, 45054.4};
    QTest::newRow("Canon 6D linear DNG") << "raw/canon_eos_6d_lossy_linear.dng" << QSize(1224, 816) << false
                                         << Means{11027.2, 11264.9, 11501.6};
}

void tst_TImageReaderRaw::realRawFiles() {
    QFETCH(QString, file);
    QFETCH(QSize, size);
    QFETCH(bool, pipeline);
    QFETCH(Means, centre);
    const QString path = TestFixtures::copy(file, m_dir.path());
    QVERIFY(!path.isEmpty());
    TImageReader reader;
    // setProperty returns true only for a declared property, so a renamed one fails here instead
    // of being silently ignored.
    QVERIFY(reader.setProperty("applyLensCorrection", false));
    QVERIFY(loadAndWait(reader, path));
    QCOMPARE(reader.error(), QString());
    const QVariantMap map = reader.imagedata();
    const auto image = imageOf(map);
    QVERIFY(image);
    QCOMPARE(image->size(), size);
    QCOMPARE(image->mat().type(), CV_16UC3);
    QVERIFY(!map.value("colorInfo").toMap().value("grayscale").toBool());
    const auto raw = rawOf(map);
    // Raw data is attached even to rows with pipeline false; only its validity differs.
    QVERIFY(raw);
    QCOMPARE(raw->isValid(), pipeline);
    QVERIFY(!lensCorrectionOf(map));
    const cv::Scalar mean = centreMean(image->mat());
    for (int c = 0; c < 3; ++c)
        QVERIFY2(std::abs(mean[c] - centre[c]) <= kPinTolerance,
                 qPrintable(QString("channel %1: %2, pinned %3").arg(c).arg(mean[c]).arg(centre[c])));
}

void tst_TImageReaderRaw::turnedExactlyOnce_data() {
    QTest::addColumn<bool>("pipeline");
    QTest::newRow("raw pipeline") << true;
    QTest::newRow("developed by LibRaw") << false; // no 2x2 pattern dimensions: outside the pipeline
}

void tst_TImageReaderRaw::turnedExactlyOnce() {
    QFETCH(bool, pipeline);
    CfaDng::Spec spec;
    // Orientation 6 asks for a quarter turn clockwise on display, so the stored 64 x 48 picture
    // must come out as 48 x 64.
    spec.orientation = 6;
    spec.repeatPatternDim = pipeline;
    const QString path =
        writeDng(pipeline ? "turn_pipeline.dng" : "turn_developed.dng", markedMosaic(), spec);
    QVERIFY(!path.isEmpty());
    TImageReader reader;
    QVERIFY(loadAndWait(reader, path));
    QCOMPARE(reader.error(), QString());
    const QVariantMap map = reader.imagedata();
    QCOMPARE(rawOf(map)->isValid(), pipeline);
    const cv::Mat image = imageOf(map)->mat();
    QCOMPARE(image.size(), cv::Size(48, 64));
    // The size alone cannot tell one turn from three, but the marked quadrant can: no turn leaves
    // it at 0, one gives 1, two give 3 and three give 2.
    QCOMPARE(brightQuadrant(image), 1); // stored top-left, turned clockwise once
}

void tst_TImageReaderRaw::cropsTheRawData() {
    CfaDng::Spec spec;
    // Odd values on purpose: they do not fall on 2x2 cell borders, so the rounding of the raw crop
    // is exercised.
    spec.cropOrigin = {11, 7};
    spec.cropSize = {301, 201};
    const QString path =
        writeDng("crop.dng", CfaDng::flatMosaic(400, 300, "RGGB", cv::Vec3w(3000, 3000, 3000)), spec);
    QVERIFY(!path.isEmpty());
    TImageReader reader;
    QVERIFY(reader.setProperty("applyLensCorrection", false));
    // Has to exist before the load starts to catch its messages.
    LogCapture log;
    QVERIFY(loadAndWait(reader, path));
    QCOMPARE(reader.error(), QString());
    const QVariantMap map = reader.imagedata();
    QCOMPARE(imageOf(map)->size(), QSize(301, 201));
    // The raw crop is counted in 2x2 cells, each value halved and rounded down: 11, 7, 301, 201
    // become 5, 3, 150, 100. The developed image keeps the exact odd size.
    QVERIFY(log.contains("Cropping bayer data 5 3 150 100", QtInfoMsg));
    QCOMPARE(rawOf(map)->packedMosaic().size(), cv::Size(150, 100));
}

void tst_TImageReaderRaw::lensCorrection_data() {
    QTest::addColumn<bool>("apply");
    QTest::addColumn<bool>("pipeline");
    QTest::addColumn<QByteArray>("model");
    QTest::addColumn<bool>("corrected");
    QTest::newRow("option off") << false << true << QByteArray("NIKON D1") << false;
    QTest::newRow("known camera and lens") << true << true << QByteArray("NIKON D1") << true;
    QTest::newRow("unknown camera") << true << true << QByteArray("Prototype 0") << false;
    QTest::newRow("outside the pipeline") << true << false << QByteArray("NIKON D1") << false;
}

void tst_TImageReaderRaw::lensCorrection() {
    QFETCH(bool, apply);
    QFETCH(bool, pipeline);
    QFETCH(QByteArray, model);
    QFETCH(bool, corrected);
    CfaDng::Spec spec;
    spec.make = "NIKON CORPORATION";
    spec.model = model;
    spec.repeatPatternDim = pipeline;
    // The row's tag becomes part of the file name, such as lens_unknown_camera.dng, so rows do not
    // overwrite each other.
    const QString path = writeDng(QString("lens_%1.dng").arg(QTest::currentDataTag()).replace(' ', '_'),
                                  CfaDng::flatMosaic(600, 400, "RGGB", cv::Vec3w(3000, 3000, 3000)), spec);
    QVERIFY(!path.isEmpty());
    // Adds the lens tags to the finished DNG in place, without leaving a backup copy. The test
    // needs exiftool on the search path; if it cannot start, waitForFinished returns false.
    QProcess exiftool;
    exiftool.start("exiftool", {"-q", "-overwrite_original", "-LensModel=AF Nikkor 20mm f/2.8D",
                                "-FocalLength=20", "-FNumber=2.8", path});
    QVERIFY(exiftool.waitForFinished(30000));
    QCOMPARE(exiftool.exitCode(), 0);

    TImageReader reader;
    QVERIFY(reader.setProperty("applyLensCorrection", apply));
    LogCapture log;
    QVERIFY(loadAndWait(reader, path));
    QCOMPARE(reader.error(), QString());
    const QVariantMap map = reader.imagedata();
    QCOMPARE(bool(lensCorrectionOf(map)), corrected);
    QCOMPARE(reader.hasLensCorrection(), corrected);
    const QSize size = imageOf(map)->size();
    if (corrected) {
        // The corrected image is cut to the part that holds picture everywhere.
        QCOMPARE(size, lensCorrectionOf(map)->cropRect().size());
        // Bounds the crop from both sides: it may not exceed the original width and may not cost
        // 100 columns or more.
        QVERIFY2(size.width() <= 600 && size.width() > 500, qPrintable(QString::number(size.width())));
    } else {
        QCOMPARE(size, QSize(600, 400));
    }
    // True only for the unknown camera row; the other uncorrected rows have the option off or lie
    // outside the pipeline.
    if (apply && pipeline && !corrected)
        QVERIFY(log.contains("No camera found from metadata, cannot do lens correction"));
}

void tst_TImageReaderRaw::lensCorrectionOfARealFile() {
    // The NEF names its lens only by focal length and aperture; the lens database knows it.
    const QString path = TestFixtures::copy("raw/RAW_NIKON_D1.NEF", m_dir.path(), "lens.nef");
    QVERIFY(!path.isEmpty());
    TImageReader reader;
    LogCapture log;
    // applyLensCorrection is left untouched, so this also relies on correction being on by
    // default.
    QVERIFY(loadAndWait(reader, path));
    QCOMPARE(reader.error(), QString());
    QVERIFY(reader.hasLensCorrection());
    QVERIFY(log.contains("Found camera lens: \"Nikon\" \"Nikkor AF 20mm f/2.8D\"", QtInfoMsg));
    const auto correction = lensCorrectionOf(reader.imagedata());
    QCOMPARE(imageOf(reader.imagedata())->size(), correction->cropRect().size());
}

void tst_TImageReaderRaw::cameraProfileWithoutProfile() {
    const QString path = writeDng("profile.dng", markedMosaic(), CfaDng::Spec());
    QVERIFY(!path.isEmpty());
    TImageReader reader;
    QVERIFY(reader.setProperty("applyCameraProfile", true));
    LogCapture log;
    QVERIFY(loadAndWait(reader, path));
    QCOMPARE(reader.error(), QString());
    QVERIFY(log.contains("Applying camera profile to loaded image: true", QtInfoMsg));
    // A missing profile is only a warning: the load still succeeds with an empty error and a
    // full-size image.
    QVERIFY(log.contains("Could not apply camera profile", QtWarningMsg));
    QCOMPARE(imageOf(reader.imagedata())->size(), QSize(64, 48));
}

void tst_TImageReaderRaw::cameraProfileOutsideThePipeline() {
    const QString path =
        TestFixtures::copy("raw/canon_eos_6d_lossy_linear.dng", m_dir.path(), "profiled.dng");
    QVERIFY(!path.isEmpty());
    cv::Mat developed[2];
    // A fresh reader for each pass keeps the first result from affecting the second. The flag
    // doubles as the index into developed.
    for (bool profile : {false, true}) {
        TImageReader reader;
        QVERIFY(reader.setProperty("applyCameraProfile", profile));
        LogCapture log;
        QVERIFY(loadAndWait(reader, path));
        QCOMPARE(reader.error(), QString());
        QVERIFY(!rawOf(reader.imagedata())->isValid());
        // Compared with the flag, so the message must appear when the profile is on and must be
        // absent when it is off.
        QCOMPARE(log.contains("Loaded camera profile: \"Canon EOS 6D\"", QtInfoMsg), profile);
        QCOMPARE(log.contains("Using native DNG information instead of camera profile defaults"), profile);
        QVERIFY(!log.contains("Could not apply camera profile"));
        // The clone owns its pixels, independent of the reader that is destroyed at the end of the
        // pass.
        developed[profile] = imageOf(reader.imagedata())->mat().clone();
    }
    // Checked first because cv::norm throws on matrices of different size.
    QCOMPARE(developed[1].size(), developed[0].size());
    QVERIFY(cv::norm(developed[0], developed[1], cv::NORM_L1) > 0); // the profile changed the picture
}

void tst_TImageReaderRaw::corruptRawFiles_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QSize>("readAs"); // a valid size: the content is read for what it is
    QFile nef(TestFixtures::path("raw/RAW_NIKON_D1.NEF"));
    QVERIFY(nef.open(QIODevice::ReadOnly));
    QByteArray random(128 * 1024, '\0');
    // The bytes follow a fixed formula, so each run sees the same content: 13, 151, 38 and so on,
    // within 0 to 250. The product fits an int at this length, but would overflow beyond about
    // 271000 bytes.
    for (int i = 0; i < random.size(); ++i)
        random[i] = char((i * 7919 + 13) % 251);
    // Only the first 200 KiB are kept. The default QSize is invalid, which tells the test to
    // expect an error.
    QTest::newRow("truncated NEF") << "truncated.nef" << nef.read(200 * 1024) << QSize();
    QTest::newRow("zero-filled NEF") << "zeros.nef" << QByteArray(256 * 1024, '\0') << QSize();
    QTest::newRow("random bytes DNG") << "random.dng" << random << QSize();
    QFile jpeg(TestFixtures::path("images/Nikon_D300_lens_data_progressive.jpg"));
    QVERIFY(jpeg.open(QIODevice::ReadOnly));
    QTest::newRow("JPEG named NEF") << "photo.nef" << jpeg.readAll() << QSize(200, 133);
}

void tst_TImageReaderRaw::corruptRawFiles() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFile file(m_dir.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
    // Closing flushes buffered bytes, so the reader sees the complete content.
    file.close();
    QFETCH(QSize, readAs);
    TImageReader reader;
    // Must hold for unreadable content as well: the load has to finish and report through error()
    // rather than run into the timeout.
    QVERIFY(loadAndWait(reader, file.fileName()));
    if (readAs.isValid()) {
        QCOMPARE(reader.error(), QString());
        QCOMPARE(imageOf(reader.imagedata())->size(), readAs);
        // Read as an ordinary picture despite its raw suffix, so there is no raw data object at
        // all, not even an invalid one.
        QVERIFY(!rawOf(reader.imagedata()));
    } else {
        QVERIFY(!reader.error().isEmpty());
        QVERIFY(!imageOf(reader.imagedata()));
    }
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc include below is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(tst_TImageReaderRaw)
#include "tst_timagereader_raw.moc"
