/*
 * Converts CMYK images to 16-bit sRGB in two steps. readSeparations() delivers the four ink
 * channels, 8-bit from libjpeg for JPEGs and 16-bit through the image library for other formats.
 * toSrgb() then runs them through a colour transform built from the file's own profile or the
 * standard one. The inverted flag set by the first step must be handed to the second along with
 * the pixels.
 */
#include "cmykconversion.h"

#include <imagefileinput.h>

#include <QDebug>
#include <QFile>

#include <lcms2.h>
#include <parallelloop.h>

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

#include <jpeglib.h>

namespace {

/// Ghostscript's default CMYK profile (Debian's libgs-common), a standard coated press.
constexpr auto kStandardProfile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

using Profile = std::unique_ptr<void, decltype(&cmsCloseProfile)>;
using Transform = std::unique_ptr<void, decltype(&cmsDeleteTransform)>;

// True only when the bytes parse as a profile and its colour space is CMYK, so an RGB profile
// attached to a CMYK image is turned down and toSrgb() uses the standard one.
bool isCmykProfile(const QByteArray &icc) {
    if (icc.isEmpty())
        return false;
    const Profile profile(cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size())),
                          &cmsCloseProfile);
    return profile && cmsGetColorSpace(profile.get()) == cmsSigCmykData;
}

struct JpegFailure {
    // Must stay the first member: libjpeg hands back a pointer to it, which failJpeg() casts to
    // the whole struct.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's default handler, which would end the process. libjpeg does not expect this
// function to return, so it jumps back to the setjmp in the reader.
void failJpeg(j_common_ptr info) {
    auto *failure = reinterpret_cast<JpegFailure *>(info->err);
    info->err->format_message(info, failure->message);
    std::longjmp(failure->jump, 1);
}

/// libjpeg's own CMYK output: the image library always turns CMYK JPEGs into RGB.
cv::Mat readJpegSeparations(const QString &path, bool &inverted, QString &error) {
    const std::unique_ptr<FILE, decltype(&std::fclose)> file(
        std::fopen(QFile::encodeName(path).constData(), "rb"), &std::fclose);
    if (!file) {
        error = QStringLiteral("Cannot open file");
        return {};
    }
    jpeg_decompress_struct info{};
    JpegFailure failure{};
    // The handler is in place before jpeg_create_decompress(), which may already report an error
    // through it.
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = &failJpeg;
    cv::Mat separations;
    // Returns 0 when first passed and 1 after a failure in any libjpeg call below. Objects with
    // destructors belong above this point, because longjmp does not run the destructors of those
    // created after it.
    if (setjmp(failure.jump)) {
        jpeg_destroy_decompress(&info);
        error = QString::fromLocal8Bit(failure.message);
        return {};
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file.get());
    jpeg_read_header(&info, TRUE);
    // Has to stand between reading the header, which sets the default output space, and starting
    // decompression, which fixes it. Files stored as YCbCrK are converted to CMYK by libjpeg here.
    info.out_color_space = JCS_CMYK;
    jpeg_start_decompress(&info);
    if (info.output_components != 4) {
        jpeg_destroy_decompress(&info);
        error = QStringLiteral("Not a CMYK JPEG");
        return {};
    }
    separations.create(int(info.output_height), int(info.output_width), CV_8UC4);
    while (info.output_scanline < info.output_height) {
        // Each scanline is decoded straight into its matrix row; jpeg_read_scanlines() advances
        // output_scanline, which ends the loop.
        JSAMPROW row = separations.ptr<JSAMPLE>(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    // Photoshop, the writer of nearly every CMYK JPEG, stores the separations inverted.
    inverted = info.saw_Adobe_marker;
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return separations;
}

} // namespace

bool CmykConversion::isCmyk(const OIIO::ImageSpec &spec) {
    const std::string space = spec.get_string_attribute("oiio:ColorSpace");
    const std::string jpegSpace = spec.get_string_attribute("jpeg:ColorSpace");
    // Formats describe CMYK in different attributes, so one match is enough; an absent attribute
    // matches none of them.
    return space == "CMYK" || jpegSpace == "CMYK" || jpegSpace == "YCbCrK" ||
           spec.get_int_attribute("tiff:PhotometricInterpretation") == 5;
}

QString CmykConversion::standardProfilePath() {
    return QString::fromLatin1(kStandardProfile);
}

cv::Mat CmykConversion::readSeparations(const QString &path, bool &inverted, QString &error) {
    inverted = false;
    OIIO::ImageSpec config;
    // Asks the image library for the stored channels instead of its own conversion to RGB.
    config.attribute("oiio:RawColor", 1);
    QString openError;
    const std::unique_ptr<OIIO::ImageInput> input = openImageInput(path, &config, &openError);
    if (!input) {
        error = openError;
        return {};
    }
    if (input->format_name() == std::string("jpeg"))
        return readJpegSeparations(path, inverted, error);
    const OIIO::ImageSpec &spec = input->spec();
    // The matrix and the transform's input formats hold exactly four samples per pixel, so a file
    // with an extra channel is refused.
    if (spec.nchannels != 4) {
        error = QStringLiteral("Unsupported CMYK layout: %1 channels").arg(spec.nchannels);
        return {};
    }
    cv::Mat separations(spec.height, spec.width, CV_16UC4);
    // The library scales to 16 bits whatever the file's depth, so an 8-bit 255 arrives as 65535.
    // The row stride is the matrix's own step.
    if (!input->read_image(0, 0, 0, 4, OIIO::TypeDesc::UINT16, separations.data, OIIO::AutoStride,
                           OIIO::stride_t(separations.step[0]))) {
        error = QString::fromStdString(input->geterror());
        return {};
    }
    return separations;
}

cv::Mat CmykConversion::toSrgb(const cv::Mat &separations, bool inverted, const QByteArray &icc,
                               QString &error) {
    QByteArray profileBytes = icc;
    if (!isCmykProfile(profileBytes)) {
        QFile standard(standardProfilePath());
        if (!standard.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("Cannot read the standard CMYK profile %1").arg(standardProfilePath());
            return {};
        }
        profileBytes = standard.readAll();
        qInfo() << "CMYK image without a CMYK profile: converted with" << standardProfilePath();
    }
    const Profile cmyk(cmsOpenProfileFromMem(profileBytes.constData(), cmsUInt32Number(profileBytes.size())),
                       &cmsCloseProfile);
    const Profile srgb(cmsCreate_sRGBProfile(), &cmsCloseProfile);
    if (!cmyk || !srgb) {
        error = QStringLiteral("Invalid CMYK profile");
        return {};
    }
    const bool eightBit = separations.depth() == CV_8U;
    // The REV formats read every sample reversed, so an inverted 255 counts as no ink and the
    // pixels need no separate pass.
    const cmsUInt32Number inputFormat =
        eightBit ? (inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8) : (inverted ? TYPE_CMYK_16_REV : TYPE_CMYK_16);
    // Without the cache one transform serves every thread at once.
    const Transform transform(cmsCreateTransform(cmyk.get(), inputFormat, srgb.get(), TYPE_RGB_16,
                                                 INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE),
                              &cmsDeleteTransform);
    if (!transform) {
        error = QStringLiteral("Cannot convert CMYK with the file's profile");
        return {};
    }
    // Channels come out in the order red, green, blue, not OpenCV's customary blue first.
    cv::Mat rgb(separations.size(), CV_16UC3);
    // Each chunk writes only its own rows of rgb, so the threads need no lock.
    parallelLoop(cv::Range(0, separations.rows), [&](const cv::Range &rows) {
        for (int y = rows.start; y < rows.end; ++y)
            cmsDoTransform(transform.get(), separations.ptr(y), rgb.ptr(y),
                           cmsUInt32Number(separations.cols));
    });
    return rgb;
}
