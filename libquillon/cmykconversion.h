#pragma once

#include <OpenImageIO/imageio.h>

#include <QByteArray>
#include <QString>

#include <opencv2/core.hpp>

/// Colour-managed reading of CMYK images: the separations are turned into 16-bit sRGB through
/// LittleCMS with the file's own CMYK profile, or with a standard CMYK profile when the file
/// embeds none. The image library would turn them by formula, ignoring any profile. Any thread.
class CmykConversion {
public:
    /// Whether the image a reader opened holds CMYK separations.
    static bool isCmyk(const OIIO::ImageSpec &spec);
    /// The separations of path as stored (CV_8UC4 or CV_16UC4), and whether the values are
    /// inverted (0 full ink), as Adobe's CMYK JPEGs store them. Empty with the reason in error.
    static cv::Mat readSeparations(const QString &path, bool &inverted, QString &error);
    /// The separations as CV_16UC3 sRGB, through icc (a CMYK profile; the standard one when
    /// empty or not CMYK). Empty with the reason in error.
    static cv::Mat toSrgb(const cv::Mat &separations, bool inverted, const QByteArray &icc, QString &error);
    /// The standard CMYK profile used for files that embed none.
    static QString standardProfilePath();
};
