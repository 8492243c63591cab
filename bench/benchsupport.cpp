/*
 * Gives benchmark programs their common parts: a repeatable noisy picture, fixture paths and
 * metadata, rate counters and a main routine that discards Qt messages.
 */
#include "benchsupport.h"

#include <texiftool.h>

#include <QCoreApplication>

namespace BenchSupport {

cv::Mat makePicture() {
    cv::Mat m(kHeight, kWidth, CV_16UC3);
    // The fixed seed yields the same picture in every run.
    cv::RNG rng(7);
    cv::Mat noise(kHeight, kWidth, CV_16SC3);
    rng.fill(noise, cv::RNG::NORMAL, 0, 1500);
    for (int y = 0; y < kHeight; ++y) {
        auto *row = m.ptr<cv::Vec3w>(y);
        const auto *n = noise.ptr<cv::Vec3s>(y);
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c)
                row[x][c] = cv::saturate_cast<uint16_t>(10000 + 40000.0 * x / kWidth * (c + 1) / 3 +
                                                        15000.0 * y / kHeight + n[x][c]);
    }
    return m;
}

QString fixturePath(const QString &relative) {
    return QStringLiteral(VELMORA_FIXTURES_DIR "/") + relative;
}

QVariantMap readMetadata(const QString &path) {
    TExifTool exiftool;
    QVariantMap result;
    // The result is filled by the signal, which has to arrive before readMetadata returns;
    // otherwise the map stays empty.
    QObject::connect(&exiftool, &TExifTool::readFinished,
                     [&](const QString &, const QVariantMap &m) { result = m; });
    exiftool.readMetadata(path);
    return result;
}

void setMegapixelRate(benchmark::State &state, double megapixels) {
    // Takes the megapixels of one iteration; the library multiplies them by the iteration count.
    state.counters["Mpix/s"] = benchmark::Counter(megapixels, benchmark::Counter::kIsIterationInvariantRate);
}

void setIterationRate(benchmark::State &state, const char *name) {
    state.counters[name] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

int runQuietly(int &argc, char **argv, const std::function<void()> &prepare) {
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    benchmark::Initialize(&argc, argv);
    // Runs once the application object exists and before the first benchmark; an empty function is
    // skipped.
    if (prepare)
        prepare();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace BenchSupport
