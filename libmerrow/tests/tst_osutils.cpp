/*
 * Exercises OSUtils against a simulated desktop. main() describes three offscreen screens in a
 * file before the application object exists, and initTestCase() starts a private D-Bus daemon and
 * makes it the session bus. A request to show a file or folder ends up in one of two recorders:
 * the fake file manager while a FileManagerOnBus lives, or the handler for file URLs otherwise.
 * The tests share the bus, that handler and one temporary directory, while init() and cleanup()
 * reset the recorded URLs and the windows between them. Expected log lines have to be announced
 * before the call that emits them.
 */
#include "osutils.h"

#include <logcapture.h>

#include <QDBusConnection>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QWindow>
#include <QtTest>

namespace {

// Three offscreen screens side by side: A ratio 1, B and C ratio 2.
constexpr char kScreens[] =
    R"({"screens":[
 {"name":"A","x":0,"y":0,"width":800,"height":600,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1},
 {"name":"B","x":800,"y":0,"width":1000,"height":700,"logicalDpi":96,"logicalBaseDpi":96,"dpr":2},
 {"name":"C","x":1800,"y":0,"width":640,"height":480,"logicalDpi":96,"logicalBaseDpi":96,"dpr":2}]})";

QScreen *screenNamed(const QString &name) {
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen->name() == name)
            return screen;
    }
    return nullptr;
}

} // namespace

/// Records what the application asked to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // Looked up by the name "open" when the URL handler is set, so it must stay a slot with this
    // name and a single QUrl parameter.
    void open(const QUrl &url) { opened.append(url); }
};

/// A file manager on the test's own session bus; lives on a thread of its own so that it can
/// answer while the caller blocks.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // Called from the test's thread while the slots below run on the manager's thread, hence the
    // copy taken under the lock.
    QStringList shown() const {
        QMutexLocker lock(&m_mutex);
        return m_shown;
    }
public slots:
    // The slot's name and its two parameters form the D-Bus method that callers invoke; renaming
    // it or changing a type would leave their calls unanswered.
    void ShowItems(const QStringList &uris, const QString &startupId) {
        Q_UNUSED(startupId)
        QMutexLocker lock(&m_mutex);
        // Appending keeps repeated requests visible: a test that expects a one-element list also
        // proves that nothing was asked twice.
        m_shown += uris;
    }
    // Folders land in the same list as items, so shown() does not tell which of the two methods
    // was called.
    void ShowFolders(const QStringList &uris, const QString &startupId) { ShowItems(uris, startupId); }

private:
    mutable QMutex m_mutex;
    QStringList m_shown;
};

/// The fake file manager, owning the file manager's name on the test's bus while it lives.
struct FileManagerOnBus {
    explicit FileManagerOnBus(const QString &address) :
        peer(QDBusConnection::connectToBus(address, QStringLiteral("file-manager"))) {
        // The object changes thread before it is exported, so that a call is never queued for the
        // test's thread, which may be blocked waiting for the reply.
        manager.moveToThread(&thread);
        thread.start();
        // The chain stops at the first failure and claims the service name last, so whoever sees
        // the name also finds the object behind it. A constructor cannot return the outcome, so
        // tests must check this flag first.
        registered = peer.isConnected() &&
                     peer.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                         QDBusConnection::ExportAllSlots) &&
                     peer.registerService(QStringLiteral("org.freedesktop.FileManager1"));
    }
    ~FileManagerOnBus() {
        // The name goes first so that new callers find no owner, and dropping the named connection
        // lets the next instance open a new one under the same name.
        peer.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        peer.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
        QDBusConnection::disconnectFromBus(QStringLiteral("file-manager"));
        // The thread has to end before the members are destroyed: a QThread destroyed while
        // running aborts the process, and the manager may be deleted from this thread only once
        // its own has finished.
        thread.quit();
        thread.wait(5000);
    }

    QThread thread;
    FakeFileManager manager;
    QDBusConnection peer;
    bool registered = false;
};

// Qt Test runs initTestCase() first and cleanupTestCase() last, with init() and cleanup() around
// each test function and, for the tests with a _data slot, around each row.
class tst_OSUtils : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void constructedWithoutWindow();
    void followsTheWindowsScreen();
    void setGeometry_data();
    void setGeometry();
    void fileExists();
    void showFileAsksTheFileManager();
    void showFileFallsBackToTheFolder_data();
    void showFileFallsBackToTheFolder();
    void openFolder();
    void openFolderAsksTheFileManager();
    void nothingToOpenTheFolderIsReported();
    void processors();
    void smallAnswers();
    void tempDir();
    void tempDirThatCannotBeCreated();
    void qmlType();

private:
    QProcess m_bus;
    QString m_busAddress;
    UrlCatcher m_catcher;
    // Shared by the tests, so files created by one remain for the next; "a.jpg" and "missing.jpg"
    // are used as names that do not exist here and must not be created.
    QTemporaryDir m_dir;
};

void tst_OSUtils::initTestCase() {
    QVERIFY(m_dir.isValid());
    // A private session bus: the file manager is whatever this test registers on it.
    m_bus.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
    QVERIFY2(m_bus.waitForStarted(5000), "dbus-daemon is needed");
    // The daemon prints its address on standard output, which QProcess captures; that line also
    // signals that the bus has been set up.
    QVERIFY(m_bus.waitForReadyRead(5000));
    m_busAddress = QString::fromUtf8(m_bus.readLine()).trimmed();
    QVERIFY(!m_busAddress.isEmpty());
    // Must precede the first use of sessionBus(), because Qt opens that connection once and keeps
    // it; a later change of the variable would have no effect.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_busAddress.toUtf8());
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_catcher, "open");
}

void tst_OSUtils::cleanupTestCase() {
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    // The --nofork option kept the daemon as the direct child, so the kill reaches it; waiting
    // lets it end before m_bus is destroyed.
    m_bus.kill();
    m_bus.waitForFinished(5000);
}

void tst_OSUtils::init() {
    m_catcher.opened.clear();
}

void tst_OSUtils::cleanup() {
    // Tests create windows without a parent and leave them to this function, which also runs when
    // a check made the test return early. A leftover window would be picked up by the next
    // OSUtils.
    qDeleteAll(QGuiApplication::topLevelWindows());
}

void tst_OSUtils::constructedWithoutWindow() {
    QVERIFY(QGuiApplication::topLevelWindows().isEmpty());
    // The three messages come from the constructor, so they are announced ahead of it; one that
    // never arrives fails the test.
    QTest::ignoreMessage(QtWarningMsg, "Top level window is null, using default device pixel ratio");
    QTest::ignoreMessage(QtWarningMsg, "Falling back to primary screen dimensions for max width and height");
    QTest::ignoreMessage(QtInfoMsg, "Maximum window width/height: 800 600");
    OSUtils os;
    QCOMPARE(os.devicePixelRatio(), 1.0); // primary screen A
    QCOMPARE(os.maxWidth(), 800);
    QCOMPARE(os.maxHeight(), 600);
}

void tst_OSUtils::followsTheWindowsScreen() {
    QScreen *b = screenNamed("B");
    QScreen *c = screenNamed("C");
    QVERIFY(b && c);
    auto *window = new QWindow(b); // deleted by cleanup()
    // B covers x from 800 to 1799, so this rectangle lies wholly on it.
    window->setGeometry(QRect(900, 100, 200, 100));
    QTest::ignoreMessage(QtInfoMsg, "Maximum window width/height: 1000 700");
    // Built after the window, since it is the constructor that reads the window's screen.
    OSUtils os;
    QCOMPARE(os.devicePixelRatio(), 2.0);
    QCOMPARE(os.maxWidth(), 1000);

    // The spies start after construction and therefore count later changes only.
    QSignalSpy ratio(&os, &OSUtils::devicePixelRatioChanged);
    QSignalSpy width(&os, &OSUtils::maxWidthChanged);
    QSignalSpy height(&os, &OSUtils::maxHeightChanged);
    // Same ratio on C: only the size signals.
    window->setScreen(c);
    QCOMPARE(ratio.count(), 0);
    QCOMPARE(width.count(), 1);
    QCOMPARE(height.count(), 1);
    QCOMPARE(os.maxWidth(), 640);
    QCOMPARE(os.maxHeight(), 480);
    // Another ratio on A: each signal once.
    window->setScreen(screenNamed("A"));
    // The counts run on from the spies' creation: the ratio went 2, 2, 1 and so changed once,
    // while the width went 1000, 640, 800 and changed twice.
    QCOMPARE(ratio.count(), 1);
    QCOMPARE(width.count(), 2);
    QCOMPARE(height.count(), 2);
    QCOMPARE(os.devicePixelRatio(), 1.0);

    QTest::ignoreMessage(QtCriticalMsg, "Screen changed to null pointer");
    // A null screen must still leave usable figures; A is both the window's present screen and the
    // primary one, so 800 is expected.
    os.screenChanged(nullptr);
    QCOMPARE(os.maxWidth(), 800);
}

// The bounds rule goes by the rectangle's centre. For the row at (100, -50) sized 300x200 the
// centre is about (250, 50), which is on A although the top edge is not.
void tst_OSUtils::setGeometry_data() {
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<QString>("warning");
    QTest::newRow("empty") << QRect() << false << "Window geometry empty, not setting window position";
    QTest::newRow("on screen B") << QRect(850, 50, 300, 200) << true << QString();
    // Top-left corner above every screen, centre on A.
    QTest::newRow("centre on a screen") << QRect(100, -50, 300, 200) << true << QString();
    // The centre, about (5050, 5050), is far beyond C, whose right edge is at x 2439.
    QTest::newRow("off every screen")
        << QRect(5000, 5000, 100, 100) << false << "Geometry out of bounds, not setting window position";
}

void tst_OSUtils::setGeometry() {
    QFETCH(QRect, rect);
    QFETCH(bool, applied);
    QFETCH(QString, warning);
    auto *window = new QWindow(); // deleted by cleanup()
    const QRect start(10, 10, 100, 100);
    // A known starting place, so that a refused rectangle shows as a window that has not moved.
    window->setGeometry(start);
    OSUtils os;
    QCOMPARE(os.geometry(), start);
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    os.setGeometry(rect);
    QCOMPARE(window->geometry(), applied ? rect : start);
    // The default QRect() is invalid and is turned down for being empty, so the bounds check is
    // left out for that row.
    if (rect.isValid())
        QCOMPARE(os.geometryInBounds(rect), applied);
}

void tst_OSUtils::fileExists() {
    OSUtils os;
    for (const QString &name : {QStringLiteral("photo #1.jpg"), QStringLiteral("say \"hi\"?.jpg")}) {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(os.fileExists(path));
        QVERIFY2(os.fileExists(QUrl::fromLocalFile(path)),
                 qPrintable(name));                            // a file URL names its local file
        // QUrl parses the bare path: in "photo #1.jpg" the text after # becomes the fragment, and
        // in the other name ".jpg" after ? becomes the query. The URL's path alone would therefore
        // miss the file.
        QVERIFY2(os.fileExists(QUrl(path)), qPrintable(name)); // a plain path, as QML passes it
    }
    QVERIFY(!os.fileExists(QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("missing.jpg")))));
    QVERIFY(!os.fileExists(QString()));
}

void tst_OSUtils::showFileAsksTheFileManager() {
    FileManagerOnBus manager(m_busAddress);
    QVERIFY(manager.registered);

    // The file is never created; the quotes, spaces and ampersand check that the name survives the
    // trip over the bus.
    const QString path = m_dir.filePath(QStringLiteral("say \"cheese\" & smile.jpg"));
    OSUtils os;
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^OSUtils::showFileInGraphicalShell:  \"/.*cheese"));
    // PreferLocalFile yields a bare path here, whereas the fallback test passes a file URL; both
    // forms have to work.
    QVERIFY(os.showFileInGraphicalShell(QUrl::fromLocalFile(path).toString(QUrl::PreferLocalFile)));
    QCOMPARE(manager.manager.shown(), QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)});
    QCOMPARE(QUrl(manager.manager.shown().value(0)).toLocalFile(), path);
    // The two routes exclude each other: once the file manager has answered, the URL handler must
    // not be asked as well.
    QVERIFY(m_catcher.opened.isEmpty());
}

void tst_OSUtils::openFolderAsksTheFileManager() {
    FileManagerOnBus manager(m_busAddress);
    QVERIFY(manager.registered);
    OSUtils os;
    QVERIFY(os.openFolder(QUrl::fromLocalFile(m_dir.path())));
    QCOMPARE(manager.manager.shown(),
             QStringList{QUrl::fromLocalFile(m_dir.path()).toString(QUrl::FullyEncoded)});
    QVERIFY(m_catcher.opened.isEmpty());
}

void tst_OSUtils::nothingToOpenTheFolderIsReported() {
    // No file manager on the bus, no handler for folders and no launcher program to find.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", m_dir.path().toUtf8());
    // Runs on early returns too; without it a failed check would leave later tests with no usable
    // PATH and no catcher.
    const auto restore = qScopeGuard([&] {
        qputenv("PATH", path);
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_catcher, "open");
    });
    OSUtils os;
    QSignalSpy reported(&os, &OSUtils::folderNotOpened);
    QVERIFY(!os.openFolder(QUrl::fromLocalFile(m_dir.path())));
    QCOMPARE(reported.size(), 1);
    QCOMPARE(reported.at(0).at(0).toString(), m_dir.path());

    const QString file = m_dir.filePath(QStringLiteral("a.jpg"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^OSUtils::showFileInGraphicalShell: "));
    QVERIFY(!os.showFileInGraphicalShell(QUrl::fromLocalFile(file)));
    QCOMPARE(reported.size(), 2);
    // The signal carries the folder that could not be opened, not the file: for a.jpg that is
    // again the test directory.
    QCOMPARE(reported.at(1).at(0).toString(), m_dir.path());
}

void tst_OSUtils::showFileFallsBackToTheFolder_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("opened"); // relative to the test directory
    // a.jpg does not exist, so a path that is not a directory on disk is treated as a file and its
    // parent is opened.
    QTest::newRow("file: its folder") << "a.jpg"
                                      << "";
    QTest::newRow("directory: itself") << "album"
                                       << "album";
}

void tst_OSUtils::showFileFallsBackToTheFolder() {
    QFETCH(QString, name);
    QFETCH(QString, opened);
    // mkpath() also succeeds when the directory already exists, so it can run for both rows.
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("album")));
    const QString path = m_dir.filePath(name);
    OSUtils os;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^OSUtils::showFileInGraphicalShell: "));
    QVERIFY(os.showFileInGraphicalShell(QUrl::fromLocalFile(path))); // nobody owns the file-manager name
    QCOMPARE(m_catcher.opened,
             QList<QUrl>{QUrl::fromLocalFile(opened.isEmpty() ? m_dir.path() : m_dir.filePath(opened))});
}

void tst_OSUtils::openFolder() {
    OSUtils os;
    const QString file = m_dir.filePath(QStringLiteral("file.txt"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QTest::ignoreMessage(QtDebugMsg, qPrintable("Not a directory, not opening:  \"" + file + "\""));
    QVERIFY(!os.openFolder(QUrl::fromLocalFile(file)));
    QVERIFY(m_catcher.opened.isEmpty());

    QTest::ignoreMessage(QtDebugMsg, qPrintable("Opening directory:  \"" + m_dir.path() + "\""));
    // A bare path has no scheme, yet the catcher handles only "file" URLs, so OSUtils has to
    // convert it before opening.
    QVERIFY(os.openFolder(QUrl(m_dir.path())));
    QCOMPARE(m_catcher.opened, QList<QUrl>{QUrl::fromLocalFile(m_dir.path())});
}

void tst_OSUtils::processors() {
    OSUtils os;
    os.gpuList(); // the first request also logs the system information
    // Created after the first request, so it counts only the next two: the direct gpuList() call
    // and the one made inside getAIProcessors().
    LogCapture log;
    const QStringList gpus = os.gpuList();
    const QStringList processors = os.getAIProcessors();
    QCOMPARE(processors, QStringList({"Auto", "CPU"}) + gpus);
    if (gpus.isEmpty()) {
        // An empty list is fetched again on every request.
        QCOMPARE(log.count(QStringLiteral("Fetching GPU list")), 2);
        QCOMPARE(processors, QStringList({"Auto", "CPU"}));
    }
}

void tst_OSUtils::smallAnswers() {
    OSUtils os;
    const QString uuid = os.generateUuid();
    // Lower-case hexadecimal in groups of 8-4-4-4-12, without the braces that QUuid::toString()
    // adds by default.
    QVERIFY2(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
                 .match(uuid)
                 .hasMatch(),
             qPrintable(uuid));
    QVERIFY(os.generateUuid() != uuid);
    const QString version = os.operatingSystemVersion();
    // Accepts a major number alone or major.minor, such as "12" or "22.04"; a third component
    // would fail.
    QVERIFY2(QRegularExpression("^\\d+(\\.\\d+)?$").match(version).hasMatch(), qPrintable(version));
    QVERIFY(os.getMonitorColorSpace().isValid());
}

void tst_OSUtils::tempDir() {
    OSUtils os;
    const QString dir = os.getTempDir();
    QVERIFY(!dir.isEmpty());
    QVERIFY(QFileInfo(dir).isDir());
    QVERIFY(dir.startsWith(QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"))));
}

void tst_OSUtils::tempDirThatCannotBeCreated() {
    // The data home lies below a regular file, so no directory can be made there.
    const QString blocker = m_dir.filePath(QStringLiteral("blocker"));
    // A regular file in the parent's place blocks directory creation even for root, which
    // permission bits would not.
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", (blocker + "/data").toLocal8Bit());
    OSUtils os;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Unable to locate or create temp path: "));
    const QString dir = os.getTempDir();
    // Restored before the check, because a failing QVERIFY returns at once and would leave the
    // broken data home to later tests.
    qputenv("XDG_DATA_HOME", saved);
    QVERIFY(dir.isEmpty());
}

void tst_OSUtils::qmlType() {
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import TImageUtils 1.0\nOSUtils { property var processors: getAIProcessors() }",
                      QUrl());
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    QVERIFY(qobject_cast<OSUtils *>(object.get()));
    // Only the first two entries are fixed; any GPUs found on the machine follow them.
    QCOMPARE(object->property("processors").toStringList().mid(0, 2), QStringList({"Auto", "CPU"}));
    QCOMPARE(object->property("maxWidth").toInt(), 800);
}

// Written out in place of Qt Test's main macro because the screens must be configured before
// QGuiApplication loads the platform plugin.
int main(int argc, char *argv[]) {
    // Lives until main() returns, which keeps the screen file in place for the whole run.
    QTemporaryDir configDir;
    if (!configDir.isValid())
        return 1;
    QFile config(configDir.filePath(QStringLiteral("screens.json")));
    if (!config.open(QIODevice::WriteOnly) || config.write(kScreens) < 0)
        return 1;
    // Closing flushes the text to disk before the plugin reads it.
    config.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config.fileName()).toLocal8Bit());
    QGuiApplication app(argc, argv);
    tst_OSUtils test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_osutils.moc"
