// Writing a 24-megapixel export as a linear DNG (preview, conversion to camera RGB, rows
// through libtiff) against writing the same 16-bit pixels as an uncompressed TIFF through
// OpenImageIO.
#include <dngwriter.h>
#include <texiftoolmetadata.h>
#include <trawdata.h>

#include "benchsupport.h"

#include <OpenImageIO/imageio.h>

#include <QFile>
#include <QTemporaryDir>

#include <opencv2/core.hpp>

#include <libraw/libraw.h>

#include <memory>

namespace {

/// Raw data of a made-up camera: a plausible camera-to-sRGB matrix and as-shot balance.
std::shared_ptr<TRawData> makeRawData() {
    auto data = std::make_unique<libraw_data_t>();
    std::memset(data.get(), 0, sizeof(libraw_data_t));
    const float rgbCam[3][4] = {{1.6f, -0.5f, -0.1f, 0}, {-0.2f, 1.5f, -0.3f, 0}, {0.05f, -0.45f, 1.4f, 0}};
    std::memcpy(data->color.rgb_cam, rgbCam, sizeof rgbCam);
    const float camXyz[4][3] = {{0.7f, -0.2f, -0.1f}, {-0.9f, 1.7f, 0.2f}, {-0.3f, 0.3f, 0.8f}, {0, 0, 0}};
    std::memcpy(data->color.cam_xyz, camXyz, sizeof camXyz);
    const float camMul[4] = {2.0f, 1.0f, 1.5f, 1.0f};
    std::memcpy(data->color.cam_mul, camMul, sizeof camMul);
    data->color.maximum = 16383;
    data->idata.filters = 0x94949494;
    std::memcpy(data->idata.cdesc, "RGBG", 5);
    const TExifToolMetadata metadata(QVariantMap{{"EXIF:Make", "Velmora"}, {"EXIF:Model", "Bench"}});
    auto raw = std::make_shared<TRawData>(data.get(), metadata, true);
    raw->parse(metadata);
    return raw;
}

void BM_DngWriter(benchmark::State &state) {
    QTemporaryDir dir;
    const cv::Mat picture = BenchSupport::makePicture();
    const auto raw = makeRawData();
    const TExifToolMetadata metadata(QVariantMap{{"EXIF:Make", "Velmora"}, {"EXIF:Model", "Bench"}});
    const QString path = dir.filePath("bench.dng");
    for (auto _ : state) {
        DNGWriter writer(raw, metadata, nullptr, nullptr);
        cv::Mat image = picture;
        if (!writer.write(path, image))
            state.SkipWithError("DNG write failed");
    }
    BenchSupport::setMegapixelRate(state);
}

// The stages of a write, to see where its time goes: 0 the preview, 1 and 2 the raw
// pipeline's two conversions on the whole image, 3 both as the writer runs them, in bands.
void BM_DngStages(benchmark::State &state) {
    const cv::Mat picture = BenchSupport::makePicture();
    const auto raw = makeRawData();
    const TExifToolMetadata metadata(QVariantMap{{"EXIF:Make", "Velmora"}, {"EXIF:Model", "Bench"}});
    const DNGWriter writer(raw, metadata, nullptr, nullptr);
    for (auto _ : state) {
        if (state.range(0) == 0)
            benchmark::DoNotOptimize(writer.getThumbnail(picture));
        else if (state.range(0) == 1)
            benchmark::DoNotOptimize(raw->convertColor_srgb2raw(picture));
        else if (state.range(0) == 2)
            benchmark::DoNotOptimize(raw->undoWhiteBalance(picture));
        else
            benchmark::DoNotOptimize(writer.convertToRAWColorspace(picture));
    }
    BenchSupport::setMegapixelRate(state);
}

void BM_OiioTiff16(benchmark::State &state) {
    QTemporaryDir dir;
    const cv::Mat picture = BenchSupport::makePicture();
    const std::string path = QFile::encodeName(dir.filePath("bench.tif")).toStdString();
    for (auto _ : state) {
        auto out = OIIO::ImageOutput::create(path);
        OIIO::ImageSpec spec(picture.cols, picture.rows, 3, OIIO::TypeDesc::UINT16);
        spec.attribute("compression", "none");
        if (!out || !out->open(path, spec) || !out->write_image(OIIO::TypeDesc::UINT16, picture.data) ||
            !out->close())
            state.SkipWithError("TIFF write failed");
    }
    BenchSupport::setMegapixelRate(state);
}

} // namespace

BENCHMARK(BM_DngWriter)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DngStages)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OiioTiff16)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv) {
    return BenchSupport::runQuietly(argc, argv);
}
