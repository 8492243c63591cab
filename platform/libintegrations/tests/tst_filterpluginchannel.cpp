// The application's side of the filter plug-in's channel: the segments are made here as the
// plug-in makes them, and the program in between plays the application without its window.

#include "channellock.h"
#include "cvqipc.h"
#include "filterhostrun.h"
#include "filterimageexchange.h"
#include "filterpluginchannel.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

using namespace filterchannel;

namespace {

// Only headlessApplication() runs this program; the other tests hold both ends of the channel in
// their own process.
const QString kHeadless = QStringLiteral(VELMORA_BINARY_DIR "/tests/filter-headlessapp");

/// The segments of one run as the plug-in leaves them for the application.
struct PluginSide {
    // Must be built before the FilterPluginChannel, whose constructor already reads the segments.
    // Declared first, it is also destroyed last, so the status that the channel leaves at its end
    // can still be read here.
    PluginSide(int width, int height, bool grey, bool mask) :
        param(kParamName, 1), icc(kSrcIccName, kEmptyIccCount) {
        IPCParams &ipc = *param.elements();
        initParameters(ipc.params);
        resetStatus(ipc);
        ipc.width = width;
        ipc.height = height;
        // A row may be longer than its samples, so the helpers below step by rowBytes and not by
        // twice the width.
        ipc.rowBytes = std::int32_t(planeRowBytes(width));
        ipc.grayscale = grey ? 1 : 0;
        ipc.hasMask = mask ? 1 : 0;
        ipc.mode = 2;
        const auto count = std::uint64_t(planeCount(width, height));
        for (int p = 0; p < 3; ++p) {
            planes[p] = std::make_unique<CVQIPC<unsigned char>>(kPlaneNames[p], count);
            // Gives the row padding a known value, 0xFFFF as a sample, which roundTrip() looks for
            // after the save.
            std::memset(planes[p]->elements(), 0xFF, std::size_t(ipc.rowBytes) * std::size_t(height));
            // Each plane gets its own offset and each step in x or y another value, so exchanged
            // planes or shifted rows show up. Plane 2 at x 5, y 4 holds 5000 + 1200 + 14000 =
            // 20200. The remainder by 0x8001 keeps the samples within 0 to 0x8000, the host's
            // white.
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    set(p, x, y, std::uint16_t((x * 1000 + y * 300 + p * 7000) % 0x8001));
        }
        if (mask) {
            maskPlane = std::make_unique<CVQIPC<unsigned char>>(kMaskName, count);
            // A ramp along x that wraps below 0x8000: x 16 holds 32000, x 17 holds 34000 - 32768 =
            // 1232.
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    setIn(maskPlane->elements(), x, y, std::uint16_t(x * 2000 % 0x8000));
        }
    }
    // Finds a sample at y rows of rowBytes plus two bytes per column. memcpy() moves it because a
    // byte buffer gives no promise of alignment for 16-bit access.
    void setIn(unsigned char *plane, int x, int y, std::uint16_t v) {
        std::memcpy(plane + std::size_t(y) * std::size_t(param.elements()->rowBytes) + 2 * std::size_t(x), &v,
                    2);
    }
    void set(int p, int x, int y, std::uint16_t v) { setIn(planes[p]->elements(), x, y, v); }
    std::uint16_t get(const unsigned char *plane, int x, int y) const {
        std::uint16_t v;
        std::memcpy(&v, plane + std::size_t(y) * std::size_t(param.elements()->rowBytes) + 2 * std::size_t(x),
                    2);
        return v;
    }
    IPCParams &ipc() { return *param.elements(); }

    CVQIPC<IPCParams> param;
    CVQIPC<unsigned char> icc;
    std::unique_ptr<CVQIPC<unsigned char>> planes[3];
    // Null unless the image was made with a mask; roundTrip() asks for its mask flag before
    // reading it.
    std::unique_ptr<CVQIPC<unsigned char>> maskPlane;
};

// Returns null when no imageLoaded comes within five seconds, which covers a loadFailed too.
// wait() counts only signals that arrive while it runs, so the channel has to answer through the
// event loop and not from inside loadImage().
std::shared_ptr<ImageData> loadThrough(FilterPluginChannel &channel) {
    QSignalSpy loaded(&channel, &HostChannel::imageLoaded);
    channel.loadImage(channel.launchImages().value(0), false);
    if (!loaded.wait(5000))
        return nullptr;
    return loaded.at(0).at(1).toMap().value(QStringLiteral("image")).value<std::shared_ptr<ImageData>>();
}

} // namespace

// Apart from sampleScale() and headlessApplication(), each test makes its own PluginSide and
// FilterPluginChannel. The segment names are fixed, so a test relies on those of the one before
// being gone; both are locals for that reason and should stay so.
class tst_FilterPluginChannel : public QObject {
    Q_OBJECT
private slots:
    void sampleScale_data();
    void sampleScale();
    void roundTrip_data();
    void roundTrip();
    void refusedSegments_data();
    void refusedSegments();
    void settings();
    void readingOptionsAsAsked_data();
    void readingOptionsAsAsked();
    void settingsStoredWhileTheResultIsReported();
    void quitWithoutSavingCancels();
    void handedBackUnchanged();
    void progressWhileTheSessionRuns();
    void abandonedCopiesRemoved();
    void resultOfAnotherSizeRefused();
    void headlessApplication_data();
    void headlessApplication();
};

void tst_FilterPluginChannel::sampleScale_data() {
    QTest::addColumn<int>("sample15");
    QTest::addColumn<int>("sample16");
    QTest::newRow("black") << 0 << 0;
    QTest::newRow("the host's white") << 0x8000 << 65535;
    // 255 * 128 = 32640 lies just below the host's white, so it must not be stretched to 65535.
    QTest::newRow("8-bit white") << 32640 << 65279;
    // 16384 * 65535 / 32768 is 32767.5: this row pins down that a half is rounded up.
    QTest::newRow("middle") << 0x4000 << 32768;
}

// Both directions are checked, because a sample that goes to 16 bits and back must be the same
// again; roundTrip() builds on that.
void tst_FilterPluginChannel::sampleScale() {
    QFETCH(int, sample15);
    QFETCH(int, sample16);
    QCOMPARE(int(FilterImageExchange::to16(std::uint16_t(sample15))), sample16);
    QCOMPARE(int(FilterImageExchange::to15(std::uint16_t(sample16))), sample15);
}

void tst_FilterPluginChannel::roundTrip_data() {
    QTest::addColumn<bool>("grey");
    QTest::addColumn<bool>("mask");
    QTest::newRow("RGB") << false << false;
    QTest::newRow("RGB with transparency") << false << true;
    QTest::newRow("grey") << true << false;
}

void tst_FilterPluginChannel::roundTrip() {
    QFETCH(bool, grey);
    QFETCH(bool, mask);
    // With 23 columns the samples take 46 bytes of a longer row; the padding check near the end
    // reads column 23, one past the last sample.
    PluginSide plugin(23, 9, grey, mask);
    FilterPluginChannel channel;
    QCOMPARE(channel.error(), QString());
    QVERIFY(channel.isPluginMode());
    QVERIFY(!channel.resizingSupported());
    // The id is the path of an existing file, not just a name.
    QVERIFY(QFileInfo(channel.launchImages().value(0)).isFile());
    QCOMPARE(channel.imageSize(channel.launchImages().value(0)), QSize(23, 9));
    const std::shared_ptr<ImageData> image = loadThrough(channel);
    QVERIFY(image);
    QCOMPARE(image->size(), QSize(23, 9));
    QCOMPARE(image->hasAlpha(), mask);
    QCOMPARE(image->mat().type(), CV_16UC3);
    // OpenCV takes the row first: at(4, 5) is the sample at x 5, y 4, which get() takes in the
    // other order.
    const cv::Vec3w pixel = image->mat().at<cv::Vec3w>(4, 5);
    QCOMPARE(int(pixel[0]), int(FilterImageExchange::to16(plugin.get(plugin.planes[0]->elements(), 5, 4))));
    // A grey image reaches the window as three equal channels, so its third channel is compared
    // with plane 0.
    QCOMPARE(int(pixel[2]),
             int(FilterImageExchange::to16(plugin.get(plugin.planes[grey ? 0 : 2]->elements(), 5, 4))));

    // The window hands back what it got: every sample comes back as it went.
    std::vector<std::vector<std::uint16_t>> before(4);
    // Copied out beforehand, as saveImage() writes into these same segments. Index 3 is the mask;
    // without one the pointer is null and the list stays empty.
    for (int p = 0; p < 4; ++p) {
        const unsigned char *plane =
            p < 3 ? plugin.planes[p]->elements() : (mask ? plugin.maskPlane->elements() : nullptr);
        for (int y = 0; plane && y < 9; ++y)
            for (int x = 0; x < 23; ++x)
                before[std::size_t(p)].push_back(plugin.get(plane, x, y));
    }
    QSignalSpy saved(&channel, &HostChannel::imageSaved);
    channel.saveImage(image, QString(), QStringLiteral("out"), {}, {});
    // There is no wait here: saveImage() must have answered by the time it returns.
    QCOMPARE(saved.size(), 1);
    QCOMPARE(int(loadStatus(plugin.ipc())), int(statusSuccess));
    // The count is one plane for grey or three for RGB, plus one for a mask: RGB with transparency
    // runs p from 0 to 3.
    for (int p = 0; p < (grey ? 1 : 3) + (mask ? 1 : 0); ++p) {
        // For a grey image p 1 means the mask, which is kept at index 3.
        const int plane = grey && p == 1 ? 3 : p;
        const unsigned char *data =
            plane < 3 ? plugin.planes[plane]->elements() : plugin.maskPlane->elements();
        std::size_t i = 0;
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 23; ++x)
                QCOMPARE(plugin.get(data, x, y), before[std::size_t(plane)][i++]);
    }
    // Row padding is not touched.
    QCOMPARE(int(plugin.get(plugin.planes[0]->elements(), 23, 0)), 0xFFFF);
    // Ending the session after a success must not turn the status into a cancel.
    channel.cleanup();
    QCOMPARE(int(loadStatus(plugin.ipc())), int(statusSuccess));
}

// damage names the one change made to otherwise good segments; error is a part of the text the
// channel must report for it.
void tst_FilterPluginChannel::refusedSegments_data() {
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("error");
    QTest::newRow("trailer") << "trailer"
                             << "__velmoraLumicor_plane1: damaged trailer";
    QTest::newRow("row length") << "rowBytes"
                                << "the image geometry is not valid";
    // The test sets width 24 with 64 bytes a row, which passes as a geometry; the refusal has to
    // come from the planes, which were made for 16 columns.
    QTest::newRow("plane size") << "width"
                                << "__velmoraLumicor_plane0: size does not match the image";
    QTest::newRow("profile size") << "icc"
                                  << "the colour profile does not fit its segment";
    // hasMask is set although no mask segment was made, so the error need only name that segment.
    QTest::newRow("mask missing") << "mask"
                                  << "__velmoraLumicor_maskInfo";
}

void tst_FilterPluginChannel::refusedSegments() {
    QFETCH(QString, damage);
    QFETCH(QString, error);
    PluginSide plugin(16, 4, false, false);
    // Index count() is the first byte after the plane's own data, so writing there damages the
    // trailer and no sample.
    if (damage == QLatin1String("trailer"))
        plugin.planes[1]->elements()[plugin.planes[1]->count()] = 0;
    else if (damage == QLatin1String("rowBytes"))
        plugin.ipc().rowBytes += 2;
    else if (damage == QLatin1String("width"))
        plugin.ipc().width = 24, plugin.ipc().rowBytes = 64;
    else if (damage == QLatin1String("icc"))
        plugin.ipc().iccSize = 17;
    else
        plugin.ipc().hasMask = 1;
    // Has to stand before the channel is made, since its constructor logs the message. QtTest also
    // fails the test when an announced message does not come.
    QTest::ignoreMessage(QtCriticalMsg,
                         QRegularExpression(QStringLiteral("^Cannot use the plug-in's channel")));
    FilterPluginChannel channel;
    QVERIFY2(channel.error().contains(error), qPrintable(channel.error()));
    QVERIFY(channel.launchImages().isEmpty());
    // The plug-in hears why, in its one message field.
    QCOMPARE(int(loadStatus(plugin.ipc())), int(statusFailed));
    // The message field takes no more than 255 characters of the error, so only that much is
    // compared.
    QCOMPARE(QString::fromUtf8(plugin.ipc().message), channel.error().left(255));
}

void tst_FilterPluginChannel::settings() {
    PluginSide plugin(8, 2, false, false);
    FilterPluginChannel channel;
    const QString id = channel.launchImages().value(0);
    // Parameters that hold no settings read as version 0, the same answer
    // HostSettingsStore::load() gives for an image without a record.
    QCOMPARE(channel.loadSettings(id), (QVariantMap{{QStringLiteral("version"), 0}}));
    // Written after the channel was made and had answered once: loadSettings() must look into the
    // segment at each call and not keep a copy.
    std::strcpy(plugin.ipc().params.m_sharpen, "{\"model\":\"Sharpen Standard\"}");
    plugin.ipc().params.m_manual = 1;
    const QVariantMap stored = channel.loadSettings(id);
    QCOMPARE(stored.value(QStringLiteral("version")).toInt(), 1);
    QCOMPARE(stored.value(QStringLiteral("Sharpen")).toString(),
             QStringLiteral("{\"model\":\"Sharpen Standard\"}"));
    QCOMPARE(stored.value(QStringLiteral("maskStrokes")).toString(), QStringLiteral("[]"));
    QCOMPARE(stored.value(QStringLiteral("manual")).toBool(), true);
    // The host keeps no RAW entry; its documents are ordinary images, not linear raw files.
    QCOMPARE(
        QJsonDocument::fromJson(stored.value(QStringLiteral("RAW")).toByteArray())[QStringLiteral("model")],
        QJsonValue(QStringLiteral("RAW")));

    // One entry that fits, one that holds nothing but strokes and one of more than 2000
    // characters, to see each treated on its own.
    const QVariantMap controls{
        {QStringLiteral("Enhance"), QVariantMap{{QStringLiteral("scale"), 1}}},
        {QStringLiteral("subjectSettings"), QVariantMap{{QStringLiteral("strokes"), QVariantList{1, 2}}}},
        {QStringLiteral("Denoise"), QVariantMap{{QStringLiteral("text"), QString(2000, QLatin1Char('n'))}}}};
    // The long entry may cost only itself: the warning names it, and the checks below find the
    // others stored.
    QTest::ignoreMessage(QtWarningMsg, "Settings too long for the host: Denoise");
    channel.saveSettings(id, controls);
    const FilterParameters &p = plugin.ipc().params;
    QCOMPARE(QByteArray(p.m_enhance), QByteArray("{\"scale\":1}"));
    QCOMPARE(QByteArray(p.m_maskStrokes), QByteArray("[1,2]"));
    // The strokes went to their own field, and the subject map held nothing else, so an empty map
    // is left.
    QCOMPARE(QByteArray(p.m_subjectSettings), QByteArray("{}"));
    QCOMPARE(QByteArray(p.m_denoise), QByteArray("{}")); // kept: the text does not fit
    QCOMPARE(p.m_manual, 1);
    QCOMPARE(int(loadStatus(plugin.ipc())), int(statusRunning)); // settings are no answer
}

void tst_FilterPluginChannel::readingOptionsAsAsked_data() {
    QTest::addColumn<bool>("exportingDng");
    QTest::newRow("preview or export") << false;
    QTest::newRow("DNG export") << true;
}

void tst_FilterPluginChannel::readingOptionsAsAsked() {
    // The window reads again while the map's options differ from what its export needs, so
    // they must be the ones it asked for.
    QFETCH(bool, exportingDng);
    PluginSide plugin(8, 2, false, false);
    FilterPluginChannel channel;
    QSignalSpy loaded(&channel, &HostChannel::imageLoaded);
    channel.loadImage(channel.launchImages().value(0), exportingDng);
    QVERIFY(loaded.wait(5000));
    // The option is the opposite of exportingDng: true for a preview, false for a DNG export.
    QCOMPARE(loaded.at(0).at(1).toMap().value(QStringLiteral("applyCameraProfile")).toBool(), !exportingDng);
}

void tst_FilterPluginChannel::settingsStoredWhileTheResultIsReported() {
    // The window stores its settings when it hears that the result is saved; the plug-in takes
    // the parameters as soon as the status says so, so they must be there by then.
    PluginSide plugin(8, 2, false, false);
    FilterPluginChannel channel;
    const QString id = channel.launchImages().value(0);
    const std::shared_ptr<ImageData> image = loadThrough(channel);
    QVERIFY(image);
    int statusWhenReported = -1;
    // Channel and test share a thread, so this runs inside saveImage(). The order under test is
    // signal, then settings, then status: the status must still be running here and turn to
    // success only after the slot returns.
    connect(&channel, &HostChannel::imageSaved, this, [&](const QString &) {
        statusWhenReported = loadStatus(plugin.ipc());
        channel.saveSettings(id,
                             {{QStringLiteral("Sharpen"), QVariantMap{{QStringLiteral("enabled"), true}}}});
    });
    channel.saveImage(image, id, id, {}, {});
    QCOMPARE(statusWhenReported, int(statusRunning));
    QCOMPARE(int(loadStatus(plugin.ipc())), int(statusSuccess));
    QCOMPARE(QByteArray(plugin.ipc().params.m_sharpen), QByteArray("{\"enabled\":true}"));
}

void tst_FilterPluginChannel::quitWithoutSavingCancels() {
    PluginSide plugin(8, 2, false, false);
    {
        FilterPluginChannel channel;
        QCOMPARE(int(loadStatus(plugin.ipc())), int(statusRunning));
    }
    // The channel went out of scope without a call of cleanup(), so its destructor has to report
    // the cancel. The PluginSide stands outside the inner scope so that its status can be read
    // afterwards.
    QCOMPARE(int(loadStatus(plugin.ipc())), int(statusCancelled));
}

void tst_FilterPluginChannel::handedBackUnchanged() {
    PluginSide plugin(8, 2, false, false);
    const std::uint16_t before = plugin.get(plugin.planes[1]->elements(), 5, 1);
    FilterPluginChannel channel;
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^Handing the image back unchanged")));
    // No loadImage() came before: handing back must work on its own, report success before it
    // returns and leave the samples in the segments alone.
    channel.handBackUnchanged(channel.launchImages().value(0));
    QCOMPARE(int(loadStatus(plugin.ipc())), int(statusSuccess));
    QCOMPARE(plugin.get(plugin.planes[1]->elements(), 5, 1), before);
}

void tst_FilterPluginChannel::progressWhileTheSessionRuns() {
    PluginSide plugin(8, 2, false, false);
    FilterPluginChannel channel;
    // Nothing is loaded or saved here, so the progress must rise by itself. The macro keeps the
    // event loop running while it polls, for up to ten seconds.
    QTRY_VERIFY_WITH_TIMEOUT(loadProgress(plugin.ipc()) > 0, 10000);
}

void tst_FilterPluginChannel::abandonedCopiesRemoved() {
    PluginSide plugin(8, 2, false, false);
    // The channel makes its folder directly under XDG_RUNTIME_DIR, as the check on ownFolder
    // shows, so the leftovers are planted there.
    const QDir runtime(qEnvironmentVariable("XDG_RUNTIME_DIR"));
    // The folder of a session killed before it could tidy up, and one whose number is now a
    // process of another program.
    QProcess ended;
    ended.start(QStringLiteral("/bin/true"));
    QVERIFY(ended.waitForStarted());
    // Read while the process runs, as processId() gives 0 once it has ended. Waiting for the end
    // then makes sure that the number belongs to a finished process.
    const qint64 endedPid = ended.processId();
    QVERIFY(ended.waitForFinished());
    // Process 1 exists as long as the system runs, so asking only whether the number is in use
    // would keep the second folder.
    const QStringList abandoned{QStringLiteral("Velmora_Lumicor_PS_Plugin-%1").arg(endedPid),
                                QStringLiteral("Velmora_Lumicor_PS_Plugin-1")};
    for (const QString &name : abandoned) {
        QVERIFY(runtime.mkpath(name));
        // A file in each folder means that the removal must deal with folders that are not empty.
        QFile left(runtime.filePath(name + QStringLiteral("/Photoshop image.tif")));
        QVERIFY(left.open(QIODevice::WriteOnly));
    }
    QString ownFolder;
    {
        FilterPluginChannel channel;
        QCOMPARE(channel.error(), QString());
        // Checked straight after construction: the channel clears the leftovers in its
        // constructor, not at its end.
        for (const QString &name : abandoned)
            QVERIFY2(!runtime.exists(name), qPrintable(name));
        // Kept as text because the path is needed once more when the channel is gone: its own
        // folder must go with it.
        ownFolder = QFileInfo(channel.launchImages().value(0)).absolutePath();
        QCOMPARE(QFileInfo(ownFolder).absolutePath(), runtime.absolutePath());
    }
    QVERIFY(!QFileInfo::exists(ownFolder));
}

void tst_FilterPluginChannel::resultOfAnotherSizeRefused() {
    PluginSide plugin(8, 2, false, false);
    FilterPluginChannel channel;
    QSignalSpy failed(&channel, &HostChannel::savingError);
    channel.saveImage(std::make_shared<ImageData>(9, 2, CV_16UC3), QString(), QStringLiteral("out"), {}, {});
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.at(0).at(1).toString(),
             QStringLiteral("The result is 9 x 2 pixels; the host's image is 8 x 2."));
    // A refused result does not end the session: the status stays running, so the host has not
    // been given an answer yet.
    QCOMPARE(int(loadStatus(plugin.ipc())), int(statusRunning));
}

void tst_FilterPluginChannel::headlessApplication_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("mode");
    // The number the test host prints as its start result: 0 after a saved result, -128 when the
    // session ends without one.
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("checksum"); // the test host's line the document must match
    QTest::newRow("RGB 8-bit") << QStringList{} << ""
                               << "0"
                               << "swapped";
    QTest::newRow("RGB 16-bit with transparency") << QStringList{"--mode", "11", "--transparency"} << ""
                                                  << "0"
                                                  << "swapped";
    QTest::newRow("grey 16-bit") << QStringList{"--mode", "10"} << ""
                                 << "0"
                                 << "swapped";
    QTest::newRow("replayed settings")
        << QStringList{"--descriptor", "shpn={\"model\":\"Sharpen Standard\"}"} << ""
        << "0"
        << "swapped";
    const QString photographs = QStringLiteral(VELMORA_FIXTURES_DIR "/images/");
    QTest::newRow("photograph, 8-bit RGB")
        << QStringList{"--image", photographs + "Nikon_D300_lens_data_progressive.jpg"} << ""
        << "0"
        << "swapped";
    QTest::newRow("photograph, 16-bit RGB")
        << QStringList{"--image", photographs + "Sony_FD92_DSC03925_camera.tif", "--mode", "11"} << ""
        << "0"
        << "swapped";
    QTest::newRow("quit without saving") << QStringList{} << "quit"
                                         << "-128"
                                         << "original";
    // The refused save makes the headless program exit with status 1, and the host must see the
    // same as after quitting: -128 and an untouched document.
    QTest::newRow("result of another size") << QStringList{} << "resize"
                                            << "-128"
                                            << "original";
}

void tst_FilterPluginChannel::headlessApplication() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, mode);
    QFETCH(QString, start);
    QFETCH(QString, checksum);
    QTemporaryDir install;
    QVERIFY(install.isValid());
    // Link and install setting must both be there before the run, as they put the headless program
    // in the application's place.
    QVERIFY(QFile::link(kHeadless, install.filePath(QStringLiteral("velmora-lumicor-alpha"))));
    QVERIFY(FilterHostRun::writeInstallSetting(install.path()));
    // The lambda is called on the spot and gives an environment that holds nothing but the mode.
    const FilterHostRun run = FilterHostRun::run(arguments, [&mode] {
        QProcessEnvironment env;
        env.insert(QStringLiteral("VELMORA_HEADLESS_MODE"), mode);
        return env;
    }());
    const auto line = [&run](const QString &name) { return run.line(name); };
    QVERIFY2(line(QStringLiteral("start result")).startsWith(start + " reads"), qPrintable(run.out));
    // The column holds the name of another line of the same output, swapped or original, and the
    // document's checksum must equal the one printed there.
    QCOMPARE(line(QStringLiteral("checksum")), line(checksum));
    // A grey document looks the same with red and blue exchanged.
    if (!arguments.contains(QStringLiteral("10")))
        QVERIFY(line(QStringLiteral("swapped")) != line(QStringLiteral("original")));
    const QString descriptor = line(QStringLiteral("descriptor"));
    // The texts looked for are those controlsFor() stores in the headless program; its Autopilot
    // entry is not among them.
    if (start == QLatin1String("0")) {
        QVERIFY2(descriptor.contains(QStringLiteral("dnos={\"model\":\"Low Light\"}")),
                 qPrintable(descriptor));
        QVERIFY(descriptor.contains(QStringLiteral("stks=[{\"x\":3}]")));
        QVERIFY(descriptor.contains(QStringLiteral("subj={\"model\":\"Subject\"}")));
        QVERIFY(descriptor.contains(QStringLiteral("manu=1")));
        // The sharpen entry was handed in by the descriptor, read by the headless program and
        // stored again, so finding it proves the whole way round.
        if (!arguments.isEmpty() && arguments.first() == QLatin1String("--descriptor"))
            QVERIFY(descriptor.contains(QStringLiteral("shpn={\"model\":\"Sharpen Standard\"}")));
    } else {
        // In "resize" mode the settings were already stored when the save was refused, yet they
        // must not reach the descriptor; in "quit" mode none were stored.
        QVERIFY2(descriptor.contains(QStringLiteral("dnos={}")), qPrintable(descriptor));
        QCOMPARE(run.err.count(QStringLiteral("Cannot Proceed")), 0);
    }
    // Whatever the outcome, neither segments nor child processes may be left behind.
    QCOMPARE(line(QStringLiteral("segments")), QStringLiteral("none"));
    QCOMPARE(line(QStringLiteral("children")), QStringLiteral("none"));
}

QTEST_MAIN(tst_FilterPluginChannel)
#include "tst_filterpluginchannel.moc"
