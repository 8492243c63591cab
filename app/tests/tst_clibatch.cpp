// The batch mode end to end, through the built program, on real photographs and raw files.
#include "programrun.h"
#include "testfixtures.h"

#include <craftedimages.h>
#include <exiftoolreference.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <pty.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

namespace {

// Fixture names are relative to the fixture root; tests hand them to TestFixtures::copy or
// TestFixtures::path. kUnreadable is the input whose read has to fail, so a run that includes it
// ends with status 1.
const QString kJpeg = QStringLiteral("images/Canon_EOS5DMkIII_K6A7946_orient6_AdobeRGB-interop.jpg");
const QString kPng = QStringLiteral("images/skimage_coffee.png");
const QString kTiff = QStringLiteral("images/Sony_FD92_DSC03925_camera.tif");
const QString kRawKdc = QStringLiteral("raw/Kodak_DC50_DC0008L.KDC");
const QString kRawCrw = QStringLiteral("raw/Canon_PowerShot_G2_CRW_0304.CRW");
const QString kRawNef = QStringLiteral("raw/RAW_NIKON_D1.NEF");
const QString kUnreadable = QStringLiteral("raw/failure/exiftool_FujiFilm_S5Pro_stub.raf");

// Puts --cli in front of the arguments, so callers list options and inputs only. Tests that start
// kProgram through a QProcess of their own have to add --cli themselves.
Run runCli(const QStringList &arguments) {
    return runProgram(QStringList{"--cli"} + arguments);
}

// Returns paths relative to dir, sorted by code unit, so the result can be compared directly with
// a written-out list. Only files are listed: an empty folder leaves no trace, and a folder that
// does not exist gives an empty list.
QStringList filesIn(const QString &dir) {
    QStringList files;
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(dir).relativeFilePath(it.next());
    files.sort();
    return files;
}

// The JSON documents that follow each "Autopilot Settings for <path>" line.
QMap<QString, QJsonObject> printedSettings(const QString &out) {
    QMap<QString, QJsonObject> settings;
    const QString marker = "Autopilot Settings for ";
    qsizetype at = out.indexOf(marker);
    while (at >= 0) {
        const qsizetype lineEnd = out.indexOf('\n', at);
        const QString path = out.mid(at + marker.size(), lineEnd - at - marker.size());
        // The search resumes at the end of the marker line, so the text between this line and the
        // next marker is one document. After the last marker next is -1, and mid() with length -1
        // takes everything up to the end.
        const qsizetype next = out.indexOf(marker, lineEnd);
        const QString json = out.mid(lineEnd + 1, next < 0 ? -1 : next - lineEnd - 1);
        QJsonParseError error;
        // fromJson rejects trailing text other than white space, so a stray line printed between
        // two documents shows up as a parse error here.
        const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
        // A document that does not parse is kept as an empty object under its path. The path still
        // counts among the keys, and a test that wants settings has to check that the object is
        // not empty.
        settings.insert(path, error.error == QJsonParseError::NoError ? doc.object() : QJsonObject());
        at = next;
    }
    return settings;
}

// A tag as the reference tool reads it ("-s3": the value only).
QString exifTag(const QString &path, const QString &tag) {
    // A missing tag and a tool that did not finish both give an empty string. Callers therefore
    // check the source's value for being non-empty first; otherwise two missing tags would compare
    // as equal.
    QProcess exiftool;
    exiftool.start("exiftool", {"-s3", "-" + tag, path});
    if (!exiftool.waitForFinished(kRunTimeoutMs))
        return QString();
    return QString::fromUtf8(exiftool.readAllStandardOutput()).trimmed();
}

// With -overwrite_original the tool leaves no "_original" backup beside the copy. Such a backup
// would turn up in filesIn when the outputs are written next to the inputs.
bool tagArtist(const QString &path) {
    QProcess exiftool;
    exiftool.start("exiftool", {"-q", "-overwrite_original", "-Artist=Velmora test photographer", path});
    return exiftool.waitForFinished(kRunTimeoutMs) && exiftool.exitCode() == 0;
}

// True when the reference reader opens the file and finds pixels.
/// Copies each "name=fixture" entry to name below folder. The photograph without camera tags
/// gets one, so that its copy can be followed too.
bool copyInputs(const QStringList &inputs, const QString &folder) {
    // The name ends at the first '='; whatever follows is the fixture. The name may hold folders:
    // "sub/dc50.KDC=raw/x.KDC" makes folder/sub and copies the fixture there as dc50.KDC.
    for (const QString &entry : inputs) {
        const QString name = entry.section('=', 0, 0);
        const QString target = QFileInfo(folder + "/" + name).absolutePath();
        if (!QDir().mkpath(target))
            return false;
        const QString copy = TestFixtures::copy(entry.section('=', 1), target, QFileInfo(name).fileName());
        // The suffix test is case-sensitive and matches the one the tests use later: a source
        // ending in ".png" is followed by its Artist tag, any other by the camera's Model.
        if (copy.isEmpty() || (copy.endsWith(".png") && !tagArtist(copy)))
            return false;
    }
    return true;
}

// iinfo prints the dimensions as "width x height", so a clean exit together with " x " in its
// output means that it got as far as the image's size.
bool readableImage(const QString &path) {
    QProcess iinfo;
    iinfo.start("iinfo", {path});
    return iinfo.waitForFinished(kRunTimeoutMs) && iinfo.exitCode() == 0 &&
           QString::fromUtf8(iinfo.readAllStandardOutput()).contains(" x ");
}

// Copies a fixture to a file name given as bytes, which need not be text.
bool copyToRawName(const QString &fixture, const QByteArray &name) {
    QFile source(TestFixtures::path(fixture));
    if (!source.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = source.readAll();
    // fopen takes the bytes of the name unchanged. A QFile would start from a QString, which
    // cannot hold a byte sequence that is not valid text.
    FILE *file = std::fopen(name.constData(), "wb");
    if (!file)
        return false;
    const bool written =
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file) == size_t(bytes.size());
    // fclose stands first in the condition so that the file is closed even after a short write.
    // Its result counts as well, because buffered bytes may only reach the disk, and fail, at that
    // point.
    return std::fclose(file) == 0 && written;
}

/// An image made by ImageMagick from a fixture or an image: convert source arguments target.
bool imageMagick(const QString &source, const QStringList &arguments, const QString &target) {
    QProcess convert;
    convert.start("convert", QStringList{source} + arguments + QStringList{target});
    // The exit status is checked along with the exit code because the code means nothing after a
    // crash. A tool that could not be started makes waitForFinished return false.
    return convert.waitForFinished(kRunTimeoutMs) && convert.exitStatus() == QProcess::NormalExit &&
           convert.exitCode() == 0;
}

/// PSNR of an image against a reference, as ImageMagick's compare measures it; 0 when it failed.
double psnr(const QString &reference, const QString &image) {
    // A higher value means closer to the reference. The exit code is left out of the checks below
    // because differing images are the normal case here.
    QProcess compare;
    compare.start("compare", {"-metric", "PSNR", reference, image, "null:"});
    if (!compare.waitForFinished(kRunTimeoutMs) || compare.exitStatus() != QProcess::NormalExit)
        return 0;
    // compare reports the metric on its error stream, and exits 1 when the images differ.
    bool ok = false;
    const double value = QString::fromUtf8(compare.readAllStandardError()).trimmed().toDouble(&ok);
    return ok ? value : 0;
}

// The local QSettings object writes its changes out when it is destroyed at the end of this
// function, so a program started afterwards finds the value on disk. The organisation and
// application names have to be the ones init() clears, or a value would leak into later tests.
void writeSetting(const QString &key, const QVariant &value) {
    QSettings settings("Velmora", "Velmora Lumicor Alpha");
    settings.setValue(key, value);
}

} // namespace

// Qt Test finds the tests through the private slots, so a new one has to be declared here to run.
// A slot ending in _data fills the table for the slot of the same name, and that slot then runs
// once per row, with init() before each run.
class tst_CliBatch : public QObject {
    Q_OBJECT
private slots:
    void init();
    void skipProcessingShowsSettingsAndWritesNothing();
    void unreadableFileFailsAloneWithStatus1();
    void summary_data();
    void summary();
    void startEventFollowsTrackingSwitch();
    void mixedFormatsEndToEnd_data();
    void mixedFormatsEndToEnd();
    void pathsWithSpacesAndNonAscii();
    void oneFailureAmongThree_data();
    void oneFailureAmongThree();
    void namesAreData();
    void unrepresentableArgumentFailsAlone();
    void outputFolderMadeOnlyToWrite_data();
    void outputFolderMadeOnlyToWrite();
    void progressOnlyOnATerminal();
    void outputTagsDescribeTheOutput();
    void outputsAddNoMetadataWarnings();
    void craftedInputsFailAlone();
    void softPhotographComesCloser();
    void sharpPhotographLosesLittle();
    void stripImagesAmongGoodOnes();
    void truncatedFilesSayTheyEndEarly();
    void addressSpaceLimitBoundsReads();
    void dashNamesAndNumberedOutputs();
    void unreadableFolderIsNamed();
};

/// Warnings of the metadata validator for each file under dir, by path.
QHash<QString, QStringList> validatorWarnings(const QString &dir) {
    QProcess exiftool;
    exiftool.start("exiftool", {"-validate", "-warning", "-a", "-G1", "-r", dir});
    exiftool.waitForFinished(kRunTimeoutMs);
    // Files without warnings get no entry, so an empty hash means that nothing was reported.
    QHash<QString, QStringList> warnings;
    QString file;
    static const QRegularExpression warning("^\\[ExifTool\\]\\s+Warning\\s+: (.*)$");
    for (const QString &line : QString::fromUtf8(exiftool.readAllStandardOutput()).split('\n')) {
        // A header line "======== <path>" opens the lines of one file; its prefix is nine
        // characters long, eight signs and a space. The path stays current until the next header,
        // and the warnings in between are filed under it.
        if (line.startsWith("======== "))
            file = line.mid(9);
        else if (const QRegularExpressionMatch match = warning.match(line); match.hasMatch())
            warnings[file] << match.captured(1);
    }
    return warnings;
}

/// What libtiff says of the directories of a TIFF-structured file.
QString tiffWarnings(const QString &path) {
    // libtiff's complaints go to the error stream; the directory listing on standard output is
    // ignored.
    QProcess tiffinfo;
    tiffinfo.start("tiffinfo", {path});
    tiffinfo.waitForFinished(kRunTimeoutMs);
    return QString::fromUtf8(tiffinfo.readAllStandardError());
}

// A camera photograph softened by a Gaussian of one pixel comes out of the batch with
// Autopilot closer to the photograph than it went in, and closer than an unsharp mask.
void tst_CliBatch::softPhotographComesCloser() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString sharp = dir.filePath("sharp.png");
    const QString soft = dir.filePath("in/soft.png");
    const QString unsharp = dir.filePath("unsharp.png");
    QVERIFY(QDir().mkpath(dir.filePath("in")));
    // The three images made here are PNG, which is lossless, so the measured differences come from
    // the blur and the sharpening and not from compression. -strip drops metadata and profiles.
    QVERIFY(imageMagick(TestFixtures::path(kTiff), {"-strip"}, sharp));
    QVERIFY(imageMagick(sharp, {"-blur", "0x1"}, soft));
    // The yardstick: the same soft image sharpened with sigma 1.2, full amount and no threshold.
    // The batch has to end up closer to the original than this.
    QVERIFY(imageMagick(soft, {"-unsharp", "0x1.2+1.0+0"}, unsharp));
    writeSetting("allowEventTracking", false);
    const Run run = runCli({"--format", "png", "--output", dir.filePath("out"), soft});
    QVERIFY(run.finished);
    QCOMPARE(run.status, 0);
    const double before = psnr(sharp, soft);
    const double after = psnr(sharp, dir.filePath("out/soft.png"));
    const double reference = psnr(sharp, unsharp);
    // The figures are logged on success too, so a gain that shrinks towards the limit can be seen
    // before the test fails.
    const QString figures =
        QString("input %1 dB, batch %2 dB, unsharp mask %3 dB").arg(before).arg(after).arg(reference);
    qInfo().noquote() << figures;
    // psnr() returns 0 when the measurement failed. Without this check a failed first measurement
    // would lower the bar to a mere 1 dB.
    QVERIFY(before > 0);
    constexpr double kRequiredGainDb = 1.0;
    // Both conditions are needed: with an input at 30 dB the output must reach 31 dB, and it must
    // also beat the unsharp mask, whatever that scored.
    QVERIFY2(after >= before + kRequiredGainDb && after > reference, qPrintable(figures));
}

// A sharp photograph, with Autopilot asked to sharpen every blur level, loses at most 0.3 dB
// against the same batch that sharpens nothing (both written as JPEG, so neither is exact).
void tst_CliBatch::sharpPhotographLosesLittle() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir().mkpath(dir.filePath("in")));
    const QString sharp = dir.filePath("in/portrait.jpg");
    // The JPEG made here is both the input of the two runs and the reference for them, so the loss
    // from this first compression does not enter the figures.
    QVERIFY(imageMagick(TestFixtures::path("images/skimage_astronaut_portrait.png"),
                        {"-strip", "-quality", "95"}, sharp));
    writeSetting("allowEventTracking", false);
    writeSetting("autopilotFaceDetection", false);
    // An empty list selects no blur level, which gives the baseline. The second run selects all
    // three levels and writes to a folder of its own, so that both outputs exist under the same
    // plain name.
    writeSetting("autopilotSharpenBlurs", QStringList());
    QCOMPARE(runCli({"--output", dir.filePath("none"), sharp}).status, 0);
    writeSetting("autopilotSharpenBlurs", QStringList{"low", "medium", "high"});
    QCOMPARE(runCli({"--output", dir.filePath("every"), sharp}).status, 0);
    const double unsharpened = psnr(sharp, dir.filePath("none/portrait.jpg"));
    const double sharpened = psnr(sharp, dir.filePath("every/portrait.jpg"));
    QVERIFY(unsharpened > 0 && sharpened > 0);
    constexpr double kAllowedLossDb = 0.3;
    // If the baseline scores 40.0 dB, the sharpened output may fall to 39.7 dB but no lower.
    QVERIFY2(sharpened >= unsharpened - kAllowedLossDb,
             qPrintable(QString("%1 -> %2 dB").arg(unsharpened).arg(sharpened)));
}

// Runs before each test and each data row. Removing the log folder means that newestLog() and the
// usage events can only come from runs of the current test, and clearing the settings brings the
// program back to its defaults.
void tst_CliBatch::init() {
    QDir(logDirectory()).removeRecursively();
    QSettings("Velmora", "Velmora Lumicor Alpha").clear();
}

void tst_CliBatch::skipProcessingShowsSettingsAndWritesNothing() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QStringList inputs{TestFixtures::copy(kJpeg, dir.path()), TestFixtures::copy(kPng, dir.path()),
                             TestFixtures::copy(kRawKdc, dir.path())};
    for (const QString &input : inputs)
        QVERIFY(!input.isEmpty());
    // No output folder is given, so anything the run wrote would land beside the inputs. Comparing
    // this listing with one taken afterwards would reveal it.
    const QStringList before = filesIn(dir.path());

    // The same file twice counts once.
    const Run run =
        runCli(QStringList{"--skipProcessing", "--showSettings"} + inputs + QStringList{inputs[0]});
    QVERIFY(run.finished);
    QCOMPARE(run.status, 0);
    // The line breaks on both sides pin the whole line, so a count of 13 or 30 would not pass.
    // Four arguments are given, but one repeats the first file.
    QVERIFY(run.out.contains("\nInput File Count: 3\n"));
    const QMap<QString, QJsonObject> settings = printedSettings(run.out);
    // QMap returns its keys in ascending order, so the expected paths are sorted before the
    // comparison. A fourth document or a path in another spelling would fail it.
    QStringList expected = inputs;
    expected.sort();
    QCOMPARE(settings.keys(), expected);
    // printedSettings() stores an empty object when the JSON is broken, so this also checks that
    // each document parsed.
    for (const QString &input : inputs)
        QVERIFY2(!settings.value(input).isEmpty(), qPrintable(input));
    QCOMPARE(filesIn(dir.path()), before);
    const QString log = newestLog();
    QVERIFY(log.contains("[CLI] Finished processing all images"));
    QVERIFY(log.contains("[CLI] CLI finished"));
}

void tst_CliBatch::unreadableFileFailsAloneWithStatus1() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The unreadable file stands in the middle: settings printed for the PNG after it show that
    // the batch carried on past the failure.
    const QStringList inputs{TestFixtures::copy(kJpeg, dir.path()),
                             TestFixtures::copy(kUnreadable, dir.path()),
                             TestFixtures::copy(kPng, dir.path())};
    for (const QString &input : inputs)
        QVERIFY(!input.isEmpty());
    const Run run = runCli(QStringList{"--skipProcessing", "--showSettings"} + inputs);
    QVERIFY(run.finished);
    QCOMPARE(run.status, 1);
    const QMap<QString, QJsonObject> settings = printedSettings(run.out);
    // Two entries, not three: the failed file gets no settings line at all, not even one with an
    // empty document.
    QCOMPARE(settings.size(), 2);
    QVERIFY(settings.contains(inputs[0]));
    QVERIFY(settings.contains(inputs[2]));
    QVERIFY(newestLog().contains("[CLI] Could not read file: \"" + inputs[1] + "\""));
    // The pattern is anchored at both ends and '.' does not match a line break, so standard error
    // may hold this one message and no other. "\\S" asks for a reason after "Error: ". The path is
    // escaped because it is matched literally.
    QVERIFY2(QRegularExpression("^Could not read file '" + QRegularExpression::escape(inputs[1]) +
                                "' Error: \\S.*\n$")
                 .match(run.err)
                 .hasMatch(),
             qPrintable(run.err));
}

// Each row gives the options and the exact lines expected on standard output. Lines for format
// settings depend on the chosen format, while the five common ones come first in the same order.
void tst_CliBatch::summary_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("lines");
    const QStringList common{"Application settings: ", "Overwrite Files: 0", "Recurse Directories: 0",
                             "Input File Count: 1", "Output Folder: Source folder"};
    QTest::newRow("preserve shows every format")
        << QStringList()
        << common + QStringList{"Output Format: Preserve", "Jpeg quality: 95", "Png compression level: 2",
                                "Tiff compression: none", "Tiff bit depth: 16"};
    // DNG adds no line for quality, compression or bit depth, so the format line is the last one.
    QTest::newRow("dng shows none") << QStringList{"-f", "DNG"} << common + QStringList{"Output Format: DNG"};
    QTest::newRow("jpeg") << QStringList{"--jpg", "-q", "80"}
                          << common + QStringList{"Output Format: JPEG", "Jpeg quality: 80"};
    QTest::newRow("png") << QStringList{"--png", "-c", "9"}
                         << common + QStringList{"Output Format: PNG", "Png compression level: 9"};
    // This row spells out its lines instead of using the common ones because --overwrite changes
    // "Overwrite Files" to 1.
    QTest::newRow("tiff lzw as asked") << QStringList{"-f", "tif", "-tc", "lzw", "--overwrite"}
                                       << QStringList{"Application settings: ",       "Overwrite Files: 1",
                                                      "Recurse Directories: 0",       "Input File Count: 1",
                                                      "Output Folder: Source folder", "Output Format: TIFF",
                                                      "Tiff compression: lzw",        "Tiff bit depth: 16"};
}

void tst_CliBatch::summary() {
    QFETCH(QStringList, options);
    QFETCH(QStringList, lines);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString input = TestFixtures::copy(kJpeg, dir.path());
    QVERIFY(!input.isEmpty());
    const Run run = runCli(options + QStringList{"--skipProcessing", input});
    QVERIFY(run.finished);
    QCOMPARE(run.status, 0);
    // The whole output is compared, including the order, the space after "Application settings:"
    // and the final line break. A new summary line in the program therefore has to be added to the
    // rows above.
    QCOMPARE(run.out, lines.join('\n') + '\n');
}

void tst_CliBatch::startEventFollowsTrackingSwitch() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString input = TestFixtures::copy(kJpeg, dir.path());
    QVERIFY(!input.isEmpty());
    // The events file lies in the log folder, which init() removes, so its existence can only be
    // due to a run in this test.
    const QString events = logDirectory() + "/usage-events.jsonl";

    // Off until the user turns it on, then off again when turned off.
    QCOMPARE(runCli({"--skipProcessing", input}).status, 0);
    // init() has just cleared the settings, so this run shows the behaviour when the switch was
    // not set at all; the next one sets it to false explicitly.
    QVERIFY(!QFile::exists(events));
    writeSetting("allowEventTracking", false);
    QCOMPARE(runCli({"--skipProcessing", input}).status, 0);
    QVERIFY(!QFile::exists(events));

    writeSetting("allowEventTracking", true);
    writeSetting("uniqueId", "5c3e0f9a-1111-4222-8333-444455556666");
    QCOMPARE(runCli({"--skipProcessing", "-f", "png", "-o", dir.filePath("out"), input}).status, 0);
    QFile file(events);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // trimmed() removes the closing line break, which would otherwise give an empty second
    // element. One line is expected because the two earlier runs wrote none.
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    QCOMPARE(lines.size(), 1);
    const QJsonObject event = QJsonDocument::fromJson(lines.first()).object();
    QCOMPARE(event.value("event").toString(), QString("CLI Started"));
    QCOMPARE(event.value("uniqueId").toString(), QString("5c3e0f9a-1111-4222-8333-444455556666"));
    const QJsonObject parameters = event.value("parameters").toObject();
    QCOMPARE(parameters.value("files_total").toInt(), 1);
    QCOMPARE(parameters.value("custom_output_folder").toBool(), true);
    QCOMPARE(parameters.value("output_format").toString(), QString("PNG"));
    // The TIFF bit depth is part of the event even though this run writes PNG.
    QCOMPARE(parameters.value("tiff_bitdepth").toInt(), 16);
}

// "%out" stands for the output folder, which the test fills in once its temporary folder exists; a
// row without it writes beside the inputs. The outputs are listed in the order filesIn() gives, by
// code unit.
void tst_CliBatch::mixedFormatsEndToEnd_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("inputs");  // name=fixture, relative to the input folder
    QTest::addColumn<QStringList>("outputs"); // relative to the output folder, or to the inputs
    QTest::addColumn<bool>("lensDatabase");   // only raw files are lens corrected
    QTest::newRow("preserve into a folder")
        << QStringList{"--output", "%out"}
        << QStringList{"img.JPG=" + kJpeg, "coffee.png=" + kPng, "scan.tif=" + kTiff}
        << QStringList{"coffee.png", "img.JPG", "scan.tif"} << false;
    // Outputs from subfolders land directly in the output folder: sub/deeper/g2.CRW becomes
    // g2.tiff. Input base names within a row must therefore differ.
    QTest::newRow("tiff from a folder with -r")
        << QStringList{"-r", "-f", "tiff", "-o", "%out"}
        << QStringList{"img.JPG=" + kJpeg, "sub/dc50.KDC=" + kRawKdc, "sub/deeper/g2.CRW=" + kRawCrw}
        << QStringList{"dc50.tiff", "g2.tiff", "img.tiff"} << true;
    // Without a format option a raw file cannot keep its own format and comes out as DNG, while
    // the JPEG beside it stays a JPEG.
    QTest::newRow("raw preserved as dng")
        << QStringList{"--output", "%out"} << QStringList{"dc50.KDC=" + kRawKdc, "img.JPG=" + kJpeg}
        << QStringList{"dc50.dng", "img.JPG"} << true;
    // The listing holds inputs and outputs together. The JPEG keeps its extension, so its output
    // meets its own source and is numbered img-1.JPG; the PNG becomes coffee.jpeg and collides
    // with nothing. '-' sorts before '.', hence img-1.JPG comes before img.JPG.
    QTest::newRow("jpeg beside the inputs")
        << QStringList{"-f", "jpeg", "-q", "90"} << QStringList{"img.JPG=" + kJpeg, "coffee.png=" + kPng}
        << QStringList{"coffee.jpeg", "coffee.png", "img-1.JPG", "img.JPG"} << false;
}

void tst_CliBatch::mixedFormatsEndToEnd() {
    QFETCH(QStringList, options);
    QFETCH(QStringList, inputs);
    QFETCH(QStringList, outputs);
    QFETCH(bool, lensDatabase);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString in = dir.filePath("in");
    QVERIFY(copyInputs(inputs, in));
    const bool intoFolder = options.contains("%out");
    // Neither "out" nor "enhanced" exists yet, so the program has to create both levels.
    const QString out = intoFolder ? dir.filePath("out/enhanced") : in;
    for (QString &option : options)
        option.replace("%out", out);

    const Run run = runCli(options + QStringList{in});
    QVERIFY2(run.finished, "the run hung");
    QCOMPARE(run.status, 0);
    QVERIFY2(run.out.contains(QString("Input File Count: %1\n").arg(inputs.size())), qPrintable(run.out));
    QVERIFY(run.out.contains("Output Folder: " + (intoFolder ? out : QString("Source folder")) + "\n"));
    QCOMPARE(filesIn(out), outputs);

    // The process ends as soon as the last output is saved: each is complete, tags included.
    for (const QString &output : outputs) {
        // Strips the number a taken name receives: "img-1.JPG" has the base name "img-1", which
        // becomes "img" and leads back to img.JPG. Input names in the table must therefore not
        // contain '-'.
        const QString base = QFileInfo(output).completeBaseName().section('-', 0, 0);
        QString source;
        // In the row that writes beside the inputs, the inputs are in the list as well; they map
        // to themselves and pass the checks trivially.
        for (const QString &entry : inputs) {
            if (QFileInfo(entry.section('=', 0, 0)).completeBaseName() == base)
                source = in + "/" + entry.section('=', 0, 0);
        }
        QVERIFY2(!source.isEmpty(), qPrintable(output));
        const QString path = out + "/" + output;
        QVERIFY2(readableImage(path), qPrintable(path));
        const QString tag = source.endsWith(".png") ? "Artist" : "Model";
        const QString value = exifTag(source, tag);
        QVERIFY2(!value.isEmpty(), qPrintable(source));
        QCOMPARE(exifTag(path, tag), value);
    }
    const QString log = newestLog();
    // Counts saves rather than files, so it holds for the row where the output listing also
    // includes the inputs.
    QCOMPARE(log.count("[CLI] Saved file:"), inputs.size());
    QVERIFY(log.contains("[CLI] Finished processing all images"));
    QVERIFY(log.contains("[CLI] CLI finished"));
    // The lens database is loaded once per run, even in the TIFF row with its two raw files, and
    // not at all when no input is raw.
    QCOMPARE(log.count("Loaded lensfun database from"), lensDatabase ? 1 : 0);
}

void tst_CliBatch::pathsWithSpacesAndNonAscii() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString in = dir.filePath(QString::fromUtf8("Bilder für Zoë/été 2024 ☀"));
    const QString out = dir.filePath(QString::fromUtf8("sortie à part/Ωmega ok"));
    const QStringList inputs{QString::fromUtf8("Ça va.JPG=") + kJpeg,
                             QString::fromUtf8("kahve ölçü.png=") + kPng,
                             QString::fromUtf8("sub dir/ラウ raw.KDC=") + kRawKdc};
    QVERIFY(copyInputs(inputs, in));

    // -r is needed because the raw file lies in a subfolder. The output folder has two missing
    // levels, both with characters outside ASCII.
    const Run run = runCli({"-r", "-f", "jpeg", "-o", out, in});
    QVERIFY2(run.finished, "the run hung");
    QCOMPARE(run.status, 0);
    QVERIFY2(run.out.contains("Output Folder: " + out + "\n"), qPrintable(run.out));
    // In code-unit order, as the listing sorts them; a JPEG keeps its own extension.
    const QStringList outputs{QString::fromUtf8("kahve ölçü.jpeg"), QString::fromUtf8("Ça va.JPG"),
                              QString::fromUtf8("ラウ raw.jpeg")};
    QCOMPARE(filesIn(out), outputs);
    // The sources stand in the same order as the outputs above; the loop pairs them by index, so
    // both lists have to be changed together.
    const QStringList sources{in + QString::fromUtf8("/kahve ölçü.png"), in + QString::fromUtf8("/Ça va.JPG"),
                              in + QString::fromUtf8("/sub dir/ラウ raw.KDC")};
    for (int i = 0; i < outputs.size(); ++i) {
        const QString path = out + "/" + outputs[i];
        QVERIFY2(readableImage(path), qPrintable(path));
        const QString tag = sources[i].endsWith(".png") ? "Artist" : "Model";
        const QString value = exifTag(sources[i], tag);
        QVERIFY2(!value.isEmpty(), qPrintable(sources[i]));
        QCOMPARE(exifTag(path, tag), value);
    }
}

void tst_CliBatch::oneFailureAmongThree_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("failing"); // how the second file fails
    QTest::newRow("unreadable second file") << QStringList() << "unreadable";
    // A folder stands where --overwrite lets the second output go.
    QTest::newRow("unwritable second output") << QStringList{"--overwrite"} << "unwritable";
}

// The failing file is the second of three in both rows, so the saved c.tif shows that work
// continued after it. The row decides whether it fails while being read or while being saved.
void tst_CliBatch::oneFailureAmongThree() {
    QFETCH(QStringList, options);
    QFETCH(QString, failing);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString out = dir.filePath("out");
    QVERIFY(QDir().mkpath(out));
    const bool unreadable = failing == "unreadable";
    const QStringList inputs{
        TestFixtures::copy(kJpeg, dir.path(), "a.jpg"),
        TestFixtures::copy(unreadable ? kUnreadable : kPng, dir.path(), unreadable ? "b.raf" : "b.png"),
        TestFixtures::copy(kTiff, dir.path(), "c.tif")};
    for (const QString &input : inputs)
        QVERIFY(!input.isEmpty());
    // The folder takes the very path the output b.png would have, so writing a file there cannot
    // succeed.
    if (!unreadable)
        QVERIFY(QDir(out).mkdir("b.png"));

    const Run run = runCli(options + QStringList{"-o", out} + inputs);
    QVERIFY2(run.finished, "the run hung");
    QCOMPARE(run.status, 1);
    // filesIn() lists files only, so the folder b.png does not appear here.
    QCOMPARE(filesIn(out), QStringList({"a.jpg", "c.tif"}));
    if (!unreadable)
        QVERIFY2(run.err.contains("Could not save file '" + out + "/b.png' Error: "), qPrintable(run.err));
    const QString log = newestLog();
    QCOMPARE(log.count("[CLI] Saved file:"), 2);
    QVERIFY(log.contains("[CLI] Finished processing all images"));
}

void tst_CliBatch::namesAreData() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString in = dir.filePath("in");
    QVERIFY(QDir().mkpath(in));
    // The names contain shell wildcards, a printf conversion, '#', '@', a tab and quotes. The
    // program gets them by listing the folder, so no shell touches them, and each has to come out
    // letter for letter the same.
    const QStringList names{"q?.jpg", "a*b[1].jpg", "#1 %d @x.jpg", "tab\tand 'quote'.jpg"};
    for (const QString &name : names)
        QVERIFY(!TestFixtures::copy(kJpeg, in, name).isEmpty());
    // A name that is not UTF-8 cannot be carried as text: it fails alone, with its message.
    QVERIFY(copyToRawName(kJpeg, QFile::encodeName(in) + "/caf\xe9.jpg"));
    const QString out = dir.filePath("out");
    const Run run = runCli({"-o", out, in});
    QVERIFY2(run.finished, "the run hung");
    QStringList expected = names;
    expected.sort();
    QCOMPARE(filesIn(out), expected);
    // The reference reader has name rules of its own; it reads each output under a plain name.
    for (const QString &name : names) {
        const QString plainName = dir.filePath("check.jpg");
        // QFile::copy does not replace an existing file, so the copy from the previous round has
        // to go first.
        QFile::remove(plainName);
        QVERIFY(QFile::copy(out + "/" + name, plainName));
        QVERIFY2(readableImage(plainName), qPrintable(name));
    }
    // The four good names succeed; the status of 1 comes from the one name that is no text.
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains("' Error: The file name cannot be represented"), qPrintable(run.err));
}

void tst_CliBatch::unrepresentableArgumentFailsAlone() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString good = TestFixtures::copy(kJpeg, dir.path(), "good.jpg");
    QVERIFY(!good.isEmpty());
    QVERIFY(copyToRawName(kJpeg, QFile::encodeName(dir.path()) + "/caf\xe9.jpg"));
    // Only a shell hands a program bytes that are no text.
    QProcess process;
    // After -c the shell takes the program as $0, the output folder as $1, the good file as $2 and
    // the printf format as $3. printf turns the octal escape \351 into the single byte E9. exec
    // replaces the shell with the program, so the exit code read below is the program's own.
    process.start("/bin/sh", {"-c", "exec \"$0\" --cli -o \"$1\" \"$2\" \"$(printf \"$3\")\"", kProgram,
                              dir.filePath("out"), good, dir.path() + "/caf\\351.jpg"});
    QVERIFY(process.waitForFinished(kRunTimeoutMs));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitCode(), 1);
    QVERIFY2(err.contains("' Error: The file name cannot be represented"), qPrintable(err));
    QCOMPARE(filesIn(dir.filePath("out")), QStringList{"good.jpg"});
}

// Each row pairs the arguments with the exit status and whether the output folder may exist
// afterwards.
void tst_CliBatch::outputFolderMadeOnlyToWrite_data() {
    QTest::addColumn<QStringList>("arguments"); // %in: a readable photograph, %out: the folder
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("made");
    // A missing input stops the whole run with status 255: the readable photograph beside it is
    // not processed, or the folder would have been made.
    QTest::newRow("missing input") << QStringList{"-o", "%out", "%in", "missing.jpg"} << 255 << false;
    QTest::newRow("nothing to write") << QStringList{"-o", "%out", "--skipProcessing", "%in"} << 0 << false;
    QTest::newRow("unreadable only") << QStringList{"-o", "%out", "%bad"} << 1 << false;
    QTest::newRow("an output") << QStringList{"-o", "%out", "%in"} << 0 << true;
}

void tst_CliBatch::outputFolderMadeOnlyToWrite() {
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(bool, made);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString input = TestFixtures::copy(kJpeg, dir.path());
    const QString bad = TestFixtures::copy(kUnreadable, dir.path());
    QVERIFY(!input.isEmpty() && !bad.isEmpty());
    // Both levels are missing. The check below looks at the upper one, so a run that made only the
    // parent would be noticed too.
    const QString out = dir.filePath("new/deeper");
    arguments.replaceInStrings("%out", out);
    arguments.replaceInStrings("%in", input);
    arguments.replaceInStrings("%bad", bad);
    const Run run = runCli(arguments);
    QVERIFY(run.finished);
    QCOMPARE(run.status, status);
    QCOMPARE(QFileInfo::exists(dir.filePath("new")), made);
    if (made)
        QCOMPARE(filesIn(out).size(), 1);
}

// Runs the same batch twice, first with standard error captured through a pipe and then with it on
// a pseudo-terminal, and compares what appears on each stream.
void tst_CliBatch::progressOnlyOnATerminal() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QStringList inputs{TestFixtures::copy(kJpeg, dir.path(), "a.jpg"),
                             TestFixtures::copy(kPng, dir.path(), "b.png")};
    const QStringList arguments = QStringList{"--cli", "--skipProcessing"} + inputs;

    // Scripts see no progress: standard error holds nothing but errors.
    const Run plain = runCli(arguments.mid(1));
    QCOMPARE(plain.status, 0);
    QCOMPARE(plain.err, QString());

    int master = -1;
    int terminal = -1;
    // openpty gives two connected ends: what the program writes to the terminal end can be read
    // from the master end.
    QCOMPARE(::openpty(&master, &terminal, nullptr, nullptr, nullptr), 0);
    QProcess process;
    // The function runs in the child process just before the program is started, so only the
    // child's standard error is moved to the terminal; standard output still goes through
    // QProcess.
    process.setChildProcessModifier([terminal] { ::dup2(terminal, STDERR_FILENO); });
    process.start(kProgram, arguments);
    QVERIFY(process.waitForFinished(kRunTimeoutMs));
    ::close(terminal);
    QCOMPARE(process.exitCode(), 0);
    QByteArray shown;
    char buffer[4096];
    // The read ends because this process has closed its copy of the terminal end and the child has
    // exited: with no writer left, read returns what is buffered and then an error. With the
    // terminal end still open here, it would block instead.
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
        shown.append(buffer, n);
    ::close(master);
    const QString text = QString::fromUtf8(shown);
    QVERIFY2(QRegularExpression("File 1 of 2: .*a\\.jpg \\(0:\\d\\d\\)").match(text).hasMatch(),
             qPrintable(text));
    QVERIFY2(QRegularExpression("File 2 of 2: .*b\\.png \\(\\d+:\\d\\d\\)").match(text).hasMatch(),
             qPrintable(text));
    QVERIFY2(text.contains("Finished 2 files in "), qPrintable(text));
    // Standard output is unchanged by the terminal on standard error.
    QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()), plain.out);
}

void tst_CliBatch::outputTagsDescribeTheOutput() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList inputs;
    // The eight files cover the eight values of the EXIF orientation tag. A CMYK JPEG and a Nikon
    // raw file are added below, so the colour tags are checked for other kinds of source as well.
    for (int orientation = 1; orientation <= 8; ++orientation)
        inputs << TestFixtures::copy(QString("images/orientation/f%1-exif.jpg").arg(orientation), dir.path());
    inputs << TestFixtures::copy("images/sharp_CMYK_SWOP_EOS300D.jpg", dir.path())
           << TestFixtures::copy(kRawNef, dir.path());
    for (const QString &input : inputs)
        QVERIFY(!input.isEmpty());
    const QString out = dir.filePath("out");
    const Run run = runCli(QStringList{"-f", "jpg", "-o", out} + inputs);
    QVERIFY2(run.finished, "the run hung");
    QCOMPARE(run.status, 0);

    for (const QString &input : inputs) {
        // A JPEG source keeps its own .jpg extension, while the raw file gets the program's
        // default, .jpeg.
        const QString output =
            out + "/" + QFileInfo(input).completeBaseName() + (input.endsWith(".NEF") ? ".jpeg" : ".jpg");
        const QVariantMap tags = ExifToolReference::groupedMetadata(output);
        QVERIFY2(!tags.isEmpty(), qPrintable(output));
        const QSize size(tags.value("File:ImageWidth").toInt(), tags.value("File:ImageHeight").toInt());
        // The orientation fixtures show an upright "F" 40 wide and 80 high.
        if (input.contains("-exif"))
            QCOMPARE(size, QSize(40, 80));
        // The size the EXIF block states must equal the size of the image itself. For sources
        // stored sideways, copying the old values would swap width and height.
        QCOMPARE(QSize(tags.value("ExifIFD:ExifImageWidth").toInt(),
                       tags.value("ExifIFD:ExifImageHeight").toInt()),
                 size);
        // The pixels are already turned upright, so the tag has to say 1. Keeping a source value
        // such as 6 would make a viewer turn the picture a second time.
        QCOMPARE(tags.value("IFD0:Orientation").toInt(), 1);
        const QStringList keys = tags.keys();
        // IFD1 is where EXIF keeps the thumbnail. Neither it nor the XMP copy of the size may be
        // carried over, since both would describe the source and not this output.
        QVERIFY2(keys.filter(QRegularExpression("^IFD1:|^XMP-tiff:Image(Width|Height)$")).isEmpty(),
                 qPrintable(output));
        // None of these sources says what its pixels are; written as sRGB, they say so.
        QCOMPARE(tags.value("ICC-header:ColorSpaceData").toString().trimmed(), QString("RGB"));
        QCOMPARE(tags.value("ICC_Profile:ProfileDescription").toString(), QString("sRGB"));
        // In EXIF the ColorSpace value 1 means sRGB, and R98 is the interoperability index that
        // goes with it; they have to agree with the embedded profile.
        QCOMPARE(tags.value("ExifIFD:ColorSpace").toInt(), 1);
        QCOMPARE(tags.value("InteropIFD:InteropIndex").toString(), QString("R98"));
    }
}

// Fills one folder with whole fixtures, shortened copies of them and images with huge declared
// sizes, then runs a single batch over it. The run must exit normally, write the good files and
// account for each input.
void tst_CliBatch::craftedInputsFailAlone() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString in = dir.filePath("in");
    QVERIFY(QDir().mkpath(in));
    // Every fixture, good or bad, with its truncations; every readable one must be written.
    QStringList good;
    QDirIterator fixtures(TestFixtures::path(QString()), QDir::Files, QDirIterator::Subdirectories);
    const QStringList extensions{"jpg", "png", "tif", "tiff", "crw", "kdc", "nef", "dng", "raf"};
    while (fixtures.hasNext()) {
        const QFileInfo fixture(fixtures.next());
        if (!extensions.contains(fixture.suffix().toLower()))
            continue;
        QFile file(fixture.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const QString base = fixture.completeBaseName(), suffix = "." + fixture.suffix();
        // QFile::copy fails when the target exists, so two fixtures of the same file name in
        // different folders would stop the test here.
        QVERIFY(QFile::copy(fixture.filePath(), in + "/" + base + suffix));
        // Files from a folder named "failure" take part in the run, but nothing requires that they
        // are written.
        if (!fixture.path().endsWith("failure"))
            good << base;
        // For a file of 1000 bytes this makes -cut0, -cut64 and -cut500: an empty file, little
        // more than a header, and half the data. A fixture has to be at least 64 bytes long, or
        // the write would fall short of the length. The casts give the list a single element type.
        for (const qsizetype length : {qsizetype(0), qsizetype(64), bytes.size() / 2}) {
            QFile cut(in + QStringLiteral("/%1-cut%2%3").arg(base).arg(length).arg(suffix));
            QVERIFY(cut.open(QIODevice::WriteOnly));
            QCOMPARE(cut.write(bytes.left(length)), length);
        }
    }
    // Headers that declare far more pixels than the files hold.
    QFile smallJpeg(TestFixtures::path("images/orientation/f1-exif.jpg"));
    QVERIFY(smallJpeg.open(QIODevice::ReadOnly));
    const QByteArray jpegBytes = smallJpeg.readAll();
    // The JPEG stays at 65000 because its header stores each side in 16 bits, which end at 65535.
    const QList<QPair<QString, QByteArray>> bombs{
        {"bomb-100k.png", CraftedImages::pngDeclaring(100000, 100000)},
        {"bomb-30k.png", CraftedImages::pngDeclaring(30000, 30000)},
        {"bomb-1M.png", CraftedImages::pngDeclaring(1000000, 1000000)},
        {"bomb-65k.jpg", CraftedImages::jpegDeclaring(jpegBytes, 65000, 65000)}};
    for (const auto &[name, bytes] : bombs) {
        QFile bomb(in + "/" + name);
        QVERIFY(bomb.open(QIODevice::WriteOnly));
        QCOMPARE(bomb.write(bytes), bytes.size());
    }

    const QString out = dir.filePath("out");
    QProcess process;
    process.start(kProgram, {"--cli", "-o", out, in});
    // The folder holds several times as many files as there are fixtures, hence the longer limit.
    QVERIFY2(process.waitForFinished(4 * kRunTimeoutMs), "the run hung");
    // A normal exit has to be checked on its own: after a crash the exit code would say nothing
    // about how the inputs were handled.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    const QString err = QString::fromUtf8(process.readAllStandardError());

    QStringList written;
    for (const QString &output : QDir(out).entryList(QDir::Files))
        written << QFileInfo(output).completeBaseName();
    for (const QString &base : std::as_const(good))
        QVERIFY2(written.contains(base), qPrintable(base + " was not written:\n" + err));
    // Each input ends written or named on standard error with its reason.
    for (const QString &input : QDir(in).entryList(QDir::Files)) {
        const QString base = QFileInfo(input).completeBaseName();
        // The second text stops after the base name because the output's extension, and a possible
        // number, are not known here. A shortened file may count as written or as failed; only
        // silence is an error.
        const bool failed = err.contains("Could not read file '" + in + "/" + input + "' Error: ") ||
                            err.contains("Could not save file '" + out + "/" + base);
        QVERIFY2(written.contains(base) || failed, qPrintable(input + " ended silently"));
    }
    for (const auto &bomb : bombs)
        QVERIFY2(err.contains("Could not read file '" + in + "/" + bomb.first + "' Error: "),
                 qPrintable(bomb.first));
    // The two sizes spelled out show that the refusal rests on the declared dimensions and reports
    // them. For the other two images any reason for a failed read will do.
    QVERIFY(err.contains(in + "/bomb-100k.png' Error: Image too large: 100000 x 100000 pixels"));
    QVERIFY(err.contains(in + "/bomb-65k.jpg' Error: Image too large: 65000 x 65000 pixels"));
    // ru_maxrss is given in kilobytes on Linux, so dividing by 1024 gives megabytes. It is the
    // largest value among the child processes that have ended, earlier tests included, and it is
    // only logged.
    rusage usage{};
    QCOMPARE(getrusage(RUSAGE_CHILDREN, &usage), 0);
    qInfo("Crafted-input run: %lld inputs, %lld written, peak resident memory %.0f MB",
          qlonglong(QDir(in).entryList(QDir::Files).size()), qlonglong(written.size()),
          usage.ru_maxrss / 1024.0);
}

// Images one or two pixels thin are analysed and processed like any other.
void tst_CliBatch::stripImagesAmongGoodOnes() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString in = dir.filePath("in");
    QVERIFY(QDir().mkpath(in));
    QStringList expected{"a.jpg", "z.png"};
    QVERIFY(!TestFixtures::copy(kJpeg, in, "a.jpg").isEmpty());
    QVERIFY(!TestFixtures::copy(kPng, in, "z.png").isEmpty());
    for (const QString size : {"1x4000", "4000x1", "2x6000", "6000x2"}) {
        const QString name = "strip" + size + ".png";
        QProcess oiiotool;
        // Makes an image with three 8-bit channels in a checker pattern of 16-pixel squares, at
        // the thin size the loop asks for.
        oiiotool.start("oiiotool", {"--pattern", "checker:width=16:height=16", size, "3", "-d", "uint8", "-o",
                                    in + "/" + name});
        QVERIFY(oiiotool.waitForFinished(kRunTimeoutMs) && oiiotool.exitCode() == 0);
        expected << name;
    }
    expected.sort();
    const QString out = dir.filePath("out");
    const Run run = runCli({"-o", out, in});
    QVERIFY2(run.finished, "the run hung");
    // Written as QVERIFY2 rather than QCOMPARE so that a failure shows what the program wrote to
    // standard error.
    QVERIFY2(run.status == 0, qPrintable(run.err));
    QCOMPARE(filesIn(out), expected);
}

// Raw files and TIFFs cut short fail with the reason, every copy alike however many run
// beside it, and the good files around them are written.
void tst_CliBatch::truncatedFilesSayTheyEndEarly() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString in = dir.filePath("in");
    QVERIFY(QDir().mkpath(in));
    // The fraction is the part of the file that is kept. The TIFF loses only its last twentieth,
    // so a small missing piece has to be noticed as well.
    const QList<QPair<QString, double>> cuts{
        {kRawKdc, 0.1}, {QStringLiteral("raw/canon_eos_6d_lossy_linear.dng"), 0.5}, {kTiff, 0.95}};
    QStringList truncated;
    for (const auto &[fixture, fraction] : cuts) {
        QFile source(TestFixtures::path(fixture));
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QByteArray bytes = source.readAll();
        const QFileInfo info(fixture);
        // Twelve equal copies of one raw file give the batch the chance to work on several at
        // once; the check below wants the same message for every copy.
        const int copies = fixture == kRawKdc ? 12 : 1;
        for (int i = 0; i < copies; ++i) {
            const QString name =
                QStringLiteral("%1-%2.%3").arg(info.completeBaseName()).arg(i).arg(info.suffix());
            QFile cut(in + "/" + name);
            QVERIFY(cut.open(QIODevice::WriteOnly));
            const qsizetype length = qsizetype(bytes.size() * fraction);
            QCOMPARE(cut.write(bytes.left(length)), length);
            truncated << name;
        }
    }
    QVERIFY(!TestFixtures::copy(kJpeg, in, "good.jpg").isEmpty());
    QVERIFY(!TestFixtures::copy(kRawCrw, in, "good.crw").isEmpty());

    const QString out = dir.filePath("out");
    const Run run = runCli({"-o", out, in});
    QVERIFY2(run.finished, "the run hung");
    QCOMPARE(run.status, 1);
    // The message is looked up with the full path of each copy, so one that failed for another
    // reason, or without a message, is found by name.
    for (const QString &name : std::as_const(truncated))
        QVERIFY2(run.err.contains("Could not read file '" + in + "/" + name +
                                  "' Error: The file ends early: part of the picture is missing"),
                 qPrintable(name + "\n" + run.err));
    // Nothing may be written for a shortened file. The two good inputs share a base name, yet
    // neither output is numbered because their extensions differ.
    QCOMPARE(filesIn(out), QStringList({"good.dng", "good.jpg"}));
}

// The memory a read may take follows what the process may really use, not the machine's size.
void tst_CliBatch::addressSpaceLimitBoundsReads() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile bomb(dir.filePath("large.png"));
    QVERIFY(bomb.open(QIODevice::WriteOnly));
    const QByteArray bytes = CraftedImages::pngDeclaring(30000, 30000);
    QCOMPARE(bomb.write(bytes), bytes.size());
    // The file has to be closed before the run, since the program reads it while this object is
    // still in scope and buffered bytes would be missing.
    bomb.close();
    constexpr rlim_t kLimit = rlim_t(6) << 30;
    const Run run = runProgram({"--cli", "-o", dir.filePath("out"), bomb.fileName()}, kProgram,
                               QProcessEnvironment::systemEnvironment(), [] {
                                   // Sets the soft and the hard limit alike, so the process cannot
                                   // raise it again. kLimit is a compile-time constant and needs
                                   // no capture.
                                   rlimit limit{kLimit, kLimit};
                                   ::setrlimit(RLIMIT_AS, &limit);
                               });
    QVERIFY2(run.finished, "the run hung");
    QCOMPARE(run.status, 1);
    // The pattern picks the allowed amount and its unit out of the message, so its wording and the
    // test have to change together.
    const QRegularExpression refusal(
        "Image too large: 30000 x 30000 pixels need .* more than the ([0-9.]+) (MB|GB) allowed");
    const QRegularExpressionMatch match = refusal.match(run.err);
    QVERIFY2(match.hasMatch(), qPrintable(run.err));
    const double allowed = match.captured(1).toDouble() * (match.captured(2) == "GB" ? 1e9 : 1e6);
    // Three quarters of the limit at most, less what the program already takes of it.
    QVERIFY2(allowed <= 0.75 * double(kLimit), qPrintable(match.captured(0)));
}

// After "--" a name may begin with "-"; an output that had to be numbered is named.
void tst_CliBatch::dashNamesAndNumberedOutputs() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(!TestFixtures::copy(kPng, dir.path(), "-dash.png").isEmpty());
    const QString out = dir.filePath("out");
    QVERIFY(QDir().mkpath(out));
    // The output name is already taken in the output folder, and --overwrite is not given, so the
    // program has to choose -dash-1.png.
    QVERIFY(!TestFixtures::copy(kPng, out, "-dash.png").isEmpty());
    QProcess program;
    // With this working directory the file can be passed as the bare name "-dash.png". A path in
    // front of it would hide the leading dash and test nothing.
    program.setWorkingDirectory(dir.path());
    program.start(kProgram, {"--cli", "-o", out, "--", "-dash.png"});
    QVERIFY(program.waitForFinished(kRunTimeoutMs));
    const QString err = QString::fromUtf8(program.readAllStandardError());
    QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0, qPrintable(err));
    QVERIFY(QFile::exists(out + "/-dash-1.png"));
    const QString stdOut = QString::fromUtf8(program.readAllStandardOutput());
    QVERIFY2(stdOut.contains("Saved " + out + "/-dash-1.png\n"), qPrintable(stdOut));
}

// A folder that -r cannot list is named and fails the run; the rest is processed.
void tst_CliBatch::unreadableFolderIsNamed() {
    // A privileged user can list the folder whatever its permissions say, so the failure the test
    // waits for would not occur.
    if (::geteuid() == 0)
        QSKIP("permissions do not hold a privileged user back");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString locked = dir.filePath("in/locked");
    QVERIFY(QDir().mkpath(locked));
    QVERIFY(!TestFixtures::copy(kPng, dir.filePath("in"), "open.png").isEmpty());
    // An empty set of permissions takes away reading, writing and entering, also for the owner.
    QVERIFY(QFile::setPermissions(locked, QFileDevice::Permissions()));
    const Run run = runCli({"-r", "-o", dir.filePath("out"), dir.filePath("in")});
    // The permissions come back before the first check: a failing check leaves the function at
    // once, and the temporary folder could then not be cleaned up properly.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY2(run.finished, "the run hung");
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains("Could not read folder '" + locked + "'"), qPrintable(run.err));
    QCOMPARE(filesIn(dir.filePath("out")), QStringList{"open.png"});
}

// Provides main() with a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(tst_CliBatch)
// Every fixture, written in its own format and as TIFF, gets no tag the validator or libtiff
// finds empty or mistyped. What is listed below comes from the sources' own values, which are
// kept as they are.
void tst_CliBatch::outputsAddNoMetadataWarnings() {
    // Warnings are compared as whole strings, so an entry excuses exactly this text and not a
    // variant of it.
    static const QStringList sourceValues{
        // Camera values outside the standard's list, or tags of the maker's own.
        "[minor] Unknown value for ExifIFD:Sharpness",
        "[minor] Unknown value for GPS:GPSImgDirectionRef",
        "[minor] Non-standard ExifIFD tag 0x882b SelfTimerMode",
        "[minor] Non-standard ExifIFD tag 0x9211 ImageNumber",
        // A serial number in a camera's older EXIF version.
        "ExifIFD tag 0xa431 SerialNumber requires ExifVersion 0230 or higher",
        // A Photoshop block as the source stored it.
        "Non-standard format (undef) for IFD0 0x8649 PhotoshopSettings",
        // The cameras' GPS directories have no processing method; only TIFF's rules ask for one.
        "Missing required TIFF GPS tag 0x001b GPSProcessingMethod",
    };
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Without -r only the files directly in a folder are taken, so images/orientation is named on
    // its own and the failing files below raw stay out. Status 0 can be expected for that reason.
    const QStringList inputs{TestFixtures::path("images"), TestFixtures::path("images/orientation"),
                             TestFixtures::path("raw")};
    const QStringList formats{"", "tiff"};
    // Both processes are started before either is waited for, so the two batches run side by side.
    // They write to the separate folders "0" and "1".
    QProcess runs[2];
    for (int i = 0; i < 2; ++i) {
        const QStringList format = formats[i].isEmpty() ? QStringList() : QStringList{"-f", formats[i]};
        runs[i].start(kProgram,
                      QStringList{"--cli", "-o", dir.filePath(QString::number(i))} + format + inputs);
    }
    for (QProcess &run : runs) {
        QVERIFY2(run.waitForFinished(4 * kRunTimeoutMs), "a run hung");
        QCOMPARE(run.exitCode(), 0);
    }
    const QStringList outputs = filesIn(dir.path());
    // Without a minimum number of outputs, runs that wrote nothing would pass the checks below,
    // since there would be nothing to warn about.
    QVERIFY(outputs.size() > 40);
    const QHash<QString, QStringList> warnings = validatorWarnings(dir.path());
    for (auto it = warnings.cbegin(); it != warnings.cend(); ++it) {
        for (const QString &warning : it.value())
            QVERIFY2(sourceValues.contains(warning), qPrintable(it.key() + ": " + warning));
    }
    static const QRegularExpression tiffStructured("\\.(tiff?|dng)$");
    // The extension decides which outputs go to libtiff: TIFF and DNG share the same directory
    // structure. Of the messages only those about a wrong data type count, and the look-ahead
    // drops the lines that mention GainControl.
    for (const QString &output : outputs.filter(tiffStructured)) {
        // libtiff 4.5 takes GainControl for a rational; the standard, and the cameras, make it a short.
        const QStringList mistyped = tiffWarnings(dir.filePath(output))
                                         .split('\n')
                                         .filter("Wrong data type")
                                         .filter(QRegularExpression("^(?!.*GainControl)"));
        QVERIFY2(mistyped.isEmpty(), qPrintable(output + ": " + mistyped.join('\n')));
    }
}

#include "tst_clibatch.moc"
