/*
 * Measures RawDecoder against LibRaw's command-line tool dcraw_emu, which develops a copy of the
 * same fixture and must be on the PATH. Asked for the mosaic, the decoder hands over one channel
 * that TRawData turns into RGB; a different demosaicing allows no exact match, so region means are
 * compared. Asked for a finished picture, it must equal the tool's output sample for sample. A
 * file without a mosaic must come back rendered in either mode, and damaged files must fail with
 * an error text in both.
 */
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <exiftoolreference.h>

#include <imagedata.h>
#include <rawdecoder.h>
#include <testfixtures.h>
#include <texiftoolmetadata.h>
#include <trawdata.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>

namespace {

/// LibRaw's own development of a copy of the fixture (dcraw_emu -T writes <file>.tiff), as RGB.
cv::Mat developedByLibRaw(const QString &path, const QStringList &options) {
    QProcess dcraw;
    dcraw.start(QStringLiteral("dcraw_emu"), QStringList(options) << "-T" << path);
    // waitForFinished() also returns false when the tool could not be started. That, a timeout
    // after 60 seconds or an error code gives an empty matrix, which the callers check for.
    if (!dcraw.waitForFinished(60000) || dcraw.exitCode() != 0)
        return {};
    // The tool appends its suffix to the full name, so a.nef becomes a.nef.tiff beside the input;
    // this is why the tests work on copies. IMREAD_UNCHANGED keeps the 16-bit samples, which
    // imread() would otherwise reduce to 8.
    cv::Mat bgr = cv::imread((path + ".tiff").toStdString(), cv::IMREAD_UNCHANGED);
    cv::Mat rgb;
    // cvtColor() throws on an empty matrix; skipping it passes an unreadable file on as an empty
    // result.
    if (!bgr.empty())
        cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    return rgb;
}

/// sRGB encoding of linear 16-bit samples, as the pipeline's output curve.
cv::Mat srgbEncoded(const cv::Mat &linear) {
    cv::Mat lut(1, 65536, CV_32F);
    // One table entry per possible sample saves a pow() call per pixel. Value 100 is about 0.0015
    // of full scale, on the straight part, and becomes 1292; 32768 is on the power curve and
    // becomes roughly 48190.
    for (int v = 0; v < 65536; ++v) {
        const double lin = v / 65535.0;
        lut.at<float>(v) =
            float(65535.0 * (lin <= 0.0031308 ? lin * 12.92 : 1.055 * std::pow(lin, 1 / 2.4) - 0.055));
    }
    cv::Mat out(linear.size(), CV_32FC3);
    for (int y = 0; y < linear.rows; ++y)
        for (int x = 0; x < linear.cols; ++x)
            for (int c = 0; c < 3; ++c)
                out.at<cv::Vec3f>(y, x)[c] = lut.at<float>(linear.at<cv::Vec3w>(y, x)[c]);
    return out;
}

/// Mean of each cell of a 4 x 4 grid, the outer border of one cell width left out.
std::vector<cv::Scalar> gridMeans(const cv::Mat &image) {
    std::vector<cv::Scalar> means;
    // An image of 2012 x 1324 gives cells of 335 x 220, with the grid covering x from 335 to 1675.
    // Cells are collected row by row, so equal indices in two results mean the same region if the
    // images have the same size.
    const int cw = image.cols / 6, ch = image.rows / 6;
    for (int gy = 1; gy < 5; ++gy)
        for (int gx = 1; gx < 5; ++gx)
            means.push_back(cv::mean(image(cv::Rect(gx * cw, gy * ch, cw, ch))));
    return means;
}

} // namespace

class tst_RawDecoder : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void pipelineMatchesLibRaw_data();
    void pipelineMatchesLibRaw();
    void renderingIsLibRaws_data();
    void renderingIsLibRaws();
    void fileWithoutMosaicIsRendered();
    void corruptInput_data();
    void corruptInput();

private:
    // Takes the fixture copies, what dcraw_emu writes next to them and the damaged files; the
    // directory is deleted with the test object.
    QTemporaryDir m_dir;
};

void tst_RawDecoder::initTestCase() {
    QVERIFY(m_dir.isValid());
}

void tst_RawDecoder::pipelineMatchesLibRaw_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("pattern");
    QTest::newRow("Nikon D1 NEF") << "raw/RAW_NIKON_D1.NEF"
                                  << "BGGR";
    QTest::newRow("Kodak DC50 KDC") << "raw/Kodak_DC50_DC0008L.KDC"
                                    << "GRBG";
}

void tst_RawDecoder::pipelineMatchesLibRaw() {
    QFETCH(QString, fixture);
    QFETCH(QString, pattern);
    const QString path = TestFixtures::copy(fixture, m_dir.path());
    QVERIFY(!path.isEmpty());
    const TExifToolMetadata metadata(ExifToolReference::metadata(path));
    QVERIFY(metadata.hasKey("File:FileType"));

    RawDecoder decoder;
    ImageData image;
    QVERIFY2(decoder.decode(path, true, image), qPrintable(decoder.error()));
    // A single channel shows that the mosaic itself was delivered and not a rendered picture.
    QCOMPARE(image.channels(), 1);
    TRawData raw(decoder.data(), metadata, true);
    raw.parse(metadata);
    QCOMPARE(raw.cfaPattern(), pattern);
    const cv::Mat rgb = raw.bayer2rgb(image.mat());

    // The options ask for linear 16-bit output with the camera's white balance; srgbEncoded() then
    // adds the curve that our side already has.
    const cv::Mat reference = developedByLibRaw(path, {"-4", "-w"});
    QVERIFY(!reference.empty());
    QCOMPARE(rgb.size(), reference.size());
    const std::vector<cv::Scalar> ours = gridMeans(rgb);
    const std::vector<cv::Scalar> theirs = gridMeans(srgbEncoded(reference));
    // Edge-aware against AHD demosaicing and the output curve's exponent 0.4167 against
    // 1/2.4 move region means by well under 1.5 % of full scale.
    constexpr double kRegionTolerance = 1000;
    // 16 cells of three channels are compared. The tolerance of 1000 out of 65535 is about 1.5 %
    // of full scale.
    for (size_t i = 0; i < ours.size(); ++i)
        for (int c = 0; c < 3; ++c)
            QVERIFY2(
                std::abs(ours[i][c] - theirs[i][c]) < kRegionTolerance,
                qPrintable(
                    QString("cell %1 channel %2: %3 vs %4").arg(i).arg(c).arg(ours[i][c]).arg(theirs[i][c])));
}

void tst_RawDecoder::renderingIsLibRaws_data() {
    QTest::addColumn<QString>("fixture");
    QTest::newRow("Canon G2 CRW") << "raw/Canon_PowerShot_G2_CRW_0304.CRW";
    QTest::newRow("Kodak DC120 KDC, non-square pixels") << "raw/Kodak_DC120_P003908.KDC";
    QTest::newRow("Canon 6D linear DNG") << "raw/canon_eos_6d_lossy_linear.dng";
}

void tst_RawDecoder::renderingIsLibRaws() {
    QFETCH(QString, fixture);
    const QString path = TestFixtures::copy(fixture, m_dir.path());
    QVERIFY(!path.isEmpty());
    RawDecoder decoder;
    ImageData image;
    QVERIFY2(decoder.decode(path, false, image), qPrintable(decoder.error()));
    // The same development by LibRaw's own tool: AHD, camera balance and matrix, highlight
    // mode 2, sRGB curve, 16 bits, no brightening.
    const cv::Mat reference =
        developedByLibRaw(path, {"-w", "-6", "-W", "-q", "3", "-H", "2", "-o", "1", "-g", "2.4", "12.92"});
    QVERIFY(!reference.empty());
    QCOMPARE(image.mat().size(), reference.size());
    // NORM_INF is the largest difference of any sample, so zero means identical pictures. The
    // sizes are compared first because cv::norm() throws when they differ.
    QCOMPARE(cv::norm(image.mat(), reference, cv::NORM_INF), 0.0);
}

void tst_RawDecoder::fileWithoutMosaicIsRendered() {
    // A name of its own keeps this copy apart from the one the rendering test makes in the same
    // directory.
    const QString path =
        TestFixtures::copy("raw/canon_eos_6d_lossy_linear.dng", m_dir.path(), "nomosaic.dng");
    QVERIFY(!path.isEmpty());
    RawDecoder rendering;
    ImageData expected;
    QVERIFY(rendering.decode(path, false, expected));
    // Asked for the mosaic twice in a row: the same decoder reopens the file each time.
    RawDecoder decoder;
    for (int i = 0; i < 2; ++i) {
        ImageData image;
        QVERIFY2(decoder.decode(path, true, image), qPrintable(decoder.error()));
        // The decoding succeeds although no mosaic exists; isMosaic() is how a caller learns which
        // kind of picture it received.
        QVERIFY(!decoder.isMosaic());
        QVERIFY(decoder.data());
        QCOMPARE(cv::norm(image.mat(), expected.mat(), cv::NORM_INF), 0.0);
    }
}

void tst_RawDecoder::corruptInput_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QFile nef(TestFixtures::path("raw/RAW_NIKON_D1.NEF"));
    QVERIFY(nef.open(QIODevice::ReadOnly));
    QFile jpeg(TestFixtures::path("images/Nikon_D300_lens_data_progressive.jpg"));
    QVERIFY(jpeg.open(QIODevice::ReadOnly));
    QFile stub(TestFixtures::path("raw/failure/exiftool_FujiFilm_S5Pro_stub.raf"));
    QVERIFY(stub.open(QIODevice::ReadOnly));
    QFile floatDng(TestFixtures::path("raw/failure/Kodak_DC50_DC0008L_hdrmerge_float_deflate.dng"));
    QVERIFY(floatDng.open(QIODevice::ReadOnly));
    QByteArray random(256 * 1024, '\0');
    // The fixed seed produces the same bytes in each run, so a failure can be repeated.
    QRandomGenerator generator(7);
    // fillRange() counts 32-bit words: 262144 bytes are 65536 words.
    generator.fillRange(reinterpret_cast<quint32 *>(random.data()), random.size() / 4);

    QTest::newRow("truncated NEF") << "truncated.nef" << nef.read(200 * 1024);
    QTest::newRow("zero-filled NEF") << "zeros.nef" << QByteArray(512 * 1024, '\0');
    QTest::newRow("JPEG named NEF") << "photo.nef" << jpeg.readAll();
    QTest::newRow("random bytes DNG") << "random.dng" << random;
    QTest::newRow("RAF without pixels") << "stub.raf" << stub.readAll();
    QTest::newRow("float deflate DNG") << "float.dng" << floatDng.readAll();
}

void tst_RawDecoder::corruptInput() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFile file(m_dir.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
    // Closing writes out buffered bytes before the decoder opens the file.
    file.close();
    // Both modes must refuse the file, and a fresh decoder for each keeps the first failure from
    // influencing the second.
    for (bool pipeline : {true, false}) {
        RawDecoder decoder;
        ImageData image;
        QVERIFY(!decoder.decode(file.fileName(), pipeline, image));
        QVERIFY(decoder.error().startsWith("Cannot "));
    }
}

QTEST_GUILESS_MAIN(tst_RawDecoder)
#include "tst_rawdecoder.moc"
