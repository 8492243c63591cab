/*
 * Drives the filter plug-in within one process, with TestHost playing the image editor. Some tests
 * go through PluginMain with a selector and check the result code and what is left in the host's
 * record, parameters block or descriptor; others call a routine directly, after setting the
 * globals it works on. gFilterRecord, gParams and psActionDescriptor can still point into the host
 * of an earlier test, which is gone by then, so a direct call needs them set afresh. The last
 * tests use a settings file and a child process in place of the host.
 */
#include "about.h"
#include "alertpresenter.h"
#include "childprocess.h"
#include "cvqipc.h"
#include "filterhostrun.h"
#include "filterrects.h"
#include "installlocation.h"
#include "pixelexchange.h"
#include "pluginstate.h"
#include "scriptparameters.h"
#include "testhost.h"
#include "waitdialog.h"

#include <QDir>
#include <QFile>
#include <QtTest>

// C linkage keeps the name unmangled, so this declaration meets the plug-in's definition at link
// time. The signature has to agree with PluginMainProc, the type TestHost::call takes.
extern "C" void PluginMain(std::int16_t selector, void *pluginParamBlock, std::intptr_t *data,
                           std::int16_t *result);

using namespace filterplugin;
using filterchannel::FilterParameters;

namespace {

// Takes the place of the plug-in's dialogs: it keeps the texts it is given and answers choose()
// with a preset button number, so nothing waits for a user. The default 1000 is the OK button of
// the about rows.
class RecordingPresenter : public AlertPresenter {
public:
    void alert(const std::string &messageText, const std::string &informativeText) override {
        alerts << QString::fromStdString(messageText + ": " + informativeText);
    }
    int choose(const std::string &, const std::vector<std::string> &buttons) override {
        buttonTitles = buttons;
        return answer;
    }
    void log(const std::string &line) override { lines << QString::fromStdString(line); }

    QStringList alerts;
    QStringList lines;
    std::vector<std::string> buttonTitles;
    int answer = 1000;
};

// Views the host's block in place, without a copy, and needs a Parameters call first, as
// parametersBlock() is null until then. Tests that change settings cast the const away and write
// into that same block.
const FilterParameters &parameters(const TestHost &host) {
    return *reinterpret_cast<const FilterParameters *>(host.parametersBlock());
}

/// Makes the host's record the current one, as the entry point does, for calling the
/// plug-in's routines directly.
void enter(TestHost &host) {
    gFilterRecord = &host.record();
    // In the published interface a host goes by the 32-bit rectangles only when the plug-in has
    // set this flag; otherwise the 16-bit ones count, which cannot hold a column such as 40,000.
    if (host.record().bigDocumentData)
        host.record().bigDocumentData->PluginUsing32BitCoordinates = 1;
}

} // namespace

class tst_FilterPlugin : public QObject {
    Q_OBJECT
private slots:
    // Qt calls this after each row. The presenter set in about() is a local there, so the plug-in
    // must not keep its address for the next row.
    void cleanup() { setAlertPresenter(nullptr); }
    void conversions_data();
    void conversions();
    void requestsPerPlane_data();
    void requestsPerPlane();
    void prepareSpace_data();
    void prepareSpace();
    void parametersResetPrepareKeeps();
    void handleFailures_data();
    void handleFailures();
    void replay_data();
    void replay();
    void replayedTextKeepsItsTerminator();
    void finishReplacesRecordedDescriptor();
    void about_data();
    void about();
    void installLocation_data();
    void installLocation();
    void noProgressBound_data();
    void noProgressBound();
};

void tst_FilterPlugin::conversions_data() {
    QTest::addColumn<QString>("routine");
    QTest::addColumn<int>("in");
    QTest::addColumn<int>("out");
    // Eight-bit samples are scaled by 128, so 255 becomes 32640. The way back divides by 128 and
    // drops the remainder.
    QTest::newRow("8-bit 255 reads") << "read8" << 255 << 32640;
    QTest::newRow("8-bit 0 reads") << "read8" << 0 << 0;
    QTest::newRow("8-bit 32640 writes") << "write8" << 32640 << 255;
    QTest::newRow("8-bit 0x7FFF writes") << "write8" << 0x7FFF << 255;
    // 0x8000 divided by 128 would be 256, one more than fits, and is held at 255.
    QTest::newRow("8-bit 0x8000 writes") << "write8" << 0x8000 << 255;
    QTest::newRow("8-bit 0x7F80 writes") << "write8" << 0x7F80 << 255;
    // 0x7F7F is 32639, one short of 255 x 128, and so falls to 254 without rounding.
    QTest::newRow("8-bit 0x7F7F writes") << "write8" << 0x7F7F << 254;
    // The limit lies between 0x8000, still written as 255, and 0x8001: from there up a value is
    // written as 0, not held at the top.
    QTest::newRow("8-bit 0x8001 writes") << "write8" << 0x8001 << 0;
    QTest::newRow("8-bit 0xFFFF writes") << "write8" << 0xFFFF << 0;
    // The host's 16-bit maximum is 0x8000 and the plug-in's 0x7FFF, so the two are exchanged on
    // the way in and out. The value just below, 0x7FFE, passes unchanged in both directions.
    QTest::newRow("16-bit 0x8000 reads") << "read16" << 0x8000 << 0x7FFF;
    QTest::newRow("16-bit 0x7FFF writes") << "write16" << 0x7FFF << 0x8000;
    QTest::newRow("16-bit 0x7FFE reads") << "read16" << 0x7FFE << 0x7FFE;
    QTest::newRow("16-bit 0x7FFE writes") << "write16" << 0x7FFE << 0x7FFE;
    QTest::newRow("16-bit 0 reads") << "read16" << 0 << 0;
    QTest::newRow("16-bit 0 writes") << "write16" << 0 << 0;
    QTest::newRow("16-bit 0x9000 writes") << "write16" << 0x9000 << 0;
    // Reading a 16-bit mask takes one off, as 0x1235 to 0x1234, while writing leaves the value
    // alone, even one above 0x8000.
    QTest::newRow("mask 0x1235 reads") << "readMask16" << 0x1235 << 0x1234;
    QTest::newRow("mask 0x8000 reads") << "readMask16" << 0x8000 << 0x7FFF;
    QTest::newRow("mask 0x7FFF writes") << "writeMask16" << 0x7FFF << 0x7FFF;
    QTest::newRow("mask 0x9000 writes") << "writeMask16" << 0x9000 << 0x9000;
}

void tst_FilterPlugin::conversions() {
    QFETCH(QString, routine);
    QFETCH(int, in);
    QFETCH(int, out);
    const auto v = std::uint16_t(in);
    // No row expects -1, so a misspelt routine name in the table fails the comparison.
    int got = -1;
    if (routine == QLatin1String("read8"))
        got = readSample8(std::uint8_t(in));
    else if (routine == QLatin1String("write8"))
        got = writeSample8(v);
    else if (routine == QLatin1String("read16"))
        got = readSample16(v);
    else if (routine == QLatin1String("write16"))
        got = writeSample16(v);
    else if (routine == QLatin1String("readMask16"))
        got = readMask16(v);
    else if (routine == QLatin1String("writeMask16"))
        got = writeMask16(v);
    QCOMPARE(got, out);
}

void tst_FilterPlugin::requestsPerPlane_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("filterRight");
    QTest::addColumn<bool>("bigDocument");
    QTest::addColumn<int>("requests");
    // A whole image is asked for row by row, which makes 3000 requests for 3000 rows however wide
    // they are. A filter rectangle that leaves out a single column already makes a partial image,
    // fetched in one request.
    QTest::newRow("whole 4000 x 3000") << 4000 << 3000 << 4000 << true << 3000;
    QTest::newRow("one pixel narrower") << 3000 << 2000 << 2999 << true << 1;
    QTest::newRow("whole, 16-bit record") << 4000 << 3000 << 4000 << false << 3000;
    // Too wide for the record's 16-bit whole size: the big-document record's size counts.
    QTest::newRow("whole 40000 x 20") << 40000 << 20 << 40000 << true << 20;
}

void tst_FilterPlugin::requestsPerPlane() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, filterRight);
    QFETCH(bool, bigDocument);
    QFETCH(int, requests);
    TestHost::Options options;
    options.width = width;
    options.height = height;
    options.filter = VRect32{0, 0, height, filterRight};
    options.bigDocument = bigDocument;
    // One grey plane is enough, since only plane 0 is counted, and it keeps the large documents of
    // the table affordable.
    options.mode = plugInModeGrayScale;
    TestHost host(options);
    enter(host);
    const bool partial = isPartialImage();
    // The expected count also tells the kind of image: 1 means partial. A whole-image row in the
    // table must therefore be more than one pixel high.
    QCOMPARE(partial, requests == 1);
    // A null segment: the requests are made, nothing is copied.
    QVERIFY(partial ? getPlane(0, nullptr, 0) : getPlaneByTiles(0, nullptr, 0));
    QCOMPARE(host.readRequests(0), requests);
}

void tst_FilterPlugin::prepareSpace_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("maxSpace");
    QTest::addColumn<int>("expectedMaxSpace");
    QTest::addColumn<int>("expectedBufferSpace");
    // bufferSpace is width times height, 800,000 here. maxSpace is twice that, 1,600,000, unless
    // the host offers less, as in the next row, where it stays at 1,000,000.
    QTest::newRow("1000 x 800, room") << 1000 << 800 << 10000000 << 1600000 << 800000;
    QTest::newRow("1000 x 800, tight") << 1000 << 800 << 1000000 << 1000000 << 800000;
    // Twice 1.2e9 overflows 32 bits.
    QTest::newRow("40000 x 30000") << 40000 << 30000 << 2000000000 << 2000000000 << 1200000000;
}

void tst_FilterPlugin::prepareSpace() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, maxSpace);
    QFETCH(int, expectedMaxSpace);
    QFETCH(int, expectedBufferSpace);
    TestHost::Options options;
    options.width = 1; // the document's pixels are never asked for
    options.height = 1;
    // The expected spaces follow from this rectangle, not from the one-pixel document. Prepare
    // also runs here without a Parameters call before it and must still return 0.
    options.filter = VRect32{0, 0, height, width};
    options.maxSpace = maxSpace;
    options.bigDocument = true; // 40,000 columns do not fit the 16-bit rectangle
    TestHost host(options);
    QCOMPARE(int(host.call(PluginMain, filterSelectorPrepare)), 0);
    QCOMPARE(host.record().maxSpace, expectedMaxSpace);
    QCOMPARE(host.record().bufferSpace, expectedBufferSpace);
}

void tst_FilterPlugin::parametersResetPrepareKeeps() {
    TestHost host(TestHost::Options{});
    QCOMPARE(int(host.call(PluginMain, filterSelectorParameters)), 0);
    QVERIFY(host.parametersBlock());
    auto &stored = const_cast<FilterParameters &>(parameters(host));
    QCOMPARE(stored.m_version, 1);
    QCOMPARE(QByteArray(stored.m_maskStrokes), QByteArray("[]"));
    // Two settings that differ from the defaults show which call touches the block: Prepare has to
    // leave them, and a second Parameters call has to bring back "{}" and 0. The block is looked
    // up again after each call, so the checks do not rely on its address staying the same.
    std::strcpy(stored.m_sharpen, "{\"a\":1}");
    stored.m_manual = 1;
    QCOMPARE(int(host.call(PluginMain, filterSelectorPrepare)), 0);
    QCOMPARE(QByteArray(parameters(host).m_sharpen), QByteArray("{\"a\":1}"));
    QCOMPARE(int(host.call(PluginMain, filterSelectorParameters)), 0);
    QCOMPARE(QByteArray(parameters(host).m_sharpen), QByteArray("{}"));
    QCOMPARE(parameters(host).m_manual, 0);
    QCOMPARE(int(host.call(PluginMain, 6)), 0);
}

void tst_FilterPlugin::handleFailures_data() {
    QTest::addColumn<int>("selector");
    QTest::addColumn<bool>("failAllocation");
    QTest::addColumn<int>("result");
    QTest::newRow("Parameters, no memory") << int(filterSelectorParameters) << true << -108;
    QTest::newRow("Prepare, no memory") << int(filterSelectorPrepare) << true << -108;
    // Start and Finish are sent with no selector before them, so the record holds no handles yet.
    // Allocation is left working in these rows, which ties -30100 to the missing handles and not
    // to memory.
    QTest::newRow("Start without handles") << int(filterSelectorStart) << false << -30100;
    QTest::newRow("Finish without handles") << int(filterSelectorFinish) << false << -30100;
}

void tst_FilterPlugin::handleFailures() {
    QFETCH(int, selector);
    QFETCH(bool, failAllocation);
    QFETCH(int, result);
    TestHost::Options options;
    options.failHandleAllocation = failAllocation;
    TestHost host(options);
    QCOMPARE(int(host.call(PluginMain, std::int16_t(selector))), result);
}

void tst_FilterPlugin::replay_data() {
    QTest::addColumn<int>("playInfo");
    QTest::addColumn<QStringList>("keys"); // key=value pairs of the recorded descriptor
    QTest::addColumn<bool>("display");
    QTest::addColumn<int>("version");
    QTest::addColumn<QByteArray>("strokes");
    QTest::addColumn<int>("manual");
    // A key the descriptor lacks is set to its default, not kept: vers, stks and manu come out as
    // 1, "[]" and 0 although the block held 7, "kept" and 5 before the call.
    QTest::newRow("without stks, vers, manu")
        << 1 << QStringList{"dnos={\"x\":1}"} << true << 1 << QByteArray("[]") << 0;
    // playInfo 2 stands for a silent replay, so the recorded values are taken and the dialog stays
    // off.
    QTest::newRow("all keys, silent")
        << 2 << QStringList{"vers=3", "stks=[1]", "manu=1"} << false << 3 << QByteArray("[1]") << 1;
    // With nothing to replay, the block must stay exactly as it was, and the dialog is shown.
    QTest::newRow("no descriptor parameters") << -1 << QStringList{} << true << 7 << QByteArray("kept") << 5;
}

void tst_FilterPlugin::replay() {
    QFETCH(int, playInfo);
    QFETCH(QStringList, keys);
    QFETCH(bool, display);
    QFETCH(int, version);
    QFETCH(QByteArray, strokes);
    QFETCH(int, manual);
    TestHost::Options options;
    options.playInfo = std::int16_t(playInfo);
    TestHost host(options);
    QCOMPARE(int(host.call(PluginMain, filterSelectorParameters)), 0);
    TestHost::Descriptor recorded;
    for (const QString &pair : keys) {
        const QByteArray key = pair.section(QLatin1Char('='), 0, 0).toLatin1();
        // The array is built with a closing zero, the shape of a four-letter literal, so a key
        // needs at least four characters. The value is the text after the first '=', later ones
        // included.
        recorded[fourCharCode({key[0], key[1], key[2], key[3], 0})] =
            pair.section(QLatin1Char('='), 1).toStdString();
    }
    if (playInfo >= 0)
        host.setRecordedDescriptor(recorded);
    auto &stored = const_cast<FilterParameters &>(parameters(host));
    // These values match neither the defaults nor the recorded keys, so each result tells whether
    // a field was kept, reset or replayed.
    stored.m_version = 7;
    std::strcpy(stored.m_maskStrokes, "kept");
    stored.m_manual = 5;

    enter(host);
    gParams = &stored;
    // Drops the suite pointer left by the row before; the one acquired below belongs to this row's
    // host. The direct call relies on this setup, as PluginMain is not there to do it.
    psActionDescriptor = nullptr;
    const void *suite = nullptr;
    QCOMPARE(host.record().sSPBasic->AcquireSuite(kPSActionDescriptorSuite, kPSActionDescriptorSuiteVersion,
                                                  &suite),
             0);
    psActionDescriptor = static_cast<const PSActionDescriptorProcs *>(suite);
    // Starts as true, so the false expected in the silent row can only come from the call.
    bool displayDialog = true;
    QCOMPARE(ReadScriptParameters(&displayDialog), 0);
    QCOMPARE(displayDialog, display);
    QCOMPARE(stored.m_version, version);
    QCOMPARE(QByteArray(stored.m_maskStrokes), strokes);
    QCOMPARE(stored.m_manual, manual);
}

void tst_FilterPlugin::replayedTextKeepsItsTerminator() {
    TestHost host(TestHost::Options{});
    QCOMPARE(int(host.call(PluginMain, filterSelectorParameters)), 0);
    const std::uint32_t dnos = fourCharCode("dnos");
    const std::uint32_t stks = fourCharCode("stks");
    // Both texts are longer than their fields and have to be cut to the field size less one, which
    // leaves the last byte for the terminator.
    host.setRecordedDescriptor({{dnos, std::string(2000, 'd')}, {stks, std::string(6000000, 's')}});
    auto &stored = const_cast<FilterParameters &>(parameters(host));
    enter(host);
    gParams = &stored;
    const void *suite = nullptr;
    QCOMPARE(host.record().sSPBasic->AcquireSuite(kPSActionDescriptorSuite, kPSActionDescriptorSuiteVersion,
                                                  &suite),
             0);
    psActionDescriptor = static_cast<const PSActionDescriptorProcs *>(suite);
    stored.m_manual = 0x12345678;
    bool displayDialog = true;
    QCOMPARE(ReadScriptParameters(&displayDialog), 0);
    QCOMPARE(std::strlen(stored.m_denoise), sizeof stored.m_denoise - 1);
    // The descriptor has no text for this field, so it must hold its default; any 'd' here would
    // be the overlong text running on.
    QCOMPARE(QByteArray(stored.m_sharpen), QByteArray("{}"));
    QCOMPARE(std::strlen(stored.m_maskStrokes), sizeof stored.m_maskStrokes - 1);
    QCOMPARE(stored.m_manual, 0); // read after the strokes, not overwritten by their end
}

void tst_FilterPlugin::finishReplacesRecordedDescriptor() {
    TestHost host(TestHost::Options{});
    QCOMPARE(int(host.call(PluginMain, filterSelectorParameters)), 0);
    host.setRecordedDescriptor({{fourCharCode("dnos"), "old"}});
    // The new text goes straight into the host's block, where Finish picks it up; no Start is
    // needed in between.
    std::strcpy(const_cast<FilterParameters &>(parameters(host)).m_denoise, "{\"new\":1}");
    QCOMPARE(int(host.call(PluginMain, filterSelectorFinish)), 0);
    const TestHost::Descriptor recorded = host.recordedDescriptor();
    // The full set of eight keys is recorded, unchanged settings included, and the old text under
    // dnos is replaced.
    QCOMPARE(recorded.size(), std::size_t(8));
    QCOMPARE(recorded.at(fourCharCode("dnos")), std::string("{\"new\":1}"));
    QCOMPARE(recorded.at(fourCharCode("vers")), std::string("1"));
    QCOMPARE(recorded.at(fourCharCode("stks")), std::string("[]"));
}

void tst_FilterPlugin::about_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("basicSuite");
    QTest::addColumn<bool>("fileListSuite");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("lines");
    // First: once acquired, the file-list suite is kept for the plug-in's life.
    QTest::newRow("no basic suite") << 1002 << false << true << 1 << QStringList{"DoAbout is: 16000\n"};
    // Both rows with button 1002 take a suite away and expect the result 1. Buttons 1000 and 1001
    // return 0, and OK alone adds a second log line.
    QTest::newRow("host without the file-list suite")
        << 1002 << true << false << 1 << QStringList{"DoAbout is: 16000\n"};
    QTest::newRow("OK") << 1000 << true << true << 0
                        << QStringList{"DoAbout is: 16000\n", "DoAbout ok clicked.\n"};
    QTest::newRow("host maker") << 1001 << true << true << 0 << QStringList{"DoAbout is: 16000\n"};
}

void tst_FilterPlugin::about() {
    QFETCH(int, button);
    QFETCH(bool, basicSuite);
    QFETCH(bool, fileListSuite);
    QFETCH(int, result);
    QFETCH(QStringList, lines);
    RecordingPresenter presenter;
    presenter.answer = button;
    setAlertPresenter(&presenter);
    TestHost::Options options;
    options.fileListSuite = fileListSuite;
    TestHost host(options);
    QCOMPARE(int(DoAbout(basicSuite ? host.record().sSPBasic : nullptr)), result);
    QCOMPARE(presenter.lines, lines);
    QCOMPARE(presenter.buttonTitles.size(), std::size_t(3));
    QCOMPARE(presenter.buttonTitles[0], std::string("OK"));
    // The result 1 is the sole sign of a failed button: no further message may reach the user.
    QVERIFY(presenter.alerts.isEmpty());
}

void tst_FilterPlugin::installLocation_data() {
    QTest::addColumn<QString>("setting"); // %1 is a private folder
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("executable");
    // The rows that end here expect isExecutableFile to say no, which presumes that no program is
    // installed under this prefix while the test runs.
    const QString fallback = QStringLiteral(VELMORA_INSTALL_PREFIX "/bin/velmora-lumicor-alpha");
    QTest::newRow("folder with the program") << "%1/bin"
                                             << "%1/bin/velmora-lumicor-alpha" << true;
    // The folder is accepted although the program is missing from it: executablePath builds the
    // path from the setting, and isExecutableFile is the separate step that finds nothing there.
    QTest::newRow("folder without it") << "%1"
                                       << "%1/velmora-lumicor-alpha" << false;
    QTest::newRow("unset") << QString() << fallback << false;
    QTest::newRow("relative") << "bin" << fallback << false;
    // 300 characters after the private folder's path exceed the limit of 255, and the setting is
    // passed over like an unset or relative one.
    QTest::newRow("longer than 255 bytes") << "%1/" + QString(300, QLatin1Char('x')) << fallback << false;
    // Directories normally carry execute rights too, so the right alone does not make a program;
    // the next row is the reverse, a regular file without the right.
    QTest::newRow("a folder of that name") << "%1/dir"
                                           << "%1/dir/velmora-lumicor-alpha" << false;
    QTest::newRow("not executable") << "%1/plain"
                                    << "%1/plain/velmora-lumicor-alpha" << false;
}

void tst_FilterPlugin::installLocation() {
    QFETCH(QString, setting);
    QFETCH(QString, path);
    QFETCH(bool, executable);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("bin")));
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("dir/velmora-lumicor-alpha")));
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("plain")));
    // QFile::copy takes the permissions along, so the copy of /bin/true can be run, unlike the
    // empty file created below.
    QVERIFY(
        QFile::copy(QStringLiteral("/bin/true"), root.filePath(QStringLiteral("bin/velmora-lumicor-alpha"))));
    QFile plain(root.filePath(QStringLiteral("plain/velmora-lumicor-alpha")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();

    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Velmora");
    QVERIFY(QDir().mkpath(config));
    QFile settings(config + QStringLiteral("/Velmora Lumicor Alpha.conf"));
    QVERIFY(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // For the unset row the file stays empty after the truncation, which also clears the setting
    // of the row before.
    if (!setting.isNull())
        settings.write("[General]\nInstallDir=" + QString(setting).replace("%1", root.path()).toUtf8() +
                       "\n");
    // Closing writes out the buffered text; without it executablePath could still find an empty
    // file.
    settings.close();

    const std::string found = executablePath();
    QCOMPARE(QString::fromStdString(found), path.replace("%1", root.path()));
    QCOMPARE(isExecutableFile(found), executable);
}

void tst_FilterPlugin::noProgressBound_data() {
    QTest::addColumn<QString>("fakeMode");
    QTest::addColumn<int>("outcome");
    // The application never answers and shows no progress: ended, not waited for.
    QTest::newRow("hung") << "hang" << int(WaitOutcome::unresponsive);
    // It works longer than the bound, but its progress keeps the wait going.
    QTest::newRow("slow, with progress") << "heartbeat" << int(WaitOutcome::answered);
}

void tst_FilterPlugin::noProgressBound() {
    QFETCH(QString, fakeMode);
    QFETCH(int, outcome);
    // A child takes over the environment at its start, so the mode has to be set before that. The
    // guard removes it again even when a failing check returns early.
    QVERIFY(qputenv("VELMORA_FAKE_APP_MODE", fakeMode.toUtf8()));
    const auto unset = qScopeGuard([] { qunsetenv("VELMORA_FAKE_APP_MODE"); });
    // The segment and its cleared status must be in place before the child starts, as a later
    // reset could wipe out its answer. Declared ahead of child, param is also destroyed after it.
    const filterchannel::CVQIPC<filterchannel::IPCParams> param(filterchannel::kParamName, 1);
    filterchannel::resetStatus(*param.elements());
    ChildProcess child;
    QCOMPARE(child.start(VELMORA_FAKE_APP, filterchannel::kLaunchArgument), ChildProcess::Launch::started);
    // The bound is cut to 500 ms to keep the hung row short. It limits the time without progress,
    // not the length of the whole wait.
    const WaitOutcome got = DoUI(*param.elements(), child, nullptr, std::chrono::milliseconds(500));
    QCOMPARE(int(got), outcome);
    // Whichever way the wait ends, DoUI must not return with the process still running.
    QVERIFY(child.hasEnded());
}

// Runs on a core application, so no display is needed. The moc output is included below because
// the Q_OBJECT class is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(tst_FilterPlugin)
#include "tst_filterplugin.moc"
