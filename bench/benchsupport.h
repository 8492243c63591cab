#pragma once

#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <opencv2/core.hpp>

#include <functional>

/// What the benchmark programs share: the 24-megapixel picture, the fixtures, the rate
/// counters, waiting for a signal and a quiet main.
namespace BenchSupport {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr double kMegapixels = kWidth * kHeight / 1e6;

/// A photograph-like 16-bit RGB picture of kWidth x kHeight: smooth gradients with fine
/// noise, so that decoders and compressors have work. The same picture on every call.
cv::Mat makePicture();

/// Absolute path of a fixture, given relative to the fixtures folder ("raw/RAW_NIKON_D1.NEF").
QString fixturePath(const QString &relative);

/// The metadata map TExifTool reads from path; empty when it reads nothing.
QVariantMap readMetadata(const QString &path);

/// Reports megapixels per iteration as the "Mpix/s" rate.
void setMegapixelRate(benchmark::State &state, double megapixels = kMegapixels);

/// Reports iterations per second under name ("reads/s").
void setIterationRate(benchmark::State &state, const char *name);

/// Calls start, then runs an event loop until sender emits finished (true) or failed (false).
template <typename Sender, typename Finished, typename Failed, typename Start>
bool waitForSignal(const Sender *sender, Finished finished, Failed failed, Start start) {
    QEventLoop loop;
    bool ok = false;
    QObject::connect(sender, finished, &loop, [&] {
        ok = true;
        loop.quit();
    });
    QObject::connect(sender, failed, &loop, [&] { loop.quit(); });
    start();
    loop.exec();
    return ok;
}

/// main of a benchmark program that needs a Qt application: log output silenced, prepare
/// (inputs made outside the timed runs) called before the benchmarks run.
int runQuietly(int &argc, char **argv, const std::function<void()> &prepare = {});

} // namespace BenchSupport
