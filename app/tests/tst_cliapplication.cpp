/*
 * Tests CLIApplication at two levels. The table tests build it from a command line and look
 * straight at its members: parsed options, expanded inputs, chosen output names and writer
 * options. The last two tests call run on real images copied to a temporary folder and judge the
 * result by exit status, files written and the captured log. Preferences reach the program through
 * QSettings, so they are stored before the object is built and cleared again by the test that set
 * them. A watchdog timer ends a run that hangs.
 */
#include "cliapplication.h"

#include "appcontext.h"

#include "logcapture.h"
#include "testfixtures.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using Format = CLIApplication::OutputFileFormat;
using Compression = CLIApplication::TiffCompression;
// Test data columns store their values through Qt's meta types, so the two enums are declared as
// such.
Q_DECLARE_METATYPE(Format)
Q_DECLARE_METATYPE(Compression)

namespace {

// Builds the object from a command line as main would pass it.
class CommandLine {
public:
    // The strings are complete before a pointer into them is taken, and strings, pointers and
    // count are members, so they remain valid after the constructor returns. The first entry takes
    // the place of the program's name, as in main.
    explicit CommandLine(const QStringList &arguments) {
        m_storage << QByteArray("velmora-lumicor-alpha");
        for (const QString &a : arguments)
            m_storage << a.toUtf8();
        for (QByteArray &a : m_storage)
            m_argv.push_back(a.data());
        m_argc = int(m_argv.size());
        cli = std::make_unique<CLIApplication>(m_argc, m_argv.data());
    }
    std::unique_ptr<CLIApplication> cli;

private:
    QList<QByteArray> m_storage;
    std::vector<char *> m_argv;
    int m_argc = 0;
};

/// Copies the fixtures into folder; empty when one cannot be copied.
QStringList copyFixtures(std::initializer_list<const char *> names, const QString &folder) {
    QStringList copies;
    for (const char *name : names) {
        copies << TestFixtures::copy(name, folder);
        // One failed copy gives an empty list, so callers need a single isEmpty check before they
        // index into the result.
        if (copies.last().isEmpty())
            return {};
    }
    return copies;
}

/// Ends the run when it hangs, so that the test fails instead of blocking the suite.
void armWatchdog(QTimer &watchdog, CLIApplication &cli, int ms) {
    // A single-shot timer becomes inactive once it fires. The tests use this after the run: a
    // timer that is still active means the run ended by itself.
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, &cli, &CLIApplication::finished);
    watchdog.start(ms);
}

} // namespace

class tst_CLIApplication : public QObject {
    Q_OBJECT
private slots:
    void options_data();
    void options();
    void directoriesExpand_data();
    void directoriesExpand();
    void outputNaming_data();
    void outputNaming();
    void runOutputsNeverCollide();
    void writerOptions_data();
    void writerOptions();
    void lzwBecomesZipFor16Bit();
    void storedUpscalingShapesLoadedImages();
    void engineFailureOnSecondFile_data();
    void engineFailureOnSecondFile();
    void readsKeepBatchOrder_data();
    void readsKeepBatchOrder();
};

void tst_CLIApplication::options_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<Format>("format");
    QTest::addColumn<int>("quality");
    QTest::addColumn<int>("pngLevel");
    QTest::addColumn<int>("bitDepth");
    QTest::addColumn<Compression>("compression");
    QTest::addColumn<QString>("flags"); // o overwrite, r recursive, s showSettings, k skipProcessing

    // The default arguments are the program's own defaults, so a row names only what its options
    // change. For refused values they also state that the old setting stays.
    const auto row = [](const char *name, const QStringList &args, bool valid,
                        Format format = Format::Preserve, int quality = 95, int level = 2, int depth = 16,
                        Compression c = Compression::None, const QString &flags = QString()) {
        QTest::newRow(name) << args << valid << format << quality << level << depth << c << flags;
    };
    row("defaults", {"--cli"}, true);
    row("mode flags accepted", {"--CLI", "--Log", "-cli"}, true);
    row("format value JPG", {"--format", "JPG"}, true, Format::JPEG);
    row("bare --jpg", {"--jpg"}, true, Format::JPEG);
    row("bare -JPEG", {"-JPEG"}, true, Format::JPEG);
    row("-f tif", {"-f", "tif"}, true, Format::TIFF);
    row("--dng", {"--dng"}, true, Format::DNG);
    row("last format wins", {"--png", "--format", "preserve"}, true, Format::Preserve);
    row("format webp", {"--format", "webp"}, false);
    row("quality 100", {"-q", "100"}, true, Format::Preserve, 100);
    row("quality 0", {"--Quality", "0"}, true, Format::Preserve, 0);
    row("quality 101", {"-q", "101"}, false);
    // -5 is taken as the value of -q although it begins with a dash, and is then refused because
    // it lies below 0.
    row("quality -5", {"-q", "-5"}, false);
    row("quality high", {"-q", "high"}, false);
    // 4294967296 is 2 to the power 32. Cut to 32 bits it would become 0, a valid quality, so it
    // must be refused and not wrapped.
    row("quality beyond 32 bits", {"-q", "4294967296"}, false);
    row("png level 10", {"-c", "10"}, true, Format::Preserve, 95, 10);
    row("png level 11", {"--compression", "11"}, false);
    row("bit depth 8", {"-d", "8"}, true, Format::Preserve, 95, 2, 8);
    row("bit depth 12", {"--bit-depth", "12"}, false);
    row("tiff compression LZW", {"-tc", "LZW"}, true, Format::Preserve, 95, 2, 16, Compression::Lzw);
    row("tiff compression zip", {"--tiff-compression", "zip"}, true, Format::Preserve, 95, 2, 16,
        Compression::Zip);
    row("tiff compression brotli", {"-tc", "brotli"}, false);
    row("switches in any case", {"--SHOWSETTINGS", "-skipprocessing", "--overwrite", "-R"}, true,
        Format::Preserve, 95, 2, 16, Compression::None, "orsk");
    // Only the spelling without the inner dash is an option.
    row("--show-settings is unknown", {"--show-settings"}, false);
    row("single dash", {"-"}, false);
    // Nothing has to follow the two dashes; the command line is valid without inputs.
    row("double dash ends the options", {"--"}, true);
    row("value option last", {"--quality"}, false);
    // --overwrite is consumed as the format's value and refused there, so the overwrite flag must
    // stay off.
    row("value taken whatever it looks like", {"--format", "--overwrite"}, false);
    // Options before the error keep their effect: quality is 7, and the -q 8 after --bogus is not
    // read.
    row("parsing stops at the first error", {"-q", "7", "--bogus", "-q", "8"}, false, Format::Preserve, 7);
}

void tst_CLIApplication::options() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, valid);
    QFETCH(Format, format);
    QFETCH(int, quality);
    QFETCH(int, pngLevel);
    QFETCH(int, bitDepth);
    QFETCH(Compression, compression);
    QFETCH(QString, flags);
    const CommandLine line(arguments);
    const CLIApplication &cli = *line.cli;
    QCOMPARE(cli.m_parser.argumentsValid(), valid);
    QCOMPARE(cli.m_options.outputFormat, format);
    QCOMPARE(cli.m_options.jpegQuality, quality);
    QCOMPARE(cli.m_options.pngCompression, pngLevel);
    QCOMPARE(cli.m_options.tiffBitDepth, bitDepth);
    QCOMPARE(cli.m_options.tiffCompression, compression);
    QCOMPARE(cli.m_options.overwriteFiles, flags.contains('o'));
    QCOMPARE(cli.m_options.recurseDirectories, flags.contains('r'));
    QCOMPARE(cli.m_options.showSettings, flags.contains('s'));
    QCOMPARE(cli.m_options.skipProcessing, flags.contains('k'));
    // No row names an input, so this holds for valid and refused command lines alike.
    QVERIFY(cli.m_files.isEmpty());
}

void tst_CLIApplication::directoriesExpand_data() {
    QTest::addColumn<bool>("recursive");
    QTest::addColumn<QStringList>("expected");
    // Extensions match in any case, while notes.txt and .hidden.jpg are left out. With -r the
    // files below sub are added, but not the one in .hiddendir or the one behind the link.
    QTest::newRow("top level") << false << QStringList{"a.jpg", "B.CR2", "c.Png", "single.tif"};
    QTest::newRow("-r anywhere") << true << QStringList{"a.jpg",      "B.CR2",      "c.Png",
                                                        "single.tif", "sub/d.tiff", "sub/deep/e.nef"};
}

void tst_CLIApplication::directoriesExpand() {
    QFETCH(bool, recursive);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const char *name :
         {"in/a.jpg", "in/B.CR2", "in/c.Png", "in/notes.txt", "in/.hidden.jpg", "in/sub/d.tiff",
          "in/sub/deep/e.nef", "in/.hiddendir/f.jpg", "single.tif", "other/g.jpg"})
        QVERIFY(TestFixtures::makeFile(dir.filePath(name)));
    // A link to a directory is not descended into.
    QVERIFY(QFile::link(dir.filePath("other"), dir.filePath("in/link")));

    QStringList arguments{dir.filePath("in"), dir.filePath("single.tif")};
    if (recursive)
        arguments.append("-r"); // applies to directories named before it too
    // The capture must exist before the object is built, because directories are expanded and
    // logged during construction.
    LogCapture capture;
    const CommandLine line(arguments);
    QStringList found;
    // Paths are taken relative to in/, so single.tif, which lies beside that folder, comes out as
    // ../single.tif and loses the prefix here.
    for (const QString &file : line.cli->m_files)
        found << QDir(dir.filePath("in")).relativeFilePath(file).replace("../single.tif", "single.tif");
    // Ignoring case gives a.jpg, B.CR2, c.Png as in the table; a case-sensitive sort would put
    // B.CR2 first.
    found.sort(Qt::CaseInsensitive);
    QCOMPARE(found, expected);
    // Only files found in a directory are logged this way. single.tif was named directly, so 4
    // expected files give 3 messages.
    QCOMPARE(capture.count("[CLI] Adding file to parse:"), expected.size() - 1);
}

void tst_CLIApplication::outputNaming_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("input");       // relative to the run's folder
    QTest::addColumn<QStringList>("present"); // files that exist before the run
    QTest::addColumn<Format>("format");
    QTest::addColumn<QString>("output");

    // Without --overwrite the existing input blocks its own name, so a number is added; the
    // capitals of the extension are kept.
    QTest::newRow("preserve JPG") << QStringList() << "img.JPG" << QStringList{"img.JPG"} << Format::JPEG
                                  << "img-1.JPG";
    QTest::newRow("preserve JPG overwrite")
        << QStringList{"--overwrite"} << "img.JPG" << QStringList{"img.JPG"} << Format::JPEG << "img.JPG";
    // A camera raw file is not written in its own format, so preserving it yields a DNG, whose
    // name is still free.
    QTest::newRow("raw CR2 becomes dng")
        << QStringList() << "shot.CR2" << QStringList{"shot.CR2"} << Format::DNG << "shot.dng";
    QTest::newRow("DNG keeps its capitals")
        << QStringList() << "scan.DNG" << QStringList{"scan.DNG"} << Format::DNG << "scan-1.DNG";
    // An extension that matches no known format leaves the format at Preserve, and the output
    // keeps that extension.
    QTest::newRow("unknown webp") << QStringList() << "pic.webp" << QStringList{"pic.webp"}
                                  << Format::Preserve << "pic-1.webp";
    QTest::newRow("tiff from png") << QStringList{"-f", "tiff"} << "pic.png" << QStringList{"pic.png"}
                                   << Format::TIFF << "pic.tiff";
    // TIF already means TIFF, so the input's extension is kept instead of tiff. The name is
    // therefore taken and gets a number, unlike in the row above.
    QTest::newRow("tiff from TIF") << QStringList{"-f", "tiff"} << "pic.TIF" << QStringList{"pic.TIF"}
                                   << Format::TIFF << "pic-1.TIF";
    // The output folder replaces a/b, and only the last extension is exchanged, so img.x stays
    // whole.
    QTest::newRow("jpeg into folder") << QStringList{"-f", "jpeg", "-o", "out"} << "a/b/img.x.png"
                                      << QStringList{"a/b/img.x.png"} << Format::JPEG << "out/img.x.jpeg";
    // name.jpeg and name-1.jpeg exist, so the first free number is 2.
    QTest::newRow("numbering continues")
        << QStringList{"-f", "jpeg"} << "name.png" << QStringList{"name.png", "name.jpeg", "name-1.jpeg"}
        << Format::JPEG << "name-2.jpeg";
    // The dash inside my-shot belongs to the name and must not be read as the start of a number.
    QTest::newRow("dash in base name")
        << QStringList{"-f", "jpeg"} << "my-shot.png"
        << QStringList{"my-shot.png", "my-shot.jpeg", "my-shot-1.jpeg"} << Format::JPEG << "my-shot-2.jpeg";
    // The dot in the folder's name is no extension separator: .png is added after scan, and v1.2
    // stays intact.
    QTest::newRow("dotted folder, no extension")
        << QStringList{"-f", "png"} << "v1.2/scan" << QStringList{"v1.2/scan"} << Format::PNG
        << "v1.2/scan.png";
    QTest::newRow("dng of an ordinary image")
        << QStringList{"--dng"} << "pic.jpg" << QStringList{"pic.jpg"} << Format::DNG << "pic.dng";
}

void tst_CLIApplication::outputNaming() {
    QFETCH(QStringList, options);
    QFETCH(QString, input);
    QFETCH(QStringList, present);
    QFETCH(Format, format);
    QFETCH(QString, output);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const QString &file : present)
        QVERIFY(TestFixtures::makeFile(dir.filePath(file)));
    QVERIFY(QDir::setCurrent(dir.path())); // relative paths stay relative, as typed
    const CommandLine line(options + QStringList{input});
    QVERIFY(line.cli->m_parser.argumentsValid());
    const CLIApplication::Output chosen = line.cli->chooseOutput(input);
    QCOMPARE(chosen.format, format);
    QCOMPARE(chosen.path, output);
    // The extension is held without its dot and must agree with the end of the path.
    QVERIFY(chosen.path.endsWith("." + chosen.extension));
}

void tst_CLIApplication::runOutputsNeverCollide() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(TestFixtures::makeFile(dir.filePath("a.png")));
    QVERIFY(TestFixtures::makeFile(dir.filePath("a.tif")));
    // Overwriting may replace files from before the run, but not an output of the same run, so the
    // names must be the same in both passes.
    for (const bool overwrite : {false, true}) {
        QStringList arguments{"-f", "jpeg", dir.filePath("a.png"), dir.filePath("a.tif")};
        if (overwrite)
            arguments << "--overwrite";
        // A new object for each pass, because names already given out are remembered and a.jpeg
        // would be taken in the second pass.
        const CommandLine line(arguments);
        // Neither output exists on disk yet when the second is named.
        QCOMPARE(line.cli->chooseOutput(dir.filePath("a.png")).path, dir.filePath("a.jpeg"));
        // a.png has already claimed a.jpeg, so the second input with the same base name gets a
        // number.
        QCOMPARE(line.cli->chooseOutput(dir.filePath("a.tif")).path, dir.filePath("a-1.jpeg"));
    }
}

void tst_CLIApplication::writerOptions_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<Format>("format");
    QTest::addColumn<QVariantMap>("expected");
    QTest::newRow("jpeg default") << QStringList() << Format::JPEG << QVariantMap{{"Compression", "jpeg:95"}};
    QTest::newRow("jpeg quality 40") << QStringList{"-q", "40"} << Format::JPEG
                                     << QVariantMap{{"Compression", "jpeg:40"}};
    QTest::newRow("png level 7") << QStringList{"-c", "7"} << Format::PNG
                                 << QVariantMap{{"png:compressionLevel", 7}};
    // This row needs -d 8: at the default of 16 bits LZW would be replaced by Zip.
    const QVariantMap tiff8Lzw{
        {"compression", "lzw"}, {"oiio:BitsPerSample", 8}, {"tiff:RowsPerStrip", 1}, {"tiff:zipquality", 4}};
    QTest::newRow("tiff 8-bit lzw") << QStringList{"-tc", "lzw", "-d", "8"} << Format::TIFF << tiff8Lzw;
    QTest::newRow("dng like tiff") << QStringList{"-tc", "zip"} << Format::DNG
                                   << QVariantMap{{"compression", "zip"},
                                                  {"oiio:BitsPerSample", 16},
                                                  {"tiff:RowsPerStrip", 1},
                                                  {"tiff:zipquality", 4}};
    QTest::newRow("unknown format") << QStringList() << Format::Preserve << QVariantMap();
}

void tst_CLIApplication::writerOptions() {
    QFETCH(QStringList, options);
    QFETCH(Format, format);
    QFETCH(QVariantMap, expected);
    const CommandLine line(options);
    QCOMPARE(line.cli->getOiioOptions(format), expected);
}

void tst_CLIApplication::lzwBecomesZipFor16Bit() {
    const CommandLine line({"-tc", "lzw"});
    // Must be read before the first getOiioOptions call, which is what turns LZW into Zip for the
    // rest of the object's life.
    QCOMPARE(line.cli->getTiffCompressionValue(), QString("lzw"));
    QCOMPARE(line.cli->getOiioOptions(Format::TIFF).value("compression").toString(), QString("zip"));
    QCOMPARE(line.cli->getTiffCompressionValue(), QString("zip"));
    QCOMPARE(line.cli->getOiioOptions(Format::DNG).value("compression").toString(), QString("zip"));
    QCOMPARE(CLIApplication::outputFormatToString(Format::Preserve), QString("Preserve"));
    QCOMPARE(CLIApplication::outputFormatToString(Format::TIFF), QString("TIFF"));
}

void tst_CLIApplication::storedUpscalingShapesLoadedImages() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString input = TestFixtures::copy("images/Nikon_D300_lens_data_progressive.jpg", dir.path());
    QVERIFY(!input.isEmpty());
    {
        // The inner scope destroys this object, which writes out its values, before the
        // application is built and reads them.
        QSettings settings("Velmora", "Velmora Lumicor Alpha");
        settings.setValue("autopilotUpscalingType", "width");
        settings.setValue("autopilotUpscalingFactor", 3840);
        settings.setValue("autopilotSubjectType", "Sky");
    }
    const CommandLine line({input});
    // Cleared before the first check, so a failing check leaves no preferences behind for the
    // later tests. The object already took what it needs during construction.
    QSettings("Velmora", "Velmora Lumicor Alpha").clear();
    // The image was registered with the stored preferences, not with empty ones.
    const QVariantMap controls = line.cli->m_controls.getControls(0);
    const QVariantMap enhance = controls.value("Enhance").toMap().value("params").toMap();
    QCOMPARE(enhance.value("mode").toString(), QString("width"));
    QCOMPARE(enhance.value("width").toFloat(), 1200.f); // 200 px wide: 19.2 times, capped at 6
    QCOMPARE(controls.value("subjectSettings").toMap().value("model").toString(), QString("Sky"));
}

void tst_CLIApplication::engineFailureOnSecondFile_data() {
    QTest::addColumn<QString>("failure"); // how the second file's engine fails
    QTest::addColumn<QString>("logged");
    QTest::newRow("autopilot fails") << "autopilot"
                                     << "Autopilot needs an image";
    QTest::newRow("processing fails") << "processing"
                                      << "lies outside the image";
    QTest::newRow("canceled") << "cancel"
                              << "[CLI] Engine canceled processing";
}

// A file the engine cannot analyse or process fails alone; only a cancel ends the run.
void tst_CLIApplication::engineFailureOnSecondFile() {
    QFETCH(QString, failure);
    QFETCH(QString, logged);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QStringList inputs =
        copyFixtures({"images/sharp_p3_8x8.png", "images/Nikon_D300_lens_data_progressive.jpg",
                      "images/sharp_concert_grey_gamma22.jpg"},
                     dir.path());
    QVERIFY(!inputs.isEmpty());
    const CommandLine line(inputs);
    CLIApplication &cli = *line.cli;
    using Stage = BatchLaneScheduler::Stage;
    // The second file's request is replaced by one the engine refuses, so its own answer
    // never comes, as when the engine fails on it. A cancel comes once the first output is
    // handed to the writer: the first file is the small one, so that the second is still
    // being processed then.
    bool firstQueued = false;
    bool injected = false;
    const auto failSecond = [&] {
        // Looks for the engine that holds the batch's second file, number 1. If none does, the
        // loop ends at kLaneCount and the attempt is left to a later signal.
        int second = 0;
        while (second < BatchLaneScheduler::kLaneCount && cli.m_scheduler.file(second) != 1)
            ++second;
        if (second == BatchLaneScheduler::kLaneCount || injected)
            return;
        const Stage stage = cli.m_scheduler.stage(second);
        TEngineController &engine = cli.m_lanes[size_t(second)].engine;
        // Stage and engine status must both match, so that the refused request replaces one that
        // is already under way. If neither this nor another branch applies, the lambda returns
        // without marking the failure as injected.
        if (failure == "autopilot" && stage == Stage::Autopilot && engine.status() == "Analysing image")
            engine.autoPilot(QVariantMap{{"uid", "refused"}});
        else if (failure == "processing" && stage == Stage::Processing && engine.status() == "Processing")
            engine.procRequest(QRect());
        else if (failure == "cancel" && firstQueued && stage == Stage::Processing)
            engine.cancelProc();
        else
            return;
        // Reached only after a failure was caused. The signals keep coming, and this flag makes
        // later calls return early.
        injected = true;
    };
    // The second file may already be in processing when the first output is queued, so the cancel
    // is tried at once instead of waiting for the engine's next signal.
    connect(&cli.m_writer, &TImageWriter::saveImage, this, [&] {
        firstQueued = true;
        failSecond();
    });
    // Which engine takes the second file is settled during the run, so every engine is watched.
    for (auto &lane : cli.m_lanes) {
        connect(&lane.engine, &TEngineController::inputImageChanged, this, failSecond);
        connect(&lane.engine, &TEngineController::statusChanged, this, failSecond);
    }
    QTimer watchdog;
    armWatchdog(watchdog, cli, 60000);

    LogCapture capture;
    const AppContext context("models", "logs");
    // One failed file is enough for status 1, even when the other two are saved.
    QCOMPARE(cli.run(context), 1);
    QVERIFY(watchdog.isActive());
    QVERIFY(injected);
    QVERIFY2(capture.contains(logged, QtCriticalMsg), qPrintable(capture.messages().join('\n')));
    // The failing file never reaches the writer; the first output was queued before the
    // failure and is written in full.
    QVERIFY(!capture.contains("[CLI] Input image: \"" + inputs[1] + "\""));
    // The input lies in the same folder and keeps its format, so its output would have carried the
    // number 1.
    QVERIFY(!QFile::exists(dir.filePath("Nikon_D300_lens_data_progressive-1.jpg")));
    QVERIFY(QFileInfo(dir.filePath("sharp_p3_8x8-1.png")).size() > 0);
    const bool goesOn = failure != "cancel";
    if (goesOn)
        QVERIFY(capture.contains("[CLI] Engine returned error: \"" + inputs[1] + "\"", QtCriticalMsg));
    // QFileInfo reports size 0 for a file that does not exist, so after a cancel this checks that
    // the third output was not written.
    QCOMPARE(QFileInfo(dir.filePath("sharp_concert_grey_gamma22-1.jpg")).size() > 0, goesOn);
    // The first and third outputs when the run goes on, only the first after a cancel.
    QCOMPARE(capture.count("[CLI] Saved file:"), goesOn ? 2 : 1);
}

void tst_CLIApplication::readsKeepBatchOrder_data() {
    QTest::addColumn<int>("budgetMB"); // 0: the default bound
    QTest::addColumn<bool>("overlapping");
    QTest::newRow("several files read at once") << 0 << true;
    // Every file alone exceeds the bound: each is admitted only when the one before is done.
    QTest::newRow("bound below every image") << 1 << false;
}

void tst_CLIApplication::readsKeepBatchOrder() {
    QFETCH(int, budgetMB);
    QFETCH(bool, overlapping);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A slow raw read first, so that later files are read before it ends; an unreadable file
    // in the middle.
    const QStringList inputs =
        copyFixtures({"raw/Canon_PowerShot_G2_CRW_0304.CRW", "images/Nikon_D300_lens_data_progressive.jpg",
                      "raw/failure/exiftool_FujiFilm_S5Pro_stub.raf", "images/sharp_p3_8x8.png",
                      "raw/Kodak_DC50_DC0008L.KDC"},
                     dir.path());
    QVERIFY(!inputs.isEmpty());
    const QString bad = inputs[2];
    // The bound is read from the stored preferences, so it is set before the application is built.
    // At 0 nothing is stored and the default applies.
    if (budgetMB > 0)
        QSettings("Velmora", "Velmora Lumicor Alpha").setValue("batchMemoryBudgetMB", budgetMB);
    const QString out = dir.filePath("out");
    const CommandLine line(QStringList{"-f", "jpg", "-o", out} + inputs);
    CLIApplication &cli = *line.cli;
    QTimer watchdog;
    armWatchdog(watchdog, cli, 120000);
    LogCapture capture;
    const int status = cli.run(AppContext("models", "logs"));
    // Cleared before the checks, so that a failing one does not leave the tiny bound for other
    // tests.
    QSettings("Velmora", "Velmora Lumicor Alpha").clear();
    QVERIFY(watchdog.isActive());
    QCOMPARE(status, 1);
    // Five inputs less the unreadable one. The test does not create the out folder, so the run has
    // to.
    QCOMPARE(QDir(out).entryList(QDir::Files).size(), 4);

    const QStringList lines = capture.messages();
    // Gives the index of the first log line that contains the text, or -1 when there is none, so
    // positions can be compared as points in time.
    const auto firstLine = [&](const QString &text) {
        for (int i = 0; i < lines.size(); ++i) {
            if (lines[i].contains(text))
                return i;
        }
        return -1;
    };
    // Each stage takes the files in the batch's order. The failed read never reaches
    // Autopilot: it is reported in its turn, before the file after it is done there.
    for (const QString &stage :
         {QStringLiteral("[CLI] Loading file: \""), QStringLiteral("[CLI] Autopilot finished: \""),
          QStringLiteral("[CLI] Input image: \"")}) {
        // Starting at -1 makes one check cover two mistakes: a missing line is also -1 and fails
        // at > previous, just as a line in the wrong place does.
        int previous = -1;
        for (const QString &input : inputs) {
            // The unreadable file is announced as loading but takes no part in the later stages.
            if (input == bad && !stage.contains("Loading"))
                continue;
            const int at = firstLine(stage + input);
            QVERIFY2(at > previous, qPrintable(stage + input));
            previous = at;
        }
    }
    const int failure = firstLine("[CLI] Could not read file: \"" + bad);
    QVERIFY(failure > firstLine("[CLI] Loading file: \"" + bad));
    QVERIFY(failure < firstLine("[CLI] Autopilot finished: \"" + inputs[3]));
    // Files in flight: from the start of their read until their output is saved or their
    // failure is reported.
    int inFlight = 0;
    // The highest number of files in flight at any moment. Two loads before the first save give 2;
    // load, save, load, save gives 1.
    int most = 0;
    // A load raises the count before it is compared, so the file that just started is included. A
    // save or a failed read lowers it.
    for (const QString &message : lines) {
        if (message.contains("[CLI] Loading file:"))
            most = std::max(most, ++inFlight);
        else if (message.contains("[CLI] Saved file:") || message.contains("[CLI] Could not read file:"))
            --inFlight;
    }
    // Every file that was started has ended in exactly one save or read failure.
    QCOMPARE(inFlight, 0);
    // With the bound of 1 MB the count must never pass 1, which shows that each file waited for
    // the one before it.
    QCOMPARE(most > 1, overlapping);
    // Files could overlap merely by being in different stages, so this also requires the second
    // read to begin before any read has finished.
    if (overlapping)
        QVERIFY(firstLine("[CLI] Loading file: \"" + inputs[1]) < firstLine("[CLI] Image read finished"));
}

QTEST_GUILESS_MAIN(tst_CLIApplication)
#include "tst_cliapplication.moc"
