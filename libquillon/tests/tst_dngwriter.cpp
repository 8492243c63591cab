/*
 * Exports pictures with DNGWriter and checks the files with outside tools: exiftool for the tags,
 * LibRaw's raw-identify and dcraw_emu for readability, and the program's own reader for the
 * picture. initTestCase reads each fixture once through TImageReader and keeps image, raw data and
 * metadata in m_sources, from which the cases on real files build their writers. The failure cases
 * share one demand, that no file is left at the target path. The three tools must be installed, or
 * the cases that start them fail.
 */
#include "dngwriter.h"

#include "cfadng.h"
#include "readertestsupport.h"
#include "timagereader.h"

#include <imagedata.h>
#include <logcapture.h>
#include <testfixtures.h>
#include <texiftool.h>
#include <trawdata.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace {

constexpr int kToolTimeoutMs = 60000;
// libtiff stores each float as a rational and exiftool prints it with limited digits.
constexpr double kMatrixTolerance = 1e-4;
// A round trip through camera RGB with 16-bit rounding and a DNG reader's own colour maths.
constexpr double kRoundTripTolerance = 0.01 * 65535;

const char kNikonD1[] = "raw/RAW_NIKON_D1.NEF";
const char kCanon6D[] = "raw/canon_eos_6d_lossy_linear.dng";
const char kKodakDC50[] = "raw/Kodak_DC50_DC0008L.KDC";
// A key into m_sources, not a fixture path: the file behind it is made in initTestCase.
const char kChangedCanon6D[] = "changed Canon EOS 6D";

// ColorMatrix numerators over 10000 of the system's camera constants for this camera.
const QList<double> kSonyIlce9M2D65 = {0.6389, -0.1703, -0.0378, -0.4562, 1.2265,
                                       0.2587, -0.0670, 0.1489,  0.6550};

using Numbers = QList<double>;

const Numbers kChangedMatrix = {0.8, -0.2, -0.1, -0.4, 1.2, 0.2, -0.05, 0.15, 0.6};

// Shared ownership keeps the picture and the raw data alive after the reader that made them is
// gone.
struct Source {
    std::shared_ptr<ImageData> image;
    std::shared_ptr<TRawData> raw;
    QVariantMap metadata;
};

/// Every tag of a file as exiftool reports it (-n: numbers unconverted), keyed Group1:Tag.
QJsonObject exiftoolTags(const QString &path) {
    QProcess p;
    p.start(QStringLiteral("exiftool"), {"-j", "-n", "-a", "-G1", "--", path});
    if (!p.waitForFinished(kToolTimeoutMs) || p.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(p.readAllStandardOutput()).array().at(0).toObject();
}

// exiftool's JSON gives a single value as a number and several as one text with blanks, so both
// forms are taken. An absent tag gives an empty list.
Numbers numbersOf(const QJsonValue &value) {
    Numbers out;
    if (value.isDouble())
        return {value.toDouble()};
    for (const QString &word : value.toString().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        out.append(word.toDouble());
    return out;
}

// Lists of different length never match, so a missing tag fails against real numbers; two empty
// lists do match, and a caller must rule that out.
bool closeTo(const Numbers &a, const Numbers &b, double tolerance) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (std::abs(a[i] - b[i]) > tolerance)
            return false;
    return true;
}

QString text(const Numbers &n) {
    QStringList words;
    for (double v : n)
        words << QString::number(v);
    return words.join(QLatin1Char(' '));
}

/// The XYZ-to-camera matrix that LibRaw's own identify tool reports for a raw file.
Numbers libRawCameraMatrix(const QString &path) {
    // The three tab-separated rows after the heading make the nine numbers. No tool, no heading or
    // too few lines gives an empty list.
    QProcess p;
    p.start(QStringLiteral("raw-identify"), {"-v", path});
    if (!p.waitForFinished(kToolTimeoutMs))
        return {};
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'));
    const qsizetype at = lines.indexOf(QStringLiteral("XYZ->CamRGB matrix:"));
    if (at < 0 || at + 3 >= lines.size())
        return {};
    Numbers out;
    for (int r = 1; r <= 3; ++r)
        for (const QString &word : lines[at + r].split(QLatin1Char('\t'), Qt::SkipEmptyParts))
            out.append(word.toDouble());
    return out;
}

// Takes the middle quarter of the width and of the height, away from the borders: 2012 columns
// give 503 starting at 754.
cv::Scalar centreMean(const cv::Mat &image) {
    return cv::mean(image(cv::Rect(image.cols * 3 / 8, image.rows * 3 / 8, image.cols / 4, image.rows / 4)));
}

// The data pointer must be a QList of float that outlives the write. With false returned from
// every report, the write runs on to its end.
bool recordProgress(void *data, float fraction) {
    static_cast<QList<float> *>(data)->append(fraction);
    return false;
}

std::shared_ptr<TRawData> rawWithoutData() {
    return std::make_shared<TRawData>(nullptr, TExifToolMetadata(), false);
}

} // namespace

class tst_DNGWriter : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void thumbnailSize_data();
    void thumbnailSize();
    void exportOfARealRawFile();
    void asShotNeutral();
    void colourSource_data();
    void colourSource();
    void progress_data();
    void progress();
    void unwritableLocation_data();
    void unwritableLocation();
    void fullDisk();
    void failedConversionLeavesNoFile();
    void wrongImageTypeLeavesNoFile();

private:
    bool read(const QString &fixture, Source *source);
    QString outputPath(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    QMap<QString, Source> m_sources;
};

// False when the load did not start, did not end in time, ended in an error or gave no picture.
// The raw data may still be null on true, so callers that need it check it.
bool tst_DNGWriter::read(const QString &path, Source *source) {
    TImageReader reader;
    // setProperty gives false for a property the class does not declare, so a renamed one stops
    // the test here instead of leaving lens correction on.
    if (!reader.setProperty("applyLensCorrection", false))
        return false;
    if (!ReaderTestSupport::loadAndWait(reader, path) || !reader.error().isEmpty())
        return false;
    const QVariantMap map = reader.imagedata();
    source->image = map.value(QStringLiteral("image")).value<std::shared_ptr<ImageData>>();
    source->raw = map.value(QStringLiteral("raw")).value<std::shared_ptr<TRawData>>();
    source->metadata = map.value(QStringLiteral("metadata")).toMap();
    return source->image && !source->image->empty();
}

// Qt Test runs this first and skips the cases when it fails, so they can take their sources from
// the map without checking.
void tst_DNGWriter::initTestCase() {
    QVERIFY(m_dir.isValid());
    for (const char *fixture : {kNikonD1, kCanon6D, kKodakDC50}) {
        const QString path = TestFixtures::copy(QString::fromLatin1(fixture), m_dir.path());
        QVERIFY(!path.isEmpty());
        Source source;
        QVERIFY2(read(path, &source), fixture);
        QVERIFY(source.raw);
        m_sources.insert(QString::fromLatin1(fixture), source);
    }
    // The same DNG with a colour matrix of its own that the colour table does not hold: its
    // calibration reaches the writer only through the camera's profile.
    const QString changed = TestFixtures::copy(QString::fromLatin1(kCanon6D), m_dir.path(), "changed.dng");
    QVERIFY(!changed.isEmpty());
    QProcess exiftool;
    exiftool.start("exiftool",
                   {"-q", "-n", "-overwrite_original", "-ColorMatrix1=" + text(kChangedMatrix), changed});
    QVERIFY(exiftool.waitForFinished(kToolTimeoutMs));
    QCOMPARE(exiftool.exitCode(), 0);
    Source source;
    QVERIFY(read(changed, &source));
    m_sources.insert(kChangedCanon6D, source);
}

void tst_DNGWriter::thumbnailSize_data() {
    QTest::addColumn<QSize>("image");
    QTest::addColumn<QSize>("preview");
    QTest::newRow("enlarged") << QSize(100, 50) << QSize(256, 128);
    // The scale is 256 over the longer side and fractions are dropped: 4000 x 256 / 6000 is
    // 170.67, giving 170.
    QTest::newRow("24 megapixels") << QSize(6000, 4000) << QSize(256, 170);
    // 392 x (256 / 392) lands just under 256 in double precision and is cut to 255; 100 gives
    // 65.3, so 65.
    QTest::newRow("long side falls short") << QSize(392, 100) << QSize(255, 65);
    QTest::newRow("portrait") << QSize(50, 100) << QSize(128, 256);
}

void tst_DNGWriter::thumbnailSize() {
    QFETCH(QSize, image);
    QFETCH(QSize, preview);
    const DNGWriter writer(rawWithoutData(), TExifToolMetadata(), nullptr, nullptr);
    // cv::Mat takes rows first, so height comes before width. The pixels are never set, as only
    // the size counts.
    const cv::Size size = writer.getThumbnailSize(cv::Mat(image.height(), image.width(), CV_16UC3));
    QCOMPARE(QSize(size.width, size.height), preview);
}

// The order matters: the tag checks and LibRaw's tools see the file as the writer left it, then
// copyMetadata changes it, and the read back works on the changed file.
void tst_DNGWriter::exportOfARealRawFile() {
    const Source source = m_sources.value(kNikonD1);
    const QString path = outputPath("export.dng");
    DNGWriter writer(source.raw, TExifToolMetadata(source.metadata), nullptr, nullptr);
    cv::Mat image = source.image->mat();
    QVERIFY(writer.write(path, image));

    const QJsonObject tags = exiftoolTags(path);
    QVERIFY(!tags.isEmpty());
    QCOMPARE(tags.value("IFD0:DNGVersion").toString(), QString("1 2 0 0"));
    // IFD0 holds the 8-bit preview and SubIFD the full-size 16-bit picture; the subfile type tells
    // them apart.
    QCOMPARE(tags.value("IFD0:SubfileType").toInt(), 1);
    // 2012 x (256 / 2012) falls just below 256 in double precision; 1324 x that is 168.5.
    QCOMPARE(tags.value("IFD0:ImageWidth").toInt(), 255);
    QCOMPARE(tags.value("IFD0:ImageHeight").toInt(), 168);
    QCOMPARE(tags.value("IFD0:BitsPerSample").toString(), QString("8 8 8"));
    QCOMPARE(tags.value("IFD0:PhotometricInterpretation").toInt(), 2);
    QCOMPARE(tags.value("IFD0:Software").toString(), QString("Velmora Lumicor"));
    QCOMPARE(tags.value("SubIFD:SubfileType").toInt(), 0);
    QCOMPARE(tags.value("SubIFD:ImageWidth").toInt(), image.cols);
    QCOMPARE(tags.value("SubIFD:ImageHeight").toInt(), image.rows);
    QCOMPARE(tags.value("SubIFD:BitsPerSample").toString(), QString("16 16 16"));
    QCOMPARE(tags.value("SubIFD:SamplesPerPixel").toInt(), 3);
    QCOMPARE(tags.value("SubIFD:PhotometricInterpretation").toInt(), 34892);
    QCOMPARE(numbersOf(tags.value("SubIFD:BlackLevel")), Numbers({0, 0, 0}));
    QCOMPARE(numbersOf(tags.value("SubIFD:WhiteLevel")), Numbers({65535, 65535, 65535}));
    // Needed before the comparison below, where two absent tags would count as equal.
    QVERIFY(tags.contains("ExifIFD:DateTimeOriginal"));
    QCOMPARE(tags.value("ExifIFD:CreateDate") /* 36868 */, tags.value("ExifIFD:DateTimeOriginal"));
    const std::array<float, 3> neutral = source.raw->libdrumlin().neutral();
    QVERIFY(closeTo(numbersOf(tags.value("IFD0:AsShotNeutral")), {neutral[0], neutral[1], neutral[2]},
                    kMatrixTolerance));

    QProcess validate;
    validate.start("exiftool", {"-validate", "-warning", "-a", "--", path});
    QVERIFY(validate.waitForFinished(kToolTimeoutMs));
    const QString report = QString::fromUtf8(validate.readAllStandardOutput());
    // The word Validate shows that the check ran at all; warnings are accepted, errors are not.
    QVERIFY2(report.contains("Validate") && !report.contains("Error", Qt::CaseInsensitive),
             qPrintable(report));

    // LibRaw opens it as a 3-colour linear DNG of the exported size.
    QProcess identify;
    identify.start("raw-identify", {"-v", path});
    QVERIFY(identify.waitForFinished(kToolTimeoutMs));
    QCOMPARE(identify.exitCode(), 0);
    const QString identified = QString::fromUtf8(identify.readAllStandardOutput());
    QVERIFY2(identified.contains(QString("Output size: %1 x %2").arg(image.cols).arg(image.rows)),
             qPrintable(identified));
    QProcess develop;
    develop.start("dcraw_emu", {"-T", path});
    QVERIFY(develop.waitForFinished(kToolTimeoutMs));
    QCOMPARE(develop.exitCode(), 0);
    QVERIFY(QFile::exists(path + ".tiff"));

    // The metadata copy tags the finished file.
    TExifTool exiftool;
    // Runs after the checks above because it replaces the Software text they compare and adds a
    // colour profile.
    QVERIFY(exiftool.copyMetadata(TestFixtures::path(kNikonD1), path, QColorSpace(QColorSpace::SRgb)));
    const QJsonObject copied = exiftoolTags(path);
    QVERIFY(!copied.value("IFD0:ProfileName").toString().isEmpty());
    QVERIFY(copied.value("IFD0:Software").toString().startsWith("Velmora Lumicor Alpha"));

    // Our own reader gives back the exported picture.
    Source back;
    QVERIFY(read(path, &back));
    QCOMPARE(back.image->size(), source.image->size());
    // Means of the centre are compared, not single pixels, and may differ by 655.35 on the 16-bit
    // scale.
    const cv::Scalar exported = centreMean(image);
    const cv::Scalar readBack = centreMean(back.image->mat());
    for (int c = 0; c < 3; ++c)
        QVERIFY2(
            std::abs(exported[c] - readBack[c]) <= kRoundTripTolerance,
            qPrintable(
                QString("channel %1: exported %2, read back %3").arg(c).arg(exported[c]).arg(readBack[c])));
}

void tst_DNGWriter::asShotNeutral() {
    // A camera file whose as-shot neutral is far from grey: red at half and blue at 0.8 of
    // green. Read, it is a white balance of 2 and 1.25; exported, the neutral again.
    CfaDng::Spec spec;
    spec.asShotNeutral = {0.5, 1.0, 0.8};
    const QString source = outputPath("warm.dng");
    QVERIFY(
        CfaDng::write(source, CfaDng::flatMosaic(64, 48, spec.pattern, cv::Vec3w(2000, 4000, 3000)), spec));
    Source read;
    // The local variable hides the method of the same name, hence the explicit this.
    QVERIFY(this->read(source, &read));
    QVERIFY(read.raw);
    const QString path = outputPath("warm-export.dng");
    DNGWriter writer(read.raw, TExifToolMetadata(read.metadata), nullptr, nullptr);
    cv::Mat image = read.image->mat();
    QVERIFY(writer.write(path, image));
    const QJsonValue neutral = exiftoolTags(path).value("IFD0:AsShotNeutral");
    QVERIFY2(closeTo(numbersOf(neutral), {0.5, 1.0, 0.8}, kMatrixTolerance), qPrintable(neutral.toString()));
}

void tst_DNGWriter::colourSource_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QVariantMap>("camera"); // metadata entries replaced for the case
    QTest::addColumn<bool>("missing");
    // 0 stands for no camera matrix at all: neither the matrix nor its illuminant is expected in
    // the file.
    QTest::addColumn<int>("illuminant1");
    QTest::addColumn<bool>("colorMatrix2");
    QTest::addColumn<bool>("forwardMatrices");
    QTest::newRow("embedded profile") << kChangedCanon6D << QVariantMap() << false << 17 << true << true;
    // Only Make and Model change; the raw data stays that of the fixture, so the expected matrix
    // can only come through a lookup by name.
    QTest::newRow("table only") << kNikonD1 << QVariantMap{{"EXIF:Make", "SONY"}, {"EXIF:Model", "ILCE-9M2"}}
                                << false << 21 << false << false;
    QTest::newRow("neither: LibRaw's D65 matrix")
        << kNikonD1 << QVariantMap() << true << 21 << false << false;
    // The export still succeeds without a camera matrix, with no matrix tag written.
    QTest::newRow("neither, no camera matrix") << kKodakDC50 << QVariantMap() << true << 0 << false << false;
}

void tst_DNGWriter::colourSource() {
    QFETCH(QString, fixture);
    QFETCH(QVariantMap, camera);
    QFETCH(bool, missing);
    QFETCH(int, illuminant1);
    QFETCH(bool, colorMatrix2);
    QFETCH(bool, forwardMatrices);
    const Source source = m_sources.value(fixture);
    QVariantMap metadata = source.metadata;
    metadata.insert(camera);
    const TExifToolMetadata exif(metadata);

    DNGWriter writer(source.raw, exif, nullptr, nullptr);
    // A spy records only what is emitted after it is made, so it comes before the write.
    QSignalSpy missingSpy(&writer, &DNGWriter::missingCameraInfo);
    LogCapture log;
    // Each row gets its own file. Everything outside a to z in the name becomes an underscore, the
    // dot included: "table only" gives colour_table_only_dng.
    const QString path = outputPath(
        QString("colour_%1.dng").arg(QTest::currentDataTag()).replace(QRegularExpression("[^a-z]"), "_"));
    cv::Mat image = source.image->mat();
    QVERIFY(writer.write(path, image));

    QCOMPARE(missingSpy.size(), missing ? 1 : 0);
    if (missing) {
        QCOMPARE(missingSpy.at(0).at(0).toString(), exif.make());
        QCOMPARE(missingSpy.at(0).at(1).toString(), exif.model());
        QVERIFY(log.contains("No camera info found. Colors will likely be incorrect.", QtWarningMsg));
    }

    const QJsonObject tags = exiftoolTags(path);
    QCOMPARE(tags.value("SubIFD:ImageWidth").toInt(), image.cols);
    const Numbers matrix1 = numbersOf(tags.value("IFD0:ColorMatrix1"));
    QCOMPARE(tags.contains("IFD0:ColorMatrix1"), illuminant1 != 0);
    QCOMPARE(tags.value("IFD0:CalibrationIlluminant1").toInt(), illuminant1);
    QCOMPARE(tags.contains("IFD0:ColorMatrix2"), colorMatrix2);
    QCOMPARE(tags.contains("IFD0:ForwardMatrix1"), forwardMatrices);
    QCOMPARE(tags.contains("IFD0:ForwardMatrix2"), forwardMatrices);

    // The changed file is tested for first because its key is no path that raw-identify could
    // open. With no matrix expected the list stays empty and is not compared.
    Numbers expected;
    if (fixture == kChangedCanon6D) // a DNG source's profile carries the source's own calibration
        expected = kChangedMatrix;
    else if (!camera.isEmpty())
        expected = kSonyIlce9M2D65;
    else if (illuminant1 != 0)
        expected = libRawCameraMatrix(TestFixtures::path(fixture));
    if (illuminant1 != 0) {
        QCOMPARE(expected.size(), 9);
        QVERIFY2(closeTo(matrix1, expected, kMatrixTolerance),
                 qPrintable(text(matrix1) + " / " + text(expected)));
    }
}

void tst_DNGWriter::progress_data() {
    QTest::addColumn<QSize>("size");
    // The counts fit a report at every tenth of the rows, rounded down and at least 1: 24 / 10
    // gives steps of 2 and 12 reports, 6 / 10 steps of 1 and 6 reports, 170 / 10 steps of 17 and
    // 10 reports.
    QTest::addColumn<int>("rowReports"); // reports from rows: preview and image
    // Preview 256 x 24: every second row; image of 6 rows: every row.
    QTest::newRow("few rows") << QSize(64, 6) << 12 + 6;
    // Preview 256 x 170 and image of 200 rows: every tenth of the rows.
    QTest::newRow("many rows") << QSize(300, 200) << 10 + 10;
}

void tst_DNGWriter::progress() {
    QFETCH(QSize, size);
    QFETCH(int, rowReports);
    const Source source = m_sources.value(kNikonD1);
    cv::Mat image;
    cv::resize(source.image->mat(), image, cv::Size(size.width(), size.height()));
    QList<float> reports;
    DNGWriter writer(source.raw, TExifToolMetadata(source.metadata), &recordProgress, &reports);
    QVERIFY(writer.write(outputPath("progress.dng"), image));

    QVERIFY(reports.size() >= 4);
    QCOMPARE(reports.first(), 0.0f);
    QCOMPARE(reports.at(1), 0.01f);
    QCOMPARE(reports.at(2), 0.1f);
    QCOMPARE(reports.last(), 1.0f);
    // Four reports do not come from rows: 0, 0.01, 0.1 and the final 1. The case of few rows thus
    // has 4 + 18 = 22.
    QCOMPARE(reports.size(), 4 + rowReports);
    for (qsizetype i = 1; i < reports.size(); ++i) {
        QVERIFY2(reports[i] >= reports[i - 1], qPrintable(QString("report %1 goes back").arg(i)));
        QVERIFY(reports[i] <= 1.0f);
    }
}

void tst_DNGWriter::unwritableLocation_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("missing folder") << "missing/folder/out.dng";
    QTest::newRow("under a file") << "afile/out.dng";
    QTest::newRow("read-only file system") << "/proc/velmora-out.dng";
}

void tst_DNGWriter::unwritableLocation() {
    QFETCH(QString, path);
    // A plain file where the second row needs a folder. Opening it again for each row just empties
    // it.
    QFile blocker(outputPath("afile"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString target = QDir::isAbsolutePath(path) ? path : outputPath(path);
    const Source source = m_sources.value(kNikonD1);
    QList<float> reports;
    DNGWriter writer(source.raw, TExifToolMetadata(source.metadata), &recordProgress, &reports);
    cv::Mat image = source.image->mat();
    // Also an expectation: Qt Test fails the case when this message does not come.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Could not create DNG file:"));
    QVERIFY(!writer.write(target, image));
    // The opening 0 is the only report, so the write gave up before any row was handled.
    QCOMPARE(reports, QList<float>{0.0f});
    QVERIFY(!QFile::exists(target));
}

void tst_DNGWriter::fullDisk() {
    // A file size limit makes the file system refuse writes past it, as a full disk does.
    const Source source = m_sources.value(kNikonD1);
    const QString path = outputPath("full.dng");
    rlimit previous{};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &previous) == 0);
    // Going over the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
    // write call fail with EFBIG instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = previous;
    // Only the soft limit is lowered, so an ordinary process may raise it again. 1 << 20 is 1 MiB,
    // against 2012 x 1324 x 6 bytes for the picture.
    limited.rlim_cur = 1 << 20; // the image needs 16 MB
    QVERIFY(setrlimit(RLIMIT_FSIZE, &limited) == 0);
    DNGWriter writer(source.raw, TExifToolMetadata(source.metadata), nullptr, nullptr);
    cv::Mat image = source.image->mat();
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Could not write"));
    // Kept in a variable because a failing QVERIFY returns at once and would leave the limit and
    // the ignored signal in force for the later cases.
    const bool written = writer.write(path, image);
    // The limit goes back before the handler, so no write can meet the small limit while the
    // signal is deadly again.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, oldHandler);
    QVERIFY(!written);
    QVERIFY(!QFile::exists(path));
    // The text must come from the writer, since the calls made after the failed write may have
    // changed errno.
    QCOMPARE(writer.systemError(), QString::fromLocal8Bit(std::strerror(EFBIG)));
}

void tst_DNGWriter::failedConversionLeavesNoFile() {
    // Raw data without a camera matrix has no way from sRGB to camera RGB.
    const QString path = outputPath("noconversion.dng");
    DNGWriter writer(rawWithoutData(), TExifToolMetadata(), nullptr, nullptr);
    cv::Mat image(40, 60, CV_16UC3, cv::Scalar(20000, 30000, 40000));
    LogCapture log;
    QVERIFY(!writer.write(path, image));
    QVERIFY(log.contains("Could not convert to RAW colorspace", QtCriticalMsg));
    QVERIFY(!QFile::exists(path));
}

void tst_DNGWriter::wrongImageTypeLeavesNoFile() {
    const Source source = m_sources.value(kNikonD1);
    const QString path = outputPath("eightbit.dng");
    DNGWriter writer(source.raw, TExifToolMetadata(source.metadata), nullptr, nullptr);
    // Eight bits per channel is the one thing wrong here; source and path would do for a normal
    // export.
    cv::Mat image(40, 60, CV_8UC3, cv::Scalar(20, 30, 40));
    bool thrown = false;
    try {
        writer.write(path, image);
    } catch (const cv::Exception &) {
        thrown = true;
    }
    QVERIFY(thrown);
    QVERIFY(!QFile::exists(path));
}

// Needs no display: the main it makes has a QCoreApplication only.
QTEST_GUILESS_MAIN(tst_DNGWriter)
#include "tst_dngwriter.moc"
