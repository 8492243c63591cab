/*
 * Exercises exporting, mostly through TImageWriter, whose requests and answers are both signals,
 * and in a few tests through TImageWriterOutput directly. An image comes from a fixture by way of
 * readMap() or from gradient() wrapped by syntheticMap(); the test emits a request, waits in
 * Reports until enough answers have arrived, and then judges the file from outside with
 * OpenImageIO, exiftool and other tools. Reports has to be built before the request is sent, or it
 * may miss the answer. Many tests compare a private folder's complete listing, which catches
 * leftover temporary files as well as missing outputs.
 */
#include "timagereader.h"
#include "timagewriter.h"
#include "timagewriteroutput.h"

#include <filefaults.h>
#include <imagedata.h>
#include <testfixtures.h>
#include <texiftoolmetadata.h>

#include <OpenImageIO/imageio.h>

#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An upper bound in milliseconds for signals and for external programs. Waits end as soon as their
// condition holds, so a large value costs time only on failure.
constexpr int kTimeoutMs = 60000;
/// How the writer's temporary files begin; every test checks that none is left.
const QString kTemporaryPrefix = QStringLiteral(".velmora-export-");
const QString kCameraJpeg = QStringLiteral("images/Nikon_P6000_DSCN0010_gps.jpg");
const QString kGreyAlphaPng = QStringLiteral("images/pngsuite_bggn4a16_grey16_alpha.png");
/// JPEG at quality 95 (chroma subsampled 4:2:2, 8-bit rounding included) stays within this
/// mean difference of the source, in 8-bit steps; a wrong quality or channel order is far off.
constexpr double kJpegMeanTolerance8 = 3.0;
/// An 8-bit file holds round(v / 257): off by at most one 8-bit step after scaling back.
constexpr int kEightBitTolerance16 = 257;

// Yields a null pointer when the map has no image, which is how a failed readMap() shows up in the
// tests.
std::shared_ptr<ImageData> imageOf(const QVariantMap &map) {
    return map.value(QStringLiteral("image")).value<std::shared_ptr<ImageData>>();
}

/// The image-data map of a file as the reader delivers it.
QVariantMap readMap(const QString &path) {
    // The reader is destroyed on return, but the pixels live on: the map holds them through a
    // shared pointer.
    TImageReader reader;
    // The spy has to be connected before setFilepath() starts the load.
    QSignalSpy loaded(&reader, &TImageReader::imagedataChanged);
    reader.setFilepath(path);
    // wait() runs the event loop, which lets a result from another thread arrive. On a timeout the
    // caller gets an empty map.
    if (!loaded.wait(kTimeoutMs))
        return QVariantMap();
    return reader.imagedata();
}

/// A map for a synthetic image: no metadata, no colour info.
QVariantMap syntheticMap(const std::shared_ptr<ImageData> &image, const QString &path) {
    return {{QStringLiteral("image"), QVariant::fromValue(image)},
            {QStringLiteral("filepath"), path},
            {QStringLiteral("metadata"), QVariantMap()},
            {QStringLiteral("colorInfo"), QVariantMap()}};
}

/// A 16-bit RGB gradient of the given size.
std::shared_ptr<ImageData> gradient(int width, int height) {
    // Red rises from left to right and green from top to bottom, both over the full range, while
    // blue repeats a pattern, so swapped channels or axes would show. With a width of 3 the red
    // values are 0, 32767 and 65535. The max() avoids a division by zero for a width or height of
    // 1.
    cv::Mat m(height, width, CV_16UC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            m.at<cv::Vec3w>(y, x) =
                cv::Vec3w(ushort(x * 65535 / std::max(1, width - 1)),
                          ushort(y * 65535 / std::max(1, height - 1)), ushort((x * 7 + y * 13) % 65536));
    // The empty second matrix stands for an image without alpha.
    return std::make_shared<ImageData>(m, cv::Mat());
}

/// The file's pixels as 16-bit samples, all channels.
cv::Mat decode(const QString &path, int *channels = nullptr) {
    auto in = OIIO::ImageInput::open(QFile::encodeName(path).toStdString());
    if (!in)
        return cv::Mat();
    const OIIO::ImageSpec spec = in->spec();
    // Set as soon as the file is open, so it is valid even if reading the pixels fails. When the
    // file cannot be opened, the caller's value is left as it was.
    if (channels)
        *channels = spec.nchannels;
    cv::Mat m(spec.height, spec.width, CV_MAKETYPE(CV_16U, spec.nchannels));
    // An empty matrix reports the failure; its size of 0 x 0 then fails the callers' comparisons.
    if (!in->read_image(0, 0, 0, spec.nchannels, OIIO::TypeDesc::UINT16, m.data))
        return cv::Mat();
    return m;
}

// Returns the program's standard output. A program that cannot start, takes too long or ends with
// an error gives an empty string, the same as one that prints nothing, so callers compare with a
// text they expect.
QString run(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(kTimeoutMs) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// exiftool's JSON is an array with one object per file, of which the first is taken. The option -n
// asks for plain numbers instead of descriptions, so that Orientation can be compared with 1.
QJsonObject exifOf(const QString &path) {
    const QString json = run(QStringLiteral("exiftool"), {QStringLiteral("-j"), QStringLiteral("-n"), path});
    return QJsonDocument::fromJson(json.toUtf8()).array().first().toObject();
}

// A file that cannot be opened gives the same empty array as an empty file.
QByteArray contentOf(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hidden is needed because the temporary names begin with a dot, and System because QDir leaves
// out dangling links without it.
QStringList entriesOf(const QString &dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

/// Waits until the writer has answered count requests; answers the reports.
struct Reports {
    // Connects the three spies, so an instance has to exist before the first request is emitted.
    explicit Reports(TImageWriter *writer) :
        saved(writer, &TImageWriter::imageSaved), errors(writer, &TImageWriter::errorSaving),
        estimates(writer, &TImageWriter::fileSizeEstimated) {}
    // The count covers successes, errors and estimates together, so an unexpected error ends the
    // wait at once instead of running into the timeout. It is counted from construction and not
    // from the previous call: a test that has waited for 2 asks for 3 to get one more.
    bool waitFor(int count) {
        // Events are processed while waiting, which is what delivers the writer's answers to the
        // spies.
        return QTest::qWaitFor([&] { return total() >= count; }, kTimeoutMs);
    }
    int total() const { return saved.count() + errors.count() + estimates.count(); }
    // The first argument is the path that was written, the second the size of the file in bytes.
    QSignalSpy saved;
    // The first argument is the path that the request was about, the second the message.
    QSignalSpy errors;
    // The tests read the source path at index 0, the format at 1 and the estimated size in bytes
    // at 3.
    QSignalSpy estimates;
};

} // namespace

class tst_TImageWriter : public QObject {
    Q_OBJECT
private slots:
    void exportFormats_data();
    void exportFormats();
    void queueReportsFullOnceAndOneAnswerPerRequest();
    void overwrite_data();
    void overwrite();
    void keepExistingNeverReplaces_data();
    void keepExistingNeverReplaces();
    void failedReplacementKeepsSource();
    void failuresLeaveNoPartialFile_data();
    void failuresLeaveNoPartialFile();
    void failedMetadataCopyIsAnError();
    void longNames_data();
    void longNames();
    void temporariesOfEndedProcessesAreRemoved();
    void cancelOfIdlePathIsNotKept();
    void destroyedWhileWritingLeavesNoFile();
    void nothingNamedWhilePixelsAreWritten();
    void everyRequestIsAnswered();
    void estimateUsesRequestedFormat();
    void twoFormatsOfOneSource();
    void copiesSideBySideKeepTheirSources();
    void greyAlphaKeepsAlpha_data();
    void greyAlphaKeepsAlpha();
    void dngRouting_data();
    void dngRouting();
    void dngEstimateMatchesWrittenFile();
    void dngColourSpace_data();
    void dngColourSpace();
    void bitsPerSample_data();
    void bitsPerSample();
    void jpegAsOpenImageIOWritesIt_data();
    void jpegAsOpenImageIOWritesIt();
    void outputIgnoresOtherPaths();

private:
    // Used by exportFormats(), whose rows leave their outputs side by side. The other tests that
    // need a folder make their own, so that they can compare its whole listing.
    QTemporaryDir m_dir;
};

// The rows pair the writer's options with what other programs must find in the file, so an option
// that is silently ignored shows as a wrong header or quality.
void tst_TImageWriter::exportFormats_data() {
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QVariantMap>("options");
    QTest::addColumn<QString>("format");      // oiiotool's header: "<channels> channel, <type> <format>"
    QTest::addColumn<QString>("compression"); // oiiotool's "compression:" line, empty when none is shown
    // Builds the options of one TIFF row. Bit depth and compression vary, while the strip height
    // and zip level stay fixed.
    const auto tiff = [](int bits, const char *compression) {
        return QVariantMap{{QStringLiteral("oiio:BitsPerSample"), bits},
                           {QStringLiteral("compression"), QString::fromLatin1(compression)},
                           {QStringLiteral("tiff:RowsPerStrip"), 1},
                           {QStringLiteral("tiff:zipquality"), 4}};
    };
    // JPEG quality is not in the header; ImageMagick estimates it from the tables.
    QTest::newRow("jpeg 95") << "jpg"
                             << QVariantMap{{QStringLiteral("Compression"), QStringLiteral("jpeg:95")}}
                             << "3 channel, uint8 jpeg"
                             << "95";
    QTest::newRow("png 2") << "png" << QVariantMap{{QStringLiteral("png:compressionLevel"), 2}}
                           << "3 channel, uint16 png"
                           << "";
    // Two bit depths times three compressions make six rows, named like "tiff 8 zip".
    for (int bits : {8, 16})
        for (const char *compression : {"none", "zip", "lzw"})
            QTest::newRow(qPrintable(QStringLiteral("tiff %1 %2").arg(bits).arg(compression)))
                << "tif" << tiff(bits, compression) << QStringLiteral("3 channel, uint%1 tiff").arg(bits)
                << QString::fromLatin1(compression);
}

void tst_TImageWriter::exportFormats() {
    QFETCH(QString, suffix);
    QFETCH(QVariantMap, options);
    QFETCH(QString, format);
    QFETCH(QString, compression);
    QVERIFY(m_dir.isValid());
    const QString source = TestFixtures::copy(kCameraJpeg, m_dir.path());
    QVERIFY(!source.isEmpty());
    const QVariantMap map = readMap(source);
    const auto image = imageOf(map);
    QVERIFY(image && !image->empty());
    // The row's name keeps the outputs apart in the shared folder; "tiff 8 zip" becomes
    // "out-tiff_8_zip.tif".
    const QString output = m_dir.filePath(
        QStringLiteral("out-%1.%2").arg(QTest::currentDataTag()).arg(suffix).replace(' ', '_'));

    TImageWriter writer;
    Reports reports(&writer);
    // The request is a signal of the writer, emitted from outside. What is done with it is up to
    // the writer's own connections, and the result comes back through the spies.
    emit writer.saveImage(image, source, output, map, options);
    QVERIFY(reports.waitFor(1));
    QCOMPARE(reports.errors.count(), 0);
    QCOMPARE(reports.saved.first().at(0).toString(), output);
    // The reported size has to be that of the finished file, with the copied metadata included.
    QCOMPARE(reports.saved.first().at(1).toLongLong(), QFileInfo(output).size());

    const QString info =
        run(QStringLiteral("oiiotool"), {QStringLiteral("--info"), QStringLiteral("-v"), output});
    // oiiotool pads width and height to four places, hence the field width: 640 is printed with
    // one blank in front.
    QVERIFY2(info.contains(
                 QStringLiteral("%1 x %2, %3").arg(image->width(), 4).arg(image->height(), 4).arg(format)),
             qPrintable(info));
    if (suffix == QLatin1String("jpg"))
        QCOMPARE(run(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%Q"), output}),
                 QStringLiteral("95"));
    else if (!compression.isEmpty())
        QVERIFY2(info.contains(QStringLiteral("compression: \"%1\"").arg(compression)), qPrintable(info));

    const cv::Mat written = decode(output);
    const cv::Mat expected = image->mat();
    // Size and channel count come first, because absdiff() throws on matrices that do not match.
    QCOMPARE(written.size(), expected.size());
    QCOMPARE(written.channels(), 3);
    cv::Mat diff;
    cv::absdiff(written, expected, diff);
    double maxDiff = 0;
    // minMaxLoc() takes a single channel here, so the three channels are viewed as one long row of
    // samples without copying.
    cv::minMaxLoc(diff.reshape(1), nullptr, &maxDiff);
    // JPEG is lossy, so single samples may be far off and the average decides. The other formats
    // are judged by their worst sample.
    if (suffix == QLatin1String("jpg")) {
        const cv::Scalar mean = cv::mean(diff);
        // The mean over the three channels is divided by 257, the distance between neighbouring
        // 8-bit values on the 16-bit scale. A mean difference of 514 counts as 2.0 and passes.
        const double meanDiff8 = (mean[0] + mean[1] + mean[2]) / 3 / 257;
        QVERIFY2(meanDiff8 < kJpegMeanTolerance8, qPrintable(QString::number(meanDiff8)));
    } else if (format.contains(QLatin1String("uint8"))) {
        // The value 1000 becomes 4 in 8 bits and returns as 1028, which is 28 off and well within
        // the tolerance.
        QVERIFY2(maxDiff <= kEightBitTolerance16, qPrintable(QString::number(maxDiff)));
    } else {
        // With 16 bits and a lossless compression nothing may change.
        QCOMPARE(maxDiff, 0.0);
    }

    const QJsonObject exif = exifOf(output);
    QCOMPARE(exif.value(QStringLiteral("Make")).toString(), QStringLiteral("NIKON"));
    QCOMPARE(exif.value(QStringLiteral("Model")).toString(), QStringLiteral("COOLPIX P6000"));
    // The pixels were just found equal to the image as the reader delivered it, so the tag must
    // not ask viewers for another turn.
    QCOMPARE(exif.value(QStringLiteral("Orientation")).toInt(), 1);
    QCOMPARE(exif.value(QStringLiteral("Software")).toString(),
             QStringLiteral("Velmora Lumicor Alpha 1.1.6.0.rc"));
    // The listing covers the outputs of earlier rows too, so a leftover of one of those would also
    // be found here.
    QVERIFY(!entriesOf(m_dir.path()).join(' ').contains(kTemporaryPrefix));
}

// Six requests are sent without returning to the event loop. The writer may report being full once
// and free once, however many files end in between, and has to answer each request with a single
// report.
void tst_TImageWriter::queueReportsFullOnceAndOneAnswerPerRequest() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Large enough that the first five are still being written when the sixth arrives.
    const auto image = gradient(3000, 2000);
    const QVariantMap options{{QStringLiteral("compression"), QStringLiteral("zip")}};
    TImageWriter writer;
    Reports reports(&writer);
    QSignalSpy changed(&writer, &TImageWriter::canWriteChanged);
    QList<bool> canWriteSeen;
    // The spy counts the changes but cannot tell the state. This slot asks for canWrite() at the
    // moment of the signal, so it also checks that the state is updated before the signal goes
    // out.
    connect(&writer, &TImageWriter::canWriteChanged, this, [&] { canWriteSeen << writer.canWrite(); });
    for (int i = 0; i < 6; ++i) {
        const QString output = dir.filePath(QStringLiteral("queue-%1.tif").arg(i));
        emit writer.saveImage(image, output, output, syntheticMap(image, output), options);
    }
    QVERIFY(reports.waitFor(6));
    QTest::qWait(200); // nothing more may follow
    // Checked again after the extra wait: waitFor() returns at six or more and would not notice a
    // second answer that comes a little later.
    QCOMPARE(reports.total(), 6);
    QCOMPARE(reports.saved.count(), 6);
    QCOMPARE(changed.count(), 2);
    // The order matters as well as the number: the sixth request makes the writer full, and a
    // finished file makes it free again.
    QCOMPARE(canWriteSeen, (QList<bool>{false, true}));
    QVERIFY(writer.canWrite());
}

// The flag tells whether the output is the source itself. File names are compared with their
// letter case, so IMG_1.JPG and img_1.jpg are two files.
void tst_TImageWriter::overwrite_data() {
    QTest::addColumn<QString>("sourceName");
    QTest::addColumn<QString>("outputName");
    QTest::addColumn<bool>("replacesSource");
    QTest::newRow("same path") << "IMG_1.jpg"
                               << "IMG_1.jpg" << true;
    QTest::newRow("letter case names another file") << "IMG_1.JPG"
                                                    << "img_1.jpg" << false;
    // The link in the output folder is replaced itself; the source it points to stays.
    QTest::newRow("a link to the source") << "IMG_1.jpg"
                                          << "link.jpg" << false;
}

// Writes an output into the folder of its source and checks content, permissions and folder
// listing, whether or not the two are the same file.
void tst_TImageWriter::overwrite() {
    QFETCH(QString, sourceName);
    QFETCH(QString, outputName);
    QFETCH(bool, replacesSource);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString source = TestFixtures::copy(kCameraJpeg, dir.path(), sourceName);
    QVERIFY(!source.isEmpty());
    const QString output = dir.filePath(outputName);
    if (outputName == QLatin1String("link.jpg"))
        QVERIFY(QFile::link(source, output));
    // A replaced file keeps its permissions; a new one gets what the umask gives.
    const QFileDevice::Permissions sourcePermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                       QFileDevice::ReadUser | QFileDevice::WriteUser |
                                                       QFileDevice::ReadGroup;
    // These flags add up to mode 0640, which differs from what a usual umask gives a new file.
    // That way kept permissions can be told from fresh ones.
    QVERIFY(QFile::setPermissions(source, sourcePermissions));
    // The umask can be read only by setting it, so it is set to 0 and put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const QByteArray original = contentOf(source);
    const QVariantMap map = readMap(source);
    const auto image = imageOf(map);
    QVERIFY(image);
    // Taken after the link is made, so the link counts as an entry that was there before.
    const QStringList before = entriesOf(dir.path());

    TImageWriter writer;
    Reports reports(&writer);
    emit writer.saveImage(image, source, output, map,
                          {{QStringLiteral("Compression"), QStringLiteral("jpeg:90")}});
    QVERIFY(reports.waitFor(1));
    QCOMPARE(reports.errors.count(), 0);
    // When the two paths are equal, either name would do; in the other rows the answer has to name
    // the output and not the source.
    QCOMPARE(reports.saved.first().at(0).toString(), replacesSource ? source : output);
    // The flag serves as a factor of 1 or 0 and picks the size of the file that was written.
    QCOMPARE(reports.saved.first().at(1).toLongLong(),
             QFileInfo(source).size() * replacesSource + QFileInfo(output).size() * !replacesSource);
    // The bytes of the source may differ from the original exactly when the source was the file to
    // replace.
    QCOMPARE(contentOf(source) == original, !replacesSource);
    QCOMPARE(exifOf(output).value(QStringLiteral("Software")).toString(),
             QStringLiteral("Velmora Lumicor Alpha 1.1.6.0.rc"));
    QCOMPARE(exifOf(output).value(QStringLiteral("Make")).toString(), QStringLiteral("NIKON"));
    if (outputName == QLatin1String("link.jpg"))
        QVERIFY(!QFileInfo(output).isSymLink());
    struct stat written {};
    QVERIFY(::stat(QFile::encodeName(output).constData(), &written) == 0);
    // A replaced source keeps 0640 from above. A new file gets 0666 without the umask's bits, for
    // example 0644 with a umask of 022, and not the tighter mode that temporary files often have.
    QCOMPARE(written.st_mode & 0777, replacesSource ? mode_t(0640) : mode_t(0666 & ~mask));
    QStringList expected = before;
    if (!before.contains(outputName))
        expected << outputName;
    const QStringList after = entriesOf(dir.path());
    // Compared as sets, since the order of the listing has no meaning. A leftover temporary file
    // would be one element too many.
    QCOMPARE(QSet<QString>(after.cbegin(), after.cend()), QSet<QString>(expected.cbegin(), expected.cend()));
}

// An entry "name>target" stands for a symbolic link, any other for a plain file. The expected name
// gets the first free number, starting with 1. A link counts as taken even if its target does not
// exist.
void tst_TImageWriter::keepExistingNeverReplaces_data() {
    QTest::addColumn<QStringList>("existing"); // entries made after the request was sent
    QTest::addColumn<QString>("saved");
    QTest::newRow("free name") << QStringList() << "shot.png";
    QTest::newRow("name taken") << QStringList{"shot.png"} << "shot-1.png";
    QTest::newRow("numbered names taken") << QStringList{"shot.png", "shot-1.png"} << "shot-2.png";
    QTest::newRow("a link in the way") << QStringList{"shot.png>elsewhere.png"} << "shot-1.png";
    QTest::newRow("a dangling link in the way") << QStringList{"shot.png>missing.png"} << "shot-1.png";
}

void tst_TImageWriter::keepExistingNeverReplaces() {
    QFETCH(QStringList, existing);
    QFETCH(QString, saved);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString output = dir.filePath(QStringLiteral("shot.png"));
    const auto image = gradient(400, 300);
    TImageWriter writer;
    // In this mode the writer has to choose another name instead of replacing a file. It is set
    // before the request so that it applies to it.
    writer.setReplaceExisting(false);
    Reports reports(&writer);
    emit writer.saveImage(image, QString(), output, syntheticMap(image, QString()), {});
    // The names are taken after the request was sent, when no check by the caller can see them.
    QMap<QString, QByteArray> before;
    for (const QString &entry : existing) {
        // section() splits at the ">": "shot.png>elsewhere.png" gives the link's name and its
        // target, and an entry without ">" gives an empty target.
        const QString name = entry.section('>', 0, 0);
        const QString target = entry.section('>', 1);
        if (!target.isEmpty()) {
            QVERIFY(QFile::link(dir.filePath(target), dir.filePath(name)));
            // The target missing.png is left out on purpose, which makes the link a dangling one.
            if (target != QLatin1String("missing.png")) {
                QFile file(dir.filePath(target));
                QVERIFY(file.open(QIODevice::WriteOnly) && file.write("the user's own file") > 0);
                // The target's content is remembered because a writer that followed the link would
                // overwrite this file and not the link.
                before.insert(target, "the user's own file");
            }
            continue;
        }
        QFile file(dir.filePath(name));
        // Each file contains its own name, so a replaced or exchanged file can be recognised by
        // its bytes.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(name.toUtf8()) > 0);
        before.insert(name, name.toUtf8());
    }
    QVERIFY(reports.waitFor(1));
    QCOMPARE(reports.errors.count(), 0);
    // The answer has to carry the name that was really used, since the caller knows only the one
    // it asked for.
    QCOMPARE(reports.saved.first().at(0).toString(), dir.filePath(saved));
    QCOMPARE(decode(dir.filePath(saved)).size(), image->mat().size());
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QCOMPARE(contentOf(dir.filePath(it.key())), it.value());
    // The folder may hold the files made above, the links and the saved image. A plain file is in
    // both lists, hence the removal of duplicates: "shot.png" would otherwise be expected twice.
    QStringList expected = before.keys() << saved;
    for (const QString &entry : existing)
        expected << entry.section('>', 0, 0);
    expected.removeDuplicates();
    expected.sort();
    QStringList after = entriesOf(dir.path());
    // Both lists are sorted by the same function, as QDir's own order can differ from it.
    after.sort();
    QCOMPARE(after, expected);
}

// The new file is written, but putting it in the place of the source fails. The source has to
// survive byte by byte, and the new file must not stay behind.
void tst_TImageWriter::failedReplacementKeepsSource() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString source = TestFixtures::copy(kCameraJpeg, dir.path());
    QVERIFY(!source.isEmpty());
    const QByteArray original = contentOf(source);
    const QVariantMap map = readMap(source);
    QVERIFY(imageOf(map));
    // The immutable attribute stops even a privileged user from replacing the file, which
    // permission bits would not do. Not every file system or user can set it, so the test is
    // skipped otherwise.
    if (!FileFaults::setImmutable(source, true))
        QSKIP("the immutable attribute is not available here");
    // An immutable file cannot be deleted, so the attribute has to be gone before the folder is
    // cleaned up. The guard is declared after dir and is therefore destroyed before it, also when
    // a check returns early.
    FileFaults::ImmutableGuard guard{source};

    TImageWriter writer;
    Reports reports(&writer);
    // The expected message has to be announced before the request. Qt Test also fails the test if
    // the message does not come.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Could not replace")));
    emit writer.saveImage(imageOf(map), source, source, map, {});
    QVERIFY(reports.waitFor(1));
    QCOMPARE(reports.saved.count(), 0);
    QCOMPARE(reports.errors.first().at(0).toString(), source);
    QCOMPARE(reports.errors.first().at(1).toString(), QStringLiteral("Cannot replace output file"));
    QCOMPARE(contentOf(source), original);
    QCOMPARE(entriesOf(dir.path()), QStringList{QFileInfo(source).fileName()});
}

// The first column selects how the failure is brought about, the second is the exact error text,
// and the third gives the output name and with it the format.
void tst_TImageWriter::failuresLeaveNoPartialFile_data() {
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("name");
    QTest::newRow("read-only folder") << "readonly"
                                      << "Cannot open output file"
                                      << "export.tif";
    // The system's reason is the error.
    QTest::newRow("file size limit") << "fsize"
                                     << "File too large"
                                     << "export.tif";
    // libjpeg's own error handler would end the whole process here.
    QTest::newRow("file size limit, jpeg") << "fsize"
                                           << "File too large"
                                           << "export.jpg";
    // Every byte but the last fits: only the final flush of the encoder's buffer fails.
    QTest::newRow("file size limit at the last byte, jpeg") << "fsize-last-byte"
                                                            << "File too large"
                                                            << "export.jpg";
    QTest::newRow("cancel mid-write") << "cancel"
                                      << "Cannot save file"
                                      << "export.tif";
    QTest::newRow("cancel mid-write, jpeg") << "cancel"
                                            << "Cannot save file"
                                            << "export.jpg";
}

void tst_TImageWriter::failuresLeaveNoPartialFile() {
    QFETCH(QString, failure);
    QFETCH(QString, message);
    QFETCH(QString, name);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A good file already stands where the export goes; it must survive the failure.
    const QString output = dir.filePath(name);
    {
        QFile good(output);
        QVERIFY(good.open(QIODevice::WriteOnly));
        QVERIFY(good.write("a good earlier export") > 0);
    }
    const QByteArray earlier = contentOf(output);
    // 1200 * 800 pixels with 3 samples of 2 bytes make 5,760,000 bytes, far above the 262,144
    // allowed below.
    const auto image = gradient(1200, 800); // 5.8 MB uncompressed
    cv::randu(image->mat(), 0, 65535);      // no JPEG makes it small
    const QVariantMap options{{QStringLiteral("compression"), QStringLiteral("none")}};

    // Declared after dir, so it is destroyed first. Its path stays empty unless the folder is
    // really made immutable.
    FileFaults::ImmutableGuard guard;
    // The limit holds for the whole process, so the old value is kept and put back; otherwise the
    // rows and tests that follow would fail to write their files.
    struct rlimit previousLimit {};
    if (failure == QLatin1String("readonly")) {
        // Without write permission the folder accepts no new entries, while the existing file can
        // still be read for the comparison at the end.
        QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        // Permission bits do not hold back a privileged user, so the folder is made immutable in
        // that case.
        if (::geteuid() == 0) {
            if (!FileFaults::setImmutable(dir.path(), true))
                QSKIP("a privileged user can write any folder without the immutable attribute");
            guard.path = dir.path();
        }
    } else if (failure.startsWith(QLatin1String("fsize"))) {
        rlim_t bytes = 256 * 1024;
        if (failure == QLatin1String("fsize-last-byte")) {
            const QString measured = dir.filePath(QStringLiteral("measured.jpg"));
            // A trial with the same pixels and options measures the complete file. One byte less
            // then becomes the limit, so that the failure falls on the very end of the output.
            QCOMPARE(TImageWriterOutput::writePixels(*image, false, options, measured), QString());
            bytes = rlim_t(QFileInfo(measured).size() - 1);
            // Removed again, because the listing at the end accepts just the earlier export.
            QVERIFY(QFile::remove(measured));
        }
        // Writing past the limit raises SIGXFSZ, which ends the process by default. When it is
        // ignored, the write call fails with an error code instead, and the writer can report it.
        std::signal(SIGXFSZ, SIG_IGN);
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &previousLimit) == 0);
        struct rlimit limit = previousLimit;
        // Only the soft limit is lowered. A process may raise it again up to the hard limit
        // without special rights, which the restoring below depends on.
        limit.rlim_cur = bytes;
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &limit) == 0);
    }

    TImageWriter writer;
    Reports reports(&writer);
    emit writer.saveImage(image, QString(), output, syntheticMap(image, QString()), options);
    // Sent right after the request, without a return to the event loop, so the cancellation
    // arrives while the export is still pending or under way.
    if (failure == QLatin1String("cancel"))
        emit writer.cancelExport(output);
    // The result is kept and not checked at once: a failed QVERIFY returns from the function, and
    // the process limit and the folder's permissions have to be restored before that.
    const bool answered = reports.waitFor(1);
    if (failure.startsWith(QLatin1String("fsize")))
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &previousLimit) == 0);
    if (!guard.path.isEmpty()) {
        FileFaults::setImmutable(guard.path, false);
        // With the attribute taken off, the path is cleared so that the guard has nothing left to
        // undo.
        guard.path.clear();
    }
    // The folder needs its write permission back, or the temporary directory could not delete its
    // content.
    QVERIFY(QFile::setPermissions(dir.path(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    QVERIFY(answered);
    QCOMPARE(reports.saved.count(), 0);
    QCOMPARE(reports.errors.count(), 1);
    QCOMPARE(reports.errors.first().at(0).toString(), output);
    QCOMPARE(reports.errors.first().at(1).toString(), message);
    // The earlier export is still there with its old bytes, so the writer must not have touched
    // the final name before the new file was complete.
    QCOMPARE(contentOf(output), earlier);
    QCOMPARE(entriesOf(dir.path()), QStringList{name});
}

// The pixels can be written but the metadata cannot follow. That counts as a failed export, so the
// finished image file has to be removed as well.
void tst_TImageWriter::failedMetadataCopyIsAnError() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString source = TestFixtures::copy(kCameraJpeg, dir.path());
    const QVariantMap map = readMap(source);
    QVERIFY(imageOf(map));
    // The image library writes BMP files; the metadata tool cannot write into them.
    const QString output = dir.filePath(QStringLiteral("nometadata.bmp"));
    TImageWriter writer;
    Reports reports(&writer);
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Unable to write metadata to")));
    emit writer.saveImage(imageOf(map), source, output, map, {});
    QVERIFY(reports.waitFor(1));
    QCOMPARE(reports.saved.count(), 0);
    QCOMPARE(reports.errors.first().at(0).toString(), output);
    QCOMPARE(reports.errors.first().at(1).toString(), QStringLiteral("Cannot copy metadata"));
    // The copy of the source is the only entry: neither the BMP nor a temporary file is left.
    QCOMPARE(entriesOf(dir.path()), QStringList{QFileInfo(source).fileName()});
}

// Common Linux file systems allow 255 bytes for a name. The three lengths leave 20, 5 and 0 bytes,
// too few for a temporary name that is made by adding much to the output's name.
void tst_TImageWriter::longNames_data() {
    QTest::addColumn<int>("length"); // bytes of the output's file name
    QTest::addColumn<QString>("suffix");
    for (int length : {235, 250, 255})
        for (const char *suffix : {"jpg", "tif"})
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(length).arg(suffix))) << length << suffix;
}

void tst_TImageWriter::longNames() {
    QFETCH(int, length);
    QFETCH(QString, suffix);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString source = TestFixtures::copy(kCameraJpeg, dir.path(), QStringLiteral("source.jpg"));
    const QVariantMap map = readMap(source);
    QVERIFY(imageOf(map));
    // Multi-byte letters: the limit is in bytes.
    QString name = QStringLiteral("é").repeated((length - 1 - int(suffix.size())) / 2);
    // Each letter takes two bytes in UTF-8, so an odd remainder needs one more. For 235 bytes with
    // "jpg", 115 letters make 230 bytes, the dot and suffix bring it to 234, and the x completes
    // it. For 250 bytes, 123 letters fit exactly.
    if (QFile::encodeName(name).size() + 1 + suffix.size() < length)
        name += QLatin1Char('x');
    name += QLatin1Char('.') + suffix;
    // Confirms the length in the encoding that the file system sees; with another locale the sum
    // above would not hold.
    QCOMPARE(int(QFile::encodeName(name).size()), length);
    const QString output = dir.filePath(name);
    TImageWriter writer;
    Reports reports(&writer);
    emit writer.saveImage(imageOf(map), source, output, map, {});
    QVERIFY(reports.waitFor(1));
    QCOMPARE(reports.errors.count(), 0);
    QCOMPARE(reports.saved.first().at(0).toString(), output);
    QCOMPARE(exifOf(output).value(QStringLiteral("Make")).toString(), QStringLiteral("NIKON"));
    // The source and the output, and nothing else.
    QCOMPARE(entriesOf(dir.path()).size(), 2);
}

// A temporary file's name carries the process id and that process's start time. It is stale when
// no such process runs, or when the running one started at another time and has merely been given
// the same number. Saving into a folder has to remove stale files there and leave alone what may
// still be in use.
void tst_TImageWriter::temporariesOfEndedProcessesAreRemoved() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A process that has ended, and one that runs, with its start time as the kernel gives it.
    QProcess ended;
    ended.start(QStringLiteral("true"));
    QVERIFY(ended.waitForStarted(kTimeoutMs));
    // Asked for while the process object is still waiting for the end, because QProcess reports 0
    // once it has seen the process finish.
    const qint64 endedPid = ended.processId();
    QVERIFY(ended.waitForFinished(kTimeoutMs));
    QFile stat(QStringLiteral("/proc/self/stat"));
    QVERIFY(stat.open(QIODevice::ReadOnly));
    const QByteArray statText = stat.readAll();
    // The second field is the program name in parentheses and may contain blanks, so the split
    // starts after the last ")". Skipping two characters makes the third field index 0, which puts
    // the start time, field 22, at index 19.
    const QByteArray ownStart = statText.mid(statText.lastIndexOf(')') + 2).split(' ').value(19);
    QVERIFY(!ownStart.isEmpty());
    // The owner has ended, so its start time does not matter and can be made up.
    const QString dead = QStringLiteral("%1%2-12345-abcdefgh.jpg").arg(kTemporaryPrefix).arg(endedPid);
    // The id belongs to this running process, but the start time of 1 is not its own, so the name
    // has to be taken for that of an earlier process.
    const QString reused = QStringLiteral("%1%2-1-abcdefgh.tif").arg(kTemporaryPrefix).arg(::getpid());
    const QString live = QStringLiteral("%1%2-%3-abcdefgh.png")
                             .arg(kTemporaryPrefix)
                             .arg(::getpid())
                             .arg(QString::fromLatin1(ownStart));
    // The middle name is the one exiftool gives its own working copy, which can be left over in
    // the same way.
    const QStringList stale{dead, dead + QStringLiteral("_exiftool_tmp"), reused};
    // The first belongs to a running process. The second lacks the leading dot, and the third has
    // no process id and start time, so neither follows the pattern of the writer's names.
    const QStringList kept{live, QStringLiteral("velmora-export-1-1-x.jpg"),
                           QStringLiteral(".velmora-export-x.jpg")};
    for (const QString &name : stale + kept) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("partial") > 0);
    }

    const auto image = gradient(64, 64);
    const QString output = dir.filePath(QStringLiteral("new.png"));
    TImageWriter writer;
    Reports reports(&writer);
    // An ordinary save into the folder is what sets off the cleaning; the test asks for nothing
    // special.
    emit writer.saveImage(image, QString(), output, syntheticMap(image, QString()), {});
    QVERIFY(reports.waitFor(1));
    QCOMPARE(reports.saved.count(), 1);
    QStringList expected = kept;
    expected << QStringLiteral("new.png");
    expected.sort();
    QStringList after = entriesOf(dir.path());
    after.sort();
    QCOMPARE(after, expected);
}

// A cancellation concerns an export that is under way. If it were remembered for a path without
// one, the next request for that path would be ended by mistake.
void tst_TImageWriter::cancelOfIdlePathIsNotKept() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString output = dir.filePath(QStringLiteral("later.png"));
    const auto image = gradient(64, 64);
    TImageWriter writer;
    Reports reports(&writer);
    emit writer.cancelExport(output); // nothing is being written there
    emit writer.saveImage(image, QString(), output, syntheticMap(image, QString()), {});
    QVERIFY(reports.waitFor(1));
    QCOMPARE(reports.errors.count(), 0);
    QCOMPARE(reports.saved.count(), 1);
    QVERIFY(QFileInfo::exists(output));
}

void tst_TImageWriter::destroyedWhileWritingLeavesNoFile() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString output = dir.filePath(QStringLiteral("unfinished.tif"));
    // Large enough that the export is still running when the first progress signal has been
    // handled.
    const auto image = gradient(3000, 2000);
    {
        // The inner block ends the writer's life in the middle of the export, before the folder is
        // listed.
        TImageWriter writer;
        QSignalSpy progress(&writer, &TImageWriter::writeProgress);
        emit writer.saveImage(image, QString(), output, syntheticMap(image, QString()),
                              {{QStringLiteral("compression"), QStringLiteral("zip")}});
        // Waiting for the first progress signal makes sure that the writing has begun; without it
        // the writer might be destroyed before there is anything to clean up.
        QVERIFY(progress.wait(kTimeoutMs));
    }
    // No event loop runs between the destructor and this line, so the work has to be stopped and
    // its file gone when the destructor returns.
    QCOMPARE(entriesOf(dir.path()), QStringList());
}

void tst_TImageWriter::nothingNamedWhilePixelsAreWritten() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // O_TMPFILE creates a file without a name in the given folder. Not every file system supports
    // it, so the test tries it once itself.
    const int probe = ::open(QFile::encodeName(dir.path()).constData(), O_TMPFILE | O_WRONLY, 0600);
    // Where this fails the writer has to work with a named temporary file, and the empty listing
    // below could not be expected.
    if (probe < 0)
        QSKIP("this file system has no unnamed files");
    ::close(probe);
    const auto image = gradient(3000, 2000);
    TImageWriter writer;
    Reports reports(&writer);
    QSignalSpy progress(&writer, &TImageWriter::writeProgress);
    emit writer.saveImage(image, QString(), dir.filePath(QStringLiteral("big.tif")),
                          syntheticMap(image, QString()),
                          {{QStringLiteral("compression"), QStringLiteral("zip")}});
    QVERIFY(progress.wait(kTimeoutMs));
    // A process killed now would leave nothing behind.
    QCOMPARE(entriesOf(dir.path()), QStringList());
    // The output gets its name when it is complete, so it appears in the listing after the answer
    // and not before.
    QVERIFY(reports.waitFor(1));
    QCOMPARE(entriesOf(dir.path()), QStringList{QStringLiteral("big.tif")});
}

// A caller that waits for an answer would hang if invalid input were merely logged. A null pointer
// and an image without pixels each have to produce an error signal.
void tst_TImageWriter::everyRequestIsAnswered() {
    TImageWriter writer;
    Reports reports(&writer);
    // Both messages are announced before the requests, since the test cannot know how soon the
    // writer logs them.
    QTest::ignoreMessage(QtCriticalMsg, "Image pointer is null, cannot save image");
    QTest::ignoreMessage(QtCriticalMsg, "Attempting to calculate file size of empty image");
    emit writer.saveImage(nullptr, QStringLiteral("/in.jpg"), QStringLiteral("/out.jpg"), QVariantMap(), {});
    // The pointer is valid here, but the image behind it has no pixels, which is a separate case
    // from the null pointer above.
    emit writer.estimateFileSize(syntheticMap(std::make_shared<ImageData>(), QStringLiteral("/in.jpg")),
                                 QStringLiteral("jpg"), {});
    QVERIFY(reports.waitFor(2));
    QCOMPARE(reports.errors.count(), 2);
    // A failed save is reported under its output path, but a failed estimate has no output and is
    // reported under the source path from the map.
    QCOMPARE(reports.errors.at(0).at(0).toString(), QStringLiteral("/out.jpg"));
    QCOMPARE(reports.errors.at(1).at(0).toString(), QStringLiteral("/in.jpg"));
    for (const QList<QVariant> &error : std::as_const(reports.errors))
        QCOMPARE(error.at(1).toString(), QStringLiteral("Invalid image data (empty)"));
}

// The source's name ends in .jpg for each of the three requests. The sizes therefore show whether
// the format argument decides, as it should, and not the extension of the path.
void tst_TImageWriter::estimateUsesRequestedFormat() {
    const auto image = gradient(600, 400);
    const QVariantMap map = syntheticMap(image, QStringLiteral("/photos/a.jpg"));
    const QVariantMap jpegOptions{{QStringLiteral("Compression"), QStringLiteral("jpeg:80")}};
    const QVariantMap tiffOptions{{QStringLiteral("compression"), QStringLiteral("none")}};
    // The estimates may need trial files in the system's temporary folder, so its listing is taken
    // first and compared at the end.
    const QStringList tempBefore = entriesOf(QDir::tempPath());
    TImageWriter writer;
    Reports reports(&writer);
    emit writer.estimateFileSize(map, QStringLiteral("jpg"), jpegOptions);
    emit writer.estimateFileSize(map, QStringLiteral("tiff"), tiffOptions);
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Failed to create pointer")));
    // With an empty format no encoder can be found, so this request ends in an error while the
    // other two are answered as usual.
    emit writer.estimateFileSize(map, QString(), {});
    QVERIFY(reports.waitFor(3));
    QCOMPARE(reports.estimates.count(), 2);
    QCOMPARE(reports.estimates.at(0).at(0).toString(), QStringLiteral("/photos/a.jpg"));
    QCOMPARE(reports.estimates.at(0).at(1).toString(), QStringLiteral("jpg"));
    // The first estimate answers the JPEG request and the second the TIFF request: the order of
    // the answers is that of the requests.
    const qlonglong jpegSize = reports.estimates.at(0).at(3).toLongLong();
    const qlonglong tiffSize = reports.estimates.at(1).at(3).toLongLong();
    // An uncompressed 16-bit TIFF holds at least its samples: 600 * 400 * 3 * 2 bytes.
    QVERIFY(tiffSize >= 600 * 400 * 6);
    // An 8-bit JPEG of the same picture is smaller than its 8-bit samples alone.
    QVERIFY2(jpegSize > 0 && jpegSize < 600 * 400 * 3, qPrintable(QString::number(jpegSize)));
    QCOMPARE(reports.errors.count(), 1);
    QCOMPARE(reports.errors.first().at(1).toString(), QStringLiteral("Cannot create output file"));
    QCOMPARE(entriesOf(QDir::tempPath()), tempBefore); // no trial file is left
}

void tst_TImageWriter::copiesSideBySideKeepTheirSources() {
    // Outputs of two sources, alternating, all requested at once: their metadata copies run
    // side by side, and each output carries its own source's tags, GPS only where it had one.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString withGps = TestFixtures::copy(kCameraJpeg, dir.path());
    const QString withoutGps =
        TestFixtures::copy(QStringLiteral("images/Nikon_D300_lens_data_progressive.jpg"), dir.path());
    // One source has GPS tags and the other has none, so a tag from the wrong source shows up in
    // either direction.
    const QVariantMap maps[2] = {readMap(withGps), readMap(withoutGps)};
    QVERIFY(imageOf(maps[0]) && imageOf(maps[1]));
    TImageWriter writer;
    Reports reports(&writer);
    constexpr int kOutputs = 6;
    for (int i = 0; i < kOutputs; ++i) {
        // Even numbers use the first source and odd numbers the second, so neighbouring requests
        // differ in their source.
        const QVariantMap &map = maps[i % 2];
        emit writer.saveImage(imageOf(map), map.value(QStringLiteral("filepath")).toString(),
                              dir.filePath(QStringLiteral("out%1.jpg").arg(i)), map, {});
    }
    QVERIFY(reports.waitFor(kOutputs));
    QCOMPARE(reports.saved.count(), kOutputs);
    for (int i = 0; i < kOutputs; ++i) {
        const QJsonObject exif = exifOf(dir.filePath(QStringLiteral("out%1.jpg").arg(i)));
        QCOMPARE(exif.value(QStringLiteral("Model")).toString(),
                 i % 2 ? QStringLiteral("NIKON D300") : QStringLiteral("COOLPIX P6000"));
        // Outputs 0, 2 and 4 must have the tag, and 1, 3 and 5 must not.
        QCOMPARE(exif.contains(QStringLiteral("GPSLatitude")), i % 2 == 0);
    }
    for (const QString &name : entriesOf(dir.path()))
        QVERIFY2(!name.startsWith(kTemporaryPrefix), qPrintable(name));
}

// Two requests share one source, one image object and one base name, and differ in the extension.
// Neither may replace the other or disturb its pixels.
void tst_TImageWriter::twoFormatsOfOneSource() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString source = TestFixtures::copy(kCameraJpeg, dir.path());
    const QVariantMap map = readMap(source);
    QVERIFY(imageOf(map));
    const QString jpeg = dir.filePath(QStringLiteral("both.jpg"));
    const QString png = dir.filePath(QStringLiteral("both.png"));
    TImageWriter writer;
    Reports reports(&writer);
    emit writer.saveImage(imageOf(map), source, jpeg, map,
                          {{QStringLiteral("Compression"), QStringLiteral("jpeg:90")}});
    emit writer.saveImage(imageOf(map), source, png, map, {{QStringLiteral("png:compressionLevel"), 2}});
    QVERIFY(reports.waitFor(2));
    QCOMPARE(reports.errors.count(), 0);
    // Either file may be finished first, so the reported paths are sorted before the comparison.
    QStringList saved{reports.saved.at(0).at(0).toString(), reports.saved.at(1).at(0).toString()};
    saved.sort();
    QCOMPARE(saved, (QStringList{jpeg, png}));
    QCOMPARE(decode(jpeg).size(), imageOf(map)->mat().size());
    QCOMPARE(decode(png).size(), imageOf(map)->mat().size());
}

// The expected channel count is that of the written file: grey with alpha has 2, and JPEG, which
// cannot store alpha, keeps the grey alone.
void tst_TImageWriter::greyAlphaKeepsAlpha_data() {
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("channels");
    QTest::newRow("png keeps alpha") << "png" << 2;
    QTest::newRow("tiff keeps alpha") << "tif" << 2;
    QTest::newRow("jpeg has no alpha") << "jpg" << 1;
}

void tst_TImageWriter::greyAlphaKeepsAlpha() {
    QFETCH(QString, suffix);
    QFETCH(int, channels);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString source = TestFixtures::copy(kGreyAlphaPng, dir.path());
    const QVariantMap map = readMap(source);
    const auto image = imageOf(map);
    QVERIFY(image && image->hasAlpha());
    // The reader expands grey to three equal channels, so the matrix no longer tells that the
    // image was grey. This flag carries the information along in the map.
    QVERIFY(map.value(QStringLiteral("colorInfo")).toMap().value(QStringLiteral("grayscale")).toBool());
    const QString output = dir.filePath(QStringLiteral("grey.") + suffix);
    TImageWriter writer;
    Reports reports(&writer);
    emit writer.saveImage(image, source, output, map, {});
    QVERIFY(reports.waitFor(1));
    QCOMPARE(reports.errors.count(), 0);
    int written = 0;
    const cv::Mat pixels = decode(output, &written);
    QCOMPARE(written, channels);
    if (channels == 2) {
        std::vector<cv::Mat> planes;
        cv::split(pixels, planes);
        // The alpha plane is 16-bit on both sides and has to come through unchanged.
        QCOMPARE(cv::norm(planes[1], image->alphaMat(), cv::NORM_INF), 0.0);
        // The grey of an expanded grey image is any one of its equal planes.
        std::vector<cv::Mat> colour;
        cv::split(image->mat(), colour);
        // A difference of one 16-bit step is accepted, as turning three channels back into one may
        // round.
        QVERIFY(cv::norm(planes[0], colour[1], cv::NORM_INF) <= 1.0);
    }
}

// An empty error text marks a row that must succeed. Both spellings of the extension are covered
// on both sides, because the choice of the DNG path must not depend on letter case.
void tst_TImageWriter::dngRouting_data() {
    QTest::addColumn<QString>("source"); // a fixture, or empty for a synthetic image
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("error");
    const QString nonRaw = QStringLiteral("Cannot save non-RAW image as DNG");
    QTest::newRow("synthetic, lower case") << QString() << "out.dng" << nonRaw;
    QTest::newRow("synthetic, upper case") << QString() << "out.DNG" << nonRaw;
    QTest::newRow("camera jpeg") << kCameraJpeg << "out.dng" << nonRaw;
    QTest::newRow("camera raw, lower case") << "raw/RAW_NIKON_D1.NEF"
                                            << "out.dng" << QString();
    QTest::newRow("camera raw, upper case") << "raw/RAW_NIKON_D1.NEF"
                                            << "out.DNG" << QString();
}

void tst_TImageWriter::dngRouting() {
    QFETCH(QString, source);
    QFETCH(QString, name);
    QFETCH(QString, error);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString input;
    QVariantMap map;
    if (source.isEmpty()) {
        // A synthetic image has no source file, so the path of the input stays empty.
        map = syntheticMap(gradient(32, 32), QString());
    } else {
        input = TestFixtures::copy(source, dir.path());
        QVERIFY(!input.isEmpty());
        map = readMap(input);
    }
    const auto image = imageOf(map);
    QVERIFY(image);
    const QString output = dir.filePath(name);
    TImageWriter writer;
    Reports reports(&writer);
    // Connected before the request like the other spies, as the signal comes while the file is
    // being written.
    QSignalSpy missing(&writer, &TImageWriter::missingCameraInfo);
    emit writer.saveImage(image, input, output, map, {});
    QVERIFY(reports.waitFor(1));
    if (!error.isEmpty()) {
        QCOMPARE(reports.errors.count(), 1);
        QCOMPARE(reports.errors.first().at(1).toString(), error);
        // A refused export leaves the folder as it was: empty for a synthetic image, or with the
        // copied source alone.
        QCOMPARE(entriesOf(dir.path()),
                 source.isEmpty() ? QStringList() : QStringList{QFileInfo(input).fileName()});
        return;
    }
    QCOMPARE(reports.saved.count(), 1);
    QCOMPARE(reports.saved.first().at(0).toString(), output);
    // The camera has neither a profile nor a table entry: reported, and written all the same.
    QCOMPARE(missing.count(), 1);
    QCOMPARE(missing.first().at(1).toString(), QStringLiteral("NIKON D1"));
    const QJsonObject exif = exifOf(output);
    QCOMPARE(exif.value("DNGVersion").toString(), QStringLiteral("1 2 0 0"));
    QCOMPARE(exif.value("PhotometricInterpretation").toInt(), 34892);
    // The metadata copy names the profile whatever the case of the extension.
    QVERIFY(!exif.value("ProfileName").toString().isEmpty());
    QVERIFY(exif.value("Software").toString().startsWith(QStringLiteral("Velmora Lumicor Alpha")));
}

// A DNG's estimate is what the writer puts into the file: its samples are uncompressed, so
// a compressed trial in another format would fall short by several times.
void tst_TImageWriter::dngEstimateMatchesWrittenFile() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString input = TestFixtures::copy(QStringLiteral("raw/RAW_NIKON_D1.NEF"), dir.path());
    QVERIFY(!input.isEmpty());
    const QVariantMap map = readMap(input);
    const auto image = imageOf(map);
    QVERIFY(image);
    const QString output = dir.filePath(QStringLiteral("out.dng"));
    TImageWriter writer;
    Reports reports(&writer);
    // Both requests are sent with the same map, so the estimate and the file are based on the same
    // pixels.
    emit writer.estimateFileSize(map, QStringLiteral("dng"), {});
    emit writer.saveImage(image, input, output, map, {});
    QVERIFY(reports.waitFor(2));
    QCOMPARE(reports.estimates.count(), 1);
    QCOMPARE(reports.saved.count(), 1);
    const double estimate = reports.estimates.first().at(3).toDouble();
    const double written = double(QFileInfo(output).size());
    // The tags and the copied metadata are what the estimate leaves out: a few percent.
    constexpr double kTagsShare = 0.05;
    // The estimate may fall short but not go over. For a file of 8,000,000 bytes it has to lie
    // between 7,600,000 and 8,000,000.
    QVERIFY2(estimate <= written && estimate >= written * (1.0 - kTagsShare),
             qPrintable(QStringLiteral("estimate %1, written %2").arg(estimate).arg(written)));
}

void tst_TImageWriter::dngColourSpace_data() {
    QTest::addColumn<bool>("metadataNamesSpace");
    // The metadata's colour space is taken as the pixels' own: sRGB, so nothing changes.
    QTest::newRow("metadata names sRGB") << true;
    // Without one the image's own tag describes the pixels, which are converted from it.
    QTest::newRow("metadata names none") << false;
}

// The image is tagged Adobe RGB while the metadata names sRGB or nothing. The written DNG shows
// which of the two the writer believed, and the caller's image must not be changed by the
// conversion.
void tst_TImageWriter::dngColourSpace() {
    QFETCH(bool, metadataNamesSpace);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString input = TestFixtures::copy(QStringLiteral("raw/RAW_NIKON_D1.NEF"), dir.path());
    QVERIFY(!input.isEmpty());
    QVariantMap map = readMap(input);
    QVariantMap metadata = map.value(QStringLiteral("metadata")).toMap();
    // keys() returns a list of its own, so entries can be removed from the map during the loop.
    // Whatever could name a colour space goes, so that the row alone decides.
    for (const QString &key : metadata.keys())
        if (key.contains(QLatin1String("ColorSpace")) || key.startsWith(QLatin1String("ICC_Profile:")) ||
            key.contains(QLatin1String("Interop")))
            metadata.remove(key);
    if (metadataNamesSpace)
        metadata.insert(QStringLiteral("EXIF:ColorSpace"), 1); // EXIF's code for sRGB
    map.insert(QStringLiteral("metadata"), metadata);
    // Confirms the setup: the metadata has to yield sRGB in one row and no valid colour space in
    // the other, or the rows would test the same thing.
    QCOMPARE(TExifToolMetadata(metadata).colorSpace() == QColorSpace(QColorSpace::SRgb), metadataNamesSpace);
    QCOMPARE(TExifToolMetadata(metadata).colorSpace().isValid(), metadataNamesSpace);
    const auto image = imageOf(map);
    QVERIFY(image);
    image->setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
    // A deep copy, because assigning a cv::Mat shares its pixels and a change made by the writer
    // would then go unnoticed.
    const cv::Mat before = image->mat().clone();

    // What the DNG must hold: the pixels as the metadata (or, without it, the image's own tag)
    // describes them, converted to sRGB; written from an image of its own, tagged sRGB.
    auto expected = std::make_shared<ImageData>(before.clone(), cv::Mat());
    expected->setColorSpace(metadataNamesSpace ? QColorSpace(QColorSpace::SRgb)
                                               : QColorSpace(QColorSpace::AdobeRgb));
    // In the row with metadata this goes from sRGB to sRGB and leaves the pixels alone; in the
    // other one they are converted from Adobe RGB.
    expected->convertToColorSpace(QColorSpace(QColorSpace::SRgb));

    const QString dng = dir.filePath(QStringLiteral("out.dng"));
    const QString tiff = dir.filePath(QStringLiteral("same time.tif"));
    const QString reference = dir.filePath(QStringLiteral("reference.dng"));
    TImageWriter writer;
    Reports reports(&writer);
    // A TIFF of the same image is written at the same time: it gets the caller's pixels.
    emit writer.saveImage(image, input, dng, map, {});
    emit writer.saveImage(image, input, tiff, map, {{QStringLiteral("compression"), QStringLiteral("none")}});
    // The reference is requested after both exports have been answered, so it cannot influence
    // them.
    QVERIFY(reports.waitFor(2));
    QVariantMap referenceMap = map;
    // The reference uses the same source and metadata but the converted image, so a difference
    // between the two DNGs can come from the pixels alone.
    referenceMap.insert(QStringLiteral("image"), QVariant::fromValue(expected));
    emit writer.saveImage(expected, input, reference, referenceMap, {});
    QVERIFY(reports.waitFor(3));
    QCOMPARE(reports.saved.count(), 3);

    // The tag and the pixels of the caller's image are as before, although the DNG may have needed
    // converted ones. The writer therefore has to convert a copy.
    QCOMPARE(image->colorSpace(), QColorSpace(QColorSpace::AdobeRgb));
    QCOMPARE(cv::norm(before, image->mat(), cv::NORM_INF), 0.0);
    // The TIFF has the unconverted pixels, which would fail if the two exports worked on one
    // shared, converted matrix.
    QCOMPARE(cv::norm(before, decode(tiff), cv::NORM_INF), 0.0);
    const cv::Mat written = decode(dng);
    QVERIFY(!written.empty());
    // Both files are decoded in the same way, so whatever the decoder does to a DNG cancels out.
    QCOMPARE(cv::norm(written, decode(reference), cv::NORM_INF), 0.0);
}

// The option may be a number or a text. Zero and a missing option both have to lead to 16 bits,
// the depth of the image itself.
void tst_TImageWriter::bitsPerSample_data() {
    QTest::addColumn<QVariant>("bits");
    QTest::addColumn<QString>("type");
    QTest::newRow("8") << QVariant(8) << "uint8";
    QTest::newRow("text 8") << QVariant(QStringLiteral("8")) << "uint8";
    QTest::newRow("16") << QVariant(16) << "uint16";
    QTest::newRow("0") << QVariant(0) << "uint16";
    QTest::newRow("missing") << QVariant() << "uint16";
}

void tst_TImageWriter::bitsPerSample() {
    QFETCH(QVariant, bits);
    QFETCH(QString, type);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Written through a crop rectangle, which sets the file's size.
    auto image = gradient(40, 30);
    // The rectangle starts at column 5 and row 4 and is 20 wide and 10 high, so a writer that used
    // the full 40 x 30 image or ignored the offset would be noticed.
    image->crop(cv::Rect(5, 4, 20, 10));
    QVariantMap options;
    // An invalid value leaves the option out of the map altogether, which is the "missing" row.
    if (bits.isValid())
        options.insert(QStringLiteral("oiio:BitsPerSample"), bits);
    const QString path = dir.filePath(QStringLiteral("bits.tif"));
    // writePixels() returns the error text, so an empty string means success. It is called
    // directly, without the writer's queue and metadata copy.
    QCOMPARE(TImageWriterOutput::writePixels(*image, false, options, path), QString());
    auto in = OIIO::ImageInput::open(QFile::encodeName(path).toStdString());
    QVERIFY(in);
    QCOMPARE(QString::fromStdString(in->spec().format.c_str()), type);
    QCOMPARE(in->spec().width, 20);
    QCOMPARE(in->spec().height, 10);
    cv::Mat m(10, 20, CV_16UC3);
    QVERIFY(in->read_image(0, 0, 0, 3, OIIO::TypeDesc::UINT16, m.data));
    cv::Mat diff;
    cv::absdiff(m, image->mat(), diff);
    double maxDiff = 0;
    cv::minMaxLoc(diff.reshape(1), nullptr, &maxDiff);
    // Scaling 8 bits back may be off by one step; 16 bits have to be exact.
    QVERIFY(maxDiff <= (type == QLatin1String("uint8") ? kEightBitTolerance16 : 0));
}

// The rows vary one JPEG setting at a time, with colour images except for the last, to find the
// attribute that is treated differently from OpenImageIO.
void tst_TImageWriter::jpegAsOpenImageIOWritesIt_data() {
    QTest::addColumn<QVariantMap>("options");
    QTest::addColumn<bool>("grey");
    const auto jpeg = [](int quality) {
        return QVariantMap{{QStringLiteral("Compression"), QStringLiteral("jpeg:%1").arg(quality)}};
    };
    // Takes the map by value and returns the changed copy, so calls can be nested to add two
    // entries and no row alters the options of another.
    const auto with = [](QVariantMap options, const char *key, const QVariant &value) {
        options.insert(QString::fromLatin1(key), value);
        return options;
    };
    QTest::newRow("no options") << QVariantMap() << false;
    QTest::newRow("quality 95") << jpeg(95) << false;
    QTest::newRow("quality 1") << jpeg(1) << false;
    QTest::newRow("not a jpeg compression") << QVariantMap{{QStringLiteral("Compression"), "zip"}} << false;
    QTest::newRow("4:4:4") << with(jpeg(90), "jpeg:subsampling", "4:4:4") << false;
    QTest::newRow("4:2:2") << with(jpeg(90), "jpeg:subsampling", "4:2:2") << false;
    QTest::newRow("4:1:1") << with(jpeg(90), "jpeg:subsampling", "4:1:1") << false;
    QTest::newRow("progressive") << with(jpeg(80), "jpeg:progressive", 1) << false;
    QTest::newRow("density") << with(with(jpeg(90), "XResolution", 300), "ResolutionUnit", "in") << false;
    QTest::newRow("aspect") << with(with(jpeg(90), "YResolution", 150), "PixelAspectRatio", 2) << false;
    QTest::newRow("colour profile") << with(jpeg(90), "ICCProfile",
                                            QColorSpace(QColorSpace::DisplayP3).iccProfile())
                                    << false;
    QTest::newRow("grey") << jpeg(95) << true;
}

void tst_TImageWriter::jpegAsOpenImageIOWritesIt() {
    QFETCH(QVariantMap, options);
    QFETCH(bool, grey);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // 333 is 41 * 8 + 5 and 217 is 27 * 8 + 1, so the last blocks on the right and at the bottom
    // are partly empty and the way they are filled counts too.
    const auto image = gradient(333, 217); // sizes that fill no block exactly
    const QString ours = dir.filePath(QStringLiteral("ours.jpg"));
    QCOMPARE(TImageWriterOutput::writePixels(*image, grey, options, ours), QString());

    // The reference: OpenImageIO's own JPEG writer, given the same attributes.
    cv::Mat pixels = image->mat();
    // The result has one channel instead of three, so cvtColor() gives it memory of its own and
    // the image's pixels stay as they are.
    if (grey)
        cv::cvtColor(image->mat(), pixels, cv::COLOR_RGB2GRAY);
    const QString reference = dir.filePath(QStringLiteral("reference.jpg"));
    const std::string name = QFile::encodeName(reference).toStdString();
    auto out = OIIO::ImageOutput::create(name);
    QVERIFY(out);
    OIIO::ImageSpec spec(pixels.cols, pixels.rows, pixels.channels(), OIIO::TypeDesc::UINT8);
    for (auto it = options.cbegin(); it != options.cend(); ++it) {
        // A byte array, here the colour profile, has to be passed as a typed array with its
        // length, because it may contain zero bytes. The other values are handed over as text.
        if (it.value().typeId() == QMetaType::QByteArray) {
            const QByteArray bytes = it.value().toByteArray();
            spec.attribute(it.key().toStdString(), OIIO::TypeDesc(OIIO::TypeDesc::UINT8, int(bytes.size())),
                           bytes.constData());
        } else {
            spec.attribute(it.key().toStdString(), it.value().toString().toStdString());
        }
    }
    QVERIFY(out->open(name, spec));
    // The row distance is given explicitly, as a matrix may have padding at the end of its rows;
    // the distance between pixels follows from the format.
    QVERIFY(out->write_image(OIIO::TypeDesc::UINT16, pixels.data, OIIO::AutoStride,
                             OIIO::stride_t(pixels.step[0])));
    // The file is complete only after close(), so this has to come before the comparison.
    QVERIFY(out->close());
    // Identical bytes cover more than the pixels: the tables, the subsampling, the markers and
    // their order have to agree as well.
    QCOMPARE(contentOf(ours), contentOf(reference));
}

// An output object acts on write() only if the path passed is exactly its own, including letter
// case, and it acts once. The calls are direct, so the spies can be read without waiting.
void tst_TImageWriter::outputIgnoresOtherPaths() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Case.png"));
    const auto image = gradient(8, 8);
    TImageWriterOutput output(image, QString(), path, syntheticMap(image, QString()), {}, {});
    QSignalSpy finished(&output, &TImageWriterOutput::writeFinished);
    QSignalSpy failed(&output, &TImageWriterOutput::writeError);
    output.write(dir.filePath(QStringLiteral("case.png")));
    // Neither a success nor an error may be reported, since the call was meant for another output.
    QCOMPARE(finished.count() + failed.count(), 0);
    QVERIFY(!QFileInfo::exists(path));
    output.write(path);
    QCOMPARE(finished.count(), 1);
    output.write(path); // writes once
    // The count is still 1, so the second call with the right path was ignored.
    QCOMPARE(finished.count(), 1);
}

// The event loop of the QCoreApplication set up here is what the waiting in Reports and readMap()
// relies on. The moc file follows because the test class is defined in this source file.
QTEST_GUILESS_MAIN(tst_TImageWriter)
#include "tst_timagewriter.moc"
