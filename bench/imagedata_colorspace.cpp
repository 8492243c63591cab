// ImageData::convertToColorSpace on a 24-megapixel 16-bit image: the row-parallel transform
// against a single-threaded loop over QColorTransform::map.
#include "benchsupport.h"
#include "imagedata.h"

#include <benchmark/benchmark.h>

#include <QColorTransform>
#include <QRgba64>

#include <opencv2/core.hpp>

namespace {

using namespace BenchSupport;

// Converts random 16-bit RGB pixels from sRGB to Display P3 in two ways and reports both through
// setMegapixelRate, so the rates compare directly. One goes through ImageData with a chosen OpenCV
// thread count, the other walks the rows on the calling thread. Both take their pixels from
// makeImage, whose exclusive upper bound of 65536 lets samples reach 65535.
cv::Mat makeImage() {
    cv::Mat m(kHeight, kWidth, CV_16UC3);
    cv::randu(m, cv::Scalar::all(0), cv::Scalar::all(65536));
    return m;
}

// Argument: OpenCV worker threads (0: all cores).
void BM_ConvertToColorSpace(benchmark::State &state) {
    const int threads = int(state.range(0));
    // The thread count is global to OpenCV, so it is put back at the end for later benchmarks.
    const int saved = cv::getNumThreads();
    cv::setNumThreads(threads > 0 ? threads : cv::getNumberOfCPUs());
    state.counters["threads"] = cv::getNumThreads();
    ImageData image(makeImage(), cv::Mat());
    const QColorSpace target(QColorSpace::DisplayP3);
    for (auto _ : state) {
        // The previous pass left the image in Display P3; without this the next pass would have
        // nothing to convert.
        image.setColorSpace(QColorSpace(QColorSpace::SRgb));
        image.convertToColorSpace(target);
        benchmark::DoNotOptimize(image.ptr());
    }
    cv::setNumThreads(saved);
    setMegapixelRate(state);
}
BENCHMARK(BM_ConvertToColorSpace)->Arg(8)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SingleThreadedMapLoop(benchmark::State &state) {
    cv::Mat m = makeImage();
    const QColorTransform transform =
        QColorSpace(QColorSpace::SRgb).transformationToColorSpace(QColorSpace(QColorSpace::DisplayP3));
    for (auto _ : state) {
        for (int y = 0; y < m.rows; ++y) {
            auto *p = m.ptr<quint16>(y);
            for (int x = 0; x < m.cols; ++x, p += 3) {
                // The Mat has no alpha, so the pixel is passed as opaque.
                const QRgba64 v = transform.map(QRgba64::fromRgba64(p[0], p[1], p[2], 0xffff));
                p[0] = v.red();
                p[1] = v.green();
                p[2] = v.blue();
            }
        }
        benchmark::DoNotOptimize(m.data);
    }
    setMegapixelRate(state);
}
BENCHMARK(BM_SingleThreadedMapLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
