// Applies a real embedded camera profile (3-D look table, exposure, tone curve) to a
// 24-megapixel 16-bit RGB image, on one thread and on eight.

#include "benchsupport.h"
#include "cameraprofile.h"

#include <QLoggingCategory>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

namespace {

using namespace BenchSupport;

// Builds a fixed pattern of ramps, a different one per channel, that wrap at 16 bits: x = 5958
// gives 65538, stored as 2.
cv::Mat makeImage() {
    cv::Mat image(kHeight, kWidth, CV_16UC3);
    for (int y = 0; y < kHeight; ++y) {
        auto *row = image.ptr<cv::Vec3w>(y);
        for (int x = 0; x < kWidth; ++x)
            row[x] = cv::Vec3w(quint16((x * 11) & 0xffff), quint16((y * 17) & 0xffff),
                               quint16(((x + y) * 7) & 0xffff));
    }
    return image;
}

void BM_ApplyProfile(benchmark::State &state) {
    // Keeps debug and info messages of the default category out of the measured time.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false\ndefault.info=false"));
    CameraProfile profile;
    if (!profile.load(QStringLiteral(":/profiles/Canon EOS 6D.gz")) || !profile.hasLookUpTableData()) {
        state.SkipWithError("profile with a look table not found");
        return;
    }
    profile.setBaseLineExposure(100);
    const cv::Mat pristine = makeImage();
    cv::Mat image;
    const int previousThreads = cv::getNumThreads();
    // The thread count is global to OpenCV, so the previous value is put back after the loop.
    cv::setNumThreads(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        // Every iteration starts from the same pixels, and the copy is not timed.
        pristine.copyTo(image);
        state.ResumeTiming();
        benchmark::DoNotOptimize(profile.apply(image));
    }
    cv::setNumThreads(previousThreads);
    setMegapixelRate(state);
}

} // namespace

// Wall time is measured because the main thread's CPU time would miss the work done on other
// threads.
BENCHMARK(BM_ApplyProfile)->ArgName("threads")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
