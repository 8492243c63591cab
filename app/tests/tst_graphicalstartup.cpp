/*
 * Runs the graphical program once inside the test process, then checks what that run left behind.
 * initTestCase() calls runGraphicalMode(), whose callback receives the QML engine, stores the
 * first observations in m_seen and queues interact(). That method drops and merges files, records
 * the signals they cause and closes the window, which lets runGraphicalMode() return. The
 * remaining test functions only compare values in m_seen, so they rely on initTestCase() but not
 * on one another.
 */
#include "startup.h"
#include "testfixtures.h"
#include "tintegrations.h"
#include "tlogger.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <memory>

// A statically linked QML plugin has to be referenced by name, or the linker may drop it and the
// QML import fails.
Q_IMPORT_QML_PLUGIN(imageenhancePlugin)

namespace {

constexpr auto kFixture = "images/Nikon_D300_lens_data_progressive.jpg";

// What the one graphical run of this test saw, for the test functions to check afterwards.
struct Seen {
    QFont font;
    QColor windowColor;
    QVariantMap probe;
    QString createError;
    QString title;
    QSize minimumSize;
    Qt::WindowFlags flags;
    QList<QVariantList> added;  // pluginImagesAdded arguments, per drop or merge below
    QList<QStringList> invalid; // invalidImages arguments, likewise
    QStringList loadedImages;   // the window's controls model after them
    // Neither 0 nor the -2 that interact() uses for a failed set-up, so a run that stored no
    // status can be told apart.
    int status = -1000;
    QStringList log;
};

// Compiles a small QML object in the running engine and copies its properties out. If creation
// fails, the map holds only "error" with the QML messages, which qmlSeesTheProgram() checks first.
QVariantMap readProbe(QQmlEngine &engine) {
    QQmlComponent probe(&engine);
    probe.setData("import QtQml\nimport TImageSettings\n"
                  "QtObject {\n"
                  "    readonly property string appName: appContext.appName\n"
                  "    readonly property string appVersion: appContext.appVersion\n"
                  "    readonly property int manual: TImageSettings.Manual\n"
                  "}\n",
                  QUrl(QStringLiteral("qrc:/probe.qml")));
    const std::unique_ptr<QObject> object(probe.create());
    if (!object)
        return {{"error", probe.errorString()}};
    return {{"appName", object->property("appName")},
            {"appVersion", object->property("appVersion")},
            {"manual", object->property("manual")}};
}

// An empty result means that QML was able to create an AppContext, which is the outcome the test
// must reject.
QString creationError(QQmlEngine &engine) {
    QQmlComponent creator(&engine);
    creator.setData("import AppContext\nAppContext {}\n", QUrl(QStringLiteral("qrc:/creator.qml")));
    const std::unique_ptr<QObject> object(creator.create());
    return object ? QString() : creator.errorString();
}

// Drags local files over the window and drops them, as the window system delivers it.
void dropFiles(QQuickWindow *window, const QStringList &paths) {
    // The events below hold only a pointer to this object, so it has to outlive all three of them.
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    mime.setUrls(urls);
    const QPointF at(window->width() / 2.0, window->height() / 2.0);
    // Qt Quick hands a drop to the item that accepted the drag before it, so enter and move must
    // come first. sendEvent() delivers each event before it returns, which lets interact() record
    // the signals straight after the call.
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &move);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
}

QStringList readLog(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

/// The thread field of a log line, "[7f6eb766f180]" after the time stamp.
QString threadOf(const QString &line) {
    // A line without this prefix gives an empty string, which cannot equal a real thread field.
    static const QRegularExpression field(QStringLiteral("^\\[[^]]*\\] \\[([0-9a-f]+)\\]"));
    return field.match(line).captured(1);
}

} // namespace

/// One graphical start of the program in this process, with its real main window: the
/// checks read what the start-up logged and set, what QML sees, what files dropped on the
/// window and merged from another instance become, and how closing the window ends it.
class tst_GraphicalStartup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void logLinesInOrder();
    void fontAndPalette();
    void qmlSeesTheProgram();
    void mainWindow();
    void dropsAndMerges_data();
    void dropsAndMerges();
    void closingEndsWithStatusZero();

private:
    void interact(QQmlApplicationEngine &engine);

    QTemporaryDir m_dir;
    QString m_image;
    QString m_text;
    Seen m_seen;
};

void tst_GraphicalStartup::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_image = TestFixtures::copy(kFixture, m_dir.path());
    QVERIFY(!m_image.isEmpty());
    m_text = m_dir.filePath("notes.txt");
    QFile text(m_text);
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not an image\n");
    text.close();

    // Logging is set up before the start so that the lines written by runGraphicalMode() reach the
    // file that is read at the end.
    const QString logDirectory = initializeLogging(false);
    const QString logFile = TLogger::currentLogFile();
    QVERIFY(!logFile.isEmpty());

    char program[] = "velmora-lumicor-alpha";
    // QApplication keeps using argc and argv after its construction, so both must live until
    // runGraphicalMode() returns. The closing null is not counted in argc.
    char *argv[] = {program, nullptr};
    int argc = 1;
    m_seen.status = runGraphicalMode(argc, argv, logDirectory, [this](QQmlApplicationEngine &engine) {
        m_seen.font = QApplication::font();
        m_seen.windowColor = QApplication::palette().color(QPalette::Window);
        m_seen.probe = readProbe(engine);
        m_seen.createError = creationError(engine);
        if (auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0))) {
            m_seen.title = window->title();
            m_seen.minimumSize = window->minimumSize();
            m_seen.flags = window->flags();
        }
        // Queued rather than called, because interact() waits for the window and may call exit(),
        // which has no effect until the event loop is running.
        QTimer::singleShot(0, [this, &engine] { interact(engine); });
    });
    // Read only after the run has returned, so that the lines logged while closing are included.
    m_seen.log = readLog(logFile);
}

void tst_GraphicalStartup::interact(QQmlApplicationEngine &engine) {
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    auto *integrations = qobject_cast<TIntegrations *>(
        engine.rootContext()->contextProperty(QStringLiteral("tIntegrations")).value<QObject *>());
    if (!window || !integrations || !QTest::qWaitForWindowExposed(window)) {
        // The status -2 then fails closingEndsWithStatusZero(), and the empty lists fail the size
        // check in dropsAndMerges().
        QCoreApplication::exit(-2);
        return;
    }
    QSignalSpy added(integrations, &TIntegrations::pluginImagesAdded);
    QSignalSpy invalid(integrations, &TIntegrations::invalidImages);
    // Called once per step, it appends one entry to each list even if no signal came, so the index
    // in both lists equals the step number. Dropping only the text file and the missing path, for
    // instance, stores an empty entry at added[1]. It takes one emission at a time; a second one
    // from the same step would show up under the next.
    const auto record = [&] {
        m_seen.added.append(added.isEmpty() ? QVariantList() : added.takeFirst());
        m_seen.invalid.append(invalid.isEmpty() ? QStringList()
                                                : invalid.takeFirst().value(0).toStringList());
    };

    dropFiles(window, {m_image});
    record();
    dropFiles(window, {m_text, m_dir.filePath("missing.jpg")});
    record();
    // Mixes a directory, a missing file and an image that is already open, so one merge covers
    // both signals and the handling of duplicates.
    const QJsonArray payload{m_dir.path(), m_dir.filePath("gone.jpg"), m_image};
    integrations->mergeInstance(QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact)));
    record();

    if (QObject *controls = qmlContext(window)->objectForName(QStringLiteral("controlState")))
        m_seen.loadedImages = controls->property("loadedImages").toStringList();
    // With images open, quitting asks first; this run has nothing to keep.
    if (QObject *commands = qmlContext(window)->objectForName(QStringLiteral("appMenuHandler")))
        commands->setProperty("exitWarningShown", true);
    window->close();
}

void tst_GraphicalStartup::logLinesInOrder() {
    const QStringList expected{"Creating application",    "Using Graphics API Index",
                               "Setting up translations", "Loaded Roboto font from resources",
                               "Initializing QML engine", "QML engine initialized",
                               "Main window loaded",      "QML engine loaded"};
    // Each search starts one past the previous match: after a hit at index 4 it resumes at 5.
    // Other lines may stand between the expected ones, but no line can serve for two of them.
    qsizetype from = 0;
    for (const QString &text : expected) {
        const auto found = std::find_if(m_seen.log.cbegin() + from, m_seen.log.cend(),
                                        [&](const QString &line) { return line.contains(text); });
        QVERIFY2(found != m_seen.log.cend(), qPrintable(text + " missing or out of order"));
        from = found - m_seen.log.cbegin() + 1;
    }
}

void tst_GraphicalStartup::fontAndPalette() {
    QCOMPARE(m_seen.font.family(), QStringLiteral("Roboto"));
    QCOMPARE(m_seen.font.pointSize(), 12);
    QCOMPARE(m_seen.windowColor, QColor(0x12, 0x14, 0x19));
}

void tst_GraphicalStartup::qmlSeesTheProgram() {
    // A probe that worked has no "error" key, and the missing value reads as an empty string.
    // Checking it first shows the QML message when the probe failed.
    QCOMPARE(m_seen.probe.value("error").toString(), QString());
    QCOMPARE(m_seen.probe.value("appName").toString(), QStringLiteral("Velmora Lumicor Alpha"));
    QCOMPARE(m_seen.probe.value("appVersion").toString(), QStringLiteral("1.1.6.0.rc"));
    QCOMPARE(m_seen.probe.value("manual").toInt(), 2);
    QVERIFY2(m_seen.createError.contains("Cannot create AppContext from QML"),
             qPrintable(m_seen.createError));
}

void tst_GraphicalStartup::mainWindow() {
    QCOMPARE(m_seen.title, QStringLiteral("Velmora Lumicor Alpha 1.1.6.0.rc"));
    QCOMPARE(m_seen.minimumSize, QSize(1280, 720));
    QVERIFY(m_seen.flags.testFlag(Qt::FramelessWindowHint));
}

// QtTest calls this after initTestCase(), so the paths are already set. The step is the index of
// the entry that record() stored.
void tst_GraphicalStartup::dropsAndMerges_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("invalid");
    const QString dir = m_dir.path();
    QTest::newRow("dropped image") << 0 << QStringList{m_image} << QStringList{};
    QTest::newRow("dropped text file and missing path")
        << 1 << QStringList{} << QStringList{m_text, m_dir.filePath("missing.jpg")};
    QTest::newRow("merged directory, missing file and image")
        << 2 << QStringList{m_image} << QStringList{dir, m_dir.filePath("gone.jpg")};
}

void tst_GraphicalStartup::dropsAndMerges() {
    QFETCH(int, step);
    QFETCH(QStringList, added);
    QFETCH(QStringList, invalid);
    QCOMPARE(m_seen.added.size(), 3);
    const QVariantList addition = m_seen.added.at(step);
    // For a step without the signal the entry is an empty list; value(0) then gives an invalid
    // variant that converts to an empty string list, as the row expects.
    QCOMPARE(addition.value(0).toStringList(), added);
    if (!added.isEmpty())
        QCOMPARE(addition.value(1).toBool(), step == 2); // only the merge comes from an instance
    QCOMPARE(m_seen.invalid.at(step), invalid);
    // The window's model holds the image once, whichever way it came.
    QCOMPARE(m_seen.loadedImages, QStringList{m_image});
}

void tst_GraphicalStartup::closingEndsWithStatusZero() {
    QCOMPARE(m_seen.status, 0);
    const auto exiting = std::find_if(m_seen.log.cbegin(), m_seen.log.cend(),
                                      [](const QString &line) { return line.contains("Exiting app: 0"); });
    QVERIFY(exiting != m_seen.log.cend());
    // Image items' worker threads may still finish a picture while the window goes; the main
    // thread itself must have logged nothing after its last word.
    const QString mainThread = threadOf(*exiting);
    // Without this check an empty field would differ from every real thread, and the loop below
    // would pass without testing anything.
    QVERIFY(!mainThread.isEmpty());
    for (auto line = std::next(exiting); line != m_seen.log.cend(); ++line)
        QVERIFY2(threadOf(*line) != mainThread, qPrintable(*line));
}

// Creates no application object, because runGraphicalMode() brings its own and a process may hold
// only one at a time.
QTEST_APPLESS_MAIN(tst_GraphicalStartup)
#include "tst_graphicalstartup.moc"
