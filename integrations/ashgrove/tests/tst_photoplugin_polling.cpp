// Editing tasks against a real application process: the fake application stands in for
// the program and rewrites its files on a schedule.

#include "linuxfileservice.h"
#include "linuxworkspace.h"
#include "photoplugin.h"
#include "programinstances.h"
#include "recordinglog.h"
#include "systemclock.h"
#include "testhost.h"

#include <QtTest>
#include <cstdlib>
#include <fstream>

using namespace std::chrono_literals;

namespace {

// Settings for one start of the program, which steer() hands over as environment variables. The
// tests fill it by position, as in {300, 1, 60000, 0, {}}, so reordering the fields would silently
// change what they ask for.
struct FakeApplication {
    int stepMs = 300;
    // How many files to rewrite: 1 stops after the first, while 100 is more than any test passes
    // and so covers them all.
    int rewrite = 100;
    // Keeps the program open after its work; 60000 outlasts the tests that use it, so it does not
    // end by itself meanwhile.
    int lingerMs = 0;
    int exitStatus = 0;
    // Path of the file that receives the argument vector, each entry ended by a NUL byte.
    std::string record;
    std::string failure;
};

/// Sets what the next start of the fake application does. Call before the task starts
/// its threads.
bool steer(const FakeApplication &app) {
    // A started program inherits the environment as it is at that moment, so a later call does not
    // alter an instance already running. Every field is written, overwriting the old value, so no
    // setting carries over from an earlier test.
    return ::setenv("FAKEAPP_STEP_MS", std::to_string(app.stepMs).c_str(), 1) == 0 &&
           ::setenv("FAKEAPP_REWRITE", std::to_string(app.rewrite).c_str(), 1) == 0 &&
           ::setenv("FAKEAPP_LINGER_MS", std::to_string(app.lingerMs).c_str(), 1) == 0 &&
           ::setenv("FAKEAPP_EXIT", std::to_string(app.exitStatus).c_str(), 1) == 0 &&
           ::setenv("FAKEAPP_RECORD", app.record.c_str(), 1) == 0 &&
           ::setenv("FAKEAPP_FAIL", app.failure.c_str(), 1) == 0;
}

// QCOMPARE reports the differing entry of two string lists, which it cannot do for a std::vector
// of std::string.
QStringList toQt(const std::vector<std::string> &list) {
    QStringList out;
    for (const std::string &s : list)
        out << QString::fromStdString(s);
    return out;
}

// Keeps the order of the reports. Callers use first() and last() on the result, which need at
// least one report.
QList<int> doneCounts(const TestHost::Outcome &outcome) {
    QList<int> counts;
    for (const TestHost::Progress &p : outcome.progress)
        counts << int(p.done);
    return counts;
}

// A task that should end by itself is cancelled after this, so that a fault fails the test
// instead of hanging it.
constexpr std::chrono::milliseconds kSafetyCancel = 20s;

} // namespace

// Qt Test calls init() before each test function and each data row. A test then makes its files,
// steers the program, builds a plug-in and lets TestHost run the task to its end; steer() has to
// come before the start it is meant for.
class tst_PhotoPluginPolling : public QObject {
    Q_OBJECT
private slots:
    void init();
    void countsTheOutputsAsTheyAreRewritten();
    void cancelReturnsOnlyTheRewrittenOutputs();
    void applicationNotFound();
    void applicationQuittingEndsTheTask_data();
    void applicationQuittingEndsTheTask();
    void argumentVectorArrivesExactly();
    void followsTheInstanceThatTookTheFilesOver();
    void unrelatedCopyDoesNotHoldTheTask();
    void savingFailureIsReported();

private:
    std::unique_ptr<PhotoPlugin> makePlugin(const std::string &application);
    std::vector<std::string> makeFiles(const QStringList &names);

    std::unique_ptr<QTemporaryDir> m_dir;
    // Shared with the plug-in from makePlugin(), so that a test can read what the task logged.
    std::shared_ptr<RecordingLog> m_log;
    /// A copy of the fake application for each test, so that no instance another test left
    /// running passes for one of this test's.
    std::string m_fakeApplication;
};

// Replacing m_dir deletes the previous test's directory with its files and program copy. A QVERIFY
// that fails here makes Qt Test skip the test function, so the tests can rely on all three
// members.
void tst_PhotoPluginPolling::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_log = std::make_shared<RecordingLog>();
    const QString copy = m_dir->filePath("fakeapplication");
    QVERIFY(QFile::copy(ASHGROVE_FAKEAPP, copy));
    m_fakeApplication = copy.toStdString();
}

// Maps the plug-in's bundle identifier to the given path. The path need not exist:
// applicationNotFound() passes one that does not.
std::unique_ptr<PhotoPlugin> tst_PhotoPluginPolling::makePlugin(const std::string &application) {
    const std::map<std::string, std::string> installed{{PhotoPlugin::kBundleIdentifier, application}};
    return std::make_unique<PhotoPlugin>(
        PhotoPlugin::Services{std::make_shared<LinuxWorkspace>(std::string(), installed),
                              std::make_shared<LinuxFileService>(), std::make_shared<SystemClock>(), m_log});
}

// Returns the paths in the order of the names, so files[0] belongs to the first name. A name may
// contain a subdirectory, which argumentVectorArrivesExactly() creates beforehand.
std::vector<std::string> tst_PhotoPluginPolling::makeFiles(const QStringList &names) {
    std::vector<std::string> files;
    for (const QString &name : names)
        files.push_back(TestHost::makeFile(m_dir->path().toStdString(), name.toStdString()));
    return files;
}

void tst_PhotoPluginPolling::countsTheOutputsAsTheyAreRewritten() {
    const std::vector<std::string> files = makeFiles({"a.jpg", "b.JPG", "c.jpeg"});
    QVERIFY(steer({}));
    const auto plugin = makePlugin(m_fakeApplication);
    const TestHost::Outcome outcome = TestHost(*plugin).run(files, kSafetyCancel);

    QVERIFY(!outcome.cancelled);
    QVERIFY(!outcome.error);
    QCOMPARE(toQt(outcome.result.images), toQt(files));
    const QList<int> counts = doneCounts(outcome);
    QCOMPARE(counts.first(), 0);
    QCOMPARE(counts.last(), 3);
    // Equal neighbours are allowed: the passes are about 100 ms apart and the steps 300 ms, so the
    // same count is normally reported several times, as in 0, 0, 0, 1, 1.
    QVERIFY2(std::is_sorted(counts.begin(), counts.end()), qPrintable(QDebug::toString(counts)));
    for (const TestHost::Progress &p : outcome.progress) {
        QCOMPARE(p.total, std::uint64_t(3));
        QCOMPARE(p.text, std::string("Processing with Velmora Lumicor"));
    }
    // One pass each tenth of a second: never sooner, and on average not much later.
    for (std::size_t i = 1; i < outcome.progress.size(); ++i)
        QVERIFY(outcome.progress[i].at - outcome.progress[i - 1].at >= 100ms);
    const auto span = outcome.progress.back().at - outcome.progress.front().at;
    // n reports have n - 1 gaps between them. The divisor cannot be 0, because the checks above
    // found a first count of 0 and a last count of 3, hence at least two reports.
    QVERIFY(span / (outcome.progress.size() - 1) < 250ms);
    QVERIFY(toQt(m_log->lines()).contains("Started app"));
}

void tst_PhotoPluginPolling::cancelReturnsOnlyTheRewrittenOutputs() {
    // Only the first file is rewritten; the other two were there before and stay as they were.
    const std::vector<std::string> files = makeFiles({"a.jpg", "b.jpg", "c.png"});
    // The single rewrite, with its step of 300 ms, has to fall before the cancel at 500 ms. The
    // long linger keeps the program open, so that the cancel is what ends the task.
    QVERIFY(steer({300, 1, 60000, 0, {}}));
    const auto plugin = makePlugin(m_fakeApplication);
    const TestHost::Outcome outcome = TestHost(*plugin).run(files, 500ms);

    QVERIFY(outcome.cancelled);
    QVERIFY(!outcome.error);
    QCOMPARE(toQt(outcome.result.images), toQt({files[0]}));
    QCOMPARE(doneCounts(outcome).last(), 1);
    // The program the task started has ended with it: it can write nothing later.
    QVERIFY(!ProgramInstances::anyRunning(m_fakeApplication, 0, {}));
}

void tst_PhotoPluginPolling::applicationNotFound() {
    const std::vector<std::string> files = makeFiles({"a.jpg", "b.jpg", "x.DNG"});
    // No steer() here, since no program starts.
    const auto plugin = makePlugin(m_dir->filePath("not-installed").toStdString());
    const TestHost::Outcome outcome = TestHost(*plugin).run(files, kSafetyCancel);

    QVERIFY(!outcome.cancelled);
    // Progress is reported once, with nothing done, and no pass follows the failed launch.
    QCOMPARE(doneCounts(outcome), QList<int>{0});
    QVERIFY(outcome.error);
    QCOMPARE(outcome.error->code, long(PhotoPlugin::LaunchFailed));
    QCOMPARE(outcome.error->description,
             std::string("Velmora Lumicor Alpha could not be started: it is not installed"));
    // The inputs are there, untouched: they are no results.
    QVERIFY(outcome.result.images.empty());
    QCOMPARE(toQt(m_log->lines()),
             (QStringList{"App failed to launch", "App closed. Checking for saved files"}));
}

// Supplies the rows for the test of the same name without _data. rewrite is also the number of
// images expected back, and an errorCode of 0 stands for no error. In the second row an image and
// an error come back together: a failure does not discard what was already written.
void tst_PhotoPluginPolling::applicationQuittingEndsTheTask_data() {
    QTest::addColumn<int>("rewrite");
    QTest::addColumn<int>("exitStatus");
    QTest::addColumn<int>("errorCode");
    QTest::newRow("closed by the user") << 1 << 0 << 0;
    QTest::newRow("ended with a failure") << 1 << 3 << int(PhotoPlugin::ApplicationEndedAbnormally);
    QTest::newRow("ended without writing anything") << 0 << 0 << int(PhotoPlugin::NothingWritten);
}

void tst_PhotoPluginPolling::applicationQuittingEndsTheTask() {
    QFETCH(int, rewrite);
    QFETCH(int, exitStatus);
    QFETCH(int, errorCode);
    const std::vector<std::string> files = makeFiles({"a.jpg", "b.jpg", "c.jpg"});
    // With no linger the program ends by itself, long before the safety cancel.
    QVERIFY(steer({100, rewrite, 0, exitStatus, {}}));
    const auto plugin = makePlugin(m_fakeApplication);
    const TestHost::Outcome outcome = TestHost(*plugin).run(files, kSafetyCancel);

    QVERIFY(!outcome.cancelled);
    QCOMPARE(outcome.result.images.size(), std::size_t(rewrite));
    QCOMPARE(outcome.error ? int(outcome.error->code) : 0, errorCode);
}

void tst_PhotoPluginPolling::argumentVectorArrivesExactly() {
    QVERIFY(QDir(m_dir->path()).mkdir("with space"));
    // The space and the non-ASCII letters would show any splitting or re-encoding on the way to
    // the program.
    const std::vector<std::string> files =
        makeFiles({QString::fromUtf8("with space/Ä ö 1.jpg"), "IMG_1.CR2", "x.DNG"});
    const std::string record = m_dir->filePath("argv").toStdString();
    QVERIFY(steer({0, 0, 0, 0, record}));
    const auto plugin = makePlugin(m_fakeApplication);
    const TestHost::Outcome outcome = TestHost(*plugin).run(files, kSafetyCancel);
    QVERIFY(!outcome.cancelled);

    // An argument can hold a space or a line break but never a NUL, so splitting at NUL restores
    // the entries exactly.
    std::ifstream in(record, std::ios::binary);
    QVERIFY(in);
    std::vector<std::string> argv;
    for (std::string entry; std::getline(in, entry, '\0');)
        argv.push_back(entry);
    // The program's own path comes first, then the files in their given order, then the editor
    // argument. Its quotation marks are part of the argument, as no shell is there to remove them.
    const std::vector<std::string> expected{m_fakeApplication, files[0], files[1], files[2],
                                            "--editor=\"Capture One\""};
    QCOMPARE(toQt(argv), toQt(expected));
}

void tst_PhotoPluginPolling::followsTheInstanceThatTookTheFilesOver() {
    const std::vector<std::string> files = makeFiles({"a.jpg", "b.jpg", "c.jpg"});
    // The instance already serving the host: it takes the files over and rewrites them.
    QVERIFY(steer({400, 100, 0, 0, {}}));
    LinuxWorkspace workspace({}, {});
    // Started with the same files and editor argument as the task's own instance;
    // unrelatedCopyDoesNotHoldTheTask() starts its copy with neither.
    const Workspace::Launch running =
        workspace.openFiles(files, m_fakeApplication, {PhotoPlugin::kEditorArgument}, {});
    QVERIFY2(running.application, running.failure.c_str());
    // The instance the task starts hands the files over and ends at once.
    QVERIFY(steer({0, 0, 0, 0, {}}));
    const auto plugin = makePlugin(m_fakeApplication);
    const TestHost::Outcome outcome = TestHost(*plugin).run(files, kSafetyCancel);

    // Three images without a cancel mean that the task went on after its own instance had ended.
    QVERIFY(!outcome.cancelled);
    QVERIFY(!outcome.error);
    QCOMPARE(toQt(outcome.result.images), toQt(files));
}

void tst_PhotoPluginPolling::unrelatedCopyDoesNotHoldTheTask() {
    const std::vector<std::string> files = makeFiles({"a.jpg", "b.jpg"});
    // A copy the user opened by hand, serving no host, that stays open.
    QVERIFY(steer({0, 0, 60000, 0, {}}));
    LinuxWorkspace workspace({}, {});
    const Workspace::Launch unrelated = workspace.openFiles({}, m_fakeApplication, {}, {});
    QVERIFY2(unrelated.application, unrelated.failure.c_str());
    // Set up only after the launch is verified, because the lambda dereferences application. A
    // failing check returns early from the test, and the guard then still ends the copy.
    const auto stop = qScopeGuard([&] { unrelated.application->terminate(); });
    // The task's own window is closed without saving.
    QVERIFY(steer({0, 0, 0, 0, {}}));
    const auto plugin = makePlugin(m_fakeApplication);
    const TestHost::Outcome outcome = TestHost(*plugin).run(files, kSafetyCancel);

    QVERIFY2(!outcome.cancelled, "the task waited for the unrelated copy");
    QVERIFY(outcome.result.images.empty());
    QVERIFY(outcome.error);
    QCOMPARE(outcome.error->code, long(PhotoPlugin::NothingWritten));
    QCOMPARE(outcome.error->description, std::string("Velmora Lumicor Alpha ended without writing anything"));
    // Runs before the guard does, and shows that the task left the copy running as well as not
    // waiting for it.
    QVERIFY(!unrelated.application->isTerminated());
}

void tst_PhotoPluginPolling::savingFailureIsReported() {
    const std::vector<std::string> files = makeFiles({"a.jpg"});
    // The sixth field is the failure text, expected at the end of the description after the file's
    // path.
    QVERIFY(steer({0, 0, 0, 0, {}, "Cannot open output file"}));
    const auto plugin = makePlugin(m_fakeApplication);
    const TestHost::Outcome outcome = TestHost(*plugin).run(files, kSafetyCancel);

    QVERIFY(!outcome.cancelled);
    QVERIFY(outcome.result.images.empty());
    QVERIFY(outcome.error);
    QCOMPARE(outcome.error->code, long(PhotoPlugin::SavingFailed));
    QCOMPARE(outcome.error->description,
             "Velmora Lumicor Alpha could not save: " + files[0] + ": Cannot open output file");
}

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(tst_PhotoPluginPolling)
#include "tst_photoplugin_polling.moc"
