#pragma once

#include <QColorSpace>
#include <QMetaType>
#include <QRect>
#include <QSize>
#include <QString>

#include <opencv2/core.hpp>

#include <memory>

/// The one in-memory image of the system: an RGB colour matrix (channel 0 red), an optional
/// one-channel alpha matrix of the same size and depth, a crop rectangle that selects the part
/// of the colour matrix that counts as the image, and the colour space of the pixel values.
///
/// Cropping never copies pixels; every accessor that hands out pixels applies the crop, and
/// the matrices it returns share their buffers with the container unless stated otherwise.
/// An ImageData has no lock: the thread that fills it owns it until it hands the pointer on.
/// It always travels as std::shared_ptr<ImageData> (QVariant, queued signals, QML).
class ImageData {
public:
    /// Empty colour and alpha, no crop, sRGB.
    ImageData();
    /// Keeps both matrices (shared, not copied). A four-channel colour matrix is split: its
    /// fourth plane becomes the alpha matrix and the given alpha is dropped.
    ImageData(const cv::Mat &colour, const cv::Mat &alpha);
    /// A colour matrix of the given size and OpenCV type, contents not set.
    ImageData(int width, int height, int type);

    /// Replaces the colour matrix by a new one of the given size and type (contents not set)
    /// and resets the crop to the whole matrix, so that a decoder can write into ptr().
    void reserve(int width, int height, int type);
    /// Replaces the colour matrix by a deep copy of m and resets the crop; alpha is kept.
    void cloneFrom(const cv::Mat &m);
    /// First byte of the colour matrix.
    uchar *ptr();
    /// After decoding into ptr(): a four-channel colour matrix is split into colour and alpha.
    void readFinished();

    /// View of the colour matrix restricted to the crop rectangle (the whole matrix when no
    /// crop is set).
    cv::Mat mat() const;
    /// View of the alpha matrix restricted to the crop rectangle, or to rect (relative to the
    /// crop rectangle) when rect is valid. Without alpha: a new fully opaque matrix (the
    /// depth's full-scale value) of the size that view would have.
    cv::Mat alphaMat(const QRect &rect = QRect()) const;
    /// The cropped image as a new matrix; four channels when the image has alpha, or when
    /// addAlpha asks for an opaque fourth channel.
    cv::Mat fullMat(bool addAlpha = false) const;
    bool hasAlpha() const;
    /// The crop rectangle; (0, 0, 0, 0) when none is set.
    QRect roi() const;
    /// View of the colour matrix at rect, relative to the crop rectangle; when rect does not
    /// fit, logs why and returns the whole colour matrix.
    cv::Mat roi(const QRect &rect) const;
    bool empty() const;
    /// Crop width and height when set, else the colour matrix's.
    int width() const;
    int height() const;
    QSize size() const;
    /// Channels of the colour matrix plus those of the alpha matrix.
    int channels() const;
    QColorSpace colorSpace() const;
    /// Replaces the colour-space tag; pixels are not touched.
    void setColorSpace(const QColorSpace &colorSpace);

    /// cv::cvtColor of the colour matrix into itself; alpha untouched.
    void cvtColor(int code);
    /// Turns colour and alpha by an EXIF orientation (2 to 8); other values are refused. A crop
    /// rectangle, wherever it lies, is turned with the pixels and still selects the same part
    /// of the picture.
    void rotate(int exifOrientation);
    /// Moves the crop rectangle (colour-matrix coordinates) without touching pixels. A
    /// rectangle that does not fit the colour matrix is refused with a warning.
    void crop(const cv::Rect &rect, bool apply = false);
    /// Transforms the pixels of a three-channel 16-bit image into target (row-parallel) and
    /// sets the tag; an invalid target changes nothing.
    void convertToColorSpace(const QColorSpace &target);
    /// Changes the sample depth of colour and alpha, scaling by the depths' full-scale values.
    void convert(int depth);

    /// Splits a four-channel src into a three-channel colour and a one-channel alpha matrix.
    /// One- and three-channel sources give an RGB colour matrix and no alpha; a two-channel
    /// source is grey plus alpha.
    static void splitRgbAlpha(const cv::Mat &src, cv::Mat &colour, cv::Mat &alpha);
    /// Four-channel matrix of colour's three planes followed by alpha.
    static cv::Mat mergeRgbAlpha(const cv::Mat &colour, const cv::Mat &alpha);
    /// The value that stands for full scale at an OpenCV depth (255, 65535, 1.0 ...).
    static float getConversionFactor(int depth);
    /// A new matrix of depth (its channel bits ignored) with mat's channels, values scaled from
    /// mat's full scale to the new depth's.
    static cv::Mat convertedDepth(const cv::Mat &mat, int depth);

    /// Writes the cropped image as an 8-bit file, format by extension; true on success.
    bool imwrite(const QString &path) const;

private:
    cv::Rect effectiveCrop() const;

    cv::Mat m_colour;
    cv::Mat m_alpha;
    cv::Rect m_crop;
    QColorSpace m_colorSpace;
};

/// True when rect lies inside (0, 0, size); logs "ROI out of bounds" otherwise.
bool isRoiValid(cv::Rect rect, cv::Size size);

Q_DECLARE_METATYPE(std::shared_ptr<ImageData>)
