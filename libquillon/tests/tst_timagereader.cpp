/*
 * Follows TImageReader from a file path to the map it publishes, with metadata read and pixels
 * decoded on a worker thread. Most tests load one file, wait for the end of loading and inspect
 * the map. Pixels are compared with a decode by OpenImageIO alone or with ImageMagick's output.
 * Others change the path while a load is running, let loads fail, reload or clear, and check which
 * result is kept and how often signals fire. The tools convert, exiftool and oiiotool must be on
 * the PATH.
 */
#include "readertestsupport.h"
#include "timagereader.h"

#include <craftedimages.h>
#include <imagedata.h>
#include <logcapture.h>
#include <testfixtures.h>
#include <trawdata.h>

#include <OpenImageIO/imageio.h>

#include <QColorSpace>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

// Used here just as the target of a shared pointer, so the declaration is enough.
class LensCorrection;
class TRawData;

namespace {

using ReaderTestSupport::kReadTimeoutMs;
using ReaderTestSupport::loadAndWait;

// A missing key or a value of another type gives a null pointer, which the tests read as "no
// image".
std::shared_ptr<ImageData> imageOf(const QVariantMap &map) {
    return map.value(QStringLiteral("image")).value<std::shared_ptr<ImageData>>();
}

/// The file decoded by the image library alone, as 16-bit samples, alpha dropped.
cv::Mat plainDecode(const QString &path) {
    // encodeName() turns the path into the bytes the file system uses, so names outside ASCII work
    // too.
    auto in = OIIO::ImageInput::open(QFile::encodeName(path).toStdString());
    if (!in)
        return cv::Mat();
    const OIIO::ImageSpec &spec = in->spec();
    cv::Mat m(spec.height, spec.width, CV_MAKETYPE(CV_16U, spec.nchannels));
    // The library converts to 16 bits while reading; an 8-bit sample v becomes v * 257, so 255
    // becomes 65535. The new matrix has no gaps between its rows, as the call expects.
    if (!in->read_image(0, 0, 0, spec.nchannels, OIIO::TypeDesc::UINT16, m.data))
        return cv::Mat();
    // The reader keeps alpha in a matrix of its own, so colour is compared without it.
    if (m.channels() == 4)
        cv::cvtColor(m, m, cv::COLOR_RGBA2RGB);
    // The reader delivers grey pictures with three channels as well. A picture of grey plus alpha
    // has two and passes through both steps unchanged, so it cannot serve as a reference.
    if (m.channels() == 1)
        cv::cvtColor(m, m, cv::COLOR_GRAY2RGB);
    return m;
}

/// Mean absolute difference of two 16-bit images, in 8-bit steps.
double meanDifference8(const cv::Mat &a, const cv::Mat &b) {
    // A huge value makes every comparison fail with a number, where absdiff() would throw on
    // unequal sizes. An empty reference from a failed decode ends here too.
    if (a.size() != b.size() || a.type() != b.type())
        return 1e9;
    cv::Mat diff;
    cv::absdiff(a, b, diff);
    const cv::Scalar m = cv::mean(diff);
    // 65535 / 255 = 257 is one 8-bit step. Channel means of 257, 514 and 0 average to 257 and give
    // 1.0.
    return (m[0] + m[1] + m[2]) / 3.0 / 257.0;
}

} // namespace

class tst_TImageReader : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void realFiles_data();
    void realFiles();
    void orientationFixturesArriveUpright_data();
    void orientationFixturesArriveUpright();
    void displayP3IsCarried();
    void layoutsDecodeExactly_data();
    void layoutsDecodeExactly();
    void oversizedImageIsRefused_data();
    void oversizedImageIsRefused();
    void namesAreData_data();
    void namesAreData();
    void statusSequence_data();
    void statusSequence();
    void rawFileIsTurnedOnce();
    void rawFileWithoutProfileKeepsItsDevelopment();
    void mapOfAJpeg();
    void onlyTheLatestRequestIsAccepted();
    void staleErrorIsDropped();
    void failureKeepsPreviousImage();
    void samePathLoadsOnce();
    void reloadUsesCurrentOptions();
    void clearForgetsTheImage();
    void destructionStopsTheWorkerThread();

private:
    // Copies a fixture into the temporary directory, so that tests may alter it. The path is empty
    // if the copy failed.
    QString fixture(const QString &name) { return TestFixtures::copy(name, m_dir.path()); }

    QTemporaryDir m_dir;
};

void tst_TImageReader::initTestCase() {
    QVERIFY(m_dir.isValid());
}

void tst_TImageReader::realFiles_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("grayscale");
    QTest::addColumn<bool>("alpha");
    QTest::addColumn<int>("turn"); // clockwise quarter turns from the stored pixels, -1: not compared

    // The sizes in this table are those of the upright picture; this file stores 720 x 480 pixels.
    QTest::newRow("camera jpeg orientation 6")
        << "images/Canon_EOS5DMkIII_K6A7946_orient6_AdobeRGB-interop.jpg" << QSize(480, 720) << false << false
        << 1;
    QTest::newRow("display p3 jpeg orientation 6")
        << "images/Apple_iPhone13Pro_IMG_8568_orient6_DisplayP3.jpg" << QSize(3024, 4032) << false << false
        << 1;
    // Colour-managed, unlike the image library's own decode (checked against LittleCMS by the
    // worker's tests).
    QTest::newRow("cmyk jpeg") << "images/sharp_CMYK_SWOP_EOS300D.jpg" << QSize(500, 333) << false << false
                               << -1;
    QTest::newRow("progressive jpeg")
        << "images/Nikon_D300_lens_data_progressive.jpg" << QSize(200, 133) << false << false << 0;
    // Grey shows in colorInfo and not in the matrix, which has three channels as for the other
    // files.
    QTest::newRow("grey jpeg") << "images/sharp_concert_grey_gamma22.jpg" << QSize(400, 267) << true << false
                               << 0;
    QTest::newRow("camera tiff") << "images/Sony_FD92_DSC03925_camera.tif" << QSize(1280, 960) << false
                                 << false << 0;
    QTest::newRow("16-bit tiff") << "images/sharp_tifftag-photoshop_16bit_AdobeRGB_XT2.tiff"
                                 << QSize(317, 211) << false << false << 0;
    // An RGB file whose transparency is given by a separate tRNS entry must still arrive with
    // alpha.
    QTest::newRow("16-bit png") << "images/pngsuite_tbgn2c16_rgb16_trns.png" << QSize(32, 32) << false << true
                                << 0;
    // Not compared, because plainDecode() leaves grey plus alpha as two channels.
    QTest::newRow("grey alpha png") << "images/pngsuite_bggn4a16_grey16_alpha.png" << QSize(32, 32) << true
                                    << true << -1;
    QTest::newRow("rgba png") << "images/libvips_rgba.png" << QSize(128, 128) << false << true << 0;
    // Raw files are developed and not merely decoded, so this and the following raw rows have no
    // plain reference and check size and flags.
    QTest::newRow("crw") << "raw/Canon_PowerShot_G2_CRW_0304.CRW" << QSize(2312, 1720) << false << false
                         << -1;
    QTest::newRow("kdc dc120") << "raw/Kodak_DC120_P003908.KDC" << QSize(1301, 976) << false << false << -1;
    QTest::newRow("kdc dc50") << "raw/Kodak_DC50_DC0008L.KDC" << QSize(768, 512) << false << false << -1;
    QTest::newRow("nef") << "raw/RAW_NIKON_D1.NEF" << QSize(2012, 1324) << false << false << -1;
    QTest::newRow("linear dng") << "raw/canon_eos_6d_lossy_linear.dng" << QSize(1224, 816) << false << false
                                << -1;
}

void tst_TImageReader::realFiles() {
    QFETCH(QString, file);
    QFETCH(QSize, size);
    QFETCH(bool, grayscale);
    QFETCH(bool, alpha);
    QFETCH(int, turn);
    const QString path = fixture(file);
    QVERIFY(!path.isEmpty());
    TImageReader reader;
    QVERIFY(loadAndWait(reader, path));
    QCOMPARE(reader.error(), QString());
    const QVariantMap map = reader.imagedata();
    const auto image = imageOf(map);
    QVERIFY(image);
    QCOMPARE(image->size(), size);
    // Grey, 8-bit and raw files alike arrive as three channels of 16 bits.
    QCOMPARE(image->mat().type(), CV_16UC3);
    QCOMPARE(image->hasAlpha(), alpha);
    QCOMPARE(map.value("colorInfo").toMap().value("grayscale").toBool(), grayscale);
    QVERIFY(image->colorSpace().isValid());
    // Size, type, alpha and colour space have been checked by now; what follows needs reference
    // pixels.
    if (turn < 0)
        return;
    cv::Mat reference = plainDecode(path);
    if (turn == 1)
        cv::rotate(reference, reference, cv::ROTATE_90_CLOCKWISE);
    // Same decoder on both sides: only the turn may differ.
    QCOMPARE(meanDifference8(image->mat(), reference), 0.0);
}

void tst_TImageReader::orientationFixturesArriveUpright_data() {
    QTest::addColumn<int>("orientation");
    for (int i = 1; i <= 8; ++i)
        QTest::addRow("orientation %d", i) << i;
}

void tst_TImageReader::orientationFixturesArriveUpright() {
    QFETCH(int, orientation);
    const QString path = fixture(QStringLiteral("images/orientation/f%1-exif.jpg").arg(orientation));
    // ImageMagick's own re-orientation of the same file is the reference.
    const QString reference = m_dir.filePath(QStringLiteral("upright%1.png").arg(orientation));
    QProcess convert;
    // The arguments go to the program as a list with no shell between, so the path needs no
    // quoting.
    convert.start(QStringLiteral("convert"), {path, QStringLiteral("-auto-orient"), reference});
    QVERIFY(convert.waitForFinished(30000));
    QCOMPARE(convert.exitCode(), 0);
    // PNG is lossless, so the sole JPEG decoding on this side is ImageMagick's.
    const cv::Mat expected = plainDecode(reference);
    QVERIFY(!expected.empty());

    TImageReader reader;
    QVERIFY(loadAndWait(reader, path));
    const cv::Mat actual = imageOf(reader.imagedata())->mat();
    // Width and height come first: orientations 5 to 8 swap the sides, and a missed turn is
    // reported more clearly as a wrong size.
    QCOMPARE(actual.cols, expected.cols);
    QCOMPARE(actual.rows, expected.rows);
    // Two JPEG decoders round differently; a wrong turn or flip of the "F" differs by 60
    // 8-bit steps on average or more.
    constexpr double kDecoderTolerance8 = 1.0;
    const double difference = meanDifference8(actual, expected);
    QVERIFY2(difference < kDecoderTolerance8, qPrintable(QString::number(difference)));
}

void tst_TImageReader::displayP3IsCarried() {
    TImageReader reader;
    QVERIFY(loadAndWait(reader, fixture("images/Apple_iPhone13Pro_IMG_8568_orient6_DisplayP3.jpg")));
    const QColorSpace colorSpace = imageOf(reader.imagedata())->colorSpace();
    // Qt describes Display P3 by these primaries, so the file's profile must have survived the
    // load and not been replaced by sRGB.
    QCOMPARE(colorSpace.primaries(), QColorSpace::Primaries::DciP3D65);
    QVERIFY(reader.imagedata().value("metadata").toMap().contains("ICC_Profile:ICC_Profile"));
}

void tst_TImageReader::layoutsDecodeExactly_data() {
    QTest::addColumn<QStringList>("make"); // oiiotool arguments before "-o"
    QTest::addColumn<QString>("name");
    // Several strips of rows, each to be widened and split into colour and alpha.
    QTest::newRow("8-bit RGBA, many strips")
        << QStringList{"--pattern",
                       "fill:topleft=1,0,0,1:topright=0,1,0,0.5:bottomleft=0,0,1,0.2:bottomright=1,1,1,0",
                       "3000x2900",
                       "4",
                       "-d",
                       "uint8"}
        << "strips.png";
    // 300 x 200 is no multiple of 64: the last column of tiles is 44 pixels wide and the last row
    // 8 high, so partly filled tiles are covered.
    QTest::newRow("16-bit tiles") << QStringList{"--pattern", "checker:width=16:height=16",
                                                 "300x200",   "3",
                                                 "-d",        "uint16",
                                                 "--tile",    "64",
                                                 "64"}
                                  << "tiled.tif";
    // The picture starts at 10, 20 in its file coordinates; those must not shift or cut the pixels
    // in memory.
    QTest::newRow("16-bit grey, data window off the origin")
        << QStringList{"--pattern", "fill:top=0.1:bottom=0.9", "2000x5000", "1", "-d", "uint16", "--origin",
                       "+10+20"}
        << "origin.tif";
}

void tst_TImageReader::layoutsDecodeExactly() {
    QFETCH(QStringList, make);
    QFETCH(QString, name);
    const QString path = m_dir.filePath(name);
    QProcess oiiotool;
    oiiotool.start("oiiotool", make + QStringList{"-o", path});
    // The output option comes last, after the steps that create the picture.
    QVERIFY(oiiotool.waitForFinished(60000));
    QCOMPARE(oiiotool.exitCode(), 0);
    TImageReader reader;
    QVERIFY(loadAndWait(reader, path));
    QCOMPARE(reader.error(), QString());
    const auto image = imageOf(reader.imagedata());
    QVERIFY(image);
    // A mean difference of 0.0 is possible only if no sample differs.
    QCOMPARE(meanDifference8(image->mat(), plainDecode(path)), 0.0);
    // Alpha is missing from the comparison above, so it gets its own, read again with all four
    // channels.
    if (image->hasAlpha()) {
        auto in = OIIO::ImageInput::open(QFile::encodeName(path).toStdString());
        QVERIFY(in);
        cv::Mat rgba(in->spec().height, in->spec().width, CV_16UC4);
        QVERIFY(in->read_image(0, 0, 0, 4, OIIO::TypeDesc::UINT16, rgba.data));
        cv::Mat alpha;
        cv::extractChannel(rgba, alpha, 3);
        // The largest single difference must be zero, which is stricter than a small average.
        QCOMPARE(cv::norm(image->alphaMat(), alpha, cv::NORM_INF), 0.0);
    }
}

void tst_TImageReader::oversizedImageIsRefused_data() {
    QTest::addColumn<QString>("file"); // a fixture, or "bomb": a PNG declaring 100000 x 100000
    QTest::addColumn<int>("budgetMB"); // the setting; 0: none, the machine's memory decides
    QTest::addColumn<QString>("error");
    // The expected figures come to nine bytes a pixel: 10,000,000,000 pixels need 90 GB. The
    // pattern stops before the amount allowed, which depends on the machine.
    QTest::newRow("declared size beyond any memory")
        << "bomb" << 0 << "^Image too large: 100000 x 100000 pixels need 90.0 GB of memory, more than the ";
    // 1280 x 960 are 1,228,800 pixels, or about 11.06 MB at nine bytes each, more than the 5 MB
    // set here.
    QTest::newRow("setting lowers the budget")
        << "images/Sony_FD92_DSC03925_camera.tif" << 5
        << "^Image too large: 1280 x 960 pixels need 11 MB of memory, more than the 5 MB allowed$";
    // The dimensions are fixed, but the memory a raw file needs is left open in the pattern.
    QTest::newRow("raw file, setting lowers the budget")
        << "raw/RAW_NIKON_D1.NEF" << 5
        << "^Image too large: 2012 x 1324 pixels need \\d+ MB of memory, more than the 5 MB";
    // The same file as above, now with a budget just over its 11 MB; an empty error text marks a
    // load that must succeed.
    QTest::newRow("within the set budget") << "images/Sony_FD92_DSC03925_camera.tif" << 12 << "";
}

void tst_TImageReader::oversizedImageIsRefused() {
    QFETCH(QString, file);
    QFETCH(int, budgetMB);
    QFETCH(QString, error);
    QString path = m_dir.filePath("bomb.png");
    if (file == "bomb") {
        QFile bomb(path);
        QVERIFY(bomb.open(QIODevice::WriteOnly));
        // The header claims the size, so the refusal has to come from the declared dimensions.
        QVERIFY(bomb.write(CraftedImages::pngDeclaring(100000, 100000)) > 0);
    } else {
        path = fixture(file);
    }
    // The reader takes the budget from the application settings, so it must be stored before the
    // load.
    QSettings().setValue("imageMemoryBudgetMB", budgetMB);
    TImageReader reader;
    LogCapture log;
    QVERIFY(loadAndWait(reader, path));
    // The setting outlives this test, so it is removed before the checks below, which return on
    // failure.
    QSettings().remove("imageMemoryBudgetMB");
    if (error.isEmpty()) {
        QCOMPARE(reader.error(), QString());
        return;
    }
    // A pattern is used because parts of the text vary with the machine and the file.
    QVERIFY2(QRegularExpression(error).match(reader.error()).hasMatch(), qPrintable(reader.error()));
    QVERIFY(!imageOf(reader.imagedata()));
}

void tst_TImageReader::namesAreData_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("name");
    // The image library takes "?" for the start of URI arguments.
    QTest::newRow("question mark") << "images/sharp_p3_8x8.png"
                                   << "q?.png";
    QTest::newRow("query-like") << "images/Nikon_D300_lens_data_progressive.jpg"
                                << "a?b=c&d.jpg";
    QTest::newRow("pattern characters") << "images/Sony_FD92_DSC03925_camera.tif"
                                        << "#1 %d @ *[x].tif";
    QTest::newRow("raw with question mark") << "raw/Kodak_DC50_DC0008L.KDC"
                                            << "dc50?.KDC";
}

void tst_TImageReader::namesAreData() {
    QFETCH(QString, file);
    QFETCH(QString, name);
    // The copy gets the awkward name, while the fixture itself keeps its plain one.
    const QString path = TestFixtures::copy(file, m_dir.path(), name);
    QVERIFY(!path.isEmpty());
    TImageReader reader;
    QVERIFY(loadAndWait(reader, path));
    QCOMPARE(reader.error(), QString());
    const auto image = imageOf(reader.imagedata());
    QVERIFY(image);
    // With the wrong file opened, or none, there would be an error or no pixels.
    QVERIFY(!image->empty());
}

void tst_TImageReader::statusSequence_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("statuses");
    // The camera JPEG is stored turned (orientation 6); the NEF goes through the raw pipeline,
    // whose lens correction runs by default.
    QTest::newRow("camera jpeg") << "images/Canon_EOS5DMkIII_K6A7946_orient6_AdobeRGB-interop.jpg"
                                 << QStringList{"Reading metadata",
                                                "Preparing to read image",
                                                "Opening image",
                                                "Reading image data",
                                                "Handling image orientation",
                                                "Setting colorspace information",
                                                "Image data read",
                                                ""};
    QTest::newRow("camera raw") << "raw/RAW_NIKON_D1.NEF"
                                << QStringList{"Reading metadata",
                                               "Preparing to read image",
                                               "Opening image",
                                               "Reading image data",
                                               "Parsing RAW data",
                                               "Correcting lens distortion",
                                               "Setting colorspace information",
                                               "Image data read",
                                               ""};
}

void tst_TImageReader::statusSequence() {
    QFETCH(QString, file);
    QFETCH(QStringList, statuses);
    TImageReader reader;
    QStringList seen;
    // Collects the statuses in the order in which they are announced.
    connect(&reader, &TImageReader::statusChanged, [&] { seen << reader.status(); });
    QVERIFY(loadAndWait(reader, fixture(file)));
    // The whole list is compared, so a status that is missing, repeated or out of order fails. The
    // last entry is empty because the reader clears its status when it has finished.
    QCOMPARE(seen, statuses);
}

void tst_TImageReader::rawFileIsTurnedOnce() {
    const QString path = fixture("raw/canon_eos_6d_lossy_linear.dng");
    QProcess exiftool;
    // Changing the tag leaves the pixels as they were, so the turn has to come from the reader.
    exiftool.start("exiftool", {"-q", "-n", "-Orientation=6", "-overwrite_original", path});
    QVERIFY(exiftool.waitForFinished(30000));
    QCOMPARE(exiftool.exitCode(), 0);
    TImageReader reader;
    QStringList seen;
    connect(&reader, &TImageReader::statusChanged, [&] { seen << reader.status(); });
    QVERIFY(loadAndWait(reader, path));
    QCOMPARE(reader.error(), QString());
    // The raw reader has turned the 1224 x 816 picture; a second turn would undo the size.
    QCOMPARE(imageOf(reader.imagedata())->size(), QSize(816, 1224));
    // The status list shows that the general orientation step was skipped, and not just that the
    // size happens to be right.
    QVERIFY(!seen.contains("Handling image orientation"));
}

void tst_TImageReader::rawFileWithoutProfileKeepsItsDevelopment() {
    TImageReader reader;
    // setProperty() returns true for a declared property, so a renamed one would fail here.
    QVERIFY(reader.setProperty("applyCameraProfile", true));
    LogCapture log;
    QVERIFY(loadAndWait(reader, fixture("raw/Kodak_DC50_DC0008L.KDC")));
    // A profile that cannot be applied gives a warning, and the load still ends with a picture.
    QVERIFY(log.contains("Could not apply camera profile", QtWarningMsg));
    // Developed by LibRaw outside the raw pipeline: raw data that the pipeline does not use.
    const auto raw = reader.imagedata().value("raw").value<std::shared_ptr<TRawData>>();
    QVERIFY(raw);
    QVERIFY(!raw->isValid());
    // The map records the option that was asked for, not whether a profile was really applied.
    QCOMPARE(reader.imagedata().value("applyCameraProfile").toBool(), true);
}

void tst_TImageReader::mapOfAJpeg() {
    const QString path = fixture("images/Nikon_P6000_DSCN0010_gps.jpg");
    TImageReader reader;
    // Before the first load the map exists but has an empty uid.
    QVERIFY(reader.imagedata().value("uid").toString().isEmpty());
    QVERIFY(loadAndWait(reader, path));
    const QVariantMap map = reader.imagedata();
    // QVariantMap sorts its keys, so this alphabetical list is exact: a key added or dropped
    // fails.
    QCOMPARE(map.keys(), (QStringList{"applyCameraProfile", "applyLensCorrection", "colorInfo", "filepath",
                                      "image", "lenscorrection", "metadata", "raw", "uid"}));
    // The uid joins the path with both options, so one file loaded with different options gets
    // different uids.
    QCOMPARE(map.value("uid").toString(), path + "-applyCameraProfile=false-applyLensCorrection=true");
    QCOMPARE(map.value("filepath").toString(), path);
    QVERIFY(!map.value("metadata").toMap().isEmpty());
    // The entry holds a null pointer of the right type, not an empty variant, so readers of the
    // map can convert it without a special case.
    QVERIFY(map.value("raw").canConvert<std::shared_ptr<TRawData>>());
    QVERIFY(!map.value("raw").value<std::shared_ptr<TRawData>>());
    QVERIFY(!map.value("lenscorrection").value<std::shared_ptr<LensCorrection>>());
    QVERIFY(map.value("colorInfo").toMap().isEmpty());
    QCOMPARE(map.value("applyCameraProfile").toBool(), false);
    // Lens correction is requested by default; hasLensCorrection() below tells whether there is
    // one for this picture.
    QCOMPARE(map.value("applyLensCorrection").toBool(), true);
    QVERIFY(!reader.hasLensCorrection());
}

void tst_TImageReader::onlyTheLatestRequestIsAccepted() {
    const QString a = fixture("raw/Kodak_DC50_DC0008L.KDC");
    const QString b = fixture("images/Nikon_D300_lens_data_progressive.jpg");
    TImageReader reader;
    QSignalSpy accepted(&reader, &TImageReader::imagedataChanged);
    QSignalSpy loading(&reader, &TImageReader::loadingChanged);
    QSignalSpy started(&reader, &TImageReader::startLoadImage);
    // Both paths are set without returning to the event loop, so the first request cannot be
    // finished when the second replaces it.
    reader.setFilepath(a);
    reader.setFilepath(b);
    // Metadata is read on the worker thread, so nothing can have started yet.
    QCOMPARE(started.count(), 0);
    // The change to true was already announced by setFilepath(), so the next signal is the one
    // that ends loading.
    QVERIFY(loading.wait(kReadTimeoutMs));
    QCOMPARE(reader.loading(), false);
    // The map changes once, so the abandoned path never reached it.
    QCOMPARE(accepted.count(), 1);
    QCOMPARE(reader.imagedata().value("filepath").toString(), b);
    QCOMPARE(loading.count(), 2); // true once, false once
    // The path left before its metadata arrived is never decoded.
    QCOMPARE(started.count(), 1);
    QCOMPARE(started.first().first().toString(), b);
}

void tst_TImageReader::staleErrorIsDropped() {
    // No file is created under this name, so loading it has to fail.
    const QString missing = m_dir.filePath("missing.jpg");
    const QString b = fixture("raw/Kodak_DC50_DC0008L.KDC");
    TImageReader reader;
    QSignalSpy errors(&reader, &TImageReader::errorChanged);
    QSignalSpy loading(&reader, &TImageReader::loadingChanged);
    reader.setFilepath(missing);
    reader.setFilepath(b);
    QVERIFY(loading.wait(kReadTimeoutMs));
    QCOMPARE(reader.loading(), false);
    // The failure belongs to a path that was already left; announcing it would put an error on a
    // picture that loads well.
    QCOMPARE(errors.count(), 0);
    QCOMPARE(reader.error(), QString());
    QCOMPARE(reader.imagedata().value("filepath").toString(), b);
}

void tst_TImageReader::failureKeepsPreviousImage() {
    const QString good = fixture("images/sharp_p3_8x8.png");
    const QString missing = m_dir.filePath("gone.png");
    TImageReader reader;
    QVERIFY(loadAndWait(reader, good));
    // The uid stands for the picture on show and is compared after each failure.
    const QString uid = reader.imagedata().value("uid").toString();
    QSignalSpy errors(&reader, &TImageReader::errorChanged);
    for (int attempt = 0; attempt < 2; ++attempt) {
        // This allows one message and makes the test fail if it does not come, so it is needed
        // again in each round.
        QTest::ignoreMessage(QtCriticalMsg, "Error loading image: \"File does not exist\"");
        // The same path set again would not load; an empty path in between makes the second
        // attempt a real one.
        reader.setFilepath(QString());
        QVERIFY(loadAndWait(reader, missing));
        QCOMPARE(reader.error(), QStringLiteral("File does not exist"));
        // A failed load leaves the last good picture in the map.
        QCOMPARE(reader.imagedata().value("uid").toString(), uid);
    }
    // The number also shows that going to an empty path or starting again announced no change of
    // its own.
    QCOMPARE(errors.count(), 2); // the same text twice is announced twice
    QVERIFY(loadAndWait(reader, good));
    QCOMPARE(reader.error(), QString());
    // The third signal is the error text being emptied by the successful load.
    QCOMPARE(errors.count(), 3);
}

void tst_TImageReader::samePathLoadsOnce() {
    const QString path = fixture("images/sharp_p3_8x8.png");
    TImageReader reader;
    QSignalSpy accepted(&reader, &TImageReader::imagedataChanged);
    QVERIFY(loadAndWait(reader, path));
    // Setting the path the reader already has is no new request.
    reader.setFilepath(path);
    QVERIFY(!reader.loading());
    // An empty path starts no load, but the reader forgets the old path, so setting it again below
    // loads the file once more.
    reader.setFilepath(QString());
    QVERIFY(!reader.loading());
    QVERIFY(loadAndWait(reader, path));
    // One change for each real load, none for the two calls in between.
    QCOMPARE(accepted.count(), 2);
}

void tst_TImageReader::reloadUsesCurrentOptions() {
    const QString path = fixture("images/sharp_p3_8x8.png");
    TImageReader reader;
    QVERIFY(loadAndWait(reader, path));
    QVERIFY(reader.setProperty("applyLensCorrection", false));
    QVERIFY(reader.setProperty("applyCameraProfile", true));
    // Changing the options starts nothing by itself; they wait for the next load.
    QVERIFY(!reader.loading());
    QSignalSpy loading(&reader, &TImageReader::loadingChanged);
    // The path is unchanged, so setFilepath() would do nothing and reload() is the way to apply
    // the new options.
    reader.reload();
    QVERIFY(loading.wait(kReadTimeoutMs));
    const QVariantMap map = reader.imagedata();
    // Both option values appear in the uid, so the result is distinguishable from the one loaded
    // before.
    QCOMPARE(map.value("uid").toString(), path + "-applyCameraProfile=true-applyLensCorrection=false");
    QCOMPARE(map.value("applyLensCorrection").toBool(), false);
    QCOMPARE(map.value("applyCameraProfile").toBool(), true);
}

void tst_TImageReader::clearForgetsTheImage() {
    // This file has alpha and is marked as grey, so there is colour information for clear() to
    // remove.
    const QString path = fixture("images/pngsuite_bggn4a16_grey16_alpha.png");
    TImageReader reader;
    QVERIFY(loadAndWait(reader, path));
    QSignalSpy changed(&reader, &TImageReader::imagedataChanged);
    reader.clear();
    // However many entries are emptied, the change is announced once.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(reader.filepath(), QString());
    const QVariantMap map = reader.imagedata();
    QCOMPARE(map.value("uid").toString(), QString());
    QVERIFY(!imageOf(map));
    // Metadata ends as an invalid variant, while the raw and lens correction entries keep their
    // type with a null pointer.
    QVERIFY(!map.value("metadata").isValid());
    QVERIFY(map.value("colorInfo").toMap().isEmpty());
    QVERIFY(map.value("raw").canConvert<std::shared_ptr<TRawData>>());
    QVERIFY(!map.value("raw").value<std::shared_ptr<TRawData>>());
    QVERIFY(!map.value("lenscorrection").value<std::shared_ptr<LensCorrection>>());
    QVERIFY(!reader.hasLensCorrection());
    // The reader's own path is empty, yet the map still names the file loaded last.
    QCOMPARE(map.value("filepath").toString(), path);
    QCOMPARE(map.value("applyLensCorrection").toBool(), true);
}

void tst_TImageReader::destructionStopsTheWorkerThread() {
    // The capture starts outside the inner block, so it is still active when the reader is
    // destroyed.
    LogCapture log;
    {
        TImageReader reader;
        QVERIFY(loadAndWait(reader, fixture("images/sharp_p3_8x8.png")));
    }
    // Both messages must be there as soon as the block ends, which means the destructor waits for
    // the thread. Exactly one of each shows that it is stopped once.
    QCOMPARE(log.count("Stopping TImageReaderWorker thread"), 1);
    QCOMPARE(log.count("TImageReaderWorker thread stopped"), 1);
}

QTEST_GUILESS_MAIN(tst_TImageReader)
#include "tst_timagereader.moc"
