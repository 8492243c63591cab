/*
 * Gives the text for two option enums. The switches have no default case, so a compiler can warn
 * when a new enumerator lacks its string.
 */
#include "batchoptions.h"

QString BatchOptions::outputFormatToString(OutputFileFormat format) {
    switch (format) {
    case OutputFileFormat::Preserve:
        return QStringLiteral("Preserve");
    case OutputFileFormat::JPEG:
        return QStringLiteral("JPEG");
    case OutputFileFormat::PNG:
        return QStringLiteral("PNG");
    case OutputFileFormat::TIFF:
        return QStringLiteral("TIFF");
    case OutputFileFormat::DNG:
        return QStringLiteral("DNG");
    }
    // Reached only with a value outside the enumerators above.
    return QString();
}

// Returns the same lower-case words that the command line accepts for this option.
QString BatchOptions::tiffCompressionValue() const {
    switch (tiffCompression) {
    case TiffCompression::None:
        return QStringLiteral("none");
    case TiffCompression::Zip:
        return QStringLiteral("zip");
    case TiffCompression::Lzw:
        return QStringLiteral("lzw");
    }
    return QString();
}
