#pragma once

#include <QString>

/// What the command line asks of the batch's outputs, with the defaults of a bare run.
struct BatchOptions {
    enum class OutputFileFormat { Preserve = 0, JPEG = 1, PNG = 2, TIFF = 3, DNG = 4 };
    enum class TiffCompression { None = 0, Zip = 1, Lzw = 2 };

    static QString outputFormatToString(OutputFileFormat format);
    QString tiffCompressionValue() const;

    bool recurseDirectories = false;
    bool overwriteFiles = false;
    bool showSettings = false;
    bool skipProcessing = false;
    QString outputFolder;
    OutputFileFormat outputFormat = OutputFileFormat::Preserve;
    int jpegQuality = 95;
    int pngCompression = 2;
    TiffCompression tiffCompression = TiffCompression::None;
    int tiffBitDepth = 16;
};
