// Peak resident memory of one export batch from the window: the export dialog with its queue,
// the export driver and the real writer, with an engine double that answers every selection
// with a small processed picture. Each iteration exports a fresh batch of N copies of a small
// fixture; the counters give the batch's peak resident size, how many entries ended "Done" and
// how many kept their size. Memory is flat when the 200-image peak stays within 20 % of the
// 20-image one.
#include "benchsupport.h"

#include <imagedata.h>
#include <startup.h>
#include <tformat.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

// The plug-in is linked statically. Without this reference the linker may drop it, and the scene's
// "import imageenhance" would fail.
Q_IMPORT_QML_PLUGIN(imageenhancePlugin)

namespace {

// Ten minutes for one batch, after which the run is reported as failed instead of hanging.
constexpr int kBatchTimeoutMs = 600000;

/// The engine double's picture, for QML.
class BenchPictures : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The picture has 48 rows and 64 columns. Each call allocates new pixels, 64 x 48 x 3 x 2 =
    // 18432 bytes, so pictures that stay referenced after their export add to the measured peak.
    Q_INVOKABLE std::shared_ptr<ImageData> picture() const {
        return std::make_shared<ImageData>(cv::Mat(48, 64, CV_16UC3, cv::Scalar(20000, 30000, 40000)),
                                           cv::Mat());
    }
};

// start() loads the paths, enables a filter on each and gives each a distinct non-zero size
// estimate, 1000 for the first and 1001 for the second. While exporting, a change of the current
// index or a processing request queues deliver(), whose result the exporter takes through
// procResult. Its saveImage signal goes to the writer, whose answer returns to the exporter and
// the dialog, until exportFinished sets finished. Qt.callLater merges requests made in the same
// pass of the event loop, and deliver() assigns a new object each time so that the property change
// is signalled.
const char *const kScene = R"(
import QtQuick
import TControls
import TImageIO
import TImageUtils
import imageenhance

Item {
    id: scene
    width: 1120
    height: 720

    property bool finished: false
    readonly property var dialog: dialog
    readonly property var controls: controls

    BaseTheme { id: baseTheme; needScaling: false }
    OSUtils { id: osUtils }
    TImageUtils { id: imageUtils }
    QtObject { id: appContext; property bool isMac: false; property bool isWindows: false
               property string appName: "bench"; property string appVersion: "0" }
    QtObject { id: tIntegrations; property bool isPluginMode: false; property bool resizingSupported: true }
    QtObject { id: eventTracker; function track(name, fields) { return false } }
    QtObject {
        id: mainSettings
        property string savePrefix: ""
        property string saveSuffix: "-velmora"
        property bool saveAppendFilters: true
        property bool saveAllowOverwrite: false
        property string saveFolderValue: "preserve"
        property var outputFolderList: [{"text": "Original Folder", "value": "preserve"}]
        property string saveImageFormat: "preserve"
        property int saveJpegQuality: 95
        property string saveTiffCompression: "zip"
        property string saveTiffBitDepth: "16"
        property bool trackAllowSendingImages: false
    }

    property var engineResult: ({})
    function deliver() { engineResult = {export: true, image: benchPictures.picture()} }

    TControls {
        id: controls
        modelParamInfo: ({"Denoise": {"Low Light": {}}})
        onCurrentIndexChanged: {
            if (exporter.status === TImageExporter.Status.Processing)
                Qt.callLater(scene.deliver)
        }
    }
    TImageWriter {
        id: writer
        onImageSaved: (path, size) => { exporter.imageSaved(path); dialog.setActualFileSize(path, size) }
        onErrorSaving: (path, why) => exporter.imageError(path, why)
    }
    TImageExporter {
        id: exporter
        controlStateRef: controls
        exportModel: dialog.exportModel
        procResult: scene.engineResult
        procProgress: 0
        canWrite: writer.canWrite
        onProcessorProcFull: Qt.callLater(scene.deliver)
        onSaveImage: (image, input, output, options) => writer.saveImage(image, input, output, {}, options)
        onExportFinished: scene.finished = true
    }
    TBatchSaveDialog {
        id: dialog
        anchors.fill: parent
        controlState: controls
        imageExporter: exporter
    }

    function start(paths) {
        finished = false
        controls.reset()
        controls.loadImages(paths)
        for (let i = 0; i < paths.length; ++i) {
            controls.currentIndex = i
            controls.setParam("Denoise", "enabled", true)
            dialog.updateFileSizeEstimate(paths[i], "png", dialog.getOiioOptions("png"), 1000 + i)
        }
        dialog.show()
    }

    function doneCount() {
        let done = 0
        for (let i = 0; i < dialog.exportModel.count; ++i)
            done += dialog.exportModel.get(i).status === "Done" ? 1 : 0
        return done
    }

    // Entries of the list's model (one per image, whether its row exists or not) with a size.
    function sizedCount(sizes) {
        let sized = 0
        for (let i = 0; i < sizes.count; ++i)
            sized += sizes.get(i).fileSize > 0 ? 1 : 0
        return sized
    }
}
)";

// Members are destroyed in reverse order, so root goes before the engine that its bindings need.
// Keep the engine declared first.
struct Scene {
    QQmlEngine engine;
    std::unique_ptr<QQuickItem> root;
};
// Benchmark functions receive only their State, so the scene reaches them through this pointer.
// main sets it before the benchmarks run, and the object belongs to main.
Scene *scene = nullptr;

// The peak resident size since the last reset, in kilobytes.
qint64 peakResidentKb() {
    // Linux only. Returns -1 when the file cannot be opened or has no such line.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The label is six characters long. A line "VmHWM:   204800 kB" leaves "204800 kB" after
        // trimming, and its first word gives 204800.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// On Linux, writing 5 to this file sets the process's peak resident size back to its current
// resident size. Without it a batch would report the highest peak since the program started, and
// the 200-image run could not be compared with the 20-image one.
bool resetPeakResident() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// Searches the whole tree below root by objectName, and returns null when no item of that name
// exists.
QQuickItem *findNamed(QObject *root, const char *name) {
    return root->findChild<QQuickItem *>(QString::fromLatin1(name));
}

void exportBatch(benchmark::State &state) {
    const int count = static_cast<int>(state.range(0));
    const QString fixture = BenchSupport::fixturePath(QStringLiteral("images/sharp_p3_8x8.png"));
    qint64 peak = 0;
    int done = 0;
    int sized = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new folder for each batch keeps the files of an earlier batch from meeting the names
        // of this one. It is deleted with its contents at the end of the iteration.
        QTemporaryDir folder;
        QStringList paths;
        for (int i = 0; i < count; ++i) {
            const QString path = folder.path() + QStringLiteral("/s%1.png").arg(i);
            if (!QFile::copy(fixture, path)) {
                state.SkipWithError("cannot copy the fixture");
                return;
            }
            paths << path;
        }
        // Functions declared in QML without types take and return QVariant, hence the argument
        // type here and the return types below. The call is direct, so the list is loaded when it
        // returns.
        QMetaObject::invokeMethod(scene->root.get(), "start", Q_ARG(QVariant, paths));
        // Reset only after start(), so that the peak covers the export itself, on top of what the
        // loaded list already holds.
        resetPeakResident();
        state.ResumeTiming();

        // Emits the button's own signal, so the batch takes the route of a user's click.
        QQuickItem *save = findNamed(scene->root.get(), "saveButton");
        QMetaObject::invokeMethod(save, "clicked");
        QDeadlineTimer deadline(kBatchTimeoutMs);
        // No exec() is running, so queued deliveries and signals from other threads arrive only
        // through this loop. The 50 ms limit makes it look at the flag and the deadline again
        // regularly.
        while (!scene->root->property("finished").toBool() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        // The loop also ends when the deadline passes, so the flag is read once more to tell the
        // two apart.
        if (!scene->root->property("finished").toBool()) {
            state.SkipWithError("the batch did not finish");
            return;
        }

        state.PauseTiming();
        // Keeps the larger peak of the iterations; a failed reading of -1 leaves it unchanged. It
        // is read before the queries below can add to it.
        peak = std::max(peak, peakResidentKb());
        QObject *dialog = scene->root->property("dialog").value<QObject *>();
        QVariant sizes = findNamed(dialog, "queueList")->property("model");
        QVariant doneCount;
        QVariant sizedCount;
        QMetaObject::invokeMethod(scene->root.get(), "doneCount", Q_RETURN_ARG(QVariant, doneCount));
        QMetaObject::invokeMethod(scene->root.get(), "sizedCount", Q_RETURN_ARG(QVariant, sizedCount),
                                  Q_ARG(QVariant, sizes));
        // Overwritten in each iteration, so the counters show the last batch. A complete run of 20
        // images reports 20 for both.
        done = doneCount.toInt();
        sized = sizedCount.toInt();
        state.ResumeTiming();
    }
    state.counters["peak_rss_MB"] = static_cast<double>(peak) / 1024.0;
    state.counters["done"] = done;
    state.counters["sized"] = sized;
}

// Only what went wrong reaches the terminal; every write logs several lines.
void quiet(QtMsgType type, const QMessageLogContext &, const QString &message) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

// The iteration count is fixed, because the library would otherwise choose it from the running
// time. The reported peak is thus the larger of two batches.
BENCHMARK(exportBatch)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

int main(int argc, char **argv) {
    // The platform is chosen when QGuiApplication is constructed, so the variable must be set
    // before that. A value already set in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    setApplicationIdentity();
    registerQmlTypes();
    benchmark::Initialize(&argc, argv);

    Scene sceneData;
    scene = &sceneData;
    sceneData.engine.addImportPath(QStringLiteral("qrc:/"));
    TFormat format;
    BenchPictures pictures;
    // The engine does not take ownership of context properties. Both objects must exist before the
    // scene is created, which refers to them by name, and must outlive it.
    sceneData.engine.rootContext()->setContextProperty(QStringLiteral("TFormat"), &format);
    sceneData.engine.rootContext()->setContextProperty(QStringLiteral("benchPictures"), &pictures);
    QQmlComponent component(&sceneData.engine);
    component.setData(kScene, QUrl(QStringLiteral("file:///exportbatch-bench.qml")));
    sceneData.root.reset(qobject_cast<QQuickItem *>(component.create()));
    // create() returns null when the QML has errors, and the component then holds the message.
    if (!sceneData.root) {
        fprintf(stderr, "Cannot create the scene: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The context objects are declared after sceneData and so would be destroyed before it.
    // Deleting the scene here removes its bindings while those objects still exist.
    sceneData.root.reset();
    return 0;
}

#include "exportbatch.moc"
