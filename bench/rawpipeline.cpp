// A 24-megapixel raw file read through the system's raw pipeline (LibRaw decode of the
// mosaic, normalisation and white balance, edge-aware demosaicing, colour, camera profile)
// against LibRaw's own AHD development of the same file, in process and by dcraw_emu.
#include "benchsupport.h"
#include <cameraprofile.h>
#include <imagedata.h>
#include <imagedatakeys.h>
#include <lenscorrection.h>
#include <rawdecoder.h>
#include <texiftoolmetadata.h>
#include <timagereaderworker.h>
#include <trawdata.h>

#include "cfadng.h"

#include <benchmark/benchmark.h>

#include <libraw/libraw.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using namespace BenchSupport;

// Both pipelineSteps benchmarks read this file anew in each iteration; where it cannot be loaded
// they stop with "no camera profile" instead of timing a shorter pipeline.
const char *const kProfile = "/usr/share/rawtherapee/dcpprofiles/Canon EOS 6D.dcp";

/// A photograph-like mosaic: smooth gradients per colour with fine noise.
cv::Mat makeMosaic() {
    cv::Mat mosaic(kHeight, kWidth, CV_16UC1);
    // The fixed seed makes the noise, and so the mosaic, the same in every run, which keeps
    // timings comparable.
    cv::RNG rng(7);
    cv::Mat noise(kHeight, kWidth, CV_16SC1);
    rng.fill(noise, cv::RNG::NORMAL, 0, 200);
    for (int y = 0; y < kHeight; ++y) {
        auto *row = mosaic.ptr<uint16_t>(y);
        const auto *n = noise.ptr<int16_t>(y);
        for (int x = 0; x < kWidth; ++x) {
            const int colour = 2 * (y & 1) + (x & 1); // RGGB positions
            // The horizontal ramp is scaled by (colour + 1) / 4, so near the right edge position 0
            // gains about 2250 and position 3 about 9000. Without noise the values run from 600 to
            // just under 13600, far below the 16-bit limit; saturate_cast matters at the dark end,
            // where noise under -600 would otherwise wrap round to a bright pixel.
            row[x] = cv::saturate_cast<uint16_t>(600 + 9000.0 * x / kWidth * (colour + 1) / 4 +
                                                 4000.0 * y / kHeight + n[x]);
        }
    }
    return mosaic;
}

struct Inputs {
    QTemporaryDir dir;
    QString dng;
    QString nef;
    QVariantMap dngMetadata;
    QVariantMap nefMetadata;
};

// Built once, on the first call, and shared by the benchmarks that read a raw file. They call it
// while evaluating their arguments, so writing the DNG and reading the metadata fall outside the
// timed loops. The static object also keeps the temporary directory, and with it both files, alive
// until the program ends.
Inputs &inputs() {
    static Inputs in = [] {
        Inputs i;
        i.dng = i.dir.filePath("synthetic.dng");
        CfaDng::Spec spec;
        spec.make = "Canon";
        spec.model = "EOS 6D";
        // As DNG defines the neutral, white balance gains are its reciprocals: 2 for red, 1 for
        // green and about 1.43 for blue.
        spec.asShotNeutral = {0.5, 1.0, 0.7};
        if (!CfaDng::write(i.dng, makeMosaic(), spec))
            std::fprintf(stderr, "could not write the benchmark input\n");
        i.nef = i.dir.filePath("RAW_NIKON_D1.NEF");
        QFile::copy(fixturePath(QStringLiteral("raw/RAW_NIKON_D1.NEF")), i.nef);
        i.dngMetadata = readMetadata(i.dng);
        i.nefMetadata = readMetadata(i.nef);
        return i;
    }();
    return in;
}

// Opening a file in LibRaw reads its metadata without decoding the mosaic, so this is cheap. Width
// and height give the count, for example 6000 x 4000 gives 24.0; a file that cannot be opened
// gives 0.
double megapixels(const QString &path) {
    LibRaw libraw;
    if (libraw.open_file(QFile::encodeName(path).constData()) != LIBRAW_SUCCESS)
        return 0;
    return libraw.imgdata.sizes.width * double(libraw.imgdata.sizes.height) / 1e6;
}

// Called after the timing loop, so that opening the file once more does not count towards the
// measured time.
void setRate(benchmark::State &state, const QString &path) {
    setMegapixelRate(state, megapixels(path));
}

/// Decode, parse, demosaic, colour and a camera profile read from its file, step by step.
void pipelineSteps(benchmark::State &state, const QString &path, const QVariantMap &metadataMap) {
    const TExifToolMetadata metadata(metadataMap);
    for (auto _ : state) {
        // The decoder, raw data and profile are made afresh in each iteration, so nothing decoded
        // or loaded earlier shortens a later pass. Only the metadata object is built once, outside
        // the loop.
        RawDecoder decoder;
        ImageData image;
        if (!decoder.decode(path, true, image)) {
            state.SkipWithError("decode failed");
            break;
        }
        TRawData raw(decoder.data(), metadata, true);
        raw.parse(metadata);
        cv::Mat rgb = raw.bayer2rgb(image.mat());
        CameraProfile profile;
        if (!profile.load(QString::fromUtf8(kProfile))) {
            state.SkipWithError("no camera profile");
            break;
        }
        profile.setBaseLineExposure(metadata.iso());
        profile.apply(rgb);
        // Marks the result as used, so that the compiler cannot drop work whose outcome nothing
        // else reads.
        benchmark::DoNotOptimize(rgb.data);
    }
    setRate(state, path);
}

/// The whole read through the reading worker: decision, decode, raw branch, colour space.
void workerRead(benchmark::State &state, const QString &path, const QVariantMap &metadata) {
    TImageReaderWorker worker;
    bool loaded = false;
    // The worker reports through a signal. A connection to a lambda without a context object is
    // direct, so the lambda runs inside the emit and needs no event loop; a null image counts as a
    // failed read.
    QObject::connect(&worker, &TImageReaderWorker::imageLoaded, [&](const QVariantMap &map) {
        loaded = map.value(ImageDataKeys::kImage).value<std::shared_ptr<ImageData>>() != nullptr;
    });
    const QVariantMap options{{ImageDataKeys::kApplyCameraProfile, true},
                              {ImageDataKeys::kApplyLensCorrection, false}};
    for (auto _ : state) {
        // Reset before each read; otherwise one earlier success would hide a later read that emits
        // nothing.
        loaded = false;
        worker.loadImage(path, metadata, options);
        if (!loaded)
            state.SkipWithError("read failed");
    }
    setRate(state, path);
}

/// LibRaw's own development with AHD into 16-bit linear RGB in memory, as dcraw_emu -4 -q 3.
void libRawAhd(benchmark::State &state, const QString &path) {
    for (auto _ : state) {
        LibRaw libraw;
        // Quality 3 selects AHD. Sixteen bits, no automatic brightening and a gamma of 1 with
        // slope 1 together make up what dcraw_emu calls -4.
        libraw.imgdata.params.user_qual = 3;
        libraw.imgdata.params.output_bps = 16;
        libraw.imgdata.params.no_auto_bright = 1;
        libraw.imgdata.params.gamm[0] = libraw.imgdata.params.gamm[1] = 1.0;
        int code = 0;
        // The three calls build on each other and must run in this order; the short circuit stops
        // at the first failure, so processing never starts on a file that was not unpacked.
        if (libraw.open_file(QFile::encodeName(path).constData()) != LIBRAW_SUCCESS ||
            libraw.unpack() != LIBRAW_SUCCESS || libraw.dcraw_process() != LIBRAW_SUCCESS) {
            state.SkipWithError("LibRaw failed");
            break;
        }
        libraw_processed_image_t *image = libraw.dcraw_make_mem_image(&code);
        benchmark::DoNotOptimize(image);
        // The memory image belongs to the caller. Without this release each iteration would leak
        // the whole picture, about 144 MB for 24 megapixels of three 16-bit channels.
        LibRaw::dcraw_clear_mem(image);
    }
    setRate(state, path);
}

/// dcraw_emu -T -4 -q 3 as a separate process, TIFF written.
void dcrawEmu(benchmark::State &state, const QString &path) {
    for (auto _ : state) {
        QProcess dcraw;
        // dcraw_emu puts its TIFF beside the input. Both inputs lie in the temporary directory, so
        // the outputs disappear with it.
        dcraw.start(QStringLiteral("dcraw_emu"), {"-T", "-4", "-q", "3", path});
        // The wait also returns false when the program could not be started, so a machine without
        // dcraw_emu ends here as well as a run of more than two minutes.
        if (!dcraw.waitForFinished(120000) || dcraw.exitCode() != 0) {
            state.SkipWithError("dcraw_emu failed");
            break;
        }
    }
    setRate(state, path);
}

/// Lens correction of a 24-megapixel image: tables from the lens database, then the remaps.
void BM_LensCorrection24MP(benchmark::State &state) {
    const TExifToolMetadata metadata(QVariantMap{{"EXIF:Make", "NIKON CORPORATION"},
                                                 {"EXIF:Model", "NIKON D1"},
                                                 {"EXIF:LensModel", "AF Nikkor 20mm f/2.8D"},
                                                 {"EXIF:FocalLength", 20},
                                                 {"EXIF:FNumber", 2.8}});
    const cv::Mat picture(kHeight, kWidth, CV_16UC3, cv::Scalar(20000, 30000, 40000));
    for (auto _ : state) {
        // Constructed inside the loop so that preparing the correction is timed along with
        // applying it.
        const LensCorrection correction(metadata, QSize(kWidth, kHeight));
        // Every iteration starts from the same pixels rather than from an already corrected
        // picture; the cost of the copy is part of the measured time.
        cv::Mat image = picture.clone();
        correction.apply(image, QSize(kWidth, kHeight), QRect());
        benchmark::DoNotOptimize(image.data);
    }
    setMegapixelRate(state);
}

void BM_PipelineSteps24MP(benchmark::State &s) {
    pipelineSteps(s, inputs().dng, inputs().dngMetadata);
}
void BM_WorkerRead24MP(benchmark::State &s) {
    workerRead(s, inputs().dng, inputs().dngMetadata);
}
void BM_LibRawAhd24MP(benchmark::State &s) {
    libRawAhd(s, inputs().dng);
}
void BM_DcrawEmuAhd24MP(benchmark::State &s) {
    dcrawEmu(s, inputs().dng);
}
void BM_PipelineStepsNef(benchmark::State &s) {
    pipelineSteps(s, inputs().nef, inputs().nefMetadata);
}
void BM_WorkerReadNef(benchmark::State &s) {
    workerRead(s, inputs().nef, inputs().nefMetadata);
}
void BM_LibRawAhdNef(benchmark::State &s) {
    libRawAhd(s, inputs().nef);
}
void BM_DcrawEmuAhdNef(benchmark::State &s) {
    dcrawEmu(s, inputs().nef);
}

// Wall-clock time is used throughout because the benchmark thread's CPU time would miss work done
// on other threads and, for dcraw_emu, in the child process.
BENCHMARK(BM_LensCorrection24MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PipelineSteps24MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WorkerRead24MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibRawAhd24MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DcrawEmuAhd24MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PipelineStepsNef)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WorkerReadNef)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibRawAhdNef)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DcrawEmuAhdNef)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    return runQuietly(argc, argv);
}
