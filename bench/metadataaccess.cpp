// Metadata reads per second through TExifTool (from the cache and from the file) against
// Debian's exiftool program answering "-j" through one stay-open process, and metadata copies
// per second onto a written JPEG.
#include "benchsupport.h"
#include <texiftool.h>
#include <zexiftoolprocess.h>

#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Measures metadata work on three photographs, picked by the benchmark argument 0 to 2. Reads go
// through TExifTool, with its cache emptied or filled beforehand, or through an exiftool process
// that stays open and answers over an event loop. Copies go onto a JPEG that oiiotool creates. The
// engines are used once before the timed loops, so loading their modules is not measured, and the
// rates are given per iteration.
const char *const kFiles[] = {"images/Canon_EOS5DMkIII_K6A7946_orient6_AdobeRGB-interop.jpg",
                              "images/Apple_iPhone13Pro_IMG_8568_orient6_DisplayP3.jpg",
                              "images/Nikon_P6000_DSCN0010_gps.jpg"};

QString fixture(int index) {
    return BenchSupport::fixturePath(QLatin1String(kFiles[index]));
}

void label(benchmark::State &state, int index) {
    state.SetLabel(QFile::encodeName(fixture(index)).toStdString());
}

void BM_ReadUncached(benchmark::State &state) {
    const QString path = fixture(int(state.range(0)));
    TExifTool tool;
    tool.readMetadata(path); // loads the engine's modules for this format
    qsizetype tags = 0;
    // Keeps the size of the latest result, so the check after the loop can tell whether anything
    // was read.
    QObject::connect(&tool, &TExifTool::readFinished,
                     [&tags](const QString &, const QVariantMap &metadata) { tags = metadata.size(); });
    for (auto _ : state) {
        // Without this the next read could be answered from the cache, and the result would match
        // BM_ReadCached.
        TExifTool::forgetCachedMetadata(path);
        tool.readMetadata(path);
    }
    if (tags == 0)
        state.SkipWithError("no metadata read");
    state.counters["tags"] = double(tags);
    BenchSupport::setIterationRate(state, "reads/s");
    label(state, int(state.range(0)));
}
BENCHMARK(BM_ReadUncached)->DenseRange(0, 2)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ReadCached(benchmark::State &state) {
    const QString path = fixture(int(state.range(0)));
    TExifTool tool;
    // Fills the cache, so that the timed reads can be answered from it.
    tool.readMetadata(path);
    for (auto _ : state)
        tool.readMetadata(path);
    BenchSupport::setIterationRate(state, "reads/s");
    label(state, int(state.range(0)));
}
BENCHMARK(BM_ReadCached)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void BM_StayOpenExifToolJson(benchmark::State &state) {
    const QString path = fixture(int(state.range(0)));
    ZExifToolProcess process;
    process.setProgram(QStringLiteral("/usr/bin/exiftool"));
    process.start();
    if (!process.waitForStarted(30000)) {
        state.SkipWithError("exiftool did not start");
        return;
    }
    QEventLoop loop;
    qsizetype bytes = 0;
    // The loop is the context object, so the handler runs in its thread and the connection ends
    // with it. It is declared after the process and so destroyed first.
    QObject::connect(&process, &ZExifToolProcess::cmdCompleted, &loop,
                     [&](int, int, const QByteArray &out, const QByteArray &) {
                         bytes = out.size();
                         loop.quit();
                     });
    // Sends one request and blocks until cmdCompleted ends the loop. A return of 0 from command
    // counts as a refusal: no answer would follow and exec() would not return, so the function
    // leaves first.
    const auto readOnce = [&] {
        if (process.command({QByteArrayLiteral("-j")}, {path}) == 0)
            return false;
        loop.exec();
        return true;
    };
    readOnce(); // loads the engine's modules for this format
    for (auto _ : state) {
        if (!readOnce()) {
            state.SkipWithError("command refused");
            break;
        }
    }
    state.counters["json bytes"] = double(bytes);
    BenchSupport::setIterationRate(state, "reads/s");
    label(state, int(state.range(0)));
}
BENCHMARK(BM_StayOpenExifToolJson)->DenseRange(0, 2)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_CopyMetadata(benchmark::State &state) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("target.jpg"));
    // execute returns a negative value when the program is missing or crashes, so the comparison
    // with 0 covers that as well as a failed run.
    if (QProcess::execute(QStringLiteral("oiiotool"), {QStringLiteral("--create"), QStringLiteral("1024x768"),
                                                       QStringLiteral("3"), QStringLiteral("-o"), target}) !=
        0) {
        state.SkipWithError("oiiotool could not write the target");
        return;
    }
    const QString source = fixture(int(state.range(0)));
    const QColorSpace adobe(QColorSpace::AdobeRgb);
    TExifTool tool;
    // The first copy loads the writing half of the engine.
    tool.copyMetadata(source, target, adobe);
    // The copies go onto the same target, so from the start of the timing it already carries the
    // tags of the copy before.
    for (auto _ : state) {
        if (!tool.copyMetadata(source, target, adobe)) {
            state.SkipWithError("copy failed");
            break;
        }
    }
    BenchSupport::setIterationRate(state, "copies/s");
    label(state, int(state.range(0)));
}
BENCHMARK(BM_CopyMetadata)->DenseRange(0, 2)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

// No preparation is passed, since the benchmarks set up their own tools and files.
int main(int argc, char **argv) {
    return BenchSupport::runQuietly(argc, argv);
}
