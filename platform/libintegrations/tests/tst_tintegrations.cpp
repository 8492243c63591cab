/*
 * Drives one host-integration object from launch arguments to the written result. Tests build it
 * from an argument list, attach signal spies, then call start(), mergeInstance(), a load or a save
 * and compare what was announced; image reads and exports finish later, so those tests wait for a
 * signal. A load delivers the image together with a map of its data, and both are passed back into
 * the save. Fixture files live in a temporary folder renewed for each test row, whereas settings
 * records go to the application data folder, which outlasts a row.
 */
#include "tintegrations.h"

#include <imagedata.h>
#include <testfixtures.h>

#include <OpenImageIO/imageio.h>

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <QProcess>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// An upper bound for a single wait; the wait returns as soon as the signal arrives, so a larger
// value costs time only on failure.
constexpr int kReadTimeoutMs = 60000;
const QString kProgram = QStringLiteral("/opt/velmora/bin/velmora-lumicor-alpha");
const QString kJpeg = QStringLiteral("images/Nikon_D300_lens_data_progressive.jpg"); // 200x133
const QString kTiff = QStringLiteral("images/Sony_FD92_DSC03925_camera.tif");        // 1280x960
const QString kRaw = QStringLiteral("raw/RAW_NIKON_D1.NEF");

// The program path must come first, as in a real argument list; options and files follow it.
QStringList launch(const QStringList &arguments) {
    return QStringList{kProgram} + arguments;
}

// Compact form matters, because the hand-off payload is compared as text and not as parsed JSON.
QString payloadOf(const QStringList &paths) {
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(paths)).toJson(QJsonDocument::Compact));
}

QStringList filesIn(const QString &dir) {
    // Hidden entries are included so that a leftover temporary file shows, and sorting by name
    // makes two listings comparable.
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

/// Loads path through integrations and waits for its answer; false when none came in time.
bool loadAndWait(TIntegrations &integrations, const QString &path, bool exportingDng = false) {
    // Loading has to be on by the time the call returns. The spy is created after that, so the
    // change it waits for is the switch back to off. True means only that the read ended: a failed
    // read gives true as well, and callers look at loadingError().
    integrations.loadImage(path, exportingDng);
    if (!integrations.loading())
        return false;
    QSignalSpy loadingChanged(&integrations, &TIntegrations::loadingChanged);
    return loadingChanged.wait(kReadTimeoutMs) && !integrations.loading();
}

/// Each non-empty list of an offer is reported once: added (with merging) and invalid.
void compareOffer(const QSignalSpy &added, const QSignalSpy &invalid, const QStringList &expectedAdded,
                  const QStringList &expectedInvalid, bool merging) {
    // An empty expected list means no signal at all, not a signal with an empty list. A failed
    // QCOMPARE leaves only this helper, so it belongs at the end of a test.
    QCOMPARE(added.size(), expectedAdded.isEmpty() ? 0 : 1);
    if (!expectedAdded.isEmpty()) {
        QCOMPARE(added.at(0).at(0).toStringList(), expectedAdded);
        QCOMPARE(added.at(0).at(1).toBool(), merging);
    }
    QCOMPARE(invalid.size(), expectedInvalid.isEmpty() ? 0 : 1);
    if (!expectedInvalid.isEmpty())
        QCOMPARE(invalid.at(0).at(0).toStringList(), expectedInvalid);
}

} // namespace

/// The host-integration object as start-up and the main window use it: launch arguments and
/// hand-off, images arriving from a host, another instance or a drop, host image reads and
/// writes, and the settings kept with host images.
class tst_TIntegrations : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void arguments_data();
    void arguments();
    void filterPluginLaunch();

    void start_data();
    void start();
    void mergeInstance_data();
    void mergeInstance();
    void drop_data();
    void drop();

    void loadImage();
    void loadFailure();
    void saveImage();
    void resultKeepsTheSourceEncoding();
    void handBackUnchanged();
    void saveFailure();

    void settingsRoundTrip();
    void settingsRecord();
    void settingsUnreadable();
    void imageSize();

private:
    QString copyFixture(const QString &relative, const QString &newName = QString());
    /// The files the offer tests choose from: a.jpg, b.tif, UPPER.JPG, link.jpg (to a.jpg),
    /// the folder sub.jpg and the text file notes.txt.
    void makeOfferedFiles();
    /// entries with "%1" standing for the fixture folder.
    QStringList inFolder(QStringList entries) const;

    // Holds the fixture folder of the current row; replacing it deletes the previous folder with
    // its files.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_TIntegrations::initTestCase() {
    // These names decide where QStandardPaths puts application data, which keeps the settings
    // records written here apart from those of the real program.
    QCoreApplication::setOrganizationName(QStringLiteral("VelmoraTest"));
    QCoreApplication::setApplicationName(QStringLiteral("IntegrationsTest"));
}

void tst_TIntegrations::init() {
    // QTest calls this before each row, so files changed by one row do not reach the next.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QString tst_TIntegrations::copyFixture(const QString &relative, const QString &newName) {
    // Gives the path of the copy, or an empty string on failure, which callers check before they
    // go on.
    return TestFixtures::copy(relative, m_dir->path(), newName);
}

void tst_TIntegrations::makeOfferedFiles() {
    const QString dir = m_dir->path();
    QVERIFY(!copyFixture(kJpeg, QStringLiteral("a.jpg")).isEmpty());
    QVERIFY(!copyFixture(kTiff, QStringLiteral("b.tif")).isEmpty());
    QVERIFY(!copyFixture(kJpeg, QStringLiteral("UPPER.JPG")).isEmpty());
    // A folder with an image extension: a test by name alone would accept it.
    QVERIFY(QDir(dir).mkdir(QStringLiteral("sub.jpg")));
    QVERIFY(QFile::link(dir + QStringLiteral("/a.jpg"), dir + QStringLiteral("/link.jpg")));
    QFile text(dir + QStringLiteral("/notes.txt"));
    QVERIFY(text.open(QIODevice::WriteOnly) && text.write("not an image") > 0);
}

QStringList tst_TIntegrations::inFolder(QStringList entries) const {
    // The list is taken by value and changed in place, so the caller's row data keeps its
    // placeholders.
    return entries.replaceInStrings(QStringLiteral("%1"), m_dir->path());
}

void tst_TIntegrations::arguments_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("silentHostVariable"); // an environment asking for silence, empty: unset
    QTest::addColumn<bool>("pluginMode");
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QStringList>("payload"); // handed over; relative names are under the current folder
    QTest::addColumn<bool>("silent");
    QTest::addColumn<bool>("resizing");

    const QStringList none;
    // Opening a file without a host is not plug-in mode, yet the file is still handed over, so the
    // payload is filled while the editor name stays empty.
    QTest::newRow("user start") << QStringList{"/p/a.jpg"} << "" << false << "" << QStringList{"/p/a.jpg"}
                                << false << true;
    QTest::newRow("no arguments") << QStringList{} << "" << false << "" << none << false << true;
    QTest::newRow("editor") << QStringList{"--editor=Test", "/p/a.jpg", "/p/b.tif"} << "" << true << "Test"
                            << QStringList{"/p/a.jpg", "/p/b.tif"} << false << true;
    // Without a shell the quotes reach the program as part of the argument and have to be stripped
    // from the name.
    QTest::newRow("quoted editor, as without a shell")
        << QStringList{"--editor=\"Capture One\"", "/p/a.tif"} << "" << true << "Capture One"
        << QStringList{"/p/a.tif"} << false << true;
    QTest::newRow("editor without files")
        << QStringList{"--editor=Test"} << "" << true << "Test" << none << false << true;
    // "sub/../a.jpg" is cleaned and placed under the current folder, which the test works out from
    // "a.jpg".
    QTest::newRow("relative file made absolute") << QStringList{"--editor=Test", "sub/../a.jpg"} << "" << true
                                                 << "Test" << QStringList{"a.jpg"} << false << true;
    QTest::newRow("silent, no resize") << QStringList{"--silent", "--editor=Test", "--no-resize", "/p/a.jpg"}
                                       << "" << true << "Test" << QStringList{"/p/a.jpg"} << true << false;
    // Both options count only together with a host name. Compared with the row above, leaving out
    // --editor turns silent back to false and resizing back to true.
    QTest::newRow("silent without editor") << QStringList{"--silent", "--no-resize", "/p/a.jpg"} << ""
                                           << false << "" << QStringList{"/p/a.jpg"} << false << true;
    // A name with "::" in it is refused, and the launch then counts as a user's start with one
    // file.
    QTest::newRow("name holding the separator") << QStringList{"--editor=A::B", "/p/a.jpg"} << "" << false
                                                << "" << QStringList{"/p/a.jpg"} << false << true;
    // Stripping the quotes leaves nothing, so the name is refused like the one before.
    QTest::newRow("quoted empty name") << QStringList{"--editor=\"\"", "/p/a.jpg"} << "" << false << ""
                                       << QStringList{"/p/a.jpg"} << false << true;
    // After "--" even a text that looks like an option is a file, so the session does not become
    // silent.
    QTest::newRow("file after end of options") << QStringList{"--editor=Test", "--", "--silent"} << "" << true
                                               << "Test" << QStringList{"--silent"} << false << true;
    // Only the host's own arguments make a session silent, never the environment.
    QTest::newRow("environment names the host")
        << QStringList{"--editor=\"Capture One\"", "/p/a.tif"} << "Capture One" << true << "Capture One"
        << QStringList{"/p/a.tif"} << false << true;
    QTest::newRow("environment names another host")
        << QStringList{"--editor=Test"} << "Capture One" << true << "Test" << none << false << true;
}

void tst_TIntegrations::arguments() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, silentHostVariable);
    QFETCH(bool, pluginMode);
    QFETCH(QString, editor);
    QFETCH(QStringList, payload);
    QFETCH(bool, silent);
    QFETCH(bool, resizing);

    if (!silentHostVariable.isEmpty())
        qputenv("VELMORA_TEST_SILENT_HOST", silentHostVariable.toUtf8());
    // Runs on each way out, including the early return of a failed QCOMPARE, so the variable
    // cannot leak into the next row.
    const auto unset = qScopeGuard([] { qunsetenv("VELMORA_TEST_SILENT_HOST"); });
    // An expected empty name despite an --editor argument marks the rows whose name is refused;
    // those must log a warning.
    if (editor.isEmpty() && arguments.join(QString()).contains(QLatin1String("--editor")))
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Refusing host editor name:")));

    TIntegrations integrations(launch(arguments));
    QCOMPARE(integrations.isPluginMode(), pluginMode);
    QCOMPARE(integrations.pluginDisplayName(), editor);
    QCOMPARE(integrations.isSilent(), silent);
    QCOMPARE(integrations.resizingSupported(), resizing);
    // A user's launch with files hands them over too, as the request of the host with no name.
    QCOMPARE(integrations.hostIntegration != nullptr, pluginMode || !payload.isEmpty());
    // Reached without an integration in the row with no arguments, where nothing exists to hand
    // over.
    if (!integrations.hostIntegration)
        return;
    QVERIFY(integrations.hostIntegration->hasHandOff());
    QCOMPARE(integrations.hostIntegration->hostEditorName(), editor);
    QStringList expected;
    // Row data may hold relative names, as the current folder is known only when the test runs.
    for (const QString &file : payload)
        expected.append(QDir::isAbsolutePath(file) ? file : QDir::current().absoluteFilePath(file));
    QCOMPARE(integrations.hostIntegration->handOffPayload(), payloadOf(expected));
}

void tst_TIntegrations::filterPluginLaunch() {
    // The filter plug-in starts the program under its own name, with no other argument; without
    // the plug-in's segments there is no host to serve.
    QTest::ignoreMessage(QtCriticalMsg,
                         QRegularExpression(QStringLiteral("^Cannot open the plug-in's channel")));
    // Bypasses launch(), because here the program name itself selects the kind of host.
    TIntegrations integrations({QStringLiteral("Velmora_Lumicor_PS_Plugin")});
    QVERIFY(!integrations.hostIntegration);
    QVERIFY(!integrations.isPluginMode());
}

void tst_TIntegrations::start_data() {
    // The same three files are offered with and without a host; what differs is the mode and the
    // usage event.
    QTest::addColumn<QStringList>("extraArguments");
    QTest::addColumn<bool>("pluginMode");
    QTest::newRow("host's files") << QStringList{"--editor=Test"} << true;
    QTest::newRow("files opened by the user") << QStringList{} << false;
}

void tst_TIntegrations::start() {
    QFETCH(QStringList, extraArguments);
    QFETCH(bool, pluginMode);
    const QString jpeg = copyFixture(kJpeg);
    const QString tiff = copyFixture(kTiff);
    // Never created, and placed between the two real images to show that a bad path does not stop
    // the ones after it.
    const QString missing = m_dir->filePath(QStringLiteral("gone.jpg"));
    QVERIFY(!jpeg.isEmpty() && !tiff.isEmpty());

    TIntegrations integrations(launch(extraArguments + QStringList{jpeg, missing, tiff}));
    QCOMPARE(integrations.isPluginMode(), pluginMode);
    // start() announces the files during the call, so the spies have to be connected before it.
    QSignalSpy added(&integrations, &TIntegrations::pluginImagesAdded);
    QSignalSpy invalid(&integrations, &TIntegrations::invalidImages);
    QSignalSpy tracked(&integrations, &TIntegrations::trackEvent);
    integrations.start();
    // A repeated call must add nothing; the counts of exactly one below depend on that.
    integrations.start(); // once only

    QCOMPARE(added.size(), 1);
    QCOMPARE(added.at(0).at(0).toStringList(), (QStringList{jpeg, tiff}));
    // The second argument is false for files from the launch and true for files merged in from
    // another instance.
    QCOMPARE(added.at(0).at(1).toBool(), false);
    QCOMPARE(invalid.size(), 1);
    QCOMPARE(invalid.at(0).at(0).toStringList(), QStringList{missing});
    // The event is sent for a host's launch and not for a user's. Its image count is 2, as the
    // missing file is left out.
    QCOMPARE(tracked.size(), pluginMode ? 1 : 0);
    if (pluginMode) {
        const QVariantMap params = tracked.at(0).at(1).toMap();
        QCOMPARE(params.value("plugin").toString(), QStringLiteral("Test"));
        QCOMPARE(params.value("images").toInt(), 2);
    }
}

void tst_TIntegrations::mergeInstance_data() {
    // The placeholder also stands inside JSON text, where arg() replaces each occurrence with the
    // folder.
    QTest::addColumn<QString>("payload"); // %1 the fixture folder
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("invalid");
    QTest::addColumn<QString>("warning");

    // Refused paths are reported in the order they were offered, and the good file still comes
    // through.
    QTest::newRow("directory, missing and real file")
        << payloadOf({"%1/sub.jpg", "%1/gone.jpg", "%1/a.jpg"}) << QStringList{"%1/a.jpg"}
        << QStringList{"%1/sub.jpg", "%1/gone.jpg"} << "";
    QTest::newRow("unsupported type and real files")
        << payloadOf({"%1/notes.txt", "%1/a.jpg", "%1/b.tif"}) << QStringList{"%1/a.jpg", "%1/b.tif"}
        << QStringList{"%1/notes.txt"} << "";
    // The test runs in the fixture folder, so the relative path names a real image.
    QTest::newRow("relative path") << payloadOf({"a.jpg"}) << QStringList{} << QStringList{"a.jpg"} << "";
    // The link's own path is announced, not the path of its target.
    QTest::newRow("link to a real file")
        << payloadOf({"%1/link.jpg"}) << QStringList{"%1/link.jpg"} << QStringList{} << "";
    QTest::newRow("upper-case extension")
        << payloadOf({"%1/UPPER.JPG"}) << QStringList{"%1/UPPER.JPG"} << QStringList{} << "";
    // A payload that is not an array is dropped as a whole: neither signal is sent, only the
    // warning is logged.
    QTest::newRow("not JSON") << "%1/a.jpg" << QStringList{} << QStringList{} << "Dropping a hand-off";
    QTest::newRow("object, not array")
        << "{\"path\": \"%1/a.jpg\"}" << QStringList{} << QStringList{} << "Dropping a hand-off";
    // Only the number is dropped. It is not listed as invalid, since there is no path to report,
    // and the image after it is added.
    QTest::newRow("entry that is no path")
        << "[42, \"%1/a.jpg\"]" << QStringList{"%1/a.jpg"} << QStringList{} << "Dropping a hand-off entry";
    // Nothing offered is no error, so neither a signal nor a warning is expected.
    QTest::newRow("empty array") << "[]" << QStringList{} << QStringList{} << "";
}

void tst_TIntegrations::mergeInstance() {
    QFETCH(QString, payload);
    QFETCH(QStringList, added);
    QFETCH(QStringList, invalid);
    QFETCH(QString, warning);
    makeOfferedFiles();
    const QString previousDir = QDir::currentPath();
    // Makes "a.jpg" name an existing image, so that row shows the path is refused for being
    // relative and not for being missing.
    QVERIFY(QDir::setCurrent(m_dir->path()));
    // The working folder is set back before the fixture folder is removed, also when a check
    // fails.
    const auto restoreDir = qScopeGuard([&] { QDir::setCurrent(previousDir); });

    TIntegrations integrations(launch({QStringLiteral("--editor=Test")}));
    QSignalSpy addedSpy(&integrations, &TIntegrations::pluginImagesAdded);
    QSignalSpy invalidSpy(&integrations, &TIntegrations::invalidImages);
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QLatin1Char('^') + warning));
    // Called without start(), so the result does not depend on the window or on launch files.
    integrations.mergeInstance(payload.arg(m_dir->path()));
    compareOffer(addedSpy, invalidSpy, inFolder(added), inFolder(invalid), true);
}

void tst_TIntegrations::drop_data() {
    QTest::addColumn<QStringList>("extraArguments");
    QTest::addColumn<QStringList>("dropped"); // local paths (%1 the fixture folder) or URLs
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("invalid");

    QTest::newRow("image file") << QStringList{} << QStringList{"%1/a.jpg"} << QStringList{"%1/a.jpg"}
                                << QStringList{};
    QTest::newRow("text file, missing path, folder")
        << QStringList{} << QStringList{"%1/notes.txt", "%1/gone.jpg", "%1/a.jpg", "%1/sub.jpg"}
        << QStringList{"%1/a.jpg"} << QStringList{"%1/notes.txt", "%1/gone.jpg", "%1/sub.jpg"};
    // An address that is no local file is reported as invalid with its full text.
    QTest::newRow("remote address") << QStringList{} << QStringList{"https://example.org/a.jpg"}
                                    << QStringList{} << QStringList{"https://example.org/a.jpg"};
    // The image is a valid one, so the two empty lists show that the drop as a whole is ignored:
    // neither added nor called invalid.
    QTest::newRow("plug-in mode takes no drops")
        << QStringList{"--editor=Test"} << QStringList{"%1/a.jpg"} << QStringList{} << QStringList{};
}

void tst_TIntegrations::drop() {
    QFETCH(QStringList, extraArguments);
    QFETCH(QStringList, dropped);
    QFETCH(QStringList, added);
    QFETCH(QStringList, invalid);
    makeOfferedFiles();

    QQuickWindow window;
    window.resize(200, 100);
    window.show();
    // The window must exist and be shown before start(), which looks for it to receive the drops.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    TIntegrations integrations(launch(extraArguments));
    integrations.start(); // takes drops on the window that exists when the main window completes
    // Connecting after start() misses nothing here, because the launch arguments contain no files.
    QSignalSpy addedSpy(&integrations, &TIntegrations::pluginImagesAdded);
    QSignalSpy invalidSpy(&integrations, &TIntegrations::invalidImages);

    QMimeData mime;
    QList<QUrl> urls;
    // A leading slash marks a local path; other entries are already URLs and must not be turned
    // into file URLs.
    for (const QString &entry : inFolder(dropped))
        urls.append(entry.startsWith(QLatin1Char('/')) ? QUrl::fromLocalFile(entry) : QUrl(entry));
    mime.setUrls(urls);
    QDropEvent event(QPointF(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // sendEvent() delivers the drop before it returns, so the MIME data on the stack lives long
    // enough and no wait is needed.
    QCoreApplication::sendEvent(&window, &event);

    // A drop of text alone is no file drop and passes untouched.
    QMimeData plain;
    plain.setText(QStringLiteral("hello"));
    QDropEvent textDrop(QPointF(50, 50), Qt::CopyAction, &plain, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &textDrop);
    // Checked after both drops: a signal caused by the text drop would raise the count above one.
    compareOffer(addedSpy, invalidSpy, inFolder(added), inFolder(invalid), false);
}

void tst_TIntegrations::loadImage() {
    const QString raw = copyFixture(kRaw);
    QVERIFY(!raw.isEmpty());
    // Constructing with a file does not load it; the test requests the read itself.
    TIntegrations integrations(launch({QStringLiteral("--editor=Test"), raw}));
    QSignalSpy loaded(&integrations, &TIntegrations::pluginImageLoaded);
    QSignalSpy loadingChanged(&integrations, &TIntegrations::loadingChanged);
    QSignalSpy statusChanged(&integrations, &TIntegrations::loadingStatusChanged);

    // The camera profile is off only while a DNG is exported; a second load of the same
    // path with the other flag reads it again.
    for (const bool exportingDng : {false, true}) {
        // Cleared each round so that index 0 is this round's result. loadingChanged is not cleared
        // and adds up over both rounds.
        loaded.clear();
        QVERIFY(loadAndWait(integrations, raw, exportingDng));
        QCOMPARE(integrations.loadingError(), QString());
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(loaded.at(0).at(0).toString(), raw);
        const QVariantMap imageData = loaded.at(0).at(1).toMap();
        QCOMPARE(imageData.value("filepath").toString(), raw);
        // The flag in the delivered data is the opposite of exportingDng: true in the first round,
        // false in the second.
        QCOMPARE(imageData.value("applyCameraProfile").toBool(), !exportingDng);
        // The image travels in the map as a shared pointer, so copying the map shares the picture
        // and does not duplicate it.
        const auto image = imageData.value("image").value<std::shared_ptr<ImageData>>();
        QVERIFY(image && !image->empty());
    }
    QCOMPARE(loadingChanged.size(), 4); // on and off, twice
    QVERIFY(!statusChanged.isEmpty());
    // The progress text has to be emptied after loading, or a finished read would still show its
    // last step.
    QCOMPARE(integrations.loadingStatus(), QString());
}

void tst_TIntegrations::loadFailure() {
    // A stub raw file that exists but cannot be read as an image, so the failure comes from
    // decoding and not from a missing path.
    const QString broken = copyFixture(QStringLiteral("raw/failure/exiftool_FujiFilm_S5Pro_stub.raf"));
    const QString jpeg = copyFixture(kJpeg);
    QVERIFY(!broken.isEmpty() && !jpeg.isEmpty());
    TIntegrations integrations(launch({QStringLiteral("--editor=Test"), broken}));
    QSignalSpy errorChanged(&integrations, &TIntegrations::loadingErrorChanged);
    QSignalSpy loaded(&integrations, &TIntegrations::pluginImageLoaded);

    // Each failure is announced, also a second one with the same text.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // One registration covers one message, so it is repeated for each attempt.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Error loading image:")));
        QVERIFY(loadAndWait(integrations, broken));
        QVERIFY(!integrations.loadingError().isEmpty());
    }
    // The first attempt sets the error, which is one change. The second clears it and sets it
    // again, which makes three; without the clearing, an equal text would cause no change.
    QCOMPARE(errorChanged.size(), 3); // set; cleared and set again
    QVERIFY(loaded.isEmpty());

    // A later success clears the error.
    QVERIFY(loadAndWait(integrations, jpeg));
    // The same object is used again, so this shows that a failure does not block later reads.
    QCOMPARE(integrations.loadingError(), QString());
    QCOMPARE(loaded.size(), 1);
}

void tst_TIntegrations::saveImage() {
    // The host's file is 200 by 133 and the image saved over it is 1280 by 960, so the size alone
    // tells whether it was replaced.
    const QString hostFile = copyFixture(kJpeg, QStringLiteral("host.jpg"));
    const QString tiff = copyFixture(kTiff);
    QVERIFY(!hostFile.isEmpty() && !tiff.isEmpty());
    TIntegrations integrations(launch({QStringLiteral("--editor=Test"), hostFile}));
    QSignalSpy loaded(&integrations, &TIntegrations::pluginImageLoaded);
    QVERIFY(loadAndWait(integrations, tiff));
    const QVariantMap imageData = loaded.at(0).at(1).toMap();
    const auto image = imageData.value("image").value<std::shared_ptr<ImageData>>();
    QVERIFY(image);
    // Listed after loading and before saving, so a difference later can only stem from the save.
    const QStringList before = filesIn(m_dir->path());

    // The host's file is replaced by the result, with nothing left beside it.
    QSignalSpy saved(&integrations, &TIntegrations::pluginImageSaved);
    QSignalSpy failed(&integrations, &TIntegrations::pluginImageSavingError);
    // The image comes first, then the path it was read from, the path to write, its data map and
    // the export options, empty here.
    integrations.saveImage(image, tiff, hostFile, imageData, {});
    QVERIFY(saved.wait(kReadTimeoutMs));
    // value() yields an empty default when no failure was recorded, where at() would assert on the
    // empty list.
    QVERIFY2(failed.isEmpty(), qPrintable(failed.value(0).value(1).toString()));
    QCOMPARE(saved.at(0).at(0).toString(), hostFile);
    // The size is read back from the file on disk, so this checks the written result and not the
    // announcement.
    QCOMPARE(QImageReader(hostFile).size(), QSize(1280, 960));
    QCOMPARE(filesIn(m_dir->path()), before);
}

void tst_TIntegrations::resultKeepsTheSourceEncoding() {
    // An 8-bit uncompressed TIFF, and export options that would make it 16-bit deflate.
    const QString hostFile = m_dir->filePath(QStringLiteral("host.tif"));
    // The test needs oiiotool on the search path; QProcess::execute returns a negative number if
    // it cannot start, which fails the comparison with 0.
    QCOMPARE(QProcess::execute(QStringLiteral("oiiotool"),
                               {QStringLiteral("--pattern"), QStringLiteral("checker:width=8:height=8"),
                                QStringLiteral("64x48"), QStringLiteral("3"), QStringLiteral("-d"),
                                QStringLiteral("uint8"), QStringLiteral("--compression"),
                                QStringLiteral("none"), QStringLiteral("-o"), hostFile}),
             0);
    TIntegrations integrations(launch({QStringLiteral("--editor=Test"), hostFile}));
    QSignalSpy loaded(&integrations, &TIntegrations::pluginImageLoaded);
    QVERIFY(loadAndWait(integrations, hostFile));
    const QVariantMap imageData = loaded.at(0).at(1).toMap();
    QSignalSpy saved(&integrations, &TIntegrations::pluginImageSaved);
    // Source and output are the same file, and the options ask for something the source is not, so
    // following them would show in both checks below.
    integrations.saveImage(
        imageData.value("image").value<std::shared_ptr<ImageData>>(), hostFile, hostFile, imageData,
        {{QStringLiteral("compression"), QStringLiteral("zip")}, {QStringLiteral("oiio:BitsPerSample"), 16}});
    QVERIFY(saved.wait(kReadTimeoutMs));
    const auto in = OIIO::ImageInput::open(hostFile.toStdString());
    QVERIFY(in);
    // The size of one channel value in bytes: 1 is 8-bit, and 2 would mean the 16-bit option had
    // won.
    QCOMPARE(int(in->spec().format.size()), 1);
    QCOMPARE(QString::fromStdString(in->spec().get_string_attribute("compression")), QStringLiteral("none"));
}

void tst_TIntegrations::handBackUnchanged() {
    const QString hostFile = copyFixture(kJpeg, QStringLiteral("host.jpg"));
    QVERIFY(!hostFile.isEmpty());
    QFile file(hostFile);
    // The file must be open for setFileTime(), and the content is read in the same go for the
    // later comparison.
    QVERIFY(file.open(QIODevice::ReadWrite));
    const QByteArray content = file.readAll();
    // A day in the past leaves a wide gap, so even coarse file times show whether the time was
    // renewed.
    const QDateTime old = QDateTime::currentDateTime().addDays(-1);
    QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
    file.close();
    TIntegrations integrations(launch({QStringLiteral("--editor=Test"), hostFile}));
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^Handing the image back unchanged")));
    // Finished when it returns, unlike saveImage(), so the checks follow at once without a wait.
    integrations.handBackUnchanged(hostFile);
    // Renewed, so that a host watching its files takes it back; the picture is as it was.
    QVERIFY(QFileInfo(hostFile).lastModified() > old.addSecs(60));
    // Opened anew so that the bytes now at the path are read from the start.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), content);
}

void tst_TIntegrations::saveFailure() {
    const QString tiff = copyFixture(kTiff);
    QVERIFY(!tiff.isEmpty());
    TIntegrations integrations(launch({QStringLiteral("--editor=Test"), tiff}));
    QSignalSpy loaded(&integrations, &TIntegrations::pluginImageLoaded);
    QVERIFY(loadAndWait(integrations, tiff));
    const QVariantMap imageData = loaded.at(0).at(1).toMap();

    // The parent folder does not exist, so the export cannot create its file and must fail.
    const QString output = m_dir->filePath(QStringLiteral("missing-folder/out.tif"));
    // The host's plug-in hears of the failure, with its reason, through its report file.
    QFile report(m_dir->filePath(QStringLiteral("report")));
    // The report file is created empty beforehand, so its later content comes from the failed save
    // alone.
    QVERIFY(report.open(QIODevice::WriteOnly));
    QVERIFY(report.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    report.close();
    // Set before the save so that the failure can find it; encodeName() gives the path in the form
    // the file system uses.
    QVERIFY(qputenv("VELMORA_HOST_REPORT", QFile::encodeName(report.fileName())));
    const auto unset = qScopeGuard([] { qunsetenv("VELMORA_HOST_REPORT"); });
    QSignalSpy saved(&integrations, &TIntegrations::pluginImageSaved);
    QSignalSpy failed(&integrations, &TIntegrations::pluginImageSavingError);
    integrations.saveImage(imageData.value("image").value<std::shared_ptr<ImageData>>(), tiff, output,
                           imageData, {});
    // Waits for the failure signal. The check that no success was announced follows later and
    // would mean nothing before this point.
    QVERIFY(failed.wait(kReadTimeoutMs));
    QCOMPARE(failed.at(0).at(0).toString(), output);
    const QString why = failed.at(0).at(1).toString();
    QVERIFY(!why.isEmpty());
    QVERIFY(saved.isEmpty());
    QVERIFY(report.open(QIODevice::ReadOnly));
    // The whole file is compared, so the report is exactly one line: the output path, a colon and
    // a space, the reason from the signal, and a line break.
    QCOMPARE(QString::fromUtf8(report.readAll()), output + QStringLiteral(": ") + why + QLatin1Char('\n'));
}

void tst_TIntegrations::settingsRoundTrip() {
    const QString photo = copyFixture(kJpeg);
    QVERIFY(!photo.isEmpty());
    const QStringList before = filesIn(m_dir->path());
    // Holds Autopilot values and strokes as well, which a record does not store in the form given
    // here.
    const QVariantMap controls{
        {"Denoise",
         QVariantMap{{"enabled", true}, {"model", "Normal"}, {"params", QVariantMap{{"strength", 40}}}}},
        {"autoPilot", 3},
        {"autoPilotSettings", QVariantMap{{"Denoise", QVariantMap{}}}},
        {"subjectSettings",
         QVariantMap{{"model", "Subject"}, {"strokes", QVariantList{QVariantMap{{"x", 1}}}}}},
    };
    {
        // The block destroys this object before the next one is built, so what is loaded later
        // must have come from disk and not from memory.
        TIntegrations integrations(launch({QStringLiteral("--editor=Test"), photo}));
        // Before the first save the answer is version 0 alone, the sign for no record.
        QCOMPARE(integrations.loadSettings(photo), (QVariantMap{{"version", 0}}));
        integrations.saveSettings(photo, controls);
    }
    TIntegrations restarted(launch({QStringLiteral("--editor=Test"), photo}));
    const QVariantMap record = restarted.loadSettings(photo);
    QCOMPARE(record.value("version").toInt(), 1);
    // The entry is stored as JSON text, so it is parsed back before the comparison with the
    // original map.
    QCOMPARE(QJsonDocument::fromJson(record.value("Denoise").toString().toUtf8()).toVariant(),
             controls.value("Denoise"));
    // Another image, even in the same folder, has no record.
    QCOMPARE(restarted.loadSettings(m_dir->filePath(QStringLiteral("other.jpg"))),
             (QVariantMap{{"version", 0}}));
    // Keeping settings must leave the user's folder untouched, with no extra file beside the
    // photo.
    QCOMPARE(filesIn(m_dir->path()), before);
    const QString store = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QVERIFY(!store.startsWith(m_dir->path()));
    // This counts the entire shared folder, which init() does not empty. A test that runs earlier
    // and stores settings for another image would change the number.
    QCOMPARE(filesIn(store + QStringLiteral("/host-settings")).size(), 1);
    QVERIFY(filesIn(store + QStringLiteral("/host-settings")).at(0).endsWith(QLatin1String(".json")));
}

void tst_TIntegrations::settingsRecord() {
    // What the window reads back: one JSON text per settings entry, the brush strokes apart,
    // no Autopilot status or proposal, and the settings marked for restoring.
    TIntegrations integrations(launch({QStringLiteral("--editor=Test")}));
    // No such file is created: the path serves only as the key of the record.
    const QString id = m_dir->filePath(QStringLiteral("host.tif"));
    integrations.saveSettings(
        id, {{"Enhance", QVariantMap{{"params", QVariantMap{{"scale", 2}}}}},
             {"autoPilot", 3},
             {"autoPilotSettings", QVariantMap{{"Enhance", QVariantMap{}}}},
             {"subjectSettings", QVariantMap{{"model", "Sky"}, {"strokes", QVariantList{1, 2}}}}});
    const QVariantMap record = integrations.loadSettings(id);
    // Keys come sorted with upper case first. The two Autopilot entries are gone, while "manual"
    // and "version" were added by the save.
    QCOMPARE(record.keys(), (QStringList{"Enhance", "manual", "maskStrokes", "subjectSettings", "version"}));
    QCOMPARE(record.value("Enhance").toString(), QStringLiteral("{\"params\":{\"scale\":2}}"));
    // The strokes are taken out of this text and appear under "maskStrokes" instead, so neither
    // text repeats the other.
    QCOMPARE(record.value("subjectSettings").toString(), QStringLiteral("{\"model\":\"Sky\"}"));
    QCOMPARE(record.value("maskStrokes").toString(), QStringLiteral("[1,2]"));
    QCOMPARE(record.value("manual").toBool(), true);

    // A later save replaces the record.
    integrations.saveSettings(id, {{"Enhance", QVariantMap{}}});
    // An empty map is kept as "{}" and not dropped. The missing strokes show that the new record
    // replaces the old one and is not merged into it.
    QCOMPARE(integrations.loadSettings(id).value("Enhance").toString(), QStringLiteral("{}"));
    QVERIFY(!integrations.loadSettings(id).contains("maskStrokes"));
}

void tst_TIntegrations::settingsUnreadable() {
    TIntegrations integrations(launch({QStringLiteral("--editor=Test")}));
    const QString id = m_dir->filePath(QStringLiteral("host.tif"));
    // Saved first so that a record exists to be damaged.
    integrations.saveSettings(id, {{"Enhance", QVariantMap{}}});
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/host-settings");
    QStringList records;
    // The integration object does not tell which file belongs to an image, so each file in the
    // folder is damaged, including records left by earlier tests.
    for (const QString &name : filesIn(folder))
        records.append(folder + QLatin1Char('/') + name);
    // Without this, an empty folder would skip the loop and the failure would surface only later,
    // at the missing warning.
    QVERIFY(!records.isEmpty());
    for (const QString &path : records) {
        QFile file(path);
        // JSON cut off after the first key, as an interrupted write might leave it. The file
        // object closes at the end of each pass, which flushes the text before the load.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write("{\"path\": ") > 0);
    }
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^Ignoring unreadable host settings")));
    // A damaged record reads the same as no record, so the caller needs no separate error case.
    QCOMPARE(integrations.loadSettings(id), (QVariantMap{{"version", 0}}));
}

void tst_TIntegrations::imageSize() {
    const QString jpeg = copyFixture(kJpeg);
    QVERIFY(!jpeg.isEmpty());
    TIntegrations integrations(launch({QStringLiteral("--editor=Test"), jpeg}));
    QCOMPARE(integrations.imageSize(jpeg), QSize(200, 133));
    // A file that cannot be read gives -1 by -1, the same invalid size that the controls restoring
    // with a fixed host size has to accept.
    QCOMPARE(integrations.imageSize(m_dir->filePath(QStringLiteral("gone.jpg"))), QSize(-1, -1));
}

// The drop test shows a real window, so a GUI application and a platform plug-in are needed.
QTEST_MAIN(tst_TIntegrations)
#include "tst_tintegrations.moc"
