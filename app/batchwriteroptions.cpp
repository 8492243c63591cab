/*
 * Turns the run's options into the attribute map handed to the image writer with one output,
 * picked by that output's format.
 */
#include "batchwriteroptions.h"

#include "consoleoutput_p.h"

namespace {

using OutputFileFormat = BatchOptions::OutputFileFormat;
using TiffCompression = BatchOptions::TiffCompression;

} // namespace

QVariantMap BatchWriterOptions::getOiioOptions(OutputFileFormat format) {
    switch (format) {
    case OutputFileFormat::JPEG:
        // Quality travels inside the compression string: the default of 95 gives "jpeg:95".
        return {{"Compression", QStringLiteral("jpeg:%1").arg(m_options.jpegQuality)}};
    case OutputFileFormat::PNG:
        return {{"png:compressionLevel", m_options.pngCompression}};
    case OutputFileFormat::TIFF:
    case OutputFileFormat::DNG:
        if (m_options.tiffCompression == TiffCompression::Lzw && m_options.tiffBitDepth == 16) {
            writeErr(QStringLiteral(
                "16-bit TIFF is not supported with LZW compression. Using Zip compression instead."));
            // Changes this object's own copy, and must come before the map is built, since
            // tiffCompressionValue() reads it there; 8-bit LZW stays as asked.
            m_options.tiffCompression = TiffCompression::Zip;
        }
        return {{"compression", tiffCompressionValue()},
                {"oiio:BitsPerSample", m_options.tiffBitDepth},
                {"tiff:RowsPerStrip", 1},
                {"tiff:zipquality", 4}};
    case OutputFileFormat::Preserve:
        break;
    }
    // Preserve, or a value outside the enum, gets an empty map.
    return {};
}
