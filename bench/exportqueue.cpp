// Exporting a 24-megapixel 16-bit image to JPEG, PNG and 16-bit zip TIFF: through TImageWriter
// (metadata copy included), through the queue's own route without the metadata copy (an output
// writer on a thread of its own, temporary file, one-step replacement), and as a plain
// OpenImageIO write of the same pixels with the same attributes.
#include "benchsupport.h"
#include "exportfile_p.h"
#include <imagedata.h>
#include <imagedatakeys.h>
#include <timagewriter.h>
#include <timagewriteroutput.h>

#include <benchmark/benchmark.h>

#include <OpenImageIO/imageio.h>

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <cstdio>

namespace {

using namespace BenchSupport;

// The suffix selects the encoder, both as the file extension and as the writer's format name. The
// options serve as attributes of the plain write and as options of the queue's routes, which keeps
// the routes comparable.
struct Format {
    const char *suffix;
    QVariantMap options;
};

const Format kJpeg{"jpg", {{"Compression", "jpeg:95"}}};
const Format kPng{"png", {{"png:compressionLevel", 2}}};
const Format kTiff16Zip{
    "tif",
    {{"oiio:BitsPerSample", 16}, {"compression", "zip"}, {"tiff:RowsPerStrip", 1}, {"tiff:zipquality", 4}}};

// The folder is declared first and so is removed last, after the members that refer to files in
// it.
struct Inputs {
    QTemporaryDir dir;
    std::shared_ptr<ImageData> image;
    QString source; // a camera JPEG whose metadata is copied
    QVariantMap imageData;
};

// Built on the first call and shared by the benchmarks until the program exits. main makes that
// first call, so that creating the picture and reading the metadata stay out of the timings.
Inputs &inputs() {
    static Inputs in = [] {
        Inputs i;
        i.image = std::make_shared<ImageData>(makePicture(), cv::Mat());
        i.source = i.dir.filePath("source.jpg");
        if (!QFile::copy(fixturePath(QStringLiteral("images/Nikon_P6000_DSCN0010_gps.jpg")), i.source))
            std::fprintf(stderr, "could not copy the metadata source\n");
        i.imageData = {{ImageDataKeys::kImage, QVariant::fromValue(i.image)},
                       {ImageDataKeys::kFilepath, i.source},
                       {ImageDataKeys::kMetadata, readMetadata(i.source)},
                       {ImageDataKeys::kColorInfo, QVariantMap()}};
        return i;
    }();
    return in;
}

/// One plain write of the picture to path with the format's attributes; true on success.
bool writePlain(const std::string &path, const Format &format) {
    const cv::Mat pixels = inputs().image->mat();
    // A missing key converts to 0, so JPEG and PNG, which do not set it, declare 16-bit data as
    // the TIFF does. Only an explicit 8 selects 8 bits.
    const bool eightBit = format.options.value("oiio:BitsPerSample").toInt() == 8;
    auto out = OIIO::ImageOutput::create(path);
    OIIO::ImageSpec spec(pixels.cols, pixels.rows, 3,
                         eightBit ? OIIO::TypeDesc::UINT8 : OIIO::TypeDesc::UINT16);
    // The values are passed as text, so the zip quality 4 arrives as "4".
    for (auto it = format.options.cbegin(); it != format.options.cend(); ++it)
        spec.attribute(it.key().toStdString(), it.value().toString().toStdString());
    // The chain stops at the first failure, and a null out means that no encoder was found. UINT16
    // describes the pixels in memory, whatever the file holds; with default strides the rows must
    // follow each other without padding. close() is checked too, because an encoder may write its
    // last data there.
    return out && out->open(path, spec) && out->write_image(OIIO::TypeDesc::UINT16, pixels.data) &&
           out->close();
}

std::string plainPath(const Format &format) {
    return QFile::encodeName(inputs().dir.filePath(QStringLiteral("plain.") + format.suffix)).toStdString();
}

void plainWrite(benchmark::State &state, const Format &format) {
    const std::string path = plainPath(format);
    for (auto _ : state)
        if (!writePlain(path, format))
            state.SkipWithError("plain write failed");
    setMegapixelRate(state);
}

/// Times export against a plain write of the same format done right before it in each
/// iteration (outside the timed part), so that both see the same load; reports the ratio.
class PairedTimer {
public:
    // Keeps references, so the state and the format must outlive the timer. It must be created
    // outside the benchmark loop, because its destructor reports the totals of the whole run.
    PairedTimer(benchmark::State &state, const Format &format) : m_state(state), m_format(format) {}
    // Must come first in each iteration, since it also sets the start that exported() measures
    // from. That start is taken after timing resumes, so the plain write counts neither in the
    // library's time nor in the export's.
    void plain() {
        m_state.PauseTiming();
        const auto start = std::chrono::steady_clock::now();
        if (!writePlain(plainPath(m_format), m_format))
            m_state.SkipWithError("plain write failed");
        m_plain += std::chrono::steady_clock::now() - start;
        m_state.ResumeTiming();
        m_start = std::chrono::steady_clock::now();
    }
    void exported() { m_export += std::chrono::steady_clock::now() - m_start; }
    ~PairedTimer() {
        setMegapixelRate(m_state);
        // Skips the ratio when no plain write was timed, which avoids a division by zero. An
        // export total of 3 s against a plain total of 2 s gives 1.5.
        if (m_plain.count() > 0)
            m_state.counters["x plain"] = m_export.count() / m_plain.count();
    }

private:
    benchmark::State &m_state;
    const Format &m_format;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::duration<double> m_plain{0};
    std::chrono::duration<double> m_export{0};
};

/// The queue's route for one request, less the metadata copy.
void queueWithoutMetadata(benchmark::State &state, const Format &format) {
    const QString destination = inputs().dir.filePath(QStringLiteral("nometa.") + format.suffix);
    PairedTimer timer(state, format);
    for (auto _ : state) {
        timer.plain();
        QString error;
        ExportFile::Temporary temporary = ExportFile::createTemporary(destination, &error);
        const QString writePath = temporary.writePath;
        QThread thread;
        // Created without a parent, because Qt does not move an object with a parent to another
        // thread. The format is set before the move, while the object still belongs to this
        // thread.
        auto *output = new TImageWriterOutput(inputs().image, inputs().source, writePath, inputs().imageData,
                                              format.options, [] { return false; });
        output->setFormat(QString::fromLatin1(format.suffix));
        output->moveToThread(&thread);
        // Ties the writer's lifetime to the thread: it is deleted when the thread finishes, so
        // nothing here deletes it.
        QObject::connect(&thread, &QThread::finished, output, &QObject::deleteLater);
        const bool ok =
            waitForSignal(output, &TImageWriterOutput::writeFinished, &TImageWriterOutput::writeError, [&] {
                // Runs after waitForSignal has connected its handlers, so even a very quick write
                // cannot signal unheard. The queued call makes write() run in the new thread, not
                // in this one.
                thread.start();
                QMetaObject::invokeMethod(output, "write", Qt::QueuedConnection, Q_ARG(QString, writePath));
            });
        // The thread must have ended before its local object goes out of scope, since destroying a
        // running QThread aborts the program.
        thread.quit();
        thread.wait();
        // The temporary file gets its name and then takes the destination's place, and only after
        // a successful write. Both steps come before exported(), so they count in the export time.
        if (!ok || !ExportFile::giveName(temporary, destination, &error) ||
            !ExportFile::replace(temporary.path, destination, &error))
            state.SkipWithError("queue write failed");
        timer.exported();
    }
}

void queueWithMetadata(benchmark::State &state, const Format &format) {
    const QString destination = inputs().dir.filePath(QStringLiteral("queue.") + format.suffix);
    // One writer serves all iterations, so its construction is not timed.
    TImageWriter writer;
    PairedTimer timer(state, format);
    for (auto _ : state) {
        timer.plain();
        const bool ok = waitForSignal(&writer, &TImageWriter::imageSaved, &TImageWriter::errorSaving, [&] {
            // The request is made by emitting the writer's own signal, inside the start function
            // so that the answer is already being listened for.
            emit writer.saveImage(inputs().image, inputs().source, destination, inputs().imageData,
                                  format.options);
        });
        if (!ok)
            state.SkipWithError("export failed");
        timer.exported();
    }
}

// The library registers functions that take only a State, so each pair of route and format needs a
// small function of its own.
void BM_PlainJpeg(benchmark::State &s) {
    plainWrite(s, kJpeg);
}
void BM_QueueNoMetadataJpeg(benchmark::State &s) {
    queueWithoutMetadata(s, kJpeg);
}
void BM_QueueJpeg(benchmark::State &s) {
    queueWithMetadata(s, kJpeg);
}
void BM_PlainPng(benchmark::State &s) {
    plainWrite(s, kPng);
}
void BM_QueueNoMetadataPng(benchmark::State &s) {
    queueWithoutMetadata(s, kPng);
}
void BM_QueuePng(benchmark::State &s) {
    queueWithMetadata(s, kPng);
}
void BM_PlainTiff16Zip(benchmark::State &s) {
    plainWrite(s, kTiff16Zip);
}
void BM_QueueNoMetadataTiff16Zip(benchmark::State &s) {
    queueWithoutMetadata(s, kTiff16Zip);
}
void BM_QueueTiff16Zip(benchmark::State &s) {
    queueWithMetadata(s, kTiff16Zip);
}

// Registered by format, so the three routes of a format stand together in the report. Real time is
// used because the queue encodes in another thread, whose work the CPU time of this one would
// miss.
BENCHMARK(BM_PlainJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QueueNoMetadataJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QueueJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainPng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QueueNoMetadataPng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QueuePng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainTiff16Zip)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QueueNoMetadataTiff16Zip)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QueueTiff16Zip)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    return runQuietly(argc, argv, [] { inputs(); });
}
