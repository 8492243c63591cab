#include "logcapture.h"
#include "startup.h"
#include "testfixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <functional>
#include <memory>

Q_IMPORT_QML_PLUGIN(imageenhancePlugin)

namespace {

constexpr int kJourneyStepTimeoutMs = 30000;

// Lines Qt itself writes on a bare virtual X server, whatever the program does.
const QStringList kAllowedLines = {
    // No desktop session on Xvfb: nobody owns the accessibility or portal bus names.
    QStringLiteral("qt.qpa.xcb"),
};

bool isAllowed(const LogCapture::Line &line) {
    return std::any_of(kAllowedLines.cbegin(), kAllowedLines.cend(),
                       [&](const QString &allowed) { return line.message.contains(allowed); });
}

QString screenshotDirectory() {
    const QString dir = QStringLiteral(VELMORA_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    return dir;
}

// Every item under root, depth first.
void collectItems(QQuickItem *root, QList<QQuickItem *> &items) {
    items.append(root);
    for (QQuickItem *child : root->childItems())
        collectItems(child, items);
}

} // namespace

/// The whole program as a photographer drives it: its own main window, engine, reader and
/// writer in this process, walked through a table of journeys with input events only. Each
/// journey starts on the welcome screen, fails on any warning the program logs meanwhile,
/// and leaves a screenshot of where it ended. To add one, write a member function that drives
/// the window and checks what the user sees, and add a row for it to journeyTable().
class tst_Journeys : public QObject {
    Q_OBJECT
public:
    explicit tst_Journeys(QQmlApplicationEngine &engine) : m_engine(engine) {}

private slots:
    void initTestCase();
    void journeys_data();
    void journeys();
    void cleanupTestCase();

private:
    using Journey = void (tst_Journeys::*)();
    struct Row {
        const char *name;
        Journey journey;
    };
    static QList<Row> journeyTable();

    void openThroughWelcomeScreen();
    void typeIntoFileDialog(const QString &path);
    QStringList fileDialogListing() const;

    // What journeys drive and read.
    QObject *windowObject(const QString &id) const;
    QQuickItem *visibleItem(const QString &objectName) const;
    QQuickItem *waitForVisibleItem(const QString &objectName) const;
    void click(QQuickItem *item, Qt::MouseButton button = Qt::LeftButton);
    void typeText(const QString &text);
    bool waitFor(const std::function<bool()> &condition) const;
    QStringList loadedImages() const;
    QImage grab(const QQuickItem *item) const;
    bool waitForPreviewPicture() const;

    void startOnWelcomeScreen();
    /// Lines a journey's files rightly make the program warn about; each fragment names some.
    void expectWarnings(const QStringList &fragments);
    static QString picturesFolder();
    void saveScreenshot(const QString &name) const;
    QStringList warningsLogged() const;

    QQmlApplicationEngine &m_engine;
    QQuickWindow *m_window = nullptr;
    QTemporaryDir m_dir;
    std::unique_ptr<LogCapture> m_log;
    QStringList m_expectedWarnings;
};

QList<tst_Journeys::Row> tst_Journeys::journeyTable() {
    return {
        {"open-through-welcome-screen", &tst_Journeys::openThroughWelcomeScreen},
    };
}

void tst_Journeys::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_window = qobject_cast<QQuickWindow *>(m_engine.rootObjects().value(0));
    QVERIFY(m_window);
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // A new user's home has a pictures folder, where the open dialog starts.
    QVERIFY(QDir().mkpath(picturesFolder()));
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    m_log = std::make_unique<LogCapture>();
}

// The capture goes before the test framework puts its own handler back.
void tst_Journeys::cleanupTestCase() {
    m_log.reset();
}

void tst_Journeys::journeys_data() {
    QTest::addColumn<int>("index");
    const QList<Row> table = journeyTable();
    for (int i = 0; i < table.size(); ++i)
        QTest::newRow(table.at(i).name) << i;
}

void tst_Journeys::journeys() {
    QFETCH(int, index);
    const Row row = journeyTable().at(index);
    startOnWelcomeScreen();
    m_log->clear();
    m_expectedWarnings.clear();
    (this->*row.journey)();
    saveScreenshot(QString::fromLatin1(row.name));
    if (QTest::currentTestFailed())
        return;
    const QStringList warnings = warningsLogged();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
}

// Opens a camera raw with an upper-case extension as a user does: the welcome screen's
// button, then paths typed into the file dialog. The dialog starts in the pictures folder,
// lists every image whatever the letter case of its extension, and next time starts where
// the user last opened images.
void tst_Journeys::openThroughWelcomeScreen() {
    const QString folder = m_dir.filePath(QStringLiteral("card"));
    QVERIFY(QDir().mkpath(folder));
    const QString raw = TestFixtures::copy("raw/Canon_PowerShot_G2_CRW_0304.CRW", folder);
    QVERIFY(!TestFixtures::copy("images/Nikon_P6000_DSCN0010_gps.jpg", folder, "DSCN0010.JPG").isEmpty());
    QVERIFY(QFile(folder + "/notes.txt").open(QIODevice::WriteOnly));
    // This camera has no bundled profile and its raw no colour profile: the reader says so.
    expectWarnings({"Could not open DCP file", "Could not load DCP reader", "Could not load camera profile",
                    "Could not apply camera profile", "Missing Photometric Interpretation",
                    "Invalid input color space"});

    QQuickItem *browse = waitForVisibleItem(QStringLiteral("browseButton"));
    QVERIFY(browse);
    click(browse);
    QVERIFY(waitForVisibleItem(QStringLiteral("fileDialogListView")));
    QObject *dialog = windowObject(QStringLiteral("openImageDialog"));
    QCOMPARE(dialog->property("currentFolder").toUrl(), QUrl::fromLocalFile(picturesFolder()));

    typeIntoFileDialog(folder);
    QVERIFY2(waitFor([&] {
                 return fileDialogListing() == QStringList({QFileInfo(raw).fileName(), "DSCN0010.JPG"});
             }),
             qPrintable(fileDialogListing().join(',')));
    saveScreenshot(QStringLiteral("open-through-welcome-screen-dialog"));
    typeIntoFileDialog(raw);
    QVERIFY2(waitFor([&] { return loadedImages() == QStringList{raw}; }),
             qPrintable(loadedImages().join(',')));
    QVERIFY(waitForPreviewPicture());
    QVERIFY(m_window->title().startsWith(QFileInfo(raw).fileName()));

    // Ctrl+O opens the dialog again, where the user left it.
    QTest::keyClick(m_window, Qt::Key_O, Qt::ControlModifier);
    QVERIFY(waitForVisibleItem(QStringLiteral("fileDialogListView")));
    QCOMPARE(dialog->property("currentFolder").toUrl(), QUrl::fromLocalFile(folder));
    QTest::keyClick(m_window, Qt::Key_Escape);
    QVERIFY(waitFor([&] { return !visibleItem(QStringLiteral("fileDialogListView")); }));
}

// The breadcrumb bar's path field opens on Ctrl+L; Return takes a folder or a file typed there.
void tst_Journeys::typeIntoFileDialog(const QString &path) {
    QTest::keyClick(m_window, Qt::Key_L, Qt::ControlModifier);
    typeText(path);
    QTest::keyClick(m_window, Qt::Key_Return);
}

// The names the open file dialog lists, in its order.
QStringList tst_Journeys::fileDialogListing() const {
    QStringList names;
    QQuickItem *list = visibleItem(QStringLiteral("fileDialogListView"));
    if (!list)
        return names;
    QList<QQuickItem *> items;
    collectItems(list, items);
    QList<QQuickItem *> delegates;
    for (QQuickItem *item : items) {
        if (item->objectName().startsWith(QLatin1String("fileDialogDelegate")) && item->isVisible())
            delegates.append(item);
    }
    std::sort(delegates.begin(), delegates.end(),
              [](const QQuickItem *a, const QQuickItem *b) { return a->y() < b->y(); });
    for (const QQuickItem *delegate : delegates)
        names.append(delegate->property("fileName").toString());
    return names;
}

QObject *tst_Journeys::windowObject(const QString &id) const {
    return qmlContext(m_window)->objectForName(id);
}

QQuickItem *tst_Journeys::visibleItem(const QString &objectName) const {
    QList<QQuickItem *> items;
    collectItems(m_window->contentItem(), items);
    for (QQuickItem *item : items) {
        if (item->objectName() == objectName && item->isVisible() && item->width() > 0 && item->height() > 0)
            return item;
    }
    return nullptr;
}

QQuickItem *tst_Journeys::waitForVisibleItem(const QString &objectName) const {
    QQuickItem *found = nullptr;
    waitFor([&] { return (found = visibleItem(objectName)) != nullptr; });
    return found;
}

void tst_Journeys::click(QQuickItem *item, Qt::MouseButton button) {
    const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseClick(m_window, button, Qt::NoModifier, centre);
}

void tst_Journeys::typeText(const QString &text) {
    for (const char c : text.toLatin1())
        QTest::keyClick(m_window, c);
}

bool tst_Journeys::waitFor(const std::function<bool()> &condition) const {
    return QTest::qWaitFor(condition, kJourneyStepTimeoutMs);
}

QStringList tst_Journeys::loadedImages() const {
    return windowObject(QStringLiteral("controlState"))->property("loadedImages").toStringList();
}

QImage tst_Journeys::grab(const QQuickItem *item) const {
    const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return m_window->grabWindow().copy(scene.toAlignedRect());
}

// The preview shows a picture, not a plain background: a photograph has many colours.
bool tst_Journeys::waitForPreviewPicture() const {
    constexpr int kPictureColours = 256;
    return waitFor([&] {
        const QQuickItem *view = visibleItem(QStringLiteral("activeImageView"));
        if (!view)
            return false;
        const QImage shown = grab(view).convertToFormat(QImage::Format_RGB32);
        QSet<QRgb> colours;
        for (int y = 0; y < shown.height() && colours.size() < kPictureColours; y += 4) {
            const auto *line = reinterpret_cast<const QRgb *>(shown.constScanLine(y));
            for (int x = 0; x < shown.width(); x += 4)
                colours.insert(line[x]);
        }
        return colours.size() >= kPictureColours;
    });
}

// Every journey begins where a new window does: no image open, no popup.
void tst_Journeys::startOnWelcomeScreen() {
    QMetaObject::invokeMethod(windowObject(QStringLiteral("controlState")), "closeAllImages");
    QVERIFY(waitForVisibleItem(QStringLiteral("browseButton")));
}

void tst_Journeys::expectWarnings(const QStringList &fragments) {
    m_expectedWarnings += fragments;
}

QString tst_Journeys::picturesFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

void tst_Journeys::saveScreenshot(const QString &name) const {
    const QString path = screenshotDirectory() + QStringLiteral("/journey-%1.png").arg(name);
    QVERIFY2(m_window->grabWindow().save(path), qPrintable(path));
}

QStringList tst_Journeys::warningsLogged() const {
    QStringList warnings;
    for (const LogCapture::Line &line : m_log->lines()) {
        const bool expected =
            std::any_of(m_expectedWarnings.cbegin(), m_expectedWarnings.cend(),
                        [&](const QString &fragment) { return line.message.contains(fragment); });
        if (line.type != QtDebugMsg && line.type != QtInfoMsg && !isAllowed(line) && !expected)
            warnings.append(line.message);
    }
    return warnings;
}

// The program starts as main() starts it; the journeys run inside its event loop, once its
// main window is loaded, and their result is the process's status.
int main(int argc, char *argv[]) {
    const QString logDirectory = initializeLogging(false);
    char program[] = "velmora-lumicor-alpha";
    char *programArgv[] = {program, nullptr};
    int programArgc = 1;
    int testStatus = -1;
    const int programStatus =
        runGraphicalMode(programArgc, programArgv, logDirectory, [&](QQmlApplicationEngine &engine) {
            QTimer::singleShot(0, &engine, [&] {
                tst_Journeys journeys(engine);
                testStatus = QTest::qExec(&journeys, argc, argv);
                QCoreApplication::exit(0);
            });
        });
    return testStatus != 0 ? testStatus : programStatus;
}

#include "tst_journeys.moc"
