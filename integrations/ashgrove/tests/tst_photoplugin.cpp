/*
 * Checks the plug-in's logic against fakes, and then the built library through its entry points.
 * The fakes hold the files, the time, the application and the log in memory, so a polling run
 * takes no real time and file changes happen at exact moments. Two tables pin down which output
 * belongs to an input and when a file counts as rewritten; the polling case puts both rules to
 * work in one task.
 */
#include "fakefileservice.h"
#include "fakeworkspace.h"
#include "manualclock.h"
#include "outputwatch.h"
#include "photoplugin.h"
#include "recordinglog.h"
#include "testhost.h"

#include <QtTest>
#include <dlfcn.h>

using namespace std::chrono_literals;

namespace {

// A start time in the middle of a two-second step, with the time steps of file systems at hand.
const WallTime kStart = WallTime(1'700'000'001'250'000'000ns);

// Turns the strings into a type that QCOMPARE can print when two lists differ.
QStringList toQt(const std::vector<std::string> &list) {
    QStringList out;
    for (const std::string &s : list)
        out << QString::fromStdString(s);
    return out;
}

// Describes an existing file by the three values the cases vary: inode, size and modification
// time. It is not a directory unless the caller sets that afterwards.
FileStatus file(std::uint64_t inode, std::int64_t size, WallTime modified) {
    FileStatus status;
    status.exists = true;
    status.inode = inode;
    status.size = size;
    status.modified = modified;
    return status;
}

} // namespace

Q_DECLARE_METATYPE(FileStatus)

class tst_PhotoPlugin : public QObject {
    Q_OBJECT
private slots:
    void expectedOutput_data();
    void expectedOutput();
    void answersTheHostsQueries();
    void outputWatch_data();
    void outputWatch();
    void pollsEveryTenthOfASecondUntilAllAreWritten();
    void libraryEntryPointMakesThePlugin();
};

// Formats that can be written in place keep their path untouched, including the case of the
// extension; for the other inputs the extension gives way to .dng.
void tst_PhotoPlugin::expectedOutput_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::newRow("jpeg, upper case") << "/p/a.JPG"
                                      << "/p/a.JPG";
    // The new extension is lower case whatever the input's was: IMG_1.CR2 gives IMG_1.dng.
    QTest::newRow("raw, upper case") << "/p/IMG_1.CR2"
                                     << "/p/IMG_1.dng";
    // An upper-case DNG is already the output format and keeps its name. On a case-sensitive file
    // system x.dng would be a different file, and the watch would wait for the wrong one.
    QTest::newRow("dng, upper case") << "/p/x.DNG"
                                     << "/p/x.DNG";
    QTest::newRow("dng") << "/p/x.dng"
                         << "/p/x.dng";
    QTest::newRow("jpeg") << "/p/b.jpeg"
                          << "/p/b.jpeg";
    QTest::newRow("tiff, mixed case") << "/p/c.Tiff"
                                      << "/p/c.Tiff";
    QTest::newRow("heic") << "/p/d.heic"
                          << "/p/d.heic";
    QTest::newRow("webp") << "/p/e.webp"
                          << "/p/e.webp";
    QTest::newRow("pnm") << "/p/f.PNM"
                         << "/p/f.PNM";
    QTest::newRow("jpeg 2000") << "/p/g.j2k"
                               << "/p/g.j2k";
    QTest::newRow("photoshop file is not written in place") << "/p/h.psd"
                                                            << "/p/h.dng";
    QTest::newRow("gif is not written in place") << "/p/i.gif"
                                                 << "/p/i.dng";
    // Only a dot in the file name starts an extension. Cutting at the last dot of the whole path
    // would turn /p.v1/raw into /p.dng.
    QTest::newRow("no extension, dotted folder") << "/p.v1/raw"
                                                 << "/p.v1/raw.dng";
    QTest::newRow("space and non-ASCII letters")
        << QString::fromUtf8("/my photos/Ünïcode 1.NEF") << QString::fromUtf8("/my photos/Ünïcode 1.dng");
}

void tst_PhotoPlugin::expectedOutput() {
    QFETCH(QString, input);
    QFETCH(QString, output);
    QCOMPARE(QString::fromStdString(PhotoPlugin::expectedOutput(input.toStdString())), output);
}

void tst_PhotoPlugin::answersTheHostsQueries() {
    // The workspace has no application, which does not matter here: these queries are answered
    // without starting one.
    PhotoPlugin plugin({std::make_shared<FakeWorkspace>(nullptr), std::make_shared<FakeFileService>(),
                        std::make_shared<ManualClock>(kStart), std::make_shared<RecordingLog>()});
    // Filled with a recognisable value, so that the check at the end shows whether any of the
    // calls wrote to it.
    COError error{42, "untouched"};

    const std::vector<COPluginAction> actions =
        plugin.editingActionsWithFileInfo(COFileInfo{{"/p/a.jpg"}}, &error);
    QCOMPARE(actions.size(), std::size_t(1));
    QCOMPARE(actions[0].displayName, std::string("Process with Velmora Lumicor"));
    QCOMPARE(actions[0].imageName, std::string("icon.icns"));
    QCOMPARE(actions[0].identifier, std::string("processWithLumicor"));

    // The task has to hand back the inputs as they were given, so the raw file stays IMG_1.CR2
    // here and is not replaced by its expected output.
    const std::vector<std::string> files{"/p/a.jpg", "/p/IMG_1.CR2"};
    const auto tasks = plugin.tasksForAction(actions[0], files, &error);
    QCOMPARE(tasks.size(), std::size_t(1));
    QCOMPARE(tasks[0]->files(), files);
    QCOMPARE(tasks[0]->action().identifier, actions[0].identifier);
    QVERIFY(!tasks[0]->isCancelled());

    const CODictionary expected{{COSupportedFileFormatsKey, std::vector<COUInteger>{1, 2, 6, 7, 100}},
                                {COProcessFileFormatKey, COUInteger{7}}};
    QVERIFY(plugin.processingSettingsForAction(actions[0], &error) == expected);
    // Every bit of the mask is set.
    QCOMPARE(plugin.processingSettingsVisibilityForAction(actions[0]), ~COUInteger{0});

    QVERIFY(!plugin.settingsForAction(actions[0], {}, &error));
    COSettingCallbackAction callback = COSettingCallbackAction::None;
    QVERIFY(!plugin.didUpdateValue(COValue{true}, COActionSetting{"s", COValue{false}}, actions[0], {},
                                   &callback, &error));
    QVERIFY(plugin.validateSettings({}, actions[0], &error));

    // None of these ever fails.
    QCOMPARE(error.code, 42L);
}

// A file counts when it differs from its earlier state and its time is not clearly older than the
// start. The rows take these conditions apart, so that neither a recent time nor a change is
// enough alone.
void tst_PhotoPlugin::outputWatch_data() {
    QTest::addColumn<FileStatus>("before");
    QTest::addColumn<FileStatus>("after");
    QTest::addColumn<bool>("counted");
    // kStart lies 1.25 s into a two-second step.
    const WallTime stepStart = kStart - 1250ms;
    // An hour before the start, far outside any rounding of file times.
    const FileStatus old = file(1, 10, kStart - 1h);
    const FileStatus missing;
    FileStatus directory = file(3, 0, kStart + 1s);
    directory.isDirectory = true;

    QTest::newRow("untouched") << old << old << false;
    // The time alone would pass as recent enough, but nothing differs from the state before, so
    // the file is not counted.
    QTest::newRow("untouched, stamped within the start's time step")
        << file(1, 10, stepStart) << file(1, 10, stepStart) << false;
    QTest::newRow("rewritten in place") << old << file(1, 11, kStart + 300ms) << true;
    // A file's time may lie slightly before the start, here by 3 ms, although it was written after
    // it.
    QTest::newRow("rewritten at once, stamped by a clock that trails")
        << old << file(1, 11, kStart - 3ms) << true;
    // With two-second steps the time is rounded down: a write just after second 1.25 is stamped 0,
    // which is 1.25 s before the start and must still count.
    QTest::newRow("rewritten on a file system with two-second times")
        << old << file(1, 11, stepStart) << true;
    QTest::newRow("appeared") << missing << file(2, 5, kStart + 1s) << true;
    // Size and time are equal, so only the inode, 1 before and 7 after, gives the replacement
    // away.
    QTest::newRow("replaced by another file of the same size and time")
        << file(1, 10, stepStart) << file(7, 10, stepStart) << true;
    // The size shows a change, but a time two hours before the start is too old for any rounding
    // to explain.
    QTest::newRow("rewritten with an old time kept") << old << file(1, 11, kStart - 2h) << false;
    // The folder is new and its time is recent; being a directory is what rules it out.
    QTest::newRow("a folder appeared") << missing << directory << false;
    QTest::newRow("still missing") << missing << missing << false;
    QTest::newRow("removed") << old << missing << false;
}

void tst_PhotoPlugin::outputWatch() {
    QFETCH(FileStatus, before);
    QFETCH(FileStatus, after);
    QFETCH(bool, counted);
    const std::string path = "/p/a.jpg";
    FakeFileService files;
    if (before.exists)
        files.set(path, before);
    // The watch has to be made between the two states: it sees the file as it was before and looks
    // again when asked to count.
    const OutputWatch watch(files, {path}, kStart);
    if (after.exists)
        files.set(path, after);
    else
        files.remove(path);

    QCOMPARE(watch.countRewritten(), std::size_t(counted ? 1 : 0));
    QCOMPARE(toQt(watch.rewrittenOutputs()), counted ? QStringList{"/p/a.jpg"} : QStringList{});
}

// The application in this case never ends by itself, so the run can only finish because all three
// outputs have been written.
void tst_PhotoPlugin::pollsEveryTenthOfASecondUntilAllAreWritten() {
    const auto files = std::make_shared<FakeFileService>();
    const auto clock = std::make_shared<ManualClock>(kStart);
    const auto log = std::make_shared<RecordingLog>();
    PhotoPlugin plugin(
        {std::make_shared<FakeWorkspace>(std::make_shared<FakeRunningApplication>()), files, clock, log});
    // Both existing files are an hour old, so neither counts until it is rewritten. IMG_1.dng does
    // not exist yet and has to appear.
    files->set("/p/a.jpg", file(1, 10, kStart - 1h));
    files->set("/p/x.DNG", file(2, 10, kStart - 1h));
    // Events run inside the clock's sleep, after the time has moved on, so the file is stamped 300
    // ms after the start and the count that follows that sleep includes it.
    clock->at(300ms, [&] { files->rewrite("/p/a.jpg", clock->now()); });
    clock->at(600ms, [&] { files->set("/p/IMG_1.dng", file(3, 10, clock->now())); });
    clock->at(900ms, [&] { files->rewrite("/p/x.DNG", clock->now()); });

    const COFileHandlingPluginTask task(plugin.editingActionsWithFileInfo({}, nullptr).front(),
                                        {"/p/a.jpg", "/p/IMG_1.CR2", "/p/x.DNG"});
    QList<int> counts;
    QList<qint64> times;
    COError error{0, {}};
    const COPluginActionImageResult result = plugin.startEditingTask(
        task, &error,
        [&](const COFileHandlingPluginTask &reported, COUInteger done, COUInteger total,
            const std::string &text) {
            // A failed QCOMPARE in here marks the test as failed but returns only from this
            // callback; the polling goes on.
            QCOMPARE(&reported, &task);
            QCOMPARE(total, COUInteger{3});
            QCOMPARE(text, std::string("Processing with Velmora Lumicor"));
            counts << int(done);
            times << std::chrono::duration_cast<std::chrono::milliseconds>(clock->now() - kStart).count();
        });

    // One report follows each 100 ms sleep. The changes at 300, 600 and 900 ms raise the count in
    // the third, sixth and ninth report, and the ninth is the last because all three are done.
    QCOMPARE(counts, (QList<int>{0, 0, 1, 1, 1, 2, 2, 2, 3}));
    QCOMPARE(times, (QList<qint64>{100, 200, 300, 400, 500, 600, 700, 800, 900}));
    QVERIFY(std::all_of(clock->sleeps().begin(), clock->sleeps().end(), [](auto d) { return d == 100ms; }));
    // The raw input is represented by the file made from it, IMG_1.dng, while the other two come
    // back under their own paths.
    QCOMPARE(toQt(result.images), (QStringList{"/p/a.jpg", "/p/IMG_1.dng", "/p/x.DNG"}));
    QCOMPARE(error.code, 0L);
    QCOMPARE(toQt(log->lines()), (QStringList{"Started app", "App closed. Checking for saved files"}));
}

void tst_PhotoPlugin::libraryEntryPointMakesThePlugin() {
    std::string failure;
    const TestHost::LoadedPlugin plugin = TestHost::loadPlugin(ASHGROVE_LIBRARY, &failure);
    QVERIFY2(plugin, failure.c_str());
    // Only the entry points leave the library; its own classes stay inside.
    void *library = dlopen(ASHGROVE_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    // RTLD_NOLOAD loads nothing and gives a handle only if the library is already in the process,
    // as loadPlugin left it.
    QVERIFY(library);
    // The lookup takes the mangled name of PhotoPlugin::expectedOutput, so it has to follow any
    // change to that method's signature: a name that no longer exists is not found either.
    QVERIFY(!dlsym(
        library, "_ZN11PhotoPlugin14expectedOutputERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE"));
    // The entry point returns only the base type; the host's other interfaces are reached from it
    // by dynamic_cast, so the plug-in object has to implement both of these.
    const auto *editing = dynamic_cast<const COEditingPlugin *>(plugin.get());
    QVERIFY(editing);
    QVERIFY(dynamic_cast<const COVariantProcessing *>(plugin.get()));
    const std::vector<COPluginAction> actions = editing->editingActionsWithFileInfo({}, nullptr);
    QCOMPARE(actions.size(), std::size_t(1));
    QCOMPARE(actions[0].identifier, std::string("processWithLumicor"));
}

QTEST_GUILESS_MAIN(tst_PhotoPlugin)
#include "tst_photoplugin.moc"
