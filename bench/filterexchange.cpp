// The filter plug-in's pixel exchange on a 24-megapixel document: the plug-in reading the
// host's rows into a plane segment, and the application turning the planes into its image
// and back.
#include "benchsupport.h"
#include "filterimageexchange.h"
#include "filterrects.h"
#include "pixelexchange.h"
#include "pluginstate.h"
#include "testhost.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace BenchSupport;
using filterchannel::IPCParams;

/// Planes of the document in the channel's layout, made once outside the timed runs.
struct ChannelPlanes {
    ChannelPlanes() : params(std::make_unique<IPCParams>()) {
        params->width = kWidth;
        params->height = kHeight;
        params->rowBytes = std::int32_t(filterchannel::planeRowBytes(kWidth));
        const cv::Mat picture = makePicture();
        for (int p = 0; p < 3; ++p) {
            // Each plane has its own buffer, sized by the same helpers that the exchange uses, so
            // the layout here matches what it reads.
            planes[p].resize(std::size_t(filterchannel::planeCount(kWidth, kHeight)));
            for (int y = 0; y < kHeight; ++y) {
                // rowBytes counts bytes, so the row's address is computed on the byte buffer
                // before the cast to 16-bit samples.
                auto *row = reinterpret_cast<std::uint16_t *>(planes[p].data() +
                                                              std::size_t(y) * std::size_t(params->rowBytes));
                const auto *in = picture.ptr<cv::Vec3w>(y);
                // Takes channel p out of the interleaved pixels and halves it to a 15-bit range:
                // 65535 becomes 32767.
                for (int x = 0; x < kWidth; ++x)
                    row[x] = std::uint16_t(in[x][p] >> 1);
            }
        }
    }
    std::unique_ptr<IPCParams> params;
    std::vector<unsigned char> planes[3];
};

// Built once on the first call, which main makes before the benchmarks run.
const ChannelPlanes &channelPlanes() {
    static const ChannelPlanes planes;
    return planes;
}

void BM_PluginReadsRows(benchmark::State &state) {
    TestHost::Options options;
    options.width = kWidth;
    options.height = kHeight;
    options.mode = plugInModeRGB48;
    TestHost host(options);
    // The plug-in code works through this global record, so it must be set before the first read,
    // and host must live as long as the reads go on.
    filterplugin::gFilterRecord = &host.record();
    host.record().bigDocumentData->PluginUsing32BitCoordinates = 1;
    const std::int32_t rowBytes = std::int32_t(filterchannel::planeRowBytes(kWidth));
    // Room for one plane. The three planes are read into it in turn, each over the one before, so
    // an iteration covers the whole document.
    std::vector<unsigned char> segment(std::size_t(filterchannel::planeCount(kWidth, kHeight)));
    for (auto _ : state) {
        for (int p = 0; p < 3; ++p)
            benchmark::DoNotOptimize(
                filterplugin::getPlaneByTiles(std::int16_t(p), segment.data(), rowBytes));
    }
    setMegapixelRate(state);
}
BENCHMARK(BM_PluginReadsRows)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImageFromPlanes(benchmark::State &state) {
    const ChannelPlanes &c = channelPlanes();
    const unsigned char *planes[3] = {c.planes[0].data(), c.planes[1].data(), c.planes[2].data()};
    for (auto _ : state)
        benchmark::DoNotOptimize(
            FilterImageExchange::imageFromPlanes(*c.params, planes, nullptr, QByteArray()));
    setMegapixelRate(state);
}
BENCHMARK(BM_ImageFromPlanes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlanesFromImage(benchmark::State &state) {
    // The cast is needed because the output goes to the shared planes, over the samples that the
    // image was made from. A benchmark that needs the planes as first made must therefore run
    // before this one, as BM_ImageFromPlanes does by being registered earlier.
    ChannelPlanes &c = const_cast<ChannelPlanes &>(channelPlanes());
    const unsigned char *in[3] = {c.planes[0].data(), c.planes[1].data(), c.planes[2].data()};
    // Made once before the loop, so only the way back to planes is timed.
    const auto image = FilterImageExchange::imageFromPlanes(*c.params, in, nullptr, QByteArray());
    unsigned char *out[3] = {c.planes[0].data(), c.planes[1].data(), c.planes[2].data()};
    for (auto _ : state)
        benchmark::DoNotOptimize(FilterImageExchange::planesFromImage(*image, *c.params, out, nullptr));
    setMegapixelRate(state);
}
BENCHMARK(BM_PlanesFromImage)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    // Builds the planes up front; otherwise the first benchmark that uses them would include the
    // work in its run.
    return runQuietly(argc, argv, [] { channelPlanes(); });
}
