// The batch mode end to end, through the built program, on real photographs and raw files.
#include "programrun.h"
#include "testfixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kJpeg = QStringLiteral("images/Canon_EOS5DMkIII_K6A7946_orient6_AdobeRGB-interop.jpg");
const QString kPng = QStringLiteral("images/skimage_coffee.png");
const QString kTiff = QStringLiteral("images/Sony_FD92_DSC03925_camera.tif");
const QString kRawKdc = QStringLiteral("raw/Kodak_DC50_DC0008L.KDC");
const QString kRawCrw = QStringLiteral("raw/Canon_PowerShot_G2_CRW_0304.CRW");
const QString kUnreadable = QStringLiteral("raw/failure/exiftool_FujiFilm_S5Pro_stub.raf");

Run runCli(const QStringList &arguments) {
    return runProgram(QStringList{"--cli"} + arguments);
}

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
        const qsizetype next = out.indexOf(marker, lineEnd);
        const QString json = out.mid(lineEnd + 1, next < 0 ? -1 : next - lineEnd - 1);
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
        settings.insert(path, error.error == QJsonParseError::NoError ? doc.object() : QJsonObject());
        at = next;
    }
    return settings;
}

// A tag as the reference tool reads it ("-s3": the value only).
QString exifTag(const QString &path, const QString &tag) {
    QProcess exiftool;
    exiftool.start("exiftool", {"-s3", "-" + tag, path});
    if (!exiftool.waitForFinished(kRunTimeoutMs))
        return QString();
    return QString::fromUtf8(exiftool.readAllStandardOutput()).trimmed();
}

bool tagArtist(const QString &path) {
    QProcess exiftool;
    exiftool.start("exiftool", {"-q", "-overwrite_original", "-Artist=Velmora test photographer", path});
    return exiftool.waitForFinished(kRunTimeoutMs) && exiftool.exitCode() == 0;
}

// True when the reference reader opens the file and finds pixels.
/// Copies each "name=fixture" entry to name below folder. The photograph without camera tags
/// gets one, so that its copy can be followed too.
bool copyInputs(const QStringList &inputs, const QString &folder) {
    for (const QString &entry : inputs) {
        const QString name = entry.section('=', 0, 0);
        const QString target = QFileInfo(folder + "/" + name).absolutePath();
        if (!QDir().mkpath(target))
            return false;
        const QString copy = TestFixtures::copy(entry.section('=', 1), target, QFileInfo(name).fileName());
        if (copy.isEmpty() || (copy.endsWith(".png") && !tagArtist(copy)))
            return false;
    }
    return true;
}

bool readableImage(const QString &path) {
    QProcess iinfo;
    iinfo.start("iinfo", {path});
    return iinfo.waitForFinished(kRunTimeoutMs) && iinfo.exitCode() == 0 &&
           QString::fromUtf8(iinfo.readAllStandardOutput()).contains(" x ");
}

void writeSetting(const QString &key, const QVariant &value) {
    QSettings settings("Velmora", "Velmora Lumicor Alpha");
    settings.setValue(key, value);
}

} // namespace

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
};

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
    const QStringList before = filesIn(dir.path());

    // The same file twice counts once.
    const Run run =
        runCli(QStringList{"--skipProcessing", "--showSettings"} + inputs + QStringList{inputs[0]});
    QVERIFY(run.finished);
    QCOMPARE(run.status, 0);
    QVERIFY(run.out.contains("\nInput File Count: 3\n"));
    const QMap<QString, QJsonObject> settings = printedSettings(run.out);
    QStringList expected = inputs;
    expected.sort();
    QCOMPARE(settings.keys(), expected);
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
    const QStringList inputs{TestFixtures::copy(kJpeg, dir.path()),
                             TestFixtures::copy(kUnreadable, dir.path()),
                             TestFixtures::copy(kPng, dir.path())};
    for (const QString &input : inputs)
        QVERIFY(!input.isEmpty());
    const Run run = runCli(QStringList{"--skipProcessing", "--showSettings"} + inputs);
    QVERIFY(run.finished);
    QCOMPARE(run.status, 1);
    const QMap<QString, QJsonObject> settings = printedSettings(run.out);
    QCOMPARE(settings.size(), 2);
    QVERIFY(settings.contains(inputs[0]));
    QVERIFY(settings.contains(inputs[2]));
    QVERIFY(newestLog().contains("[CLI] Could not read file: \"" + inputs[1] + "\""));
}

void tst_CliBatch::summary_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("lines");
    const QStringList common{"Application settings: ", "Overwrite Files: 0", "Recurse Directories: 0",
                             "Input File Count: 1", "Output Folder: Source folder"};
    QTest::newRow("preserve shows every format")
        << QStringList()
        << common + QStringList{"Output Format: Preserve", "Jpeg quality: 95", "Png compression level: 2",
                                "Tiff compression: none", "Tiff bit depth: 16"};
    QTest::newRow("dng shows none") << QStringList{"-f", "DNG"} << common + QStringList{"Output Format: DNG"};
    QTest::newRow("jpeg") << QStringList{"--jpg", "-q", "80"}
                          << common + QStringList{"Output Format: JPEG", "Jpeg quality: 80"};
    QTest::newRow("png") << QStringList{"--png", "-c", "9"}
                         << common + QStringList{"Output Format: PNG", "Png compression level: 9"};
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
    QCOMPARE(run.out, lines.join('\n') + '\n');
}

void tst_CliBatch::startEventFollowsTrackingSwitch() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString input = TestFixtures::copy(kJpeg, dir.path());
    QVERIFY(!input.isEmpty());
    const QString events = logDirectory() + "/usage-events.jsonl";

    writeSetting("allowEventTracking", false);
    QCOMPARE(runCli({"--skipProcessing", input}).status, 0);
    QVERIFY(!QFile::exists(events));

    writeSetting("allowEventTracking", true);
    writeSetting("uniqueId", "5c3e0f9a-1111-4222-8333-444455556666");
    QCOMPARE(runCli({"--skipProcessing", "-f", "png", "-o", dir.filePath("out"), input}).status, 0);
    QFile file(events);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    QCOMPARE(lines.size(), 1);
    const QJsonObject event = QJsonDocument::fromJson(lines.first()).object();
    QCOMPARE(event.value("event").toString(), QString("CLI Started"));
    QCOMPARE(event.value("uniqueId").toString(), QString("5c3e0f9a-1111-4222-8333-444455556666"));
    const QJsonObject parameters = event.value("parameters").toObject();
    QCOMPARE(parameters.value("files_total").toInt(), 1);
    QCOMPARE(parameters.value("custom_output_folder").toBool(), true);
    QCOMPARE(parameters.value("output_format").toString(), QString("PNG"));
    QCOMPARE(parameters.value("tiff_bitdepth").toInt(), 16);
}

void tst_CliBatch::mixedFormatsEndToEnd_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("inputs");  // name=fixture, relative to the input folder
    QTest::addColumn<QStringList>("outputs"); // relative to the output folder, or to the inputs
    QTest::newRow("preserve into a folder")
        << QStringList{"--output", "%out"}
        << QStringList{"img.JPG=" + kJpeg, "coffee.png=" + kPng, "scan.tif=" + kTiff}
        << QStringList{"coffee.png", "img.JPG", "scan.tif"};
    QTest::newRow("tiff from a folder with -r")
        << QStringList{"-r", "-f", "tiff", "-o", "%out"}
        << QStringList{"img.JPG=" + kJpeg, "sub/dc50.KDC=" + kRawKdc, "sub/deeper/g2.CRW=" + kRawCrw}
        << QStringList{"dc50.tiff", "g2.tiff", "img.tiff"};
    QTest::newRow("raw preserved as dng")
        << QStringList{"--output", "%out"} << QStringList{"dc50.KDC=" + kRawKdc, "img.JPG=" + kJpeg}
        << QStringList{"dc50.dng", "img.JPG"};
    QTest::newRow("jpeg beside the inputs")
        << QStringList{"-f", "jpeg", "-q", "90"} << QStringList{"img.JPG=" + kJpeg, "coffee.png=" + kPng}
        << QStringList{"coffee.jpeg", "coffee.png", "img-1.JPG", "img.JPG"};
}

void tst_CliBatch::mixedFormatsEndToEnd() {
    QFETCH(QStringList, options);
    QFETCH(QStringList, inputs);
    QFETCH(QStringList, outputs);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString in = dir.filePath("in");
    QVERIFY(copyInputs(inputs, in));
    const bool intoFolder = options.contains("%out");
    const QString out = intoFolder ? dir.filePath("out/enhanced") : in;
    for (QString &option : options)
        option.replace("%out", out);

    const Run run = runCli(options + QStringList{in});
    QVERIFY2(run.finished, "the run hung");
    QCOMPARE(run.status, 0);
    QVERIFY2(run.out.contains(QString("Input File Count: %1\n").arg(inputs.size())), qPrintable(run.out));
    QVERIFY(run.out.contains("Output Folder: " + (intoFolder ? out : QString("Source folder")) + "\n"));
    QCOMPARE(filesIn(out), outputs);

    for (const QString &output : outputs) {
        const QString base = QFileInfo(output).completeBaseName().section('-', 0, 0);
        QString source;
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
    QCOMPARE(log.count("[CLI] Saved file:"), inputs.size());
    QVERIFY(log.contains("[CLI] Finished processing all images"));
    QVERIFY(log.contains("[CLI] CLI finished"));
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

    const Run run = runCli({"-r", "-f", "jpeg", "-o", out, in});
    QVERIFY2(run.finished, "the run hung");
    QCOMPARE(run.status, 0);
    QVERIFY2(run.out.contains("Output Folder: " + out + "\n"), qPrintable(run.out));
    // In code-unit order, as the listing sorts them; a JPEG keeps its own extension.
    const QStringList outputs{QString::fromUtf8("kahve ölçü.jpeg"), QString::fromUtf8("Ça va.JPG"),
                              QString::fromUtf8("ラウ raw.jpeg")};
    QCOMPARE(filesIn(out), outputs);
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
    if (!unreadable)
        QVERIFY(QDir(out).mkdir("b.png"));

    const Run run = runCli(options + QStringList{"-o", out} + inputs);
    QVERIFY2(run.finished, "the run hung");
    QCOMPARE(run.status, 1);
    QCOMPARE(filesIn(out), QStringList({"a.jpg", "c.tif"}));
    if (!unreadable)
        QVERIFY2(run.err.contains("Could not save file '" + out + "/b.png' Error: "), qPrintable(run.err));
    const QString log = newestLog();
    QCOMPARE(log.count("[CLI] Saved file:"), 2);
    QVERIFY(log.contains("[CLI] Finished processing all images"));
}

QTEST_GUILESS_MAIN(tst_CliBatch)
#include "tst_clibatch.moc"
