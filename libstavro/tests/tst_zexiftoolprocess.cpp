/*
 * Tests an object that keeps one ExifTool process running, sends it commands and pairs each answer
 * with its command id. Some tests run the installed tool; two run a shell script with scripted
 * answers, so that stray lines and wrong markers can be produced at will. Answers arrive as
 * signals: a test starts the process, waits until it has started, sends commands and lets the
 * event loop run until a spy has recorded the result. Command ids come from a counter outside the
 * process object, so the tests that need known ids set it first.
 */
#include "zexiftoolprocess.h"
#include "zexiftoolprocess_p.h"

#include <testfixtures.h>

#include <QtTest>

namespace {

constexpr char kExifTool[] = "/usr/bin/exiftool";
// An upper limit, not a delay: each wait ends as soon as its event arrives, so only a failing test
// takes the full 20 seconds.
constexpr int kWaitMs = 20000;

/// A stand-in tool whose output is scripted: it answers each "-execute" with stray lines
/// before its await marker, a last line running into {ready}, and, for the argument -mismatch,
/// a wrong id on standard error.
constexpr char kFakeTool[] = R"sh(
while IFS= read -r line; do
  case "$line" in
    "{await"*) id=$line ;;
    -mismatch) mismatch=1 ;;
    -execute)
      printf 'stray line\n%s\nfirst line\r\nlast line{ready}\n' "$id"
      if [ -n "$mismatch" ]; then printf '{await0000000001}\n{ready}\n' >&2; else printf '%s\n{ready}\n' "$id" >&2; fi
      mismatch= ;;
    false) exit 0 ;;
  esac
done
)sh";

// Returns the script's path, or an empty string when the file can't be opened, written or made
// executable; callers must check for that before they start it.
QString writeFakeTool(const QString &dir) {
    const QString path = dir + "/fake-exiftool.sh";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(kFakeTool) < 0)
        return QString();
    // The write is buffered, so closing the file brings the script to disk before a shell reads
    // it.
    file.close();
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) ? path : QString();
}

} // namespace

class tst_ZExifToolProcess : public QObject {
    Q_OBJECT
private slots:
    // When this check fails, Qt Test runs none of the other tests, so they can use the directory
    // without checking it again.
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void idsWrapAround();
    void commandText_data();
    void commandText();
    void refusesCommands_data();
    void refusesCommands();
    void missingProgram_data();
    void missingProgram();
    void runsRealExifTool();
    void fileNamesAreNotOptions();
    void readsMarkers();
    void syncErrorMovesOn();

private:
    QTemporaryDir m_dir;
};

// After the highest id, 2000000000, counting resumes at 1 and skips 0, because command() returns 0
// for a refused command.
void tst_ZExifToolProcess::idsWrapAround() {
    using namespace ZExifToolProcessPrivate;
    setNextCommandId(CMD_ID_MAX);
    QCOMPARE(takeCommandId(), 2000000000);
    QCOMPARE(takeCommandId(), 1);
    QCOMPARE(takeCommandId(), 2);
}

// The echo3 column says whether the command must print {ready} on standard output itself. ExifTool
// leaves out its own {ready} under -q and -T, and without one the end of the answer would not be
// seen. The -TagsFromFile row expects the extra marker even beside -json, which needs none alone.
void tst_ZExifToolProcess::commandText_data() {
    QTest::addColumn<QList<QByteArray>>("args");
    QTest::addColumn<bool>("echo3");
    QTest::newRow("-ver") << QList<QByteArray>{"-ver"} << false;
    QTest::newRow("-json alone") << QList<QByteArray>{"-json", "/a.jpg"} << false;
    QTest::newRow("-T") << QList<QByteArray>{"-T", "/a.jpg"} << true;
    QTest::newRow("-json -TagsFromFile") << QList<QByteArray>{"-json", "-TagsFromFile", "/a.jpg"} << true;
    QTest::newRow("-q") << QList<QByteArray>{"-q", "/a.jpg"} << true;
    QTest::newRow("-QUIET any case") << QList<QByteArray>{"-QUIET", "/a.jpg"} << true;
    QTest::newRow("-Table any case") << QList<QByteArray>{"-Table", "/a.jpg"} << true;
}

void tst_ZExifToolProcess::commandText() {
    QFETCH(QList<QByteArray>, args);
    QFETCH(bool, echo3);
    QStringList expected;
    for (const QByteArray &arg : args)
        expected << QString::fromUtf8(arg);
    // ExifTool prints the -echo1 and -echo2 texts before it runs the command, on standard output
    // and standard error in turn. Id 7 is padded to ten digits, the width of the highest id, so
    // every marker has the same length.
    expected << "-echo1"
             << "{await0000000007}"
             << "-echo2"
             << "{await0000000007}";
    if (echo3)
        expected << "-echo3"
                 << "{ready}";
    expected << "-echo4"
             << "{ready}"
             << "-execute"
             << "";
    // Splitting at line feeds leaves an empty last item, which proves that the text ends with a
    // line feed after -execute; the tool could not read that line as complete without it.
    QCOMPARE(ZExifToolProcessPrivate::commandText(7, args).split('\n'), expected);
}

// Arguments are sent one per line, so a line break inside one would split it: the second row would
// smuggle in an -execute of its own.
void tst_ZExifToolProcess::refusesCommands_data() {
    QTest::addColumn<QList<QByteArray>>("args");
    QTest::newRow("empty") << QList<QByteArray>{};
    QTest::newRow("line feed") << QList<QByteArray>{"-ver\n-execute"};
    QTest::newRow("carriage return") << QList<QByteArray>{"-ver\r"};
}

void tst_ZExifToolProcess::refusesCommands() {
    QFETCH(QList<QByteArray>, args);
    ZExifToolProcess process;
    QCOMPARE(process.command({"-ver"}), 0); // before start
    process.setProgram(kExifTool);
    process.start();
    QVERIFY(process.waitForStarted(kWaitMs));
    QCOMPARE(process.command(args), 0);
    process.terminate();
    // Checked before the wait below, so the refusal must follow from terminate() itself and not
    // from the process having ended.
    QCOMPARE(process.command({"-ver"}), 0); // after terminate
    QVERIFY(process.waitForFinished(kWaitMs));
}

void tst_ZExifToolProcess::missingProgram_data() {
    QTest::addColumn<QString>("exiftool");
    QTest::addColumn<QString>("perl");
    QTest::addColumn<QString>("message");
    QTest::newRow("no tool") << "/no/such/exiftool"
                             << ""
                             << "ExifTool does not exists or exec permission is missing";
    QTest::newRow("tool not executable") << TestFixtures::path("README.md") << ""
                                         << "ExifTool does not exists or exec permission is missing";
    QTest::newRow("no perl") << kExifTool << "/no/such/perl"
                             << "Perl does not exists or exec permission is missing";
}

void tst_ZExifToolProcess::missingProgram() {
    QFETCH(QString, exiftool);
    QFETCH(QString, perl);
    QFETCH(QString, message);
    ZExifToolProcess process;
    QSignalSpy errors(&process, &ZExifToolProcess::errorOccurred);
    process.setProgram(exiftool, perl);
    process.start();
    // No event loop has run since start(), so the error must be emitted from within that call.
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).value<QProcess::ProcessError>(), QProcess::FailedToStart);
    QCOMPARE(process.error(), QProcess::FailedToStart);
    QCOMPARE(process.errorString(), message);
    QCOMPARE(process.state(), QProcess::NotRunning);
}

void tst_ZExifToolProcess::runsRealExifTool() {
    ZExifToolProcess process;
    QSignalSpy completed(&process, &ZExifToolProcess::cmdCompleted);
    QSignalSpy finished(&process, &ZExifToolProcess::finished);
    process.setProgram(kExifTool, "/usr/bin/perl");
    process.start();
    QVERIFY(process.waitForStarted(kWaitMs));
    QVERIFY(process.isRunning());
    // The expected warning must be registered before the call that prints it, and the test fails
    // if it doesn't appear.
    QTest::ignoreMessage(QtWarningMsg, "ZExifToolProcess::setProgram: ExifTool is already running");
    process.setProgram("/elsewhere");
    QTest::ignoreMessage(QtWarningMsg, "ZExifToolProcess::start: ExifTool is already running");
    process.start();

    // Two commands queue and run in order.
    const int version = process.command({"-ver"});
    const QString photo = TestFixtures::path("images/Nikon_P6000_DSCN0010_gps.jpg");
    // With -n the tool gives Orientation as the number 1 instead of a text, which the comparison
    // below relies on.
    const int json = process.command({"-json", "-n", "-Orientation", "-Make"}, {photo});
    QVERIFY(version > 0 && json > 0 && json != version);
    QVERIFY(process.isBusy());
    QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 2, kWaitMs);
    QCOMPARE(completed.at(0).at(0).toInt(), version);
    // A spy entry holds the signal's arguments: 0 is the command id, 2 the standard output and 3
    // the standard error.
    QCOMPARE(completed.at(0).at(2).toByteArray().trimmed(), QByteArray("12.57"));
    QCOMPARE(completed.at(1).at(0).toInt(), json);
    const QJsonObject object =
        QJsonDocument::fromJson(completed.at(1).at(2).toByteArray()).array().first().toObject();
    QCOMPARE(object.value("Make").toString(), QString("NIKON"));
    QCOMPARE(object.value("Orientation").toInt(), 1);
    QVERIFY(completed.at(1).at(3).toByteArray().isEmpty());
    QVERIFY(!process.isBusy());

    process.terminate();
    // terminate() returns before the process has ended; the exit status and code are valid only
    // after this signal.
    QVERIFY(finished.wait(kWaitMs));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(finished.at(0).at(0).toInt(), 0);
}

void tst_ZExifToolProcess::fileNamesAreNotOptions() {
    // A file whose name is an option: given as a file, it is read, not obeyed.
    const QString name = "-Orientation=3.jpg";
    QVERIFY(QFile::copy(TestFixtures::path("images/Nikon_P6000_DSCN0010_gps.jpg"), m_dir.filePath(name)));
    // The bare name starts with a dash only when it is relative, so the tool's file has to lie in
    // the current directory.
    QVERIFY(QDir::setCurrent(m_dir.path()));
    ZExifToolProcess process;
    QSignalSpy completed(&process, &ZExifToolProcess::cmdCompleted);
    process.setProgram(kExifTool);
    process.start();
    QVERIFY(process.waitForStarted(kWaitMs));
    QVERIFY(process.command({"-json", "-n", "-Make"}, {name}) > 0);
    QVERIFY(completed.wait(kWaitMs));
    const QJsonArray array = QJsonDocument::fromJson(completed.at(0).at(2).toByteArray()).array();
    QCOMPARE(array.size(), 1);
    QCOMPARE(array.first().toObject().value("Make").toString(), QString("NIKON"));
    // The full path in the answer shows that the relative name was made absolute before the tool
    // read it.
    QCOMPARE(array.first().toObject().value("SourceFile").toString(), m_dir.filePath(name));
}

void tst_ZExifToolProcess::readsMarkers() {
    const QString tool = writeFakeTool(m_dir.path());
    QVERIFY(!tool.isEmpty());
    ZExifToolProcess process;
    QSignalSpy completed(&process, &ZExifToolProcess::cmdCompleted);
    process.setProgram(tool, "/bin/sh");
    process.start();
    QVERIFY(process.waitForStarted(kWaitMs));
    const int id = process.command({"-anything"});
    QVERIFY(id > 0);
    QVERIFY(completed.wait(kWaitMs));
    QCOMPARE(completed.at(0).at(0).toInt(), id);
    // The stray line before the marker is dropped; "\r\n" loses its "\r"; the text before
    // {ready} on the last line stays.
    QCOMPARE(completed.at(0).at(2).toByteArray(), QByteArray("first line\nlast line"));
    // On standard error the script prints {ready} directly after the await marker, so nothing is
    // left once both are removed.
    QCOMPARE(completed.at(0).at(3).toByteArray(), QByteArray());
}

// The script answers command 41 with id 41 on standard output but id 1 on standard error. That
// answer must be dropped with a critical message, without blocking the queued command 42.
void tst_ZExifToolProcess::syncErrorMovesOn() {
    const QString tool = writeFakeTool(m_dir.path());
    QVERIFY(!tool.isEmpty());
    ZExifToolProcess process;
    QSignalSpy completed(&process, &ZExifToolProcess::cmdCompleted);
    process.setProgram(tool, "/bin/sh");
    process.start();
    QVERIFY(process.waitForStarted(kWaitMs));
    // Fixes the ids beforehand, since the expected message contains them and has to be registered
    // before the command is sent.
    ZExifToolProcessPrivate::setNextCommandId(41);
    QTest::ignoreMessage(QtCriticalMsg, "ZExifToolProcess::readOutput: Sync error between CmdID(41), "
                                        "outChannel(41) and errChannel(1)");
    QCOMPARE(process.command({"-mismatch"}), 41);
    QCOMPARE(process.command({"-fine"}), 42);
    // The wait ends at the first completion. That it is 42, and the only one, shows that 41 was
    // never reported as completed.
    QVERIFY(completed.wait(kWaitMs));
    QCOMPARE(completed.count(), 1);
    QCOMPARE(completed.at(0).at(0).toInt(), 42);
}

// Creates an application object without a GUI; the process signals and the spies' waits need its
// event loop.
QTEST_GUILESS_MAIN(tst_ZExifToolProcess)
#include "tst_zexiftoolprocess.moc"
