// Reading a 24-megapixel JPEG and 16-bit TIFF through the reading worker (file to image-data
// map, metadata read beforehand) against a plain decode of the same file into 16-bit samples.
#include "benchsupport.h"
#include <imagedata.h>
#include <imagedatakeys.h>
#include <timagereaderworker.h>

#include <benchmark/benchmark.h>

#include <OpenImageIO/imageio.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

using namespace BenchSupport;

// Compares TImageReaderWorker with a bare OpenImageIO decode of files made from one picture.
// writeFile saves a 16-bit Mat in the sample type asked for; its rows must lie back to back,
// because write_image is given no strides. inputs() writes both files on first use and reads their
// metadata afterwards, so neither step belongs to a timed loop. plainDecode and workerRead then
// repeat one read per pass and report the same megapixel rate.
bool writeFile(const std::string &path, const cv::Mat &m, OIIO::TypeDesc type) {
    auto out = OIIO::ImageOutput::create(path);
    if (!out)
        return false;
    OIIO::ImageSpec spec(m.cols, m.rows, m.channels(), type);
    spec.attribute("Compression", "jpeg:90");
    // The samples are handed over as 16-bit in both cases; OpenImageIO reduces them to 8 bits for
    // the JPEG. The chain stops at the first step that fails.
    return out->open(path, spec) && out->write_image(OIIO::TypeDesc::UINT16, m.data) && out->close();
}

struct Inputs {
    QTemporaryDir dir;
    QString jpeg;
    QString tiff;
    QVariantMap jpegMetadata;
    QVariantMap tiffMetadata;
};

Inputs &inputs() {
    static Inputs in = [] {
        Inputs i;
        const cv::Mat picture = makePicture();
        i.jpeg = i.dir.filePath("picture.jpg");
        i.tiff = i.dir.filePath("picture.tif");
        // A failed JPEG also skips the TIFF. The failure is printed here, and the benchmarks still
        // run.
        if (!writeFile(QFile::encodeName(i.jpeg).toStdString(), picture, OIIO::TypeDesc::UINT8) ||
            !writeFile(QFile::encodeName(i.tiff).toStdString(), picture, OIIO::TypeDesc::UINT16))
            std::fprintf(stderr, "could not write the benchmark inputs\n");
        i.jpegMetadata = readMetadata(i.jpeg);
        i.tiffMetadata = readMetadata(i.tiff);
        return i;
    }();
    return in;
}

void plainDecode(benchmark::State &state, const QString &path) {
    const std::string name = QFile::encodeName(path).toStdString();
    for (auto _ : state) {
        auto in = OIIO::ImageInput::open(name);
        const OIIO::ImageSpec &spec = in->spec();
        // The cast comes first so that the whole product is computed as size_t. For 6000 x 4000 x
        // 3 that is 72,000,000 samples, or 144 MB, allocated anew in each pass.
        std::vector<uint16_t> pixels(size_t(spec.width) * spec.height * spec.nchannels);
        // Asking for UINT16 makes OpenImageIO widen the JPEG's 8-bit samples during the read.
        if (!in->read_image(0, 0, 0, spec.nchannels, OIIO::TypeDesc::UINT16, pixels.data()))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(pixels.data());
    }
    setMegapixelRate(state);
}

void workerRead(benchmark::State &state, const QString &path, const QVariantMap &metadata) {
    TImageReaderWorker worker;
    bool loaded = false;
    QObject::connect(&worker, &TImageReaderWorker::imageLoaded, [&](const QVariantMap &map) {
        // A map without an image leaves the flag false, so the signal alone does not count as a
        // successful read.
        loaded = map.value(ImageDataKeys::kImage).value<std::shared_ptr<ImageData>>() != nullptr;
    });
    const QVariantMap options{{ImageDataKeys::kApplyCameraProfile, false},
                              {ImageDataKeys::kApplyLensCorrection, true}};
    for (auto _ : state) {
        // Cleared per pass, so an earlier success cannot hide a later failure.
        loaded = false;
        worker.loadImage(path, metadata, options);
        if (!loaded)
            state.SkipWithError("read failed");
    }
    setMegapixelRate(state);
}

void BM_PlainDecodeJpeg(benchmark::State &state) {
    plainDecode(state, inputs().jpeg);
}
void BM_WorkerReadJpeg(benchmark::State &state) {
    workerRead(state, inputs().jpeg, inputs().jpegMetadata);
}
void BM_PlainDecodeTiff16(benchmark::State &state) {
    plainDecode(state, inputs().tiff);
}
void BM_WorkerReadTiff16(benchmark::State &state) {
    workerRead(state, inputs().tiff, inputs().tiffMetadata);
}

BENCHMARK(BM_PlainDecodeJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WorkerReadJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainDecodeTiff16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WorkerReadTiff16)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    return runQuietly(argc, argv, [] { inputs(); });
}
