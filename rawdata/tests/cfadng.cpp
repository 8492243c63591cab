/*
 * Writes a 16-bit single-channel mosaic as an uncompressed DNG through libtiff, and makes mosaics
 * of one flat colour to feed it. write checks its input, opens the file, sets the tags and only
 * then writes the rows. Tags whose storage type is up to libtiff go through setValues. colourIndex
 * serves both the pattern tag and flatMosaic, so the letters mean the same in the file and in the
 * pixels.
 */
#include "cfadng.h"

#include <QFile>

#include <tiffio.h>

#include <memory>

namespace {

// Any letter other than R and G counts as 2, so an unknown letter is not rejected.
int colourIndex(QChar letter) {
    return letter == u'R' ? 0 : letter == u'G' ? 1 : 2;
}

/// Sets a tag from doubles in whatever storage type libtiff keeps for it.
bool setValues(TIFF *tif, uint32_t tag, const std::vector<double> &values) {
    const TIFFField *field = TIFFFieldWithTag(tif, tag);
    // An empty list fails like an unknown tag, which is why write guards its optional tags and why
    // a missing colour matrix makes it fail.
    if (!field || values.empty())
        return false;
    const TIFFDataType type = TIFFFieldDataType(field);
    const int storage = TIFFFieldSetGetSize(field);
    // Eight bytes is the widest storage handled here. Values are packed by the actual storage
    // size, so three floats fill bytes 0 to 11 of the 24.
    std::vector<uint8_t> buffer(values.size() * 8);
    for (size_t i = 0; i < values.size(); ++i) {
        void *at = buffer.data() + i * size_t(storage);
        if (type == TIFF_RATIONAL || type == TIFF_SRATIONAL || type == TIFF_FLOAT || type == TIFF_DOUBLE) {
            if (storage == 4)
                *static_cast<float *>(at) = float(values[i]);
            else
                *static_cast<double *>(at) = values[i];
        } else if (storage == 1) {
            *static_cast<uint8_t *>(at) = uint8_t(values[i]);
        } else if (storage == 2) {
            *static_cast<uint16_t *>(at) = uint16_t(values[i]);
        } else {
            *static_cast<uint32_t *>(at) = uint32_t(values[i]);
        }
    }
    // TIFFSetField is variadic and can't convert its arguments, so the count must have the exact
    // type libtiff reads: uint32_t for TIFF_VARIABLE2, int otherwise.
    if (TIFFFieldPassCount(field)) {
        if (TIFFFieldReadCount(field) == TIFF_VARIABLE2)
            return TIFFSetField(tif, tag, uint32_t(values.size()), buffer.data());
        return TIFFSetField(tif, tag, int(values.size()), buffer.data());
    }
    // A single value is passed itself, not by pointer. Variadic floats are promoted to double, so
    // float and double storage both take values[0] unchanged.
    if (TIFFFieldWriteCount(field) == 1) {
        if (storage == 4 && (type == TIFF_RATIONAL || type == TIFF_SRATIONAL || type == TIFF_FLOAT))
            return TIFFSetField(tif, tag, values[0]);
        if (storage == 8)
            return TIFFSetField(tif, tag, values[0]);
        return TIFFSetField(tif, tag, uint32_t(values[0]));
    }
    // For a fixed count above one libtiff knows the length and reads that many values from the
    // pointer, so the list must hold at least as many.
    return TIFFSetField(tif, tag, buffer.data());
}

} // namespace

namespace CfaDng {

bool write(const QString &path, const cv::Mat &mosaic, const Spec &spec, QString *error) {
    const auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // Checked before the file is opened, so a bad argument neither creates nor truncates one.
    if (mosaic.type() != CV_16UC1 || spec.pattern.size() != 4)
        return fail(QStringLiteral("need a CV_16UC1 mosaic and a four-letter pattern"));
    // The deleter closes the file on every return path. TIFFClose also writes out the pending
    // directory, so the file is complete only once this function has returned.
    std::unique_ptr<TIFF, decltype(&TIFFClose)> tif(TIFFOpen(QFile::encodeName(path).constData(), "w"),
                                                    &TIFFClose);
    if (!tif)
        return fail(QStringLiteral("cannot create ") + path);
    TIFF *t = tif.get();
    const uint8_t dngVersion[4] = {1, 4, 0, 0};
    const uint16_t repeat[2] = {2, 2};
    // "RGGB" becomes 0, 1, 1, 2, in row order of the 2x2 cell.
    std::vector<double> cfa;
    for (QChar letter : spec.pattern)
        cfa.push_back(colourIndex(letter));
    const std::vector<double> neutral = spec.asShotNeutral;
    // The chain stops at the first tag that fails. With rows per strip equal to the image height,
    // all pixels form one strip.
    bool ok = TIFFSetField(t, TIFFTAG_SUBFILETYPE, 0) && TIFFSetField(t, TIFFTAG_IMAGEWIDTH, mosaic.cols) &&
              TIFFSetField(t, TIFFTAG_IMAGELENGTH, mosaic.rows) &&
              TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16) && TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1) &&
              TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE) &&
              TIFFSetField(t, TIFFTAG_PHOTOMETRIC, 32803) &&
              TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(t, TIFFTAG_ORIENTATION, spec.orientation) &&
              TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, mosaic.rows) &&
              TIFFSetField(t, TIFFTAG_MAKE, spec.make.constData()) &&
              TIFFSetField(t, TIFFTAG_MODEL, spec.model.constData()) &&
              TIFFSetField(t, TIFFTAG_DNGVERSION, dngVersion) &&
              TIFFSetField(t, TIFFTAG_UNIQUECAMERAMODEL, (spec.make + ' ' + spec.model).constData()) &&
              (!spec.repeatPatternDim || TIFFSetField(t, TIFFTAG_CFAREPEATPATTERNDIM, repeat)) &&
              setValues(t, TIFFTAG_CFAPATTERN, cfa) && setValues(t, TIFFTAG_BLACKLEVEL, {spec.black}) &&
              setValues(t, TIFFTAG_WHITELEVEL, {spec.white}) &&
              setValues(t, TIFFTAG_COLORMATRIX1, spec.colorMatrix) &&
              TIFFSetField(t, TIFFTAG_CALIBRATIONILLUMINANT1, 21);
    if (ok && !neutral.empty())
        ok = setValues(t, TIFFTAG_ASSHOTNEUTRAL, neutral);
    // The origin alone decides whether a crop is written; if it is set, an empty size makes the
    // call fail.
    if (ok && !spec.cropOrigin.empty())
        ok = setValues(t, TIFFTAG_DEFAULTCROPORIGIN, spec.cropOrigin) &&
             setValues(t, TIFFTAG_DEFAULTCROPSIZE, spec.cropSize);
    if (!ok)
        return fail(QStringLiteral("cannot set the DNG tags"));
    // Going through the row pointer also handles a mosaic whose rows are not contiguous in memory.
    // The cast is there because libtiff takes a non-const buffer.
    for (int y = 0; y < mosaic.rows; ++y)
        if (TIFFWriteScanline(t, const_cast<uint16_t *>(mosaic.ptr<uint16_t>(y)), uint32_t(y), 0) < 0)
            return fail(QStringLiteral("cannot write row %1").arg(y));
    return true;
}

cv::Mat flatMosaic(int width, int height, const QString &pattern, cv::Vec3w rgb) {
    cv::Mat mosaic(height, width, CV_16UC1);
    // The low bits of y and x pick the letter: for "RGGB", x = 1, y = 2 gives index 1, G, hence
    // rgb[1]. The pattern needs at least four letters, and rgb is in red, green, blue order.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            mosaic.at<uint16_t>(y, x) = rgb[colourIndex(pattern.at(2 * (y & 1) + (x & 1)))];
    return mosaic;
}

} // namespace CfaDng
