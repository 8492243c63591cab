// Whole runs across two processes: the test host loads the plug-in, which starts the fake
// application through the channel.

#include "channellock.h"
#include "filterhostrun.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

// Both paths under VELMORA_BINARY_DIR are fixed at compile time, so the test runs against the
// programs of its own build tree.
const QString kFakeApp = QStringLiteral(VELMORA_BINARY_DIR "/tests/filter-fakeapp");
// The name install() gives to whatever it puts in the folder. The rows for a missing or unusable
// program differ only in what lies under this name.
const QString kProgramName = QStringLiteral("velmora-lumicor-alpha");

} // namespace

// Each test first calls install() to decide what the plug-in will find as its application, then
// runs the host once and compares the labelled lines of its output. The two tables split the runs
// by outcome: answered() demands the inverted image and a full record, while failed() compares the
// alert text and, where a row asks for it, an untouched document.
class tst_FilterRun : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this once before the other slots. If a check fails here, none of them run.
    void initTestCase();
    void answered_data();
    void answered();
    void failed_data();
    void failed();
    void withoutDescriptorSuite();
    void fullRuntimeDirectory();
    void cancelEndsTheApplication();
    void secondRunRefused();

private:
    /// Points the "InstallDir" setting at a folder holding program as the application.
    void install(const QString &program);
    static FilterHostRun run(const QStringList &arguments, const QString &fakeMode = QString());

    // Holds the "install" folder that install() empties and fills again for each run. The
    // directory is deleted together with the test object.
    QTemporaryDir m_root;
};

void tst_FilterRun::initTestCase() {
    QVERIFY(m_root.isValid());
    QVERIFY(QFileInfo(kFakeApp).isExecutable());
}

// Three words select special cases: "folder", "plain" and "not a program". Other non-empty text is
// taken as the path of a program to link to, and an empty string leaves the folder empty.
void tst_FilterRun::install(const QString &program) {
    const QString dir = m_root.filePath(QStringLiteral("install"));
    // Clears what the previous row left under the same name, since QFile::link() does not
    // overwrite an existing file. A link in the folder is removed without touching the program it
    // points to.
    QDir(dir).removeRecursively();
    QVERIFY(QDir().mkpath(dir));
    const QString target = dir + QLatin1Char('/') + kProgramName;
    if (program == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(target));
    } else if (program == QLatin1String("plain") || program == QLatin1String("not a program")) {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a program\n");
        file.close();
        // The owner's execute bit is the only difference between the two files. Without it the
        // expected alert is "not installed" and no plane is read; with it the run gets as far as a
        // failed launch.
        if (program == QLatin1String("not a program"))
            QVERIFY(file.setPermissions(file.permissions() | QFile::ExeOwner));
    } else if (!program.isEmpty()) {
        QVERIFY(QFile::link(program, target));
    }
    QVERIFY(FilterHostRun::writeInstallSetting(dir));
}

FilterHostRun tst_FilterRun::run(const QStringList &arguments, const QString &fakeMode) {
    QProcessEnvironment env;
    // With no mode given, the variable is left out of the environment instead of being set to an
    // empty value.
    if (!fakeMode.isEmpty())
        env.insert(QStringLiteral("VELMORA_FAKE_APP_MODE"), fakeMode);
    return FilterHostRun::run(arguments, env);
}

// The report column holds a fragment of the recorded text, so a row names just the fields it is
// about. Every rowBytes value expected here is the next multiple of 16 strictly above twice the
// width: 7 gives 14 and then 16, 37 gives 74 and then 80, 64 gives 128 and then 144.
void tst_FilterRun::answered_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("reads");  // requests per document plane
    QTest::addColumn<QString>("report"); // what the application saw, in the recorded 'upsc'
    QTest::newRow("RGB 8-bit")
        << QStringList{} << "48 48 48"
        << "\"mode\":1,\"width\":64,\"height\":48,\"rowBytes\":144,\"grayscale\":0,\"mask\":0";
    // Together with the two play-info rows further down, this fixes how the mode is chosen:
    // "--plip 1" alone gives 2, "--plip 1" with "--play-info 2" gives 0, and "--plip 0" with
    // "--play-info 2" gives 1, the same as with neither option.
    QTest::newRow("host that tells its play state") << QStringList{"--plip", "1"} << "48 48 48"
                                                    << "\"mode\":2,";
    // The colour planes take 48 requests each, one per row of the document, while the transparency
    // plane is expected in a single request.
    QTest::newRow("RGB 16-bit with transparency")
        << QStringList{"--mode", "11", "--transparency"} << "48 48 48 1"
        << "\"mask\":1";
    QTest::newRow("grey 8-bit") << QStringList{"--mode", "1", "--width", "7"} << "48"
                                << "\"width\":7,\"height\":48,\"rowBytes\":16,\"grayscale\":1";
    QTest::newRow("grey 16-bit with transparency") << QStringList{"--mode", "10", "--transparency"} << "48 1"
                                                   << "\"grayscale\":1,\"mask\":1";
    // The host keeps what lies outside its selection; the plug-in hands over the rectangle.
    QTest::newRow("selection") << QStringList{"--selection"} << "48 48 48"
                               << "\"width\":64,\"height\":48";
    // The rectangle is given as top, left, bottom, right: 40 - 3 = 37 wide and 20 - 5 = 15 high.
    // Each plane of this smaller area is expected in one request.
    QTest::newRow("part of the document") << QStringList{"--filter", "5,3,20,40"} << "1 1 1"
                                          << "\"width\":37,\"height\":15,\"rowBytes\":80";
    QTest::newRow("32-bit coordinates") << QStringList{"--big-document", "--mode", "11"} << "48 48 48"
                                        << "\"width\":64";
    QTest::newRow("32-bit coordinates, part of the document")
        << QStringList{"--big-document", "--filter", "5,3,20,40"} << "1 1 1"
        << "\"width\":37,\"height\":15";
    QTest::newRow("replayed without the dialog")
        << QStringList{"--plip", "1", "--play-info", "2", "--descriptor", "dnos=replayed"} << "48 48 48"
        << "\"mode\":0,";
    QTest::newRow("no play in progress") << QStringList{"--plip", "0", "--play-info", "2"} << "48 48 48"
                                         << "\"mode\":1,";
    // Without the suite the run must still succeed, with zero for the profile size and sum and
    // "0.0.0" as the version.
    QTest::newRow("no property suite")
        << QStringList{"--no-property-suite"} << "48 48 48"
        << "\"mode\":1,\"width\":64,\"height\":48,\"rowBytes\":144,\"grayscale\":0,"
           "\"mask\":0,\"icc\":0,\"iccSum\":0,\"version\":\"0.0.0\"";
    // The profile bytes are (31 i + 7) mod 256 for i below 100; they add up to 12838.
    QTest::newRow("recorded descriptor unreadable")
        << QStringList{"--fail-descriptor-conversion", "--descriptor", "dnos=replayed"} << "48 48 48"
        << "\"dnos\":\"{}\"}";
    // The version is packed one byte per part: 0x18 is 24, 0x01 is 1 and 0x02 is 2, which gives
    // "24.1.2".
    QTest::newRow("colour profile") << QStringList{"--icc-size", "100", "--host-version", "0x180102"}
                                    << "48 48 48"
                                    << "\"icc\":100,\"iccSum\":12838,\"version\":\"24.1.2\"";
}

void tst_FilterRun::answered() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, reads);
    QFETCH(QString, report);
    install(kFakeApp);
    const FilterHostRun r = run(arguments);
    QCOMPARE(r.err, QString());
    QCOMPARE(r.line(QStringLiteral("parameters result")), QStringLiteral("0"));
    // The " writes" after the counts makes the number of planes exact: "48 48 48" cannot match a
    // run that also read a fourth plane.
    QVERIFY2(
        r.line(QStringLiteral("start result")).startsWith(QStringLiteral("0 reads ") + reads + " writes"),
        qPrintable(r.out));
    QCOMPARE(r.line(QStringLiteral("finish result")), QStringLiteral("0"));
    QCOMPARE(r.line(QStringLiteral("checksum")), r.line(QStringLiteral("inverted")));
    // Guards the comparison above, which would also hold if the inverted and the original image
    // had the same checksum.
    QVERIFY(r.line(QStringLiteral("checksum")) != r.line(QStringLiteral("original")));
    const QString descriptor = r.line(QStringLiteral("descriptor"));
    QVERIFY2(descriptor.contains(report), qPrintable(descriptor));
    QVERIFY(descriptor.contains(QStringLiteral("manu=1")));
    // Recorded settings must reach the application when the host can convert them. The row with
    // the failing conversion is left out because its report column expects "{}" instead.
    if (arguments.contains(QStringLiteral("dnos=replayed")) &&
        !arguments.contains(QStringLiteral("--fail-descriptor-conversion")))
        QVERIFY(descriptor.contains(QStringLiteral("\"dnos\":\"replayed\"")));
    // Nothing may outlive the run: the host must find neither a leftover segment nor a child
    // process.
    QCOMPARE(r.line(QStringLiteral("segments")), QStringLiteral("none"));
    QCOMPARE(r.line(QStringLiteral("children")), QStringLiteral("none"));
}

void tst_FilterRun::failed_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("fakeMode");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("start");  // how the start line begins
    QTest::addColumn<QString>("alert");  // standard error of the whole run
    QTest::addColumn<bool>("unchanged"); // the document kept as it was
    const QString fake = kFakeApp;
    // Ends before the counts, so rows using it accept any number of reads and writes.
    const QString cancelled = QStringLiteral("-128 reads");
    // Known before the document is read: not one request.
    const QString unread = QStringLiteral("-128 reads 0 0 0 writes");
    // A cancel by the user is silent. It returns the same -128 as the failures below, so the empty
    // alert is what tells them apart.
    QTest::newRow("cancel in the application")
        << fake << "cancel" << QStringList{} << cancelled << "" << true;
    QTest::newRow("application failure")
        << fake << "fail" << QStringList{} << cancelled << "Cannot Proceed: The engine refused the image.\n"
        << true;
    // The message must be cut at 255 characters, and the alert must still end properly after them.
    QTest::newRow("message without terminator") << fake << "long-message" << QStringList{} << cancelled
                                                << "Cannot Proceed: " + QString(255, 'x') + "\n"
                                                << true;
    QTest::newRow("crash") << fake << "crash" << QStringList{} << cancelled
                           << "Cannot Proceed: Error: plug-in has crashed.\n"
                           << true;
    QTest::newRow("exit without answer")
        << fake << "exit" << QStringList{} << cancelled << "Cannot Proceed: Error: plug-in has crashed.\n"
        << true;
    QTest::newRow("unknown status") << fake << "status-7" << QStringList{} << cancelled
                                    << "Cannot Proceed: Error: unknown.\n"
                                    << true;
    QTest::newRow("unsupported mode") << fake << "" << QStringList{"--mode", "4"} << cancelled
                                      << "Cannot Proceed: Error: Unsupported image mode.\n"
                                      << true;
    QTest::newRow("no program") << ""
                                << "" << QStringList{} << unread
                                << "Cannot Proceed: Error: Velmora Lumicor Alpha is not installed.\n"
                                << true;
    QTest::newRow("a folder, not a program")
        << "folder"
        << "" << QStringList{} << unread << "Cannot Proceed: Error: Velmora Lumicor Alpha is not installed.\n"
        << true;
    QTest::newRow("not executable") << "plain"
                                    << "" << QStringList{} << unread
                                    << "Cannot Proceed: Error: Velmora Lumicor Alpha is not installed.\n"
                                    << true;
    // The file passes the check for an executable, so the failure only shows when it is started.
    // That is why this row does not claim that nothing was read.
    QTest::newRow("cannot be started")
        << "not a program"
        << "" << QStringList{} << cancelled << "Cannot Proceed: Error: launch plug-in failure.\n"
        << true;
    QTest::newRow("colour plane not delivered")
        << fake << "" << QStringList{"--fail-read-plane", "1"} << cancelled
        << "Cannot Proceed: Error: cannot get image data.\n"
        << true;
    // The last column is false, so failed() makes no claim about the pixels here, although the run
    // ends with -128 and an alert.
    QTest::newRow("settings mutex left locked") << fake << "hold-mutex" << QStringList{} << cancelled
                                                << "Cannot Proceed: Error: cannot take back the settings.\n"
                                                << false;
    // This row and the next one succeed in spite of the application's odd behaviour: the start
    // result is 0 and Finish is expected to run.
    QTest::newRow("settings text without terminator") << fake << "unterminated" << QStringList{} << "0 reads"
                                                      << "" << false;
    QTest::newRow("answers, then ends later") << fake << "linger" << QStringList{} << "0 reads"
                                              << "" << false;
    // A peer's sizes are not taken: the plug-in writes back with its own.
    QTest::newRow("answer with other row bytes")
        << fake << "lie-rowbytes" << QStringList{} << cancelled
        << "Cannot Proceed: Error: the answer does not match the image.\n"
        << true;
    QTest::newRow("answer in grey for a colour image")
        << fake << "lie-grayscale" << QStringList{} << cancelled
        << "Cannot Proceed: Error: the answer does not match the image.\n"
        << true;
}

void tst_FilterRun::failed() {
    QFETCH(QString, program);
    QFETCH(QString, fakeMode);
    QFETCH(QStringList, arguments);
    QFETCH(QString, start);
    QFETCH(QString, alert);
    QFETCH(bool, unchanged);
    install(program);
    const FilterHostRun r = run(arguments, fakeMode);
    // Compares the whole of standard error, so a second alert or a stray warning fails the row as
    // well.
    QCOMPARE(r.err, alert);
    QVERIFY2(r.line(QStringLiteral("start result")).startsWith(start), qPrintable(r.out));
    // Hosts call no Finish after a Start that failed.
    QCOMPARE(r.line(QStringLiteral("finish result")),
             start.startsWith('0') ? QStringLiteral("0") : QString());
    if (unchanged)
        QCOMPARE(r.line(QStringLiteral("checksum")), r.line(QStringLiteral("original")));
    const QString descriptor = r.line(QStringLiteral("descriptor"));
    // Text that lacks its terminator must be recorded with a bounded length of 1023 bytes.
    if (fakeMode == QLatin1String("unterminated"))
        QVERIFY2(descriptor.contains(QStringLiteral("dnos=<1023 bytes>")), qPrintable(descriptor));
    if (fakeMode == QLatin1String("cancel") || fakeMode == QLatin1String("fail")) {
        // Recorded as they were before the run: nothing of the application's.
        QVERIFY2(descriptor.contains(QStringLiteral("upsc={} vers=1")), qPrintable(descriptor));
        QVERIFY(descriptor.contains(QStringLiteral("manu=0")));
    }
    QCOMPARE(r.line(QStringLiteral("segments")), QStringLiteral("none"));
    QCOMPARE(r.line(QStringLiteral("children")), QStringLiteral("none"));
}

// Recording the parameters is optional: without the suite the image must still come back inverted
// and Finish must succeed.
void tst_FilterRun::withoutDescriptorSuite() {
    install(kFakeApp);
    const FilterHostRun r = run({QStringLiteral("--no-descriptor-suite")});
    QCOMPARE(r.err, QString());
    QVERIFY2(r.line(QStringLiteral("start result")).startsWith(QStringLiteral("0 reads")), qPrintable(r.out));
    QCOMPARE(r.line(QStringLiteral("finish result")), QStringLiteral("0"));
    QCOMPARE(r.line(QStringLiteral("checksum")), r.line(QStringLiteral("inverted")));
    // Searches the raw output for the bare label on a line of its own, so any recorded value after
    // it would fail the check.
    QVERIFY2(r.out.contains(QStringLiteral("\ndescriptor\n")), qPrintable(r.out)); // nothing recorded
}

void tst_FilterRun::fullRuntimeDirectory() {
    install(kFakeApp);
    // Calls the host directly because run() of this class can only set the fake application's
    // mode. LD_PRELOAD makes the dynamic linker load the library ahead of the others, so its
    // functions take precedence.
    QProcessEnvironment env;
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(VELMORA_BINARY_DIR "/tests/filter-nospace.so"));
    const FilterHostRun r = FilterHostRun::run({}, env);
    QCOMPARE(r.err,
             QStringLiteral("Cannot Proceed: Error: there is no space left for the image exchange.\n"));
    // The lack of space must be noticed before the first plane is requested.
    QVERIFY2(r.line(QStringLiteral("start result")).startsWith(QStringLiteral("-128 reads 0 0 0")),
             qPrintable(r.out));
    QCOMPARE(r.line(QStringLiteral("checksum")), r.line(QStringLiteral("original")));
    QCOMPARE(r.line(QStringLiteral("segments")), QStringLiteral("none"));
    QCOMPARE(r.line(QStringLiteral("children")), QStringLiteral("none"));
}

void tst_FilterRun::cancelEndsTheApplication() {
    install(kFakeApp);
    const FilterHostRun r =
        run({QStringLiteral("--cancel-after"), QStringLiteral("300")}, QStringLiteral("hang"));
    QCOMPARE(r.err, QString());
    // The counts place the cancel in time: every plane has been read, so the application has its
    // image, and nothing has been written back yet.
    QVERIFY2(
        r.line(QStringLiteral("start result")).startsWith(QStringLiteral("-128 reads 48 48 48 writes 0 0 0")),
        qPrintable(r.out));
    QCOMPARE(r.line(QStringLiteral("checksum")), r.line(QStringLiteral("original")));
    QCOMPARE(r.line(QStringLiteral("segments")), QStringLiteral("none"));
    QCOMPARE(r.line(QStringLiteral("children")), QStringLiteral("none"));
    // The application hangs, so a run that waited for its answer instead of ending it would go
    // past this limit.
    QVERIFY2(r.elapsedMs < 20000, qPrintable(QString::number(r.elapsedMs)));
}

void tst_FilterRun::secondRunRefused() {
    install(kFakeApp);
    // The test process itself plays the part of the run in progress. The lock is a named variable
    // so that it lives until the test returns; a temporary would be gone before the host starts.
    const filterchannel::ChannelLock running;
    QVERIFY(running.acquired());
    const FilterHostRun r = run({});
    QCOMPARE(r.err,
             QStringLiteral(
                 "Cannot Proceed: Error: Velmora Lumicor Alpha is already working on another image.\n"));
    // The refusal must come before any of the document is read.
    QVERIFY(r.line(QStringLiteral("start result")).startsWith(QStringLiteral("-128 reads 0 0 0")));
    QCOMPARE(r.line(QStringLiteral("checksum")), r.line(QStringLiteral("original")));
}

// Creates a QCoreApplication, so the test needs no display. The moc file has to be included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_FilterRun)
#include "tst_filterrun.moc"
