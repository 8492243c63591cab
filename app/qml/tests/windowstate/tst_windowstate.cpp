// The main window's place, size and visibility across runs: what the settings store holds is
// applied at start, and what the window shows is stored when it is closed. The window is the
// program's first top-level window here, as in the program, since that is the one whose
// geometry the platform helpers read and set.

#include "logcapture.h"
#include "qmltestsetup.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSettings>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <memory>

Q_IMPORT_QML_PLUGIN(imageenhancePlugin)

namespace {

constexpr int kDefaultWidth = 1280;
constexpr int kDefaultHeight = 800;

void storeWindowState(const QRect &geometry, int visibility) {
    QSettings settings;
    settings.clear();
    settings.setValue(QStringLiteral("windowGeometry"), geometry);
    settings.setValue(QStringLiteral("windowVisibility"), visibility);
    settings.sync();
}

} // namespace

class tst_WindowState : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void restoresStoredState_data();
    void restoresStoredState();
    void storesStateOnClose_data();
    void storesStateOnClose();

private:
    // Loads main.qml in a fresh engine and waits until the window is shown.
    QQuickWindow *openWindow();
    // Closes the window through its close request and destroys the engine, which writes the
    // settings store.
    void closeWindow();

    QmlTestSetup m_setup;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
};

void tst_WindowState::initTestCase() {
    m_setup.applicationAvailable();
    QVERIFY(QGuiApplication::primaryScreen());
    QCOMPARE(QGuiApplication::topLevelWindows().size(), 0);
}

void tst_WindowState::cleanup() {
    m_engine.reset();
}

QQuickWindow *tst_WindowState::openWindow() {
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_setup.qmlEngineAvailable(m_engine.get());
    m_engine->load(QUrl(QStringLiteral("qrc:/imageenhance/main.qml")));
    if (m_engine->rootObjects().isEmpty())
        return nullptr;
    auto *window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
    if (!window || !QTest::qWaitForWindowExposed(window))
        return nullptr;
    return window;
}

void tst_WindowState::closeWindow() {
    auto *window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
    QVERIFY(window->close());
    m_engine.reset();
}

void tst_WindowState::restoresStoredState_data() {
    QTest::addColumn<QRect>("stored");
    QTest::addColumn<int>("visibility");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<QString>("warning");

    const QRect placed(40, 60, 1280, 760);
    QTest::newRow("stored place and size") << placed << int(QWindow::Windowed) << true << QString();
    QTest::newRow("maximised") << placed << int(QWindow::Maximized) << true << QString();
    QTest::newRow("first run: nothing stored") << QRect(0, 0, 0, 0) << int(QWindow::Windowed) << false
                                               << "Window geometry empty, not setting window position";
    QTest::newRow("off every screen") << QRect(9000, 9000, 1280, 760) << int(QWindow::Windowed) << false
                                      << "Geometry out of bounds, not setting window position";
}

void tst_WindowState::restoresStoredState() {
    QFETCH(QRect, stored);
    QFETCH(int, visibility);
    QFETCH(bool, applied);
    QFETCH(QString, warning);

    storeWindowState(stored, visibility);
    LogCapture log;
    QQuickWindow *window = openWindow();
    QVERIFY(window);
    QCOMPARE(int(window->visibility()), visibility);
    if (applied)
        QTRY_COMPARE(window->geometry(), stored);
    else
        QCOMPARE(window->size(), QSize(kDefaultWidth, kDefaultHeight));
    if (warning.isEmpty())
        QVERIFY(log.contains(QStringLiteral("Setting window geometry:"), QtInfoMsg));
    else
        QVERIFY2(log.contains(warning, QtWarningMsg), qPrintable(log.messages().join('\n')));
    closeWindow();
}

void tst_WindowState::storesStateOnClose_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("shown"); // the window's visibility when it is closed
    QTest::addColumn<int>("stored");

    QTest::newRow("moved") << "move" << int(QWindow::Windowed) << int(QWindow::Windowed);
    QTest::newRow("minimised: the state before is kept")
        << "minimise" << int(QWindow::Minimized) << int(QWindow::Windowed);
    QTest::newRow("maximised") << "maximise" << int(QWindow::Maximized) << int(QWindow::Maximized);
    QTest::newRow("full screen") << "full screen" << int(QWindow::FullScreen) << int(QWindow::FullScreen);
}

void tst_WindowState::storesStateOnClose() {
    QFETCH(QString, change);
    QFETCH(int, shown);
    QFETCH(int, stored);

    storeWindowState(QRect(40, 60, 1280, 760), int(QWindow::Windowed));
    QQuickWindow *window = openWindow();
    QVERIFY(window);
    // The window's own handler hears of a new visibility a moment after the platform changed
    // it, and before this spy does.
    QSignalSpy visibilities(window, SIGNAL(visibilityChanged(QWindow::Visibility)));
    QVERIFY(visibilities.isValid());
    const QRect moved(100, 90, 1280, 760);
    if (change == QLatin1String("move")) {
        window->setGeometry(moved);
        QTRY_COMPARE(window->geometry(), moved);
    } else {
        if (change == QLatin1String("minimise"))
            window->showMinimized();
        else if (change == QLatin1String("maximise"))
            window->showMaximized();
        else
            window->showFullScreen();
        QTRY_VERIFY(!visibilities.isEmpty() && visibilities.last().at(0).toInt() == shown);
    }
    const QRect geometry = window->geometry();
    closeWindow();

    QSettings settings;
    QCOMPARE(settings.value(QStringLiteral("windowGeometry")).toRect(), geometry);
    QCOMPARE(settings.value(QStringLiteral("windowVisibility")).toInt(), stored);
}

int main(int argc, char **argv) {
    QApplication application(argc, argv);
    tst_WindowState test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowstate.moc"
