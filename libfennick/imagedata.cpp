/*
 * Keeps one picture as a colour matrix with an optional alpha matrix, and hands out cropped views,
 * merged copies and an 8-bit file of it. A decoder calls reserve(), writes through ptr() and then
 * calls readFinished(), which moves a fourth channel into the alpha matrix. Pixel operations such
 * as rotate() and convertToColorSpace() work on the whole matrices, while mat(), alphaMat() and
 * fullMat() go through effectiveCrop(), so the crop can be moved later without loss. Views share
 * the matrices' buffers, so an operation that writes in place shows in views handed out earlier.
 */
#include "imagedata.h"

#include <QColorTransform>
#include <QDebug>
#include <QFile>
#include <QRgba64>

#include <OpenImageIO/imageio.h>
#include <opencv2/imgproc.hpp>
#include <parallelloop.h>

#include <vector>

namespace {

// The pointer type crosses queued connections and QVariant by name as well as by type.
void registerImageDataMetaType() {
    qRegisterMetaType<std::shared_ptr<ImageData>>("std::shared_ptr<ImageData>");
}
Q_CONSTRUCTOR_FUNCTION(registerImageDataMetaType)

/// Maps every pixel of a CV_16UC3 matrix through a colour transform, row by row.
class ParallelColorSpaceTransform : public cv::ParallelLoopBody {
public:
    ParallelColorSpaceTransform(cv::Mat image, const QColorTransform &transform) :
        m_image(image), m_transform(transform) {}

    void operator()(const cv::Range &rows) const override {
        cv::Mat image = m_image; // writable header over the same pixels
        for (int y = rows.start; y < rows.end; ++y) {
            auto *p = image.ptr<quint16>(y);
            for (int x = 0; x < image.cols; ++x, p += 3) {
                const QRgba64 mapped = m_transform.map(QRgba64::fromRgba64(p[0], p[1], p[2], 0xffff));
                p[0] = mapped.red();
                p[1] = mapped.green();
                p[2] = mapped.blue();
            }
        }
    }

private:
    cv::Mat m_image;                    // shallow header: shares the pixels
    const QColorTransform &m_transform; // read-only while the loop runs
};

// A default QRect() has right = left - 1 and fails here, which is how a caller of alphaMat() asks
// for the whole crop; a 1x1 rectangle has right == left and passes.
bool isValidQRect(const QRect &rect) {
    return rect.right() >= rect.left() && rect.bottom() >= rect.top();
}

} // namespace

bool isRoiValid(cv::Rect rect, cv::Size size) {
    const cv::Rect bounds(cv::Point(0, 0), size);
    // Clipping changes a rectangle that sticks out: in a 100x50 image (10, 0, 100, 50) becomes 90
    // wide and is refused. The all-zero rectangle clips to itself and passes.
    if ((rect & bounds) == rect)
        return true;
    qWarning() << "ROI out of bounds";
    return false;
}

ImageData::ImageData() : m_colorSpace(QColorSpace::SRgb) {}

ImageData::ImageData(const cv::Mat &colour, const cv::Mat &alpha) :
    m_colour(colour), m_alpha(alpha), m_crop(0, 0, colour.cols, colour.rows),
    m_colorSpace(QColorSpace::SRgb) {
    if (colour.channels() == 4) {
        std::vector<cv::Mat> planes;
        cv::split(colour, planes);
        m_alpha = planes[3].clone();
        cv::cvtColor(colour, m_colour, cv::COLOR_RGBA2RGB);
    }
}

ImageData::ImageData(int width, int height, int type) :
    m_colour(height, width, type), m_crop(0, 0, width, height), m_colorSpace(QColorSpace::SRgb) {}

void ImageData::reserve(int width, int height, int type) {
    m_crop = cv::Rect(0, 0, width, height);
    // create() keeps a buffer that already fits, so without the release the decoder could
    // overwrite pixels that earlier views still share.
    m_colour.release();
    m_colour.create(height, width, type);
}

void ImageData::cloneFrom(const cv::Mat &m) {
    m_crop = cv::Rect(0, 0, m.cols, m.rows);
    m_colour.release();
    m_colour = m.clone();
}

uchar *ImageData::ptr() {
    return m_colour.ptr();
}

void ImageData::readFinished() {
    if (m_colour.channels() != 4)
        return;
    cv::Mat colour;
    splitRgbAlpha(m_colour, colour, m_alpha);
    m_colour = colour;
}

// A crop counts as set only when both sides are positive; width() and height() make the same test,
// so they agree with the size of mat().
cv::Rect ImageData::effectiveCrop() const {
    if (m_crop.width > 0 && m_crop.height > 0)
        return m_crop;
    return cv::Rect(0, 0, m_colour.cols, m_colour.rows);
}

cv::Mat ImageData::mat() const {
    if (m_colour.empty())
        return m_colour;
    return m_colour(effectiveCrop());
}

cv::Mat ImageData::alphaMat(const QRect &rect) const {
    const cv::Rect crop = effectiveCrop();
    if (!hasAlpha()) {
        if (m_colour.empty())
            return cv::Mat();
        const cv::Size size = isValidQRect(rect) ? cv::Size(rect.width(), rect.height()) : crop.size();
        const double opaque = getConversionFactor(m_colour.depth());
        return cv::Mat(size, CV_MAKETYPE(m_colour.depth(), 1), cv::Scalar::all(opaque));
    }
    if (!isValidQRect(rect))
        return m_alpha(crop);
    // rect counts from the crop's corner: (10, 5) under a crop at (100, 50) starts at (110, 55) in
    // the matrix. It must fit there, as OpenCV throws otherwise.
    return m_alpha(cv::Rect(rect.x() + crop.x, rect.y() + crop.y, rect.width(), rect.height()));
}

cv::Mat ImageData::fullMat(bool addAlpha) const {
    if (m_colour.empty())
        return cv::Mat();
    const cv::Mat colour = mat();
    if (hasAlpha())
        return mergeRgbAlpha(colour, alphaMat(QRect()));
    if (!addAlpha)
        return colour.clone();
    cv::Mat result;
    cv::cvtColor(colour, result, colour.channels() == 1 ? cv::COLOR_GRAY2RGBA : cv::COLOR_RGB2RGBA);
    return result;
}

bool ImageData::hasAlpha() const {
    return !m_alpha.empty();
}

QRect ImageData::roi() const {
    return QRect(m_crop.x, m_crop.y, m_crop.width, m_crop.height);
}

cv::Mat ImageData::roi(const QRect &rect) const {
    const cv::Rect wanted(rect.x() + m_crop.x, rect.y() + m_crop.y, rect.width(), rect.height());
    // The test is against the whole matrix, so a rectangle may reach past the crop's edge. When it
    // fails, the caller gets a matrix of the full size, not the size it asked for.
    if (isRoiValid(wanted, m_colour.size()))
        return m_colour(wanted);
    qCritical() << "Invalid ROI passed to ImageData. Returning whole image instead.";
    qCritical().noquote() << QStringLiteral("Expected bounds (%1x%2) but received rect(%3, %4, %5, %6)")
                                 .arg(m_colour.cols)
                                 .arg(m_colour.rows)
                                 .arg(wanted.x)
                                 .arg(wanted.y)
                                 .arg(wanted.width)
                                 .arg(wanted.height);
    qCritical() << "Input ROI:" << rect;
    qCritical() << "Current ROI:" << m_crop.x << m_crop.y << m_crop.width << m_crop.height;
    return m_colour;
}

bool ImageData::empty() const {
    return m_colour.empty();
}

int ImageData::width() const {
    return (m_crop.width > 0 && m_crop.height > 0) ? m_crop.width : m_colour.cols;
}

int ImageData::height() const {
    return (m_crop.width > 0 && m_crop.height > 0) ? m_crop.height : m_colour.rows;
}

QSize ImageData::size() const {
    return QSize(width(), height());
}

int ImageData::channels() const {
    return m_colour.channels() + (hasAlpha() ? m_alpha.channels() : 0);
}

QColorSpace ImageData::colorSpace() const {
    return m_colorSpace;
}

void ImageData::setColorSpace(const QColorSpace &colorSpace) {
    m_colorSpace = colorSpace;
}

void ImageData::cvtColor(int code) {
    if (m_colour.empty())
        return;
    cv::cvtColor(m_colour, m_colour, code);
}

// An orientation is carried out as an optional transpose followed by flips, with OpenCV's codes 1
// (left-right), 0 (top-bottom) and -1 (both). Transpose plus code 1 is thus a quarter turn
// clockwise, and transpose plus code 0 a quarter turn anticlockwise.
void ImageData::rotate(int exifOrientation) {
    struct Steps {
        bool transpose;
        std::vector<int> flips;
        const char *info;
    };
    Steps steps;
    switch (exifOrientation) {
    case 2:
        steps = {false, {1}, "Orientation: Flipping horizontally"};
        break;
    case 3:
        steps = {false, {-1}, "Orientation: Rotating 180 degrees"};
        break;
    case 4:
        steps = {false, {0}, "Orientation: Flipping vertically"};
        break;
    case 5:
        steps = {true, {}, "Orientation: Transposing"};
        break;
    case 6:
        steps = {true, {1}, nullptr};
        break;
    case 7:
        steps = {true, {0, 1}, "Orientation: Flipping horizontally, then rotating 90 degrees clockwise"};
        break;
    case 8:
        steps = {true, {0}, nullptr};
        break;
    default:
        qWarning() << "Orientation: Invalid value" << exifOrientation;
        return;
    }
    if (steps.info)
        qInfo() << steps.info;

    // The crop rectangle takes the same steps as the pixels, so that it keeps selecting the
    // same part of the picture wherever it lies.
    cv::Size size = m_colour.size();
    // In a 400x300 image under orientation 6, crop (10, 20, 100, 50) becomes (20, 10, 50, 100)
    // here and size becomes 300x400; the flip then sets x to 300 - 20 - 50 = 230. size is tracked
    // by hand because the pixels turn only afterwards.
    if (steps.transpose) {
        m_crop = cv::Rect(m_crop.y, m_crop.x, m_crop.height, m_crop.width);
        size = cv::Size(size.height, size.width);
    }
    // An unset crop must stay all zero: mirroring it would give x = size.width, an offset that
    // roi(rect) would then add.
    if (m_crop.area() > 0) {
        for (int code : steps.flips) {
            if (code != 0)
                m_crop.x = size.width - m_crop.x - m_crop.width;
            if (code != 1)
                m_crop.y = size.height - m_crop.y - m_crop.height;
        }
    }

    auto apply = [&steps](cv::Mat &m) {
        if (m.empty())
            return;
        // A transpose swaps the sides and gets a matrix of its own, so older views keep their
        // pixels; flips alone are done in the shared buffer.
        if (steps.transpose) {
            cv::Mat turned;
            cv::transpose(m, turned);
            m = turned;
        }
        for (int code : steps.flips)
            cv::flip(m, m, code);
    };
    apply(m_colour);
    apply(m_alpha);
}

void ImageData::crop(const cv::Rect &rect, bool apply) {
    if (apply)
        qCritical() << "[ImageData] Applying crop to internal mat is not implemented";
    // rect replaces the present crop and is not counted from it, so repeated crops do not nest. An
    // all-zero rectangle passes and clears the crop.
    if (!isRoiValid(rect, m_colour.size())) {
        qWarning() << "[ImageData] Crop rectangle does not fit the image, keeping the current crop";
        return;
    }
    qInfo() << "[ImageData] Faking crop by setting internal ROI";
    m_crop = rect;
}

void ImageData::convertToColorSpace(const QColorSpace &target) {
    if (!target.isValid()) {
        qCritical() << "Invalid colorspace passed to convert";
        return;
    }
    if (!m_colorSpace.isValid()) {
        qWarning() << "Image has no valid colorspace, cannot convert it";
        return;
    }
    // The loop body reads each row as 16-bit triples, so another type would be misread. An empty
    // image skips this and only gets the new tag.
    if (!m_colour.empty() && m_colour.type() != CV_16UC3) {
        qWarning() << "Colorspace conversion needs a three-channel 16-bit image, got type" << m_colour.type();
        return;
    }
    if (!m_colour.empty() && m_colorSpace != target) {
        const QColorTransform transform = m_colorSpace.transformationToColorSpace(target);
        // Rows do not depend on each other and may run in any order. The body only refers to
        // transform, so the loop has to end before this block does. The whole matrix is converted,
        // not just the crop, so the crop can move afterwards.
        parallelLoop(cv::Range(0, m_colour.rows), ParallelColorSpaceTransform(m_colour, transform));
    }
    m_colorSpace = target;
}

void ImageData::convert(int depth) {
    const int newDepth = CV_MAT_DEPTH(depth);
    if (newDepth == m_colour.depth()) {
        qWarning() << "Ignoring attempt to convert mat to same type";
        return;
    }
    m_colour = convertedDepth(m_colour, newDepth);
    // Alpha follows the colour's depth, because cv::merge needs planes of one depth.
    if (hasAlpha())
        m_alpha = convertedDepth(m_alpha, newDepth);
}

cv::Mat ImageData::convertedDepth(const cv::Mat &mat, int depth) {
    const int newDepth = CV_MAT_DEPTH(depth);
    cv::Mat result;
    // From 8 to 16 bits the factor is 65535 / 255 = 257, so 128 becomes 32896 and 255 becomes
    // 65535; going down, convertTo rounds and clamps.
    mat.convertTo(result, CV_MAKETYPE(newDepth, mat.channels()),
                  getConversionFactor(newDepth) / getConversionFactor(mat.depth()));
    return result;
}

void ImageData::splitRgbAlpha(const cv::Mat &src, cv::Mat &colour, cv::Mat &alpha) {
    std::vector<cv::Mat> planes;
    // split() copies each plane into a matrix of its own, so alpha can keep its plane without
    // sharing pixels with src.
    cv::split(src, planes);
    switch (src.channels()) {
    case 4:
        alpha = planes[3];
        planes.pop_back();
        cv::merge(planes, colour);
        break;
    case 3:
        colour = src.clone();
        alpha.release();
        break;
    case 2:
        cv::cvtColor(planes[0], colour, cv::COLOR_GRAY2RGB);
        alpha = planes[1];
        break;
    case 1:
        cv::cvtColor(src, colour, cv::COLOR_GRAY2RGB);
        alpha.release();
        break;
    default:
        qWarning() << "Cannot split a matrix of" << src.channels() << "channels into colour and alpha";
        colour.release();
        alpha.release();
        break;
    }
}

// Both matrices must agree in size and depth. The result has one channel more than colour, so a
// grey colour matrix gives two.
cv::Mat ImageData::mergeRgbAlpha(const cv::Mat &colour, const cv::Mat &alpha) {
    std::vector<cv::Mat> planes;
    cv::split(colour, planes);
    planes.push_back(alpha);
    cv::Mat result;
    cv::merge(planes, result);
    return result;
}

float ImageData::getConversionFactor(int depth) {
    switch (depth) {
    case CV_8U:
        return 255.0f;
    case CV_8S:
        return 127.0f;
    case CV_16U:
        return 65535.0f;
    case CV_16S:
        return 32767.0f;
    case CV_32F:
    case CV_64F:
    case CV_16F:
        return 1.0f;
    default:
        qWarning() << "Invalid conversion depth given:" << depth;
        return 1.0f;
    }
}

bool ImageData::imwrite(const QString &path) const {
    if (m_colour.empty()) {
        qWarning() << "Ignoring attempt to write an empty mat";
        return false;
    }
    const cv::Mat m = fullMat(false);
    cv::Mat m8;
    m.convertTo(m8, CV_MAKETYPE(CV_8U, m.channels()), 255.0 / getConversionFactor(m.depth()));

    const std::string name = QFile::encodeName(path).toStdString();
    const OIIO::ImageSpec spec(m8.cols, m8.rows, m8.channels(), OIIO::TypeDesc::UINT8);
    auto out = OIIO::ImageOutput::create(name);
    // The tests run in order, so open() is reached only with a writer and write_image() only after
    // a successful open. m8.step gives the real row length in bytes, any padding included.
    if (!out || !out->open(name, spec) ||
        !out->write_image(OIIO::TypeDesc::UINT8, m8.data, OIIO::AutoStride, OIIO::stride_t(m8.step))) {
        const std::string error = out ? out->geterror() : OIIO::geterror();
        qWarning() << "Can't open image to write" << QString::fromStdString(error);
        return false;
    }
    // A writer may hold data back until close(), so the file counts as written only once that
    // succeeds.
    if (!out->close()) {
        qWarning() << "Can't open image to write" << QString::fromStdString(out->geterror());
        return false;
    }
    return true;
}
