#pragma once

#include "tlibdrumlin.h"

#include <QMetaType>
#include <QObject>
#include <QRect>
#include <QString>

#include <opencv2/core.hpp>

#include <array>
#include <map>
#include <memory>
#include <string>

class CameraProfile;
class TMetadata;

/// The raw sensor data of one camera raw file: levels, colour-filter pattern, white balance
/// and camera colour taken from one LibRaw decode, and the pixel operations between the
/// sensor mosaic and 16-bit sRGB. Filled by the reading worker's thread (`parse`,
/// `bayer2rgb`, `crop_bayerMargin`) before it is shared; afterwards every operation only
/// reads the object, so DNG writers may use one object from several threads at once.
class TRawData : public QObject {
    Q_OBJECT
public:
    /// `data` may be null (then the object is not valid); it is only read during the call.
    TRawData(const libraw_data_t *data, const TMetadata &metadata, bool pipeline);

    /// The file goes through the raw pipeline and its LibRaw data was real.
    bool isValid() const;
    /// Derives levels, pattern, white balance, camera matrix and orientation.
    void parse(const TMetadata &metadata);

    /// Normalises, white-balances and demosaics a CV_16UC1 mosaic (its samples are
    /// normalised in place) into CV_16UC3 sRGB of the mosaic's even-sized part. Empty
    /// for an empty mosaic or for levels that leave no range between black and white.
    cv::Mat bayer2rgb(const cv::Mat &mosaic);
    /// Camera RGB to sRGB in place; the image must be CV_16UC3.
    void convertColor_raw2srgb(cv::Mat &image) const;
    /// sRGB to camera RGB; the image must be CV_16UC3. Empty when the camera matrix has
    /// no inverse.
    cv::Mat convertColor_srgb2raw(const cv::Mat &image) const;
    /// A copy with the as-shot balance divided out of red and blue, or the input itself
    /// when the neutral is out of range.
    cv::Mat undoWhiteBalance(const cv::Mat &image) const;

    CameraProfile getCameraProfile(const TMetadata &metadata) const;
    /// Applies the camera's profile to a 16-bit image in place; false when none loads.
    bool applyCameraProfile(cv::Mat &image, const TMetadata &metadata) const;

    /// Narrows the packed mosaic to a rectangle in cell (half-size) coordinates.
    void crop_bayerMargin(cv::Rect rect);
    /// Cell region ("top", "left", "width", "height") and pixel margins ("top_margin",
    /// "bottom_margin", "left_margin", "right_margin") of a full-resolution rectangle.
    std::map<std::string, int> calculate_bayerROImargin(const QRect &rect) const;
    /// The packed-mosaic cells covering a full-resolution rectangle (a view).
    cv::Mat getBayer_fromImageROI(const QRect &rect) const;
    /// A demosaiced rendering of those cells trimmed to the rectangle (a view).
    cv::Mat cropDemosaic_fromImageROI(const QRect &rect, cv::Mat &image) const;

    TLibdrumlin libdrumlin() const { return m_libdrumlin; }

    /// Half-size CV_16UC4 mosaic (R, first G, second G, B), turned by the orientation.
    const cv::Mat &packedMosaic() const { return m_packedMosaic; }
    const std::array<float, 4> &blackLevels() const { return m_blackLevels; }
    const std::array<float, 4> &whiteLevels() const { return m_whiteLevels; }
    const std::array<int32_t, 4> &cfaChannelIndices() const { return m_cfaChannelIndex; }
    const QString &cfaPattern() const { return m_cfaPattern; }
    const std::array<float, 4> &cfaWhiteBalance() const { return m_cfaWhiteBalance; }
    float redBalance() const { return m_redBalance; }
    float blueBalance() const { return m_blueBalance; }
    int orientation() const { return m_orientation; }
    const cv::Mat &cameraToSrgb() const { return m_cameraToSrgb; }

private:
    void parseLevels(const TMetadata &metadata);
    void parsePattern();
    void parseWhiteBalance();
    void parseDngBlackLevel(const TMetadata &metadata);
    void logSummary() const;
    cv::Mat naiveDemosaic(const cv::Mat &packed, cv::Size size) const;

    bool m_pipeline;
    TLibdrumlin m_libdrumlin;
    cv::Mat m_packedMosaic;
    std::array<float, 4> m_blackLevels{};
    std::array<float, 4> m_whiteLevels{};
    std::array<int32_t, 4> m_cfaChannelIndex{};
    QString m_cfaPattern;
    std::array<float, 4> m_cfaWhiteBalance{};
    float m_blueBalance = 0.0f;
    float m_redBalance = 0.0f;
    int32_t m_orientation = 1;
    cv::Mat m_cameraToSrgb;
};

Q_DECLARE_METATYPE(std::shared_ptr<TRawData>)
