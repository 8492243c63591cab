// Engine throughput on a 12-megapixel photograph (the coffee photograph enlarged to
// 4242 x 2828), the time of a 1920 x 1080 preview region with Denoise and Sharpen on, single-
// and multi-threaded, and Denoise against OpenCV's colour non-local means on the same
// noisy photograph (quality and speed). Then the engine's two steps of the command-line
// batch on each raw fixture, as a fresh engine meets a file: Autopilot, and processing with the
// settings Autopilot gave, and the two side by side as the batch runs its engines.
#include "enginepipeline.h"
#include "imageanalysis.h"
#include "processingsettings.h"
#include "tengineworker.h"

#include "benchsupport.h"

#include <imagedata.h>
#include <imagedatakeys.h>
#include <timagereaderworker.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include <QFile>
#include <QVariantMap>

#include <future>
#include <map>

namespace {

// Times EnginePipeline on a photograph with added noise and TEngineWorker on raw files. cleanPhoto
// feeds noisyPhoto; both are built once and shared by the category, preview and denoise
// benchmarks, which pass the estimated noise on in the pipeline's Context. The raw half rests on
// readRawInputs, which main gives to runQuietly and which fills the rawInputs map with image data
// and Autopilot settings. The raw benchmarks look files up there, skip when one is absent, and
// create a new worker for each engine call.
constexpr double kNoiseSigma = 10.0;

const cv::Mat &cleanPhoto() {
    static const cv::Mat photo = [] {
        const QString path = BenchSupport::fixturePath("images/skimage_coffee.png");
        cv::Mat bgr = cv::imread(QFile::encodeName(path).toStdString(), cv::IMREAD_COLOR);
        cv::Mat rgb;
        // imread delivers BGR, so the channels are swapped once here and the kept photograph is
        // RGB.
        cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
        cv::Mat big;
        // 4242 x 2828 is 11,996,376 pixels, the 12 megapixels the rates are based on.
        cv::resize(rgb, big, cv::Size(4242, 2828), 0, 0, cv::INTER_CUBIC);
        return big;
    }();
    return photo;
}

const cv::Mat &noisyPhoto() {
    static const cv::Mat photo = [] {
        const cv::Mat &clean = cleanPhoto();
        cv::Mat noise(clean.size(), CV_32FC3);
        // The fixed seed gives the same noise in each run, so times and PSNR gains can be compared
        // between runs.
        cv::RNG rng(11);
        rng.fill(noise, cv::RNG::NORMAL, 0, kNoiseSigma);
        cv::Mat f;
        // The noise is signed, so it is added in float. The conversion back to 8 bits rounds and
        // saturates: 250 + 12 becomes 255, and 3 - 10 becomes 0.
        clean.convertTo(f, CV_32F);
        cv::Mat out;
        cv::Mat(f + noise).convertTo(out, CV_8U);
        return out;
    }();
    return photo;
}

// Measures a centre crop scaled to 0..1 and returns the luma figure alone; the chroma figure is
// dropped. On this scale a sigma of 10 in 8-bit steps is 10 / 255, about 0.039.
double estimatedNoise(const cv::Mat &rgb8) {
    cv::Mat f;
    ImageAnalysis::centreCrop(rgb8, 1024).convertTo(f, CV_32F, 1 / 255.0);
    double luma = 0, chroma = 0;
    ImageAnalysis::noiseLevels(f, luma, chroma);
    return luma;
}

QVariantMap category(const QString &name, const QString &model, const QVariantMap &params) {
    return {{"category", name}, {"model", model}, {"enabled", true}, {"params", params}};
}

// The number is BM_Category's argument, 0 to 5, so the default branch serves 5, the enlargement by
// 2. Each map holds exactly one category, which BM_Category relies on when it builds its label
// from the first entry.
QVariantMap controlsFor(int which) {
    switch (which) {
    case 0:
        return {{"Denoise", category("Denoise", "Low Light", {})}};
    case 1:
        return {{"RAW", category("RAW", "RAW", {})}};
    case 2:
        return {{"Sharpen", category("Sharpen", "Sharpen Standard", {{"lensblur", 0.5}})}};
    case 3:
        return {
            {"Sharpen", category("Sharpen", "Sharpen Motionblur", {{"motionblur", 0.25}, {"angle", 0.0}})}};
    case 4:
        return {{"Face Recovery",
                 category("Face Recovery", "Face Standard", {{"selectedFaces", QVariantList{0}}})}};
    default:
        return {{"Enhance", category("Enhance", "Standard", {{"mode", "scale"}, {"scale", 2.0}})}};
    }
}

// Parses the controls and runs the pipeline in one call, so a timed pass includes the parsing. The
// returned Mat shares the output's pixels by reference count, so they outlive the local Output.
cv::Mat process(const cv::Mat &image, const cv::Rect &region, const QVariantMap &controls,
                const EnginePipeline::Context &context) {
    ProcessingSettings settings;
    QString error;
    ProcessingSettings::fromControls(controls, settings, error);
    EnginePipeline::Output out;
    EnginePipeline::process(image, cv::Mat(), region, settings, context, out, error);
    return out.colour;
}

void BM_Category(benchmark::State &state) {
    const cv::Mat &image = noisyPhoto();
    EnginePipeline::Context context;
    // Estimated ahead of the loop, so the time of the estimate stays out of the result.
    context.noiseSigma = estimatedNoise(image);
    // A fixed rectangle stands in for face detection; the Face Recovery controls select index 0.
    context.faces = {cv::Rect(1800, 1000, 500, 500)};
    const QVariantMap controls = controlsFor(int(state.range(0)));
    state.SetLabel(controls.firstKey().toStdString() + " " +
                   controls.first().toMap().value("model").toString().toStdString());
    for (auto _ : state)
        benchmark::DoNotOptimize(process(image, cv::Rect(0, 0, image.cols, image.rows), controls, context));
    // The rate counts input pixels, also for Enhance, whose output is asked for at twice the
    // scale.
    BenchSupport::setMegapixelRate(state, double(image.total()) / 1e6);
}
BENCHMARK(BM_Category)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PreviewRegion(benchmark::State &state) {
    // Saved because setNumThreads acts on the whole process and would otherwise carry over to the
    // benchmarks that run later.
    const int previous = cv::getNumThreads();
    cv::setNumThreads(int(state.range(0)));
    const cv::Mat &image = noisyPhoto();
    EnginePipeline::Context context;
    context.noiseSigma = estimatedNoise(image);
    const QVariantMap controls{{"Denoise", category("Denoise", "Low Light", {})},
                               {"Sharpen", category("Sharpen", "Sharpen Standard", {{"lensblur", 0.4}})}};
    // Lies wholly inside the photograph: 1000 + 1920 = 2920 of 4242 columns and 800 + 1080 = 1880
    // of 2828 rows.
    const cv::Rect region(1000, 800, 1920, 1080);
    for (auto _ : state)
        benchmark::DoNotOptimize(process(image, region, controls, context));
    cv::setNumThreads(previous);
    // Based on the region's 2.07 megapixels, not on the whole photograph, so it is not the same
    // measure as BM_Category's rate.
    BenchSupport::setMegapixelRate(state, double(region.area()) / 1e6);
}
BENCHMARK(BM_PreviewRegion)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DenoiseEngine(benchmark::State &state) {
    const cv::Mat &image = noisyPhoto();
    EnginePipeline::Context context;
    context.noiseSigma = estimatedNoise(image);
    const QVariantMap controls = controlsFor(0);
    // Declared outside the loop so that the last pass's picture can be scored after the timing.
    cv::Mat out;
    for (auto _ : state)
        out = process(image, cv::Rect(0, 0, image.cols, image.rows), controls, context);
    BenchSupport::setMegapixelRate(state, double(image.total()) / 1e6);
    // The PSNR of the result less that of the noisy input, both against the clean photograph.
    // Noise of sigma 10 puts the input near 20 * log10(255 / 10) = 28.1 dB, so a result of 33.1 dB
    // would count as a gain of 5.
    state.counters["PSNR gain dB"] = cv::PSNR(cleanPhoto(), out) - cv::PSNR(cleanPhoto(), image);
}
BENCHMARK(BM_DenoiseEngine)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DenoiseOpenCvNlMeansColored(benchmark::State &state) {
    const cv::Mat &image = noisyPhoto();
    cv::Mat out;
    for (auto _ : state)
        cv::fastNlMeansDenoisingColored(image, out, float(kNoiseSigma), float(kNoiseSigma), 7, 21);
    BenchSupport::setMegapixelRate(state, double(image.total()) / 1e6);
    state.counters["PSNR gain dB"] = cv::PSNR(cleanPhoto(), out) - cv::PSNR(cleanPhoto(), image);
}
BENCHMARK(BM_DenoiseOpenCvNlMeansColored)->Unit(benchmark::kMillisecond)->UseRealTime();

// The position in this list is the benchmark argument and the key in rawInputs, and
// BM_EnginesSideBySide counts on Nikon being 0 and Canon 1.
const QStringList &rawFixtures() {
    static const QStringList paths{"raw/RAW_NIKON_D1.NEF", "raw/Canon_PowerShot_G2_CRW_0304.CRW"};
    return paths;
}

/// A raw fixture as the batch's reader gives it to the engines, with the Autopilot settings
/// the batch then processes it with.
struct RawInput {
    QVariantMap data;
    QVariantMap settings;
};

// Keyed by fixture index, so a file that could not be read leaves a gap and does not shift the
// others.
std::map<int, RawInput> &rawInputs() {
    static std::map<int, RawInput> inputs;
    return inputs;
}

/// What the batch's Autopilot is given by default: face detection on, the sharpening of
/// medium and high blurs, the default subject type.
const QVariantMap &autoPilotOptions() {
    static const QVariantMap options{{"faceDetectionEnabled", true},
                                     {"sharpenBlurs", QStringList{"medium", "high"}}};
    return options;
}

const QVariantMap &autoPilotParams() {
    static const QVariantMap params{{"subjectSettings", QVariantMap{{"model", QString()},
                                                                    {"sensitivity", 0.5},
                                                                    {"feathering", 0.2},
                                                                    {"strokes", QVariantList()}}}};
    return params;
}

/// Autopilot's settings from a fresh engine, as the batch's Autopilot engine meets each file.
QVariantMap autoPilotSettings(const QVariantMap &data) {
    TEngineWorker worker(std::make_shared<EngineTickets>());
    QVariantMap settings;
    // Without a context object the handler runs directly in the emitting thread. The settings are
    // returned right after the call, so the signal has to come during autoPilot; if it does not,
    // the map stays empty.
    QObject::connect(&worker, &TEngineWorker::autoPilotDone,
                     [&](quint64, const QString &, const QVariantMap &s) { settings = s; });
    worker.autoPilot(0, data, autoPilotOptions(), autoPilotParams());
    return settings;
}

void readRawInputs() {
    TImageReaderWorker reader;
    for (int i = 0; i < rawFixtures().size(); ++i) {
        const QString path = BenchSupport::fixturePath(rawFixtures().at(i));
        QVariantMap data;
        QObject::connect(&reader, &TImageReaderWorker::imageLoaded,
                         [&](const QVariantMap &map) { data = map; });
        reader.loadImage(path, BenchSupport::readMetadata(path));
        // The handler refers to this pass's data, so it must be gone before the next file is
        // loaded.
        QObject::disconnect(&reader, &TImageReaderWorker::imageLoaded, nullptr, nullptr);
        // A file without an image gets no entry, so later code can use the image pointer without a
        // test. Autopilot runs here once, to give the processing benchmarks their settings
        // untimed.
        if (data.value(ImageDataKeys::kImage).value<std::shared_ptr<ImageData>>())
            rawInputs()[i] = RawInput{data, autoPilotSettings(data)};
    }
}

// On nullptr the state is already marked as skipped and the caller just returns. The pointer stays
// valid because the map does not change once the benchmarks run.
const RawInput *rawInput(benchmark::State &state) {
    const auto found = rawInputs().find(int(state.range(0)));
    if (found == rawInputs().end()) {
        state.SkipWithError("raw fixture not read");
        return nullptr;
    }
    state.SetLabel(rawFixtures().at(int(state.range(0))).toStdString());
    return &found->second;
}

void BM_AutoPilotRaw(benchmark::State &state) {
    const RawInput *input = rawInput(state);
    if (!input)
        return;
    // Uses the image data alone; the stored settings are ignored and worked out anew in each pass.
    for (auto _ : state)
        benchmark::DoNotOptimize(autoPilotSettings(input->data));
}
BENCHMARK(BM_AutoPilotRaw)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();

/// Processing with Autopilot's settings on a fresh engine, as the batch's processing engine
/// meets each file after Autopilot; false when it failed.
bool processed(const RawInput &input) {
    const auto image = input.data.value(ImageDataKeys::kImage).value<std::shared_ptr<ImageData>>();
    TEngineWorker worker(std::make_shared<EngineTickets>());
    // Stays false unless procFinished arrives during the process call below.
    bool done = false;
    QObject::connect(&worker, &TEngineWorker::procFinished, [&] { done = true; });
    worker.process(0, input.data, QRect(0, 0, image->width(), image->height()), input.settings, true);
    return done;
}

void BM_ProcessRaw(benchmark::State &state) {
    const RawInput *input = rawInput(state);
    if (!input)
        return;
    for (auto _ : state)
        if (!processed(*input))
            state.SkipWithError("processing failed");
}
BENCHMARK(BM_ProcessRaw)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();

/// The batch's engines side by side: Autopilot of the Canon file beside the processing of the
/// Nikon file (0), or both files processed at once (1); the time until both are done.
void BM_EnginesSideBySide(benchmark::State &state) {
    // Two entries mean that keys 0 and 1 both exist, so the [] lookups below find them and never
    // insert into the map while two threads use it.
    if (rawInputs().size() != 2) {
        state.SkipWithError("raw fixtures not read");
        return;
    }
    const bool autoPilotBeside = state.range(0) == 0;
    state.SetLabel(autoPilotBeside ? "Autopilot beside processing" : "two processings");
    for (auto _ : state) {
        // The async policy starts a thread at once. With the default policy the work could be put
        // off until get(), and the two would run one after the other.
        auto other = std::async(std::launch::async, [&] {
            if (autoPilotBeside)
                return !autoPilotSettings(rawInputs()[1].data).isEmpty();
            return processed(rawInputs()[1]);
        });
        // The Nikon file is processed on this thread, then get() waits for the other. If the first
        // fails, get() is not reached, but the future's destructor still waits for the thread
        // before the next pass.
        if (!processed(rawInputs()[0]) || !other.get())
            state.SkipWithError("engine work failed");
    }
}
BENCHMARK(BM_EnginesSideBySide)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// The raw files are read and given their Autopilot settings by the function passed here, not by
// the benchmarks.
int main(int argc, char **argv) {
    return BenchSupport::runQuietly(argc, argv, readRawInputs);
}
