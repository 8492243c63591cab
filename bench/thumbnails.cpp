// Thumbnails of the batch strip: a camera raw file (embedded preview), a 16-bit TIFF and a
// 12-megapixel JPEG (scaled while decoding), each made at the strip's size.
#include "benchsupport.h"
#include <thumbnailloader.h>
#include <tthumbnail.h>

#include <benchmark/benchmark.h>

namespace {

using namespace BenchSupport;

void thumbnailOf(benchmark::State &state, const char *fixture) {
    const QString path = fixturePath(fixture);
    for (auto _ : state) {
        const QImage image = ThumbnailLoader::load(path, TThumbnail::kMaxSide);
        if (image.isNull()) {
            state.SkipWithError("no thumbnail");
            return;
        }
        benchmark::DoNotOptimize(image.constBits());
    }
    setIterationRate(state, "thumbnails/s");
}

} // namespace

BENCHMARK_CAPTURE(thumbnailOf, RawPreview, "raw/RAW_NIKON_D1.NEF")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(thumbnailOf, RawDeveloped, "raw/Kodak_DC50_DC0008L.KDC")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(thumbnailOf, Tiff16, "images/sharp_tifftag-photoshop_16bit_AdobeRGB_XT2.tiff")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(thumbnailOf, Jpeg12Mpix, "images/Apple_iPhone13Pro_IMG_8568_orient6_DisplayP3.jpg")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char **argv) {
    return runQuietly(argc, argv);
}
