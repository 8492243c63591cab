// The export encoders (JPEG, PNG, TIFF, with the options the command-line batch gives them) on
// the 24-megapixel picture, each beside the codec library's own encoder writing the same
// pixels with the same settings: libjpeg-turbo, libpng (through OpenCV) and libtiff.
#include "benchsupport.h"
#include <imagedata.h>
#include <timagewriteroutput.h>

#include <benchmark/benchmark.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

extern "C" {
#include <jpeglib.h>
}
#include <tiffio.h>

namespace {

using namespace BenchSupport;

// Encodes one picture again and again into files of a temporary directory, in pairs that share
// quality, level or strip layout. inputs() builds the pictures and the directory on first use, and
// main hands it to runQuietly as the preparation. ours() drives the program's writer with an
// option map, while the library benchmarks take the same Mat pixels directly. A pass overwrites
// the file of the pass before, so file writing is part of the measured time.
constexpr int kJpegQuality = 95;
constexpr int kPngLevel = 2;

// Held by the static in inputs(), so the directory and the files in it last until the program
// ends.
struct Inputs {
    QTemporaryDir dir;
    ImageData picture16;
    ImageData picture8;
    cv::Mat rgb16;
    cv::Mat rgb8;
};

Inputs &inputs() {
    static Inputs in = [] {
        Inputs i;
        i.rgb16 = makePicture();
        // Maps full scale to full scale: 65535 / 257 = 255 and 32896 / 257 = 128. OpenCV rounds
        // and saturates the rest.
        i.rgb16.convertTo(i.rgb8, CV_8U, 1.0 / 257.0);
        i.picture16 = ImageData(i.rgb16, cv::Mat());
        i.picture8 = ImageData(i.rgb8, cv::Mat());
        return i;
    }();
    return in;
}

// The C libraries take the path as bytes, so it is encoded the way the file system expects.
std::string outputPath(const char *name) {
    return QFile::encodeName(inputs().dir.filePath(QString::fromLatin1(name))).toStdString();
}

void ours(benchmark::State &state, const ImageData &picture, const char *name, const QVariantMap &options) {
    const QString path = QString::fromStdString(outputPath(name));
    for (auto _ : state) {
        const QString error = TImageWriterOutput::writePixels(picture, false, options, path);
        // An empty string means the write succeeded; other text becomes the benchmark's error
        // message.
        if (!error.isEmpty())
            state.SkipWithError(error.toUtf8().constData());
    }
    setMegapixelRate(state);
}

void BM_OursJpeg16(benchmark::State &state) {
    // With the quality constant at 95 the option reads "jpeg:95".
    ours(state, inputs().picture16, "ours16.jpg",
         {{"Compression", QStringLiteral("jpeg:%1").arg(kJpegQuality)}});
}
void BM_OursJpeg8(benchmark::State &state) {
    ours(state, inputs().picture8, "ours8.jpg",
         {{"Compression", QStringLiteral("jpeg:%1").arg(kJpegQuality)}});
}
void BM_OursPng16(benchmark::State &state) {
    ours(state, inputs().picture16, "ours.png", {{"png:compressionLevel", kPngLevel}});
}
void BM_OursTiff16(benchmark::State &state) {
    // Asks for the same 16-bit samples in one-row strips that BM_Libtiff16 sets by hand.
    ours(state, inputs().picture16, "ours.tif",
         {{"compression", "none"}, {"oiio:BitsPerSample", 16}, {"tiff:RowsPerStrip", 1}});
}

/// libjpeg-turbo at its defaults (4:2:0, baseline) with the same quality.
void BM_LibjpegTurbo8(benchmark::State &state) {
    const cv::Mat &rgb = inputs().rgb8;
    const std::string path = outputPath("libjpeg.jpg");
    for (auto _ : state) {
        FILE *file = std::fopen(path.c_str(), "wb");
        jpeg_compress_struct cinfo;
        jpeg_error_mgr err;
        // The error handler must be in place before jpeg_create_compress, which can already report
        // errors through it.
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_compress(&cinfo);
        jpeg_stdio_dest(&cinfo, file);
        cinfo.image_width = JDIMENSION(rgb.cols);
        cinfo.image_height = JDIMENSION(rgb.rows);
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
        // The defaults depend on in_color_space, so that is set first. The quality follows, since
        // the defaults would overwrite its quantisation tables.
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, kJpegQuality, TRUE);
        jpeg_start_compress(&cinfo, TRUE);
        // libjpeg advances next_scanline itself as it accepts rows, so it serves as both loop
        // condition and row index.
        while (cinfo.next_scanline < cinfo.image_height) {
            JSAMPROW row = const_cast<JSAMPROW>(rgb.ptr<JSAMPLE>(int(cinfo.next_scanline)));
            jpeg_write_scanlines(&cinfo, &row, 1);
        }
        // Finishing flushes the remaining data into the stdio stream, so it has to come before
        // fclose.
        jpeg_finish_compress(&cinfo);
        jpeg_destroy_compress(&cinfo);
        std::fclose(file);
    }
    setMegapixelRate(state);
}

/// libpng with the same zlib level; OpenCV hands it BGR rows, as many as the picture has.
void BM_Libpng16(benchmark::State &state) {
    cv::Mat bgr;
    // Done once, before the loop, so that this channel swap is not timed.
    cv::cvtColor(inputs().rgb16, bgr, cv::COLOR_RGB2BGR);
    const std::string path = outputPath("libpng.png");
    for (auto _ : state) {
        if (!cv::imwrite(path, bgr, {cv::IMWRITE_PNG_COMPRESSION, kPngLevel}))
            state.SkipWithError("libpng write failed");
    }
    setMegapixelRate(state);
}

/// libtiff, 16-bit RGB, uncompressed, one row per strip.
void BM_Libtiff16(benchmark::State &state) {
    const cv::Mat &rgb = inputs().rgb16;
    const std::string path = outputPath("libtiff.tif");
    for (auto _ : state) {
        TIFF *tiff = TIFFOpen(path.c_str(), "w");
        // TIFFSetField is variadic and converts nothing, so width and height are cast to the
        // 32-bit type libtiff reads. The layout fields must be set before the first scanline is
        // written.
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(rgb.cols));
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(rgb.rows));
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 1);
        // Uncompressed scanlines go in from top to bottom. The last argument is the sample plane,
        // which has no meaning here because the three samples of a pixel are stored together.
        for (int y = 0; y < rgb.rows; ++y)
            TIFFWriteScanline(tiff, const_cast<uchar *>(rgb.ptr(y)), uint32_t(y), 0);
        // Closing also writes the directory with the fields above, so it belongs to the timed
        // work.
        TIFFClose(tiff);
    }
    setMegapixelRate(state);
}

// Wall time is the basis, so work that an encoder hands to other threads still counts as elapsed
// time.
BENCHMARK(BM_OursJpeg16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OursJpeg8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibjpegTurbo8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OursPng16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Libpng16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OursTiff16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Libtiff16)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    return runQuietly(argc, argv, [] { inputs(); });
}
