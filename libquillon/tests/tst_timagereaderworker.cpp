/*
 * Exercises the image reading worker on fixture files and on small TIFFs written by the tests.
 * Loads go through load(), which calls the worker directly and folds its two signals into one
 * Result, so the worker has to answer before the call returns. The metadata passed in is either
 * read by readMetadata() or made up to drive one branch, such as a crop or a colour fallback.
 * Expected pixels come from plainDecode(), which uses OpenImageIO alone, with ImageMagick
 * preparing the reference for CMYK. Generated files share one temporary directory, so tests use
 * distinct names or rewrite the file before reading it.
 */
#include "cmykconversion.h"
#include "imagereadrequest_p.h"
#include "timagereaderworker.h"

#include <imagedata.h>
#include <logcapture.h>
#include <testfixtures.h>
#include <texiftool.h>

#include <OpenImageIO/imageio.h>

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace {

// The lambda fills a local variable, so readFinished has to be emitted before readMetadata()
// returns. If it is not, the caller gets an empty map.
QVariantMap readMetadata(const QString &path) {
    TExifTool exiftool;
    QVariantMap result;
    QObject::connect(&exiftool, &TExifTool::readFinished,
                     [&](const QString &, const QVariantMap &metadata) { result = metadata; });
    exiftool.readMetadata(path);
    return result;
}

/// The file decoded by the image library alone, as 16-bit samples.
cv::Mat plainDecode(const QString &path) {
    auto in = OIIO::ImageInput::open(QFile::encodeName(path).toStdString());
    if (!in)
        return cv::Mat();
    const OIIO::ImageSpec &spec = in->spec();
    // A newly created matrix has no padding between rows, so read_image() can fill it without
    // being given strides. The channel count is the file's own: grey with alpha gives CV_16UC2.
    cv::Mat m(spec.height, spec.width, CV_MAKETYPE(CV_16U, spec.nchannels));
    // The channel range is half-open, from 0 up to nchannels. Asking for UINT16 makes the library
    // widen 8-bit samples, so 255 arrives as 65535.
    if (!in->read_image(0, 0, 0, spec.nchannels, OIIO::TypeDesc::UINT16, m.data))
        return cv::Mat();
    return m;
}

// The caller's buffer must hold width * height * channels interleaved 16-bit samples without
// padding. The result includes close(), because a failed write may not show before the file is
// finished.
bool writeImage(const QString &path, int width, int height, int channels, const void *pixels) {
    auto out = OIIO::ImageOutput::create(QFile::encodeName(path).toStdString());
    if (!out)
        return false;
    const OIIO::ImageSpec spec(width, height, channels, OIIO::TypeDesc::UINT16);
    return out->open(QFile::encodeName(path).toStdString(), spec) &&
           out->write_image(OIIO::TypeDesc::UINT16, pixels) && out->close();
}

// At most one member is filled by load(). Both stay empty when the worker emitted no signal, both
// signals or one of them twice, so the tests of a successful load also look into the map.
struct Result {
    QVariantMap map;
    QString error;
};

Result load(TImageReaderWorker &worker, const QString &path, const QVariantMap &metadata,
            const QVariantMap &options = {}) {
    // The spies record nothing that was emitted before they were connected, so both have to exist
    // before loadImage() is called.
    QSignalSpy loaded(&worker, &TImageReaderWorker::imageLoaded);
    QSignalSpy failed(&worker, &TImageReaderWorker::error);
    worker.loadImage(path, metadata, options);
    Result r;
    if (loaded.count() == 1 && failed.isEmpty())
        r.map = loaded.at(0).at(0).toMap();
    if (failed.count() == 1 && loaded.isEmpty()) {
        // The error signal carries the text first and the path second. A wrong path replaces the
        // text, so a comparison with the expected message fails for that as well.
        r.error = failed.at(0).at(0).toString();
        if (failed.at(0).at(1).toString() != path)
            r.error = QStringLiteral("error without its path");
    }
    return r;
}

// Yields a null pointer when the map has no such entry, as after a failed load.
std::shared_ptr<ImageData> imageOf(const QVariantMap &map) {
    return map.value(QStringLiteral("image")).value<std::shared_ptr<ImageData>>();
}

} // namespace

class tst_TImageReaderWorker : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs no test function when initTestCase() fails, which is why the others use m_dir
    // without checking it.
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void errors_data();
    void errors();
    void uid_data();
    void uid();
    void greyWithAlphaBecomesColourPlusAlpha();
    void samplesMatchPlainDecode_data();
    void samplesMatchPlainDecode();
    void cropping_data();
    void cropping();
    void invalidColorSpaceFallsBackToSrgb();
    void stageFailuresCarryText();
    void readerConfiguration();
    void cmykThroughItsProfile_data();
    void cmykThroughItsProfile();
    void preparedMetadataIsReadQuietly();

private:
    QTemporaryDir m_dir;
};

// Builds the damaged inputs as well as the rows. Files written here must be closed before the
// function ends, since QFile buffers its output and the worker opens them by path.
void tst_TImageReaderWorker::errors_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QVariantMap>("metadata");
    QTest::addColumn<QString>("error");

    const QString dir = m_dir.path();
    const QString jpeg = TestFixtures::copy("images/Nikon_P6000_DSCN0010_gps.jpg", dir);
    QFile truncated(dir + "/truncated.jpg");
    QFile source(jpeg);
    QVERIFY(source.open(QIODevice::ReadOnly) && truncated.open(QIODevice::WriteOnly));
    // The first 30000 bytes keep the JPEG signature and header, so this file fails later than the
    // text file does.
    truncated.write(source.read(30000));
    truncated.close();
    QFile text(dir + "/text.jpg");
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not an image\n");
    text.close();
    // 4 x 3 pixels with 5 channels make 60 samples. Their value does not matter, as the channel
    // count alone has to cause the refusal.
    const std::vector<uint16_t> five(4 * 3 * 5, 1000);
    QVERIFY(writeImage(dir + "/five.tif", 4, 3, 5, five.data()));

    // The file itself is a good JPEG, so the error can come from nothing but the metadata entry.
    QTest::newRow("exiftool error") << jpeg << QVariantMap{{"ExifTool:Error", "File format error"}}
                                    << "Cannot read image: File format error";
    QTest::newRow("missing file") << dir + "/missing.jpg" << QVariantMap() << "File does not exist";
    QTest::newRow("five channels") << dir + "/five.tif" << QVariantMap()
                                   << "Unsupported amount of channels in image: 5";
    // The number in the message is the file's first two bytes: "n" is 0x6e and "o" is 0x6f.
    QTest::newRow("text named jpg") << text.fileName() << QVariantMap()
                                    << "Could not read image: \"" + text.fileName() +
                                           "\" is not a JPEG file, magic number doesn't match (was 0x6e6f)";
    QTest::newRow("truncated jpeg") << truncated.fileName() << QVariantMap() << "Image is not supported";
    QTest::newRow("raf without pixel data")
        << TestFixtures::path("raw/failure/exiftool_FujiFilm_S5Pro_stub.raf") << QVariantMap()
        << "The file ends early: part of the picture is missing";
    QTest::newRow("dng the raw decoder cannot unpack")
        << TestFixtures::path("raw/failure/Kodak_DC50_DC0008L_hdrmerge_float_deflate.dng") << QVariantMap()
        << "Image is not supported";
}

void tst_TImageReaderWorker::errors() {
    QFETCH(QString, file);
    QFETCH(QVariantMap, metadata);
    QFETCH(QString, error);
    TImageReaderWorker worker;
    LogCapture log;
    QCOMPARE(load(worker, file, metadata).error, error);
    // These two failures have to be found before the worker turns to opening the file. The log
    // line is the evidence, because the error text would look the same if the check came late.
    if (metadata.contains("ExifTool:Error") || !QFile::exists(file))
        QVERIFY(!log.contains("Can open in RAW pipeline:"));
}

// The expected identifier is the path followed by "-key=value" for each option. QVariantMap keeps
// its keys sorted, so the order in which a row lists them has no influence: b and a come out as
// "-a=x-b=2". Booleans are spelled as words.
void tst_TImageReaderWorker::uid_data() {
    QTest::addColumn<QVariantMap>("options");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("reader's options")
        << QVariantMap{{"applyLensCorrection", true}, {"applyCameraProfile", false}}
        << "-applyCameraProfile=false-applyLensCorrection=true";
    QTest::newRow("no options") << QVariantMap() << "";
    QTest::newRow("other keys too") << QVariantMap{{"b", 2}, {"a", "x"}} << "-a=x-b=2";
}

void tst_TImageReaderWorker::uid() {
    QFETCH(QVariantMap, options);
    QFETCH(QString, suffix);
    const QString path = TestFixtures::path("images/sharp_p3_8x8.png");
    TImageReaderWorker worker;
    const Result r = load(worker, path, readMetadata(path), options);
    QCOMPARE(r.error, QString());
    QCOMPARE(r.map.value("uid").toString(), path + suffix);
}

// A pixel with grey g and alpha a has to come out as the colour (g, g, g) and as a in a separate
// one-channel matrix.
void tst_TImageReaderWorker::greyWithAlphaBecomesColourPlusAlpha() {
    const QString path = TestFixtures::path("images/pngsuite_bggn4a16_grey16_alpha.png");
    const cv::Mat reference = plainDecode(path);
    // The element access below reinterprets memory by the type it is told, so the matrix types
    // have to be confirmed first.
    QCOMPARE(reference.type(), CV_16UC2);
    TImageReaderWorker worker;
    const Result r = load(worker, path, readMetadata(path));
    QCOMPARE(r.error, QString());
    // The whole map is compared, so an unexpected further entry fails the test too.
    QCOMPARE(r.map.value("colorInfo").toMap(), (QVariantMap{{"grayscale", true}}));
    const auto image = imageOf(r.map);
    QVERIFY(image && image->hasAlpha());
    const cv::Mat colour = image->mat();
    const cv::Mat alpha = image->alphaMat();
    QCOMPARE(colour.type(), CV_16UC3);
    QCOMPARE(alpha.type(), CV_16UC1);
    int distinctAlpha = 0;
    for (int y = 0; y < reference.rows; ++y)
        for (int x = 0; x < reference.cols; ++x) {
            const cv::Vec2w ga = reference.at<cv::Vec2w>(y, x);
            const cv::Vec3w rgb = colour.at<cv::Vec3w>(y, x);
            QCOMPARE(rgb, cv::Vec3w(ga[0], ga[0], ga[0]));
            QCOMPARE(alpha.at<uint16_t>(y, x), ga[1]);
            // The comparison adds 1 for a pixel whose alpha differs from that of the top left
            // pixel, and 0 otherwise.
            distinctAlpha += ga[1] != reference.at<cv::Vec2w>(0, 0)[1];
        }
    QVERIFY(distinctAlpha > 0); // the fixture's alpha varies, so a lost plane would show
}

void tst_TImageReaderWorker::samplesMatchPlainDecode_data() {
    QTest::addColumn<QString>("fixture");
    QTest::newRow("16-bit tiff") << "images/sharp_tifftag-photoshop_16bit_AdobeRGB_XT2.tiff";
    QTest::newRow("16-bit png with trns") << "images/pngsuite_tbgn2c16_rgb16_trns.png";
    // 8-bit files are widened by the reader itself, to the image library's values.
    QTest::newRow("8-bit jpeg") << "images/Nikon_D300_lens_data_progressive.jpg";
    QTest::newRow("8-bit png") << "images/skimage_coffee.png";
    QTest::newRow("8-bit png with alpha") << "images/libvips_rgba.png";
}

void tst_TImageReaderWorker::samplesMatchPlainDecode() {
    QFETCH(QString, fixture);
    const QString path = TestFixtures::path(fixture);
    const cv::Mat reference = plainDecode(path);
    QVERIFY(!reference.empty());
    TImageReaderWorker worker;
    const Result r = load(worker, path, readMetadata(path));
    QCOMPARE(r.error, QString());
    const auto image = imageOf(r.map);
    QVERIFY(image);
    // cv::norm() throws on matrices of different types, so a lost or added channel is reported
    // here as an ordinary failure.
    QCOMPARE(image->channels(), reference.channels());
    // NORM_INF is the largest single difference, so 0 means that no sample deviates. An average
    // could hide a few wrong pixels.
    QCOMPARE(cv::norm(image->fullMat(false), reference, cv::NORM_INF), 0.0);
}

// Without an origin the crop is centred with integer division: (14 - 10) / 2 = 2 and (9 - 6) / 2 =
// 1. In the turned row the size 10 x 6 becomes 6 x 10 inside 9 x 14, which gives (1, 2) in the
// same way.
void tst_TImageReaderWorker::cropping_data() {
    QTest::addColumn<QVariantMap>("metadata");
    QTest::addColumn<QRect>("roi");
    QTest::addColumn<QString>("logLine");
    // The image is 14 x 9.
    QTest::newRow("centred") << QVariantMap{{"EXIF:DefaultCropSize", "10 6"}} << QRect(2, 1, 10, 6)
                             << "Cropping: 14 9 => QPoint(2,1) QSize(10, 6)";
    QTest::newRow("given origin") << QVariantMap{{"EXIF:DefaultCropOrigin", "1 2"},
                                                 {"EXIF:DefaultCropSize", "4 3"}}
                                  << QRect(1, 2, 4, 3) << "Done cropping";
    // A size of zero means no crop: the rectangle covers the whole image, and the empty log text
    // makes the test insist on silence about cropping.
    QTest::newRow("no size") << QVariantMap{{"EXIF:DefaultCropSize", "0 0"}} << QRect(0, 0, 14, 9) << "";
    // The right edge would lie at 12 + 4 = 16, past the width of 14. The crop is dropped as a
    // whole instead of being cut to fit, and the load still succeeds.
    QTest::newRow("reaches past the edge")
        << QVariantMap{{"EXIF:DefaultCropOrigin", "12 0"}, {"EXIF:DefaultCropSize", "4 3"}}
        << QRect(0, 0, 14, 9) << "Invalid crop size: QSize(4, 3) QPoint(12,0) 14 9";
    // Turned first: the crop is taken in the 9 x 14 frame.
    QTest::newRow("turned") << QVariantMap{{"EXIF:Orientation", 6}, {"EXIF:DefaultCropSize", "10 6"}}
                            << QRect(1, 2, 6, 10) << "Cropping: 9 14 => QPoint(1,2) QSize(6, 10)";
}

void tst_TImageReaderWorker::cropping() {
    QFETCH(QVariantMap, metadata);
    QFETCH(QRect, roi);
    QFETCH(QString, logLine);
    const QString path = m_dir.filePath("crop.tif");
    // 14 * 9 * 3 samples of one value are enough, because the test looks at the rectangle and not
    // at the pixels.
    const std::vector<uint16_t> pixels(14 * 9 * 3, 500);
    QVERIFY(writeImage(path, 14, 9, 3, pixels.data()));
    TImageReaderWorker worker;
    LogCapture log;
    const Result r = load(worker, path, metadata);
    QCOMPARE(r.error, QString());
    QCOMPARE(imageOf(r.map)->roi(), roi);
    // The list holds complete messages, so a given line has to match one of them exactly, not just
    // a part of it.
    if (logLine.isEmpty())
        QVERIFY(!log.contains("cropping") && !log.contains("Cropping"));
    else
        QVERIFY2(log.messages().contains(logLine), qPrintable(log.messages().join('\n')));
}

void tst_TImageReaderWorker::invalidColorSpaceFallsBackToSrgb() {
    const QString path = m_dir.filePath("colour.tif");
    const std::vector<uint16_t> pixels(4 * 4 * 3, 500);
    QVERIFY(writeImage(path, 4, 4, 3, pixels.data()));
    TImageReaderWorker worker;
    LogCapture log;
    // A broken profile must not cost the user the image: the load succeeds, takes sRGB and leaves
    // a warning in the log.
    const Result r =
        load(worker, path, QVariantMap{{"ICC_Profile:ICC_Profile", QByteArray("not a profile")}});
    QCOMPARE(r.error, QString());
    QCOMPARE(imageOf(r.map)->colorSpace(), QColorSpace(QColorSpace::SRgb));
    QVERIFY(log.contains("Invalid input color space, using sRGB instead", QtWarningMsg));
}

void tst_TImageReaderWorker::stageFailuresCarryText() {
    // Returns the text of the resulting ImageReadError, or a null string when the stage ends
    // normally. An exception of another type is not caught here and so fails the test.
    const auto failureOf = [](auto &&stage) {
        try {
            runReadStage(QStringLiteral("Exception while converting image: "), stage);
        } catch (const ImageReadError &e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    };
    QCOMPARE(failureOf([] { throw std::runtime_error("bad matrix"); }),
             QStringLiteral("Exception while converting image: bad matrix"));
    // An exception without a text still has to tell the user something, so it gets the same
    // wording as a thrown value that is no std::exception, like the 42 below.
    QCOMPARE(failureOf([] { throw std::runtime_error(""); }),
             QStringLiteral("Exception while converting image: Unknown error"));
    QCOMPARE(failureOf([] { throw 42; }), QStringLiteral("Exception while converting image: Unknown error"));
    QCOMPARE(failureOf([] {}), QString());
}

void tst_TImageReaderWorker::readerConfiguration() {
    const OIIO::ImageSpec pipeline = getImageReaderConfig(true);
    const OIIO::ImageSpec developed = getImageReaderConfig(false);
    QCOMPARE(pipeline.get_string_attribute("raw:Demosaic"), std::string("none"));
    QCOMPARE(pipeline.get_string_attribute("raw:ColorSpace"), std::string("raw"));
    // The default of 99 is neither of the expected values, so a missing attribute cannot pass for
    // one that was set.
    QCOMPARE(pipeline.get_int_attribute("raw:user_flip", 99), 0);
    QCOMPARE(developed.get_string_attribute("raw:Demosaic"), std::string("AHD"));
    QCOMPARE(developed.get_string_attribute("raw:ColorSpace"), std::string("sRGB"));
    QCOMPARE(developed.get_int_attribute("raw:user_flip", 99), -1);
    for (const OIIO::ImageSpec *spec : {&pipeline, &developed}) {
        // Without a default a missing attribute reads as 0, which differs from the three values
        // expected here.
        QCOMPARE(spec->get_int_attribute("raw:use_camera_wb"), 1);
        QCOMPARE(spec->get_int_attribute("raw:use_camera_matrix"), 1);
        QCOMPARE(spec->get_int_attribute("raw:highlight"), 2);
    }
}

// An empty "make" list uses the source as it is; otherwise ImageMagick first turns it into a CMYK
// TIFF. The bounds apply to samples scaled to the range 0 to 1.
void tst_TImageReaderWorker::cmykThroughItsProfile_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("make"); // ImageMagick arguments that turn the source into CMYK
    // Against the 0.055 to 0.27 by which a formula is off. The JPEG's bound also holds the two
    // JPEG decoders' differences; the TIFFs' only the reference's rounding.
    QTest::addColumn<double>("maxRmse");
    const QString coffee = TestFixtures::path("images/skimage_coffee.png");
    QTest::newRow("JPEG with its profile (Photoshop, inverted)")
        << TestFixtures::path("images/sharp_CMYK_SWOP_EOS300D.jpg") << QStringList() << 0.025;
    QTest::newRow("TIFF with its profile")
        << coffee << QStringList{"-profile",  "/usr/share/color/icc/colord/sRGB.icc",
                                 "-profile",  CmykConversion::standardProfilePath(),
                                 "-compress", "zip"}
        << 0.01;
    // This conversion embeds no profile, so the worker has to fall back on the standard one.
    QTest::newRow("TIFF without a profile") << coffee << QStringList{"-colorspace", "CMYK"} << 0.01;
}

// CMYK sources read as a colour-managed conversion of their separations to sRGB makes them:
// the reference is LittleCMS through ImageMagick, with the standard profile where the file
// has none.
void tst_TImageReaderWorker::cmykThroughItsProfile() {
    QFETCH(QString, source);
    QFETCH(QStringList, make);
    QFETCH(double, maxRmse);
    QString input = source;
    if (!make.isEmpty()) {
        // The row's name becomes part of the file name, with blanks replaced:
        // "cmyk-TIFF_with_its_profile.tif".
        input = m_dir.filePath(QStringLiteral("cmyk-%1.tif").arg(QTest::currentDataTag()).replace(' ', '_'));
        QProcess convert;
        convert.start("convert", QStringList{source} + make + QStringList{input});
        // waitForFinished() also returns false when the program could not be started, so a missing
        // tool fails here and not in the comparison.
        QVERIFY(convert.waitForFinished(60000) && convert.exitCode() == 0);
    }
    const QString reference = m_dir.filePath("reference.tif");
    QProcess convert;
    // ImageMagick assigns the first profile to an image that has none and converts to it from an
    // embedded one, so the same command serves the rows with and without a profile.
    convert.start("convert",
                  {input, "-intent", "Perceptual", "-profile", CmykConversion::standardProfilePath(),
                   "-profile", "/usr/share/color/icc/colord/sRGB.icc", "-depth", "16", reference});
    QVERIFY(convert.waitForFinished(60000) && convert.exitCode() == 0);
    const cv::Mat expected = plainDecode(reference);
    QVERIFY(!expected.empty());

    TImageReaderWorker worker;
    const Result r = load(worker, input, readMetadata(input));
    QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
    const auto image = imageOf(r.map);
    QVERIFY(image);
    QCOMPARE(image->colorSpace(), QColorSpace(QColorSpace::SRgb));
    cv::Mat ours;
    // Both sides are scaled to 0 to 1, the unit of maxRmse.
    cv::Mat(image->mat()).convertTo(ours, CV_32F, 1.0 / 65535);
    cv::Mat theirs;
    expected.convertTo(theirs, CV_32F, 1.0 / 65535);
    QCOMPARE(ours.size(), theirs.size());
    // The L2 norm is the root of the summed squares, so dividing by the root of the sample count
    // gives the root mean square. If all samples were off by 0.01, the result would be 0.01.
    // total() counts pixels, hence the factor for the channels.
    const double rmse =
        cv::norm(ours, theirs, cv::NORM_L2) / std::sqrt(double(ours.total() * ours.channels()));
    QVERIFY2(rmse < maxRmse, qPrintable(QString::number(rmse)));
}

// A read of the prepared file may already wait behind the preparation: only that read
// announces the metadata, so the image is loaded once, and it finds the metadata read.
void tst_TImageReaderWorker::preparedMetadataIsReadQuietly() {
    const QString path = TestFixtures::path("images/Nikon_P6000_DSCN0010_gps.jpg");
    TImageReaderWorker worker;
    QSignalSpy announced(&worker, &TImageReaderWorker::metadataRead);
    QSignalSpy prepared(&worker, &TImageReaderWorker::metadataPrepared);
    LogCapture log;
    worker.prepareMetadataRead(path);
    // No event loop runs between the calls, so the counts show what was emitted during
    // prepareMetadataRead() itself.
    QCOMPARE(announced.count(), 0);
    // The caller learns the file's size from it before it asks for the read.
    QCOMPARE(prepared.count(), 1);
    QCOMPARE(prepared.first().at(0).toString(), path);
    QCOMPARE(prepared.first().at(1).toMap().value("File:ImageWidth").toInt(), 640);
    // The preparation has to read the file for real; the cache message may appear only with the
    // second call, which then proves that the work was not repeated.
    QVERIFY(!log.contains("Returning cached metadata"));
    worker.readMetadata(path);
    QCOMPARE(announced.count(), 1);
    QCOMPARE(prepared.count(), 1);
    QVERIFY(log.contains("Returning cached metadata"));
    QCOMPARE(announced.first().at(0).toString(), path);
    QCOMPARE(announced.first().at(1).toMap().value("EXIF:Model").toString(), QStringLiteral("COOLPIX P6000"));
}

// Runs the tests with a QCoreApplication, which gives them an event loop without needing a
// display. The moc file is included because the class with Q_OBJECT is defined in this source
// file.
QTEST_GUILESS_MAIN(tst_TImageReaderWorker)
#include "tst_timagereaderworker.moc"
