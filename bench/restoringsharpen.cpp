// Autopilot's Sharpen on soft photographs: fixture photographs blurred by Gaussians of 3, 5
// and 9 pixels and by a 5-pixel motion blur, each given to a fresh engine's Autopilot and
// processed with the settings it proposed. Prints the PSNR against the unblurred photograph of
// the blurred input, of our output and of ImageMagick's unsharp mask (-unsharp 0x1.2+1.0+0),
// then times the restoration and the blur measure per megapixel on a 12-megapixel photograph.
// Run by hand: build/bench/restoringsharpen.
#include "enginepipeline.h"
#include "imageanalysis.h"
#include "processingsettings.h"
#include "tengineworker.h"

#include "benchsupport.h"

#include <softphotograph.h>

#include <imagedata.h>
#include <imagedatakeys.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <QFile>
#include <QTemporaryDir>
#include <QVariantMap>

#include <cstdio>

namespace {

// The file is relative to the fixture directory; the name serves only as the label in the table.
struct Photo {
    const char *name;
    const char *file;
    cv::Rect crop; // empty: the whole photograph
};

// The order matters for the first entry: largePhoto enlarges it for the timed benchmarks, so
// replacing it changes their input too.
const Photo kPhotos[] = {
    {"coffee 600x400", "images/skimage_coffee.png", {}},
    {"astronaut 512x512", "images/skimage_astronaut_portrait.png", {}},
    {"camera TIFF 1280x960", "images/Sony_FD92_DSC03925_camera.tif", {}},
    {"camera JPEG 720x480", "images/Canon_EOS5DMkIII_K6A7946_orient6_AdobeRGB-interop.jpg", {}},
};

/// Kernel size of a Gaussian blur (OpenCV's sigma for that size), or 0 for none; negative for
/// a horizontal motion blur of that length.
const int kBlurs[] = {0, 3, 5, 9, -5};

// Returns an empty matrix when the file cannot be read, which printTable checks before using it.
// IMREAD_COLOR yields 8-bit BGR whatever the file's depth, hence the swap to RGB.
cv::Mat loadRgb(const Photo &photo) {
    const QString path = BenchSupport::fixturePath(photo.file);
    const cv::Mat bgr = cv::imread(QFile::encodeName(path).toStdString(), cv::IMREAD_COLOR);
    if (bgr.empty())
        return bgr;
    cv::Mat rgb;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    // The clone gives a crop its own continuous pixels instead of a view that keeps the whole
    // photograph in memory.
    return photo.crop.empty() ? rgb : rgb(photo.crop).clone();
}

QVariantMap inputOf(const cv::Mat &rgb) {
    return {
        {ImageDataKeys::kUid, "photo"},
        {ImageDataKeys::kFilepath, "photo.png"},
        {ImageDataKeys::kImage, QVariant::fromValue(std::make_shared<ImageData>(rgb.clone(), cv::Mat()))}};
}

/// Autopilot's settings from a fresh engine with the batch's default options, faces aside
/// (Face Recovery would change portraits by more than their sharpness).
QVariantMap autoPilotSettings(const QVariantMap &input) {
    TEngineWorker worker(std::make_shared<EngineTickets>());
    QVariantMap settings;
    // The lambda runs directly within the worker's emit and writes to the local map. If the signal
    // never comes, the map stays empty and printTable shows the proposal as "off".
    QObject::connect(&worker, &TEngineWorker::autoPilotDone,
                     [&](quint64, const QString &, const QVariantMap &s) { settings = s; });
    worker.autoPilot(0, input,
                     {{"faceDetectionEnabled", false}, {"sharpenBlurs", QStringList{"medium", "high"}}},
                     {{"subjectSettings", QVariantMap{{"model", "Subject"}}}});
    return settings;
}

// Runs the whole image through a new engine, so no state carries over from the Autopilot pass. The
// input must hold a non-null image, as inputOf provides, because its size is read without a check.
// Without a procFinished signal the result is an empty matrix.
cv::Mat processed(const QVariantMap &input, const QVariantMap &settings) {
    const auto image = input.value(ImageDataKeys::kImage).value<std::shared_ptr<ImageData>>();
    TEngineWorker worker(std::make_shared<EngineTickets>());
    cv::Mat out;
    QObject::connect(&worker, &TEngineWorker::procFinished, [&](quint64, const QVariantMap &result) {
        out = result.value("image").value<std::shared_ptr<ImageData>>()->mat();
    });
    worker.process(0, input, QRect(0, 0, image->width(), image->height()), settings, true);
    return out;
}

// The sign picks the kind of blur: 5 becomes "Gaussian 5x5", -5 becomes "motion 5 px" and 0
// becomes "none".
QString blurName(int blur) {
    if (blur == 0)
        return "none";
    return blur > 0 ? QString("Gaussian %1x%1").arg(blur) : QString("motion %1 px").arg(-blur);
}

// Prints one row per photograph and blur, up to 4 x 5 = 20. A photograph that cannot be read costs
// its five rows but does not stop the others.
void printTable() {
    QTemporaryDir dir;
    std::printf("%-22s %-14s %8s %8s %8s %8s  %s\n", "photograph", "blur", "input", "ours", "unsharp", "gain",
                "Autopilot's Sharpen");
    for (const Photo &photo : kPhotos) {
        const cv::Mat sharp = loadRgb(photo);
        if (sharp.empty()) {
            std::printf("%s: not read\n", photo.name);
            continue;
        }
        for (int blur : kBlurs) {
            const cv::Mat soft = blur == 0 ? sharp.clone() : SoftPhotograph::blurred(sharp, blur);
            const QVariantMap input = inputOf(soft);
            const QVariantMap settings = autoPilotSettings(input);
            const cv::Mat ours = processed(input, settings);
            const cv::Mat reference = SoftPhotograph::unsharpMasked(soft, dir.path());
            const QVariantMap sharpen = settings.value("Sharpen").toMap();
            const QVariantMap params = sharpen.value("params").toMap();
            // For the unblurred rows both images are identical, and cv::PSNR then returns about
            // 361.20 instead of infinity, because it adds a tiny epsilon to the error. Any change
            // the engine makes there shows as a large negative gain.
            const double in = cv::PSNR(sharp, soft);
            // cv::PSNR needs two images of equal size and type, so an empty result is entered as
            // 0. With an input of 30 dB the gain column then reads -30.00.
            const double out = ours.empty() ? 0 : cv::PSNR(sharp, ours);
            const double um = reference.empty() ? 0 : cv::PSNR(sharp, reference);
            const QString proposal = sharpen.value("enabled").toBool()
                                         ? QString("on: lens %1, motion %2, strength %3")
                                               .arg(params.value("lensblur").toDouble())
                                               .arg(params.value("motionblur").toDouble())
                                               .arg(params.value("param2").toDouble())
                                         : QString("off");
            // The gain is ours minus input, so 28.50 and 31.20 print as +2.70. The strings behind
            // qPrintable are temporaries that live until the end of this call, which is long
            // enough for printf.
            std::printf("%-22s %-14s %8.2f %8.2f %8.2f %+8.2f  %s\n", photo.name, qPrintable(blurName(blur)),
                        in, out, um, out - in, qPrintable(proposal));
        }
    }
    // Pushes the table out of the buffer before later output can overtake it.
    std::fflush(stdout);
}

// Enlarges the 600x400 photograph about 7.07 times to 4242 x 2828, or 12.0 megapixels, on the
// first call and keeps it. Callers fetch it before their loops, so the resize is not timed.
const cv::Mat &largePhoto() {
    static const cv::Mat photo = [] {
        cv::Mat big;
        cv::resize(loadRgb(kPhotos[0]), big, cv::Size(4242, 2828), 0, 0, cv::INTER_CUBIC);
        return big;
    }();
    return photo;
}

void BM_RestoreDefocus(benchmark::State &state) {
    const cv::Mat &image = largePhoto();
    // Benchmark arguments are integers, so widths come in tenths of a pixel: 7, 10 and 17 mean
    // 0.7, 1.0 and 1.7. The lensblur control takes a quarter of the width, 0.425 for the last.
    const double widthPx = state.range(0) / 10.0;
    state.SetLabel(QString("width %1 px").arg(widthPx).toStdString());
    ProcessingSettings settings;
    QString error;
    ProcessingSettings::fromControls(
        {{"Sharpen", QVariantMap{{"category", "Sharpen"},
                                 {"model", "Sharpen Motionblur"},
                                 {"enabled", true},
                                 {"params", QVariantMap{{"param1", 0.01},
                                                        {"param2", 0.5},
                                                        {"lensblur", widthPx / 4.0},
                                                        {"motionblur", 0.0}}}}}},
        settings, error);
    EnginePipeline::Context context;
    // The noise level is fixed, so the runs differ in blur width alone.
    context.noiseSigma = 1.0;
    for (auto _ : state) {
        // A fresh output per iteration keeps the cost of allocating the result in every pass.
        EnginePipeline::Output out;
        EnginePipeline::process(image, cv::Mat(), cv::Rect(0, 0, image.cols, image.rows), settings, context,
                                out, error);
        benchmark::DoNotOptimize(out.colour.data);
    }
    // total() counts pixels, not channel values, so this is about 12.0 and not 36.
    BenchSupport::setMegapixelRate(state, double(image.total()) / 1e6);
}
BENCHMARK(BM_RestoreDefocus)->Arg(7)->Arg(10)->Arg(17)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BlurWidth(benchmark::State &state) {
    // Autopilot measures a centre crop of 1024 pixels a side.
    const cv::Mat crop = EnginePipeline::toRgb(ImageAnalysis::centreCrop(largePhoto(), 1024));
    for (auto _ : state)
        benchmark::DoNotOptimize(ImageAnalysis::blurWidth(crop));
    // The rate refers to the crop that was measured, at most 1024 x 1024 or about 1.05 megapixels,
    // not to the large photograph it came from.
    BenchSupport::setMegapixelRate(state, double(crop.total()) / 1e6);
}
BENCHMARK(BM_BlurWidth)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// The quality table is handed over as a function, to run in addition to the registered benchmarks.
int main(int argc, char **argv) {
    return BenchSupport::runQuietly(argc, argv, printTable);
}
