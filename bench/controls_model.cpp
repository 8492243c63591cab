// Loading many image paths into the controls model and switching the current image, with
// a listener that reads back what the user interface reads on every refresh. Image sizes
// come from an injected source, so no files are needed.
#include "tcontrols.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

constexpr int kSwitches = 10000;

// Nested maps from model family to model name to "gui" to "parameters" to parameter name to its
// "default". "Denoise", "RAW" and "Sharpen" share one parameter set; "Enhance" and "Face Recovery"
// have their own.
QVariantMap modelInfo() {
    const auto model = [](const QVariantMap &defaults) {
        QVariantMap parameters;
        for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
            parameters.insert(it.key(), QVariantMap{{"default", it.value()}});
        return QVariantMap{{"gui", QVariantMap{{"parameters", parameters}}}};
    };
    const QVariantMap common{{"auto", true}, {"param1", 0.5}, {"param2", 0.25}};
    return {{"Denoise", QVariantMap{{"Low Light", model(common)}, {"Severe Noise", model(common)}}},
            {"Enhance", QVariantMap{{"Standard", model({{"mode", "scale"}, {"scale", 1.0}})}}},
            {"Face Recovery", QVariantMap{{"Standard", model({{"param1", 0.5}})}}},
            {"RAW", QVariantMap{{"Linear RAW", model(common)}, {"RAW", model(common)}}},
            {"Sharpen", QVariantMap{{"Standard", model(common)}}}};
}

/// A third of the paths are raw files, as in a mixed shoot.
QStringList makePaths(int count) {
    // The index is padded to five digits and the raw files fall on multiples of three: 0 gives
    // IMG_00000.nef, 1 gives IMG_00001.jpg and 3 gives IMG_00003.nef.
    QStringList paths;
    paths.reserve(count);
    for (int i = 0; i < count; ++i)
        paths.append(QStringLiteral("/photos/shoot/IMG_%1.%2")
                         .arg(i, 5, 10, QLatin1Char('0'))
                         .arg(i % 3 ? "jpg" : "nef"));
    return paths;
}

// Must run before loadImages, so that the size source and the model table are in place when the
// paths arrive.
void prepare(TControls &controls) {
    controls.setImageSizeSource([](const QString &) { return QSize(1920, 1080); });
    controls.setAutoUpscalingType(QStringLiteral("auto"));
    controls.setDefaultSubjectType(QStringLiteral("Auto"));
    controls.setModelParamInfo(modelInfo());
}

/// Reads every property the refresh announces, as bound QML does.
void listen(TControls &controls, qint64 &sink) {
    // The lambdas keep references to controls and sink, so both must outlive the last signal.
    // Adding each result to sink gives the reads a visible effect, which stops the compiler from
    // dropping them.
    QObject::connect(&controls, &TControls::currentControlsChanged,
                     [&] { sink += controls.currentControls().size(); });
    QObject::connect(&controls, &TControls::currentImageDataChanged,
                     [&] { sink += controls.currentImageData().size(); });
    QObject::connect(&controls, &TControls::currentImageChanged,
                     [&] { sink += controls.currentImage().size(); });
    QObject::connect(&controls, &TControls::currentModelChanged,
                     [&] { sink += controls.currentModel().size(); });
    QObject::connect(&controls, &TControls::currentGuiChanged, [&] { sink += controls.currentGui().size(); });
    QObject::connect(&controls, &TControls::hasS3UploadableImagesChanged,
                     [&] { sink += controls.hasS3UploadableImages(); });
    QObject::connect(&controls, &TControls::isRawChanged, [&] { sink += controls.isRaw(); });
    QObject::connect(&controls, &TControls::areFiltersEnabledChanged,
                     [&] { sink += controls.areFiltersEnabled(); });
}

void BM_LoadImages(benchmark::State &state) {
    const QStringList paths = makePaths(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration loads into a new object, so no load finds images left by the one before.
        // It lives on the heap so that its destructor can run at the reset below, while timing is
        // paused, and not at the end of the scope with the clock running.
        auto controls = std::make_unique<TControls>();
        prepare(*controls);
        state.ResumeTiming();
        controls->loadImages(paths);
        benchmark::DoNotOptimize(controls->loadedImages().size());
        state.PauseTiming();
        controls.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * paths.size());
    state.SetComplexityN(state.range(0));
}

void BM_SwitchImages(benchmark::State &state) {
    const QStringList paths = makePaths(static_cast<int>(state.range(0)));
    TControls controls;
    prepare(controls);
    controls.loadImages(paths);
    qint64 sink = 0;
    // Connected after the load, so sink and the timings cover the switches alone.
    listen(controls, sink);
    const qint64 count = paths.size();
    for (auto _ : state) {
        // Stepping by a prime that shares no factor with the registered sizes jumps about the list
        // yet reaches each index once before repeating. With 1000 images the order is 0, 919, 838
        // and so on.
        for (int i = 0; i < kSwitches; ++i)
            controls.setCurrentIndex((i * 7919) % count);
        benchmark::DoNotOptimize(sink);
    }
    state.SetItemsProcessed(state.iterations() * kSwitches);
    // The number of switches is fixed, so the fitted complexity shows how the cost of a switch
    // grows with the length of the list.
    state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(BM_LoadImages)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(5000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_SwitchImages)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(5000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
