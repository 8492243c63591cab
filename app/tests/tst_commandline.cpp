// The program as a user runs it: help, option errors, exit statuses, log files and the
// crash reporter. Each case starts the built program in this test's isolated home.
#include "programrun.h"
#include "testfixtures.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

QString crashDatabase() {
    return QFileInfo(logDirectory() + "/../crashpad").absoluteFilePath();
}

// QDir::Time puts the newest file first, so value(0) is the log of the latest run. A directory
// that does not exist gives an empty list.
QStringList logFiles() {
    return QDir(logDirectory()).entryList({"*.vmlog"}, QDir::Files, QDir::Time);
}

// A file that cannot be opened gives a null string, which compares equal to an empty one. That is
// why helpText() checks the line count before it uses the golden text.
QString readText(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Matches the prefix of one log line: time stamp, a duration with two decimals, a hex field and
// the level. For example, "[2030-01-02 03:04:05.678,   1.25 ms] [7f00] Info  | " fits. Levels are
// padded to five characters, hence the two spaces after Info. MultilineOption lets ^ match at
// every line start, so count() can count lines.
const QRegularExpression
    kLogLine(QStringLiteral(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}, [ \d]{2}\d\.\d\d )"
                            R"( ?(ns|μs|ms|s|m|h|d)\] \[[0-9a-f]+\] (Debug|Info |Warn |Error|Fatal) \| )"),
             QRegularExpression::MultilineOption);

} // namespace

// The cases share no members; what links them is the disk, where the started programs leave logs,
// crash reports and settings. QtTest runs the slots in the order declared here and calls a slot
// ending in _data first, to fill the table for its partner.
class tst_CommandLine : public QObject {
    Q_OBJECT
private slots:
    void init();
    void helpText_data();
    void helpText();
    void optionErrors_data();
    void optionErrors();
    void helpAndErrorsInOrder_data();
    void helpAndErrorsInOrder();
    void logEchoOnlyWithLog();
    void twoInstancesInOneSecondKeepTwoLogs();
    void startPrunesToTenNewest();
    void crashMidBatchNamesFilesAndLeavesReport();
    void missingHandlerIsLoggedAndRunGoesOn();
};

// QtTest calls this before each test function and again before each data row. The exact counts of
// logs and reports further down hold only because both directories are gone when a case starts.
// Settings are not reset here.
void tst_CommandLine::init() {
    QDir(logDirectory()).removeRecursively();
    QDir(crashDatabase()).removeRecursively();
}

void tst_CommandLine::helpText_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("--help") << QStringList{"--help"};
    QTest::newRow("-h with --cli") << QStringList{"--cli", "-h"};
    QTest::newRow("upper case") << QStringList{"--HELP"};
}

void tst_CommandLine::helpText() {
    QFETCH(QStringList, arguments);
    const QString golden = readText(QStringLiteral(VELMORA_SOURCE_DIR "/app/tests/data/cli-help.txt"));
    // Stops the test if the golden file could not be read. When the number of help lines changes,
    // this count and the one in missingHandlerIsLoggedAndRunGoesOn() change with the file.
    QCOMPARE(golden.count('\n'), 23);
    const Run run = runProgram(arguments);
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, golden);
    QCOMPARE(run.err, QString()); // quiet: the log goes to its file only
    QVERIFY(newestLog().contains("Log directory:"));
}

// Each row holds the arguments, the whole of standard error and the exit status. A refused option
// or value ends with 253, while a command line that parses but yields no image ends with 255. The
// markers %file and %dir stand for paths that exist only once optionErrors() has made its
// temporary directory.
void tst_CommandLine::optionErrors_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("err");
    QTest::addColumn<int>("status");
    const QString formats = "Expected one of: jpg, jpeg, png, tif, tiff, dng, or preserve.";
    // The value comes back in lower case and runs straight into the list of formats; there is no
    // space between them and no line break at the end.
    QTest::newRow("format webp") << QStringList{"--cli", "--format", "WebP"}
                                 << "Invalid file format specified:webp" + formats << 253;
    QTest::newRow("quality 101")
        << QStringList{"--cli", "-q", "101"}
        << "[CLI] Invalid JPEG quality given\nExpected number from 0 to 100, but got 101\n"
        << 253;
    // A value that begins with a dash still belongs to --quality, so the message must treat -5 as
    // a number out of range and not as an unknown option.
    QTest::newRow("quality -5")
        << QStringList{"--cli", "--quality", "-5"}
        << "[CLI] Invalid JPEG quality given\nExpected number from 0 to 100, but got -5\n"
        << 253;
    QTest::newRow("quality high") << QStringList{"--cli", "-q", "high"}
                                  << "[CLI] Invalid JPEG quality given: high\nExpected number from 0 to 100\n"
                                  << 253;
    // 99999999999 exceeds the largest 32-bit int, 2147483647. The expected wording is therefore
    // the one for text that is no number, like "high", and not the one for 101.
    QTest::newRow("quality too large") << QStringList{"--cli", "-q", "99999999999"}
                                       << "[CLI] Invalid JPEG quality given: 99999999999\n"
                                          "Expected number from 0 to 100\n"
                                       << 253;
    QTest::newRow("png level 11")
        << QStringList{"--cli", "-c", "11"}
        << "[CLI] Invalid PNG compression given\nExpected number from 0 to 10, but got 11\n"
        << 253;
    QTest::newRow("png level x") << QStringList{"--cli", "-c", "x"}
                                 << "[CLI] Invalid PNG compression given: x\nExpected number from 0 to 10\n"
                                 << 253;
    QTest::newRow("bit depth 12") << QStringList{"--cli", "-d", "12"}
                                  << "Invalid bit depth given\nExpected either 8 or 16, but got 12\n"
                                  << 253;
    QTest::newRow("bit depth deep") << QStringList{"--cli", "-d", "deep"}
                                    << "Invalid bit depth given: deep\nExpected either 8 or 16.\n"
                                    << 253;
    QTest::newRow("tiff compression") << QStringList{"--cli", "-tc", "Brotli"}
                                      << "Invalid TIFF compression given: brotli\n"
                                         "Expected one of \"none\", \"lzw\", or \"zip\"\n"
                                      << 253;
    QTest::newRow("unknown option") << QStringList{"--cli", "--show-settings"}
                                    << "Unknown argument: --show-settings\n"
                                    << 253;
    QTest::newRow("single dash") << QStringList{"--cli", "-"} << "Unknown argument: -\n" << 253;
    // After the double dash, --help is an ordinary path. No help is printed, and the run ends with
    // 255 because that path does not exist.
    QTest::newRow("double dash ends the options")
        << QStringList{"--cli", "--", "--help"}
        << "[CLI] Invalid file or directory path:--help\nNo valid image files passed\n"
        << 255;
    QTest::newRow("flag prefix is no flag")
        << QStringList{"--cli", "--helpme"} << "Unknown argument: --helpme\n"
        << 253;
    QTest::newRow("value missing") << QStringList{"--cli", "--quality"}
                                   << "Missing value for option: --quality\n"
                                   << 253;
    QTest::newRow("output is a file") << QStringList{"--cli", "-o", "%file"} << "Invalid output path: %file\n"
                                      << 253;
    QTest::newRow("no such path")
        << QStringList{"--cli", "%file", "nothing-here"}
        << "[CLI] Invalid file or directory path:nothing-here\nNo valid image files passed\n"
        << 255;
    QTest::newRow("no files") << QStringList{"--cli"} << "No valid image files passed\n" << 255;
    QTest::newRow("folder without images") << QStringList{"--cli", "%dir"} << "No valid image files passed\n"
                                           << 255;
}

void tst_CommandLine::optionErrors() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, err);
    QFETCH(int, status);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath("plain.txt");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QVERIFY(QDir(dir.path()).mkdir("empty"));
    for (QString &a : arguments)
        a.replace("%file", file).replace("%dir", dir.filePath("empty"));
    // Only %file needs replacing here, because no expected message contains %dir.
    err.replace("%file", file);

    const Run run = runProgram(arguments);
    QCOMPARE(run.err, err);
    QCOMPARE(run.out, QString());
    QCOMPARE(run.status, status);
}

void tst_CommandLine::helpAndErrorsInOrder_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("help");
    QTest::newRow("error before help stops parsing") << QStringList{"--cli", "--bogus", "--help"} << false;
    QTest::newRow("help before error") << QStringList{"--cli", "--help", "--bogus"} << true;
}

void tst_CommandLine::helpAndErrorsInOrder() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, help);
    const Run run = runProgram(arguments);
    // Status 0 is expected for both orders, although an unknown option without --help ends with
    // 253 in optionErrors().
    QCOMPARE(run.status, 0);
    QCOMPARE(run.err, QString("Unknown argument: --bogus\n"));
    QCOMPARE(run.out, help ? readText(VELMORA_SOURCE_DIR "/app/tests/data/cli-help.txt") : QString());
}

void tst_CommandLine::logEchoOnlyWithLog() {
    const Run run = runProgram({"--cli", "--log"});
    QCOMPARE(run.status, 255);
    // Every logged line goes to standard error in the file's format, the file gets the same.
    QVERIFY2(run.err.contains(QRegularExpression(kLogLine.pattern() + "Log directory: \"",
                                                 QRegularExpression::MultilineOption)),
             qPrintable(run.err));
    QVERIFY(run.err.contains("Info  | [CLI] Running CLI "));
    // The line break right before the text shows that the user's message is printed plain, without
    // a log prefix, even when the log is echoed.
    QVERIFY(run.err.contains("\nNo valid image files passed\n"));
    const QString log = newestLog();
    QVERIFY(log.contains("Info  | [CLI] Running CLI \n"));
    // Every line break must belong to a line with the full prefix. A message spread over two lines
    // would add a break but no match, and the counts would differ.
    QCOMPARE(log.count(kLogLine), log.count('\n'));
}

// Both processes are started before either is waited for, so their start-ups overlap. Two files
// with one "Log directory:" line each show that neither run overwrote the other's log or wrote
// into it.
void tst_CommandLine::twoInstancesInOneSecondKeepTwoLogs() {
    QProcess first, second;
    first.start(kProgram, {"--help"});
    second.start(kProgram, {"--help"});
    QVERIFY(first.waitForFinished(kRunTimeoutMs));
    QVERIFY(second.waitForFinished(kRunTimeoutMs));
    const QStringList logs = logFiles();
    QCOMPARE(logs.size(), 2);
    for (const QString &name : logs) {
        const QString log = readText(QDir(logDirectory()).filePath(name));
        QCOMPARE(log.count("Log directory:"), 1);
    }
}

// Makes twelve old logs, with old-0 the oldest. The start must remove old-0 and old-1, keep the
// ten from old-2 to old-11 and add its own log: 12 - 2 + 1 = 11 files.
void tst_CommandLine::startPrunesToTenNewest() {
    QVERIFY(QDir().mkpath(logDirectory()));
    // Two days back makes all twelve older than the log the program is about to write, and the
    // one-second steps give them a definite order.
    const QDateTime old = QDateTime::currentDateTime().addDays(-2);
    for (int i = 0; i < 12; ++i) {
        QFile file(QDir(logDirectory()).filePath(QString("old-%1.vmlog").arg(i)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.setFileTime(old.addSecs(i), QFileDevice::FileModificationTime));
    }
    QCOMPARE(runProgram({"--help"}).status, 0);
    const QStringList logs = logFiles();
    QCOMPARE(logs.size(), 11);
    QVERIFY(!logs.contains("old-0.vmlog"));
    QVERIFY(!logs.contains("old-1.vmlog"));
}

// A crash in the middle of a batch names the files in hand and those left, and leaves a local
// report that holds no upload token.
void tst_CommandLine::crashMidBatchNamesFilesAndLeavesReport() {
    const QString token = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    {
        // The inner block matters: the QSettings destructor writes pending values to disk, so they
        // are there before the program starts. The host ends in .invalid, a reserved domain that
        // does not resolve, so no upload can succeed.
        QSettings settings("Velmora", "Velmora Lumicor Alpha");
        settings.setValue("crashReportUploadAddress", "https://crash.invalid/submit/");
        settings.setValue("crashReportUploadToken", token);
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList inputs;
    for (int i = 0; i < 8; ++i) {
        inputs << TestFixtures::copy("raw/Canon_PowerShot_G2_CRW_0304.CRW", dir.path(),
                                     QStringLiteral("crw%1.crw").arg(i));
        QVERIFY(!inputs.last().isEmpty());
    }
    QProcess program;
    program.start(kProgram, QStringList{"--cli", "-o", dir.filePath("out")} + inputs);
    QVERIFY(program.waitForStarted());
    // The crash comes from outside once the second file is being read, as a fault would.
    QTRY_VERIFY_WITH_TIMEOUT(newestLog().contains("[CLI] Loading file: \"" + inputs[1] + "\""),
                             kRunTimeoutMs);
    QCOMPARE(::kill(pid_t(program.processId()), SIGSEGV), 0);
    QVERIFY(program.waitForFinished(kRunTimeoutMs));
    // CrashExit means that the signal ended the process. Writing the report must not turn the
    // crash into an ordinary exit.
    QCOMPARE(program.exitStatus(), QProcess::CrashExit);
    QVERIFY(newestLog().contains("Info  | Starting Crashpad handler"));

    const QString err = QString::fromUtf8(program.readAllStandardError());
    QVERIFY2(err.contains("The program crashed on file '" + inputs[1] + "'\n"), qPrintable(err));
    QVERIFY2(err.contains("Not processed: '" + inputs.last() + "'\n"), qPrintable(err));
    QVERIFY(!err.contains("Not processed: '" + inputs[1] + "'"));

    const QFileInfoList reports = QDir(crashDatabase() + "/reports").entryInfoList({"*.json"}, QDir::Files);
    QCOMPARE(reports.size(), 1);
    const QJsonObject report =
        QJsonDocument::fromJson(readText(reports.first().filePath()).toUtf8()).object();
    QCOMPARE(report.value("signal").toInt(), 11);
    // The default of true makes a report without this field fail, instead of passing as not
    // uploaded.
    QCOMPARE(report.value("uploaded").toBool(true), false);
    const QJsonObject annotations = report.value("annotations").toObject();
    QCOMPARE(annotations.value("appName").toString(), QString("Velmora Lumicor Alpha"));
    QCOMPARE(annotations.value("appVersion").toString(), QString("1.1.6.0.rc"));
    const QString attached = report.value("attachments").toArray().first().toString();
    // The attachment must be the log of the crashed run, which is the newest one because nothing
    // was started after it.
    QCOMPARE(QFileInfo(attached).fileName(), logFiles().value(0));
    // The upload token is configuration and a credential: neither logged nor stored.
    QVERIFY(!readText(reports.first().filePath()).contains(token));
    QVERIFY(!newestLog().contains(token));
    // init() leaves settings alone, so the address and token are removed here before the next case
    // starts the program in the same home.
    QSettings("Velmora", "Velmora Lumicor Alpha").clear();
}

void tst_CommandLine::missingHandlerIsLoggedAndRunGoesOn() {
    // A copy of the program in a bundle without a crash handler; its libraries are linked.
    QTemporaryDir bundle;
    QVERIFY(bundle.isValid());
    QVERIFY(QDir(bundle.path()).mkdir("bin"));
    const QString copy = bundle.filePath("bin/velmora-lumicor-alpha");
    QVERIFY(QFile::copy(kProgram, copy));
    QVERIFY(QFile::link(VELMORA_BINARY_DIR "/lib", bundle.filePath("lib")));

    // The first argument names the real bundle, which has a handler: the program must look
    // beside its own file, not where its caller says it is.
    QProcess process;
    process.setProgram("/bin/bash");
    // bash takes the first argument after the script as $0 and the next as $1, so exec -a runs the
    // copy while giving it the path of kProgram as its own name. Because exec replaces the shell,
    // the exit status and output read below are those of the program.
    process.setArguments({"-c", "exec -a \"$0\" \"$1\" --help", kProgram, copy});
    process.start();
    QVERIFY(process.waitForFinished(kRunTimeoutMs));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(process.readAllStandardOutput().count('\n'), 23);

    const QString log = newestLog();
    QVERIFY(log.contains("Error | Crashpad handler executable does not exist, cannot start crashpad. \n"));
    QVERIFY(log.contains("Error | Crashpad handler expected to be found at:"));
    QVERIFY(!log.contains("Starting Crashpad handler"));
}

QTEST_GUILESS_MAIN(tst_CommandLine)
#include "tst_commandline.moc"
