// Frames per second of the split and side-by-side views while a 24-megapixel picture is
// panned and zoomed in a full-HD window, and the time from a new processed result to the
// first frame that shows it. Each benchmark iteration is one rendered frame (or one result).
#include "benchsupport.h"

#include <imagedata.h>
#include <startup.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <opencv2/core.hpp>

#include <memory>

// Drives a real Qt Quick window from the GUI thread and times how its image views respond. main
// creates the window from kScene and publishes it through the global scene pointer, which the
// helpers below depend on. showMode brings a view into a known state; after that a benchmark
// changes a property and waitForFrame runs the event loop until a frame has been swapped.
// newResult adds a PictureWatch to tell the building of the picture from the frames that follow.
// The import brings in the statically linked QML module.
Q_IMPORT_QML_PLUGIN(imageenhancePlugin)

namespace {

// Limits a single wait for a frame and also the time showMode allows a view to take up the
// picture.
constexpr int kFrameTimeoutMs = 10000;

// The views with the inputs the preview gives them, in a window of their own.
const char *const kScene = R"(
import QtQuick
import QtQuick.Window
import TImageUtils
import TImageProcessor
import imageenhance

Window {
    id: appWindow
    width: 1920
    height: 1080
    visible: true
    color: "#1A1C23"

    property string mode: ""
    property var procResult: ({})
    property var imageData
    property real zoom: 1
    readonly property Item view: loader.item

    OSUtils { id: osUtils }
    TImageUtils { id: imageUtils }
    FocusScope { id: globalFocus }
    QtObject { id: mainSettings; property real maskOverlayOpacity: 0.5; property color maskOverlayColor: "red" }
    TSuperpixelSelection { id: selection }

    // Loading by address lets one list of inputs serve both views.
    onModeChanged: loader.setSource("qrc:/imageenhance/" + (mode === "split" ? "TSplitImageView.qml" : "TSideBySideImageView.qml"), {
        procResult: Qt.binding(() => appWindow.procResult), currentScale: 1, currentZoom: Qt.binding(() => appWindow.zoom),
        showOriginal: false, roi: Qt.rect(0, 0, 0, 0), imageData: Qt.binding(() => appWindow.imageData),
        mask: imageUtils.blankImage(), processedMask: imageUtils.blankImage(), superpixels: imageUtils.blankImage(),
        superpixelsBounds: [], currentStroke: selection.currentStroke, hoveredIndex: selection.hoveredIndex,
        mode: "add", faceLandmarks: [], selectedFaces: [], showMask: false, showFaces: false,
        spaceKeyHeld: false, busyGenerating: false })

    Loader {
        id: loader
        anchors.fill: parent
        onLoaded: item.roi = Qt.binding(() => item.flickArea.roi)
    }
}
)";

// Members are destroyed in reverse order, so the window goes before the engine that its QML
// objects need.
struct Scene {
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    std::shared_ptr<ImageData> picture;
};

// Points to a local of main that outlives the benchmark runs; it owns nothing.
Scene *scene = nullptr;

// Runs the event loop until the window has swapped one more frame; false on a timeout.
bool waitForFrame() {
    QEventLoop loop;
    bool swapped = false;
    // frameSwapped may be emitted on the render thread. With the loop as context the handler is
    // queued to the GUI thread, so the flag and the loop are touched by one thread.
    const auto connection = QObject::connect(scene->window.get(), &QQuickWindow::frameSwapped, &loop, [&] {
        swapped = true;
        loop.quit();
    });
    // Tied to the loop, so the timer's quit is dropped when a frame arrives first and the loop
    // goes out of scope.
    QTimer::singleShot(kFrameTimeoutMs, &loop, &QEventLoop::quit);
    // Asks for a frame even when nothing has changed; a still scene might otherwise not swap and
    // the wait would run into the timeout.
    scene->window->requestUpdate();
    loop.exec();
    QObject::disconnect(connection);
    return swapped;
}

// Looked up on each call because the Loader replaces the item when the mode changes; a pointer
// kept across showMode could dangle.
QObject *view() {
    return scene->window->property("view").value<QObject *>();
}

QObject *flickArea() {
    return view()->property("flickArea").value<QObject *>();
}

// Finds the item by its objectName anywhere below the view.
QObject *previewImage() {
    return view()->findChild<QObject *>(QStringLiteral("previewImage"));
}

// Shows the picture in the view of the mode, centred at zoom 1, with no result.
bool showMode(const char *mode) {
    scene->window->setProperty("procResult", QVariantMap());
    scene->window->setProperty("zoom", 1.0);
    // The QML handler loads a view when this value changes. With the same mode as before, the
    // existing view stays and only the properties above are reset.
    scene->window->setProperty("mode", QString::fromLatin1(mode));
    scene->window->setProperty("imageData",
                               QVariantMap{{QStringLiteral("image"), QVariant::fromValue(scene->picture)}});
    QElapsedTimer timer;
    timer.start();
    // The view has taken up the picture once its flick area reports the full width. Waiting by
    // frames keeps the event loop running, so the bindings and the loading can go on meanwhile.
    while (flickArea()->property("imageSize").toSize().width() != BenchSupport::kWidth) {
        if (timer.elapsed() > kFrameTimeoutMs || !waitForFrame())
            return false;
    }
    QMetaObject::invokeMethod(flickArea(), "moveToCenter");
    // Two more frames pass before the caller starts timing, so drawing the move to the centre is
    // not measured.
    return waitForFrame() && waitForFrame();
}

void reportFrames(benchmark::State &state) {
    // kIsRate divides the count by the measured time, so 180 frames in 3 seconds are reported as
    // 60.
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void panning(benchmark::State &state, const char *mode) {
    if (!showMode(mode)) {
        state.SkipWithError("the view did not show the picture");
        return;
    }
    QObject *flick = flickArea();
    // The furthest scroll position: content 6000 wide in a view of 1920 gives 4080.
    const double maxX = flick->property("contentWidth").toDouble() - flick->property("width").toDouble();
    double x = 0;
    for (auto _ : state) {
        // Moves on by 37 and returns to the left edge before passing the end. With a limit of
        // 4080, 4070 is the last stop, since 4107 is too far. If the limit is below 37, x stays at
        // 0.
        x = x + 37 > maxX ? 0 : x + 37;
        flick->setProperty("contentX", x);
        if (!waitForFrame()) {
            state.SkipWithError("no frame");
            return;
        }
    }
    reportFrames(state);
}

void zooming(benchmark::State &state, const char *mode) {
    if (!showMode(mode)) {
        state.SkipWithError("the view did not show the picture");
        return;
    }
    // The steps of the zoom selector around fit (0.27 for 6000 x 4000 in 1920 x 1080).
    const double steps[] = {0.27, 0.5, 1.0, 2.0, 1.0, 0.5};
    size_t step = 0;
    for (auto _ : state) {
        // The list repeats after six steps. Neighbouring entries differ, as do the last and the
        // first, so each pass really changes the zoom.
        scene->window->setProperty("zoom", steps[step++ % std::size(steps)]);
        if (!waitForFrame()) {
            state.SkipWithError("no frame");
            return;
        }
    }
    reportFrames(state);
}

// Notes when the image view has built the picture of a new result (off the GUI thread).
class PictureWatch : public QObject {
    Q_OBJECT
public:
    // Must be called before the result is set. The counter is not owned and has to live until the
    // picture is ready; -1 marks that as still to come.
    void start(const int *frames) {
        m_frames = frames;
        m_readyMs = -1;
        m_timer.start();
    }
    double readyMs() const { return m_readyMs; }
    int framesAtReady() const { return m_framesAtReady; }
    double elapsedMs() const { return double(m_timer.nsecsElapsed()) / 1e6; }

public slots:
    void pictureReady() {
        // Only the first change after start() counts. Clearing the result can raise the signal
        // again, and this return also keeps the slot from reading a counter whose pass has ended.
        if (m_readyMs >= 0)
            return;
        m_readyMs = elapsedMs();
        m_framesAtReady = *m_frames;
    }

private:
    QElapsedTimer m_timer;
    const int *m_frames = nullptr;
    double m_readyMs = -1;
    int m_framesAtReady = 0;
};

// From setting a new result of the visible region to the end of the first frame that shows
// it. "frames" counts the frames that took; "picture_ms" is the part the image view's worker
// spent building the picture, and "framesAfterPicture" the frames the view needed after that.
void newResult(benchmark::State &state, const char *mode) {
    if (!showMode(mode)) {
        state.SkipWithError("the view did not show the picture");
        return;
    }
    const QRect roi = view()->property("roi").toRect();
    // The part of the picture now on screen; the first result gets its own copy through clone().
    const cv::Mat region = scene->picture->roi(roi);
    // Two results take turns, the original region and a flat colour, so that successive passes
    // bring different pixels.
    const std::shared_ptr<ImageData> results[] = {
        std::make_shared<ImageData>(region.clone(), cv::Mat()),
        std::make_shared<ImageData>(cv::Mat(region.size(), region.type(), cv::Scalar(20000, 30000, 40000)),
                                    cv::Mat())};
    QObject *preview = previewImage();
    PictureWatch watch;
    // The item is known only as a QObject, so the connection goes by signal and slot name. That
    // needs Q_OBJECT and the moc file included at the end.
    QObject::connect(preview, SIGNAL(qimageChanged()), &watch, SLOT(pictureReady()));
    size_t which = 0;
    double frames = 0;
    double framesAfterPicture = 0;
    double pictureMs = 0;
    for (auto _ : state) {
        int framesNow = 0;
        // The clock starts before the property is set, so the view's reaction to the change is
        // included.
        watch.start(&framesNow);
        scene->window->setProperty(
            "procResult", QVariantMap{{QStringLiteral("image"), QVariant::fromValue(results[which++ % 2])},
                                      {QStringLiteral("requestRoi"), roi},
                                      {QStringLiteral("scale"), 1.0}});
        // At least one frame is waited for and counted, even if the preview already reports itself
        // as updated.
        do {
            if (!waitForFrame()) {
                state.SkipWithError("no frame");
                return;
            }
            ++framesNow;
        } while (!preview->property("isUpdated").toBool());
        // With UseManualTime this is the time that is reported, in seconds: 25 ms is passed as
        // 0.025.
        state.SetIterationTime(watch.elapsedMs() / 1e3);
        frames += framesNow;
        pictureMs += watch.readyMs();
        // If three frames were needed and the picture was ready after two, this adds one.
        framesAfterPicture += framesNow - watch.framesAtReady();
        state.PauseTiming();
        // Takes the result away and draws a frame without it, so the next pass starts from the
        // plain picture as the first one did.
        scene->window->setProperty("procResult", QVariantMap());
        waitForFrame();
        state.ResumeTiming();
    }
    // The sums are divided by the passes, so the counters are averages for one result.
    const double n = double(state.iterations());
    state.counters["frames"] = frames / n;
    state.counters["picture_ms"] = pictureMs / n;
    state.counters["framesAfterPicture"] = framesAfterPicture / n;
    state.counters["Mpix"] = double(roi.width()) * roi.height() / 1e6;
}

BENCHMARK_CAPTURE(panning, split, "split")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK_CAPTURE(panning, side_by_side, "side")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK_CAPTURE(zooming, split, "split")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK_CAPTURE(zooming, side_by_side, "side")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
// A fixed count of 20 shows each of the two results ten times.
BENCHMARK_CAPTURE(newResult, split, "split")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
BENCHMARK_CAPTURE(newResult, side_by_side, "side")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(20);

// Drops debug and info messages and one particular warning, and prints the rest to stderr. Qt
// still ends the program after a fatal message once the handler returns.
void quiet(QtMsgType type, const QMessageLogContext &, const QString &message) {
    if ((type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) &&
        !message.contains(QLatin1String("ROI is out of bounds")))
        fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char **argv) {
    // Supplies a default; a backend already set in the environment is kept. It has to be set
    // before the scene graph starts, which reads it then.
    if (qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
        qputenv("QSG_RHI_BACKEND", "opengl");
    // Removes Qt's own options from argv, so benchmark::Initialize below sees only what is left.
    QGuiApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    setApplicationIdentity();
    // The scene imports these types, so they must be registered before the component is compiled.
    registerQmlTypes();
    benchmark::Initialize(&argc, argv);

    Scene sceneData;
    scene = &sceneData;
    sceneData.picture = std::make_shared<ImageData>(BenchSupport::makePicture(), cv::Mat());
    sceneData.engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&sceneData.engine);
    // The address serves as the base URL and as the name in error messages; the text itself comes
    // from kScene.
    component.setData(kScene, QUrl(QStringLiteral("file:///previewviews-bench.qml")));
    // The cast gives null both when creation fails and when the root is not a window, and the test
    // below catches either case.
    sceneData.window.reset(qobject_cast<QQuickWindow *>(component.create()));
    if (!sceneData.window) {
        fprintf(stderr, "Cannot create the scene: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The window is destroyed while the engine and the application still exist.
    sceneData.window.reset();
    return 0;
}

#include "previewviews.moc"
