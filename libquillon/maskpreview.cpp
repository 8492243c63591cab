/*
 * Keeps two overlay pixmaps, one for the stroke being drawn and one for hovering, and patches
 * single superpixels in them. A new processed mask or label map goes through requestPreview, which
 * rebuilds both; later hover, stroke, mode and colour changes run beginPainting, updateSuperpixel
 * and end on the shared m_painter. updateSuperpixel recomputes a whole bounding rectangle from the
 * labels, the alpha and the current hover or stroke state, so callers store the new state before
 * calling it. paint picks a pixmap by whether the stroke is empty.
 */
#include "maskpreview.h"

#include <benchmark/elapsedtime.h>
#include <cvutils.h>
#include <imagedata.h>

#include <QDebug>
#include <QImage>
#include <QRect>

#include <opencv2/core.hpp>

using benchmark::ElapsedTime;

namespace {

constexpr uint16_t kInsideMask = 32768;
constexpr float kFullScale = 65535.0f;
constexpr float kHalfCovered = 0.5f;

bool hasPixels(const std::shared_ptr<ImageData> &image) {
    return image && !image->empty();
}

QPixmap pixmapOf(const ImageData &image, double devicePixelRatio) {
    QPixmap pixmap = QPixmap::fromImage(CvUtils::matToQImage(image.fullMat(true), QImage::Format_RGBA64));
    // A mask 2000 pixels wide at ratio 2 draws 1000 logical units wide, so that mask pixels match
    // device pixels.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

} // namespace

MaskPreview::MaskPreview(QQuickItem *parent) :
    QQuickPaintedItem(parent), m_devicePixelRatio(m_screen.devicePixelRatio()) {
    setSmooth(false);
    setAntialiasing(false);
    connect(&m_screen, &OSUtils::devicePixelRatioChanged, this, &MaskPreview::updateDevicePixelRatio);
}

MaskPreview::~MaskPreview() {
    if (m_painter.isActive())
        m_painter.end();
}

void MaskPreview::setMask(std::shared_ptr<ImageData> mask) {
    // Only stored: m_strokePixmap takes it over when setProcessedMask or setSuperpixels next
    // rebuilds the pixmaps, so set the mask before those.
    m_mask = std::move(mask);
}

void MaskPreview::setProcessedMask(std::shared_ptr<ImageData> mask) {
    m_processedMask = std::move(mask);
    m_currentStroke.clear();
    m_processedAlpha = m_processedMask ? m_processedMask->alphaMat(QRect()) : cv::Mat();
    requestPreview();
}

void MaskPreview::setSuperpixels(std::shared_ptr<ImageData> superpixels) {
    m_superpixels = std::move(superpixels);
    m_currentStroke.clear();
    m_labels = m_superpixels ? m_superpixels->fullMat(false) : cv::Mat();
    requestPreview();
}

void MaskPreview::setSuperpixelsBounds(const QList<QList<int>> &bounds) {
    if (bounds != m_superpixelsBounds)
        m_superpixelsBounds = bounds;
}

void MaskPreview::setMode(const QString &mode) {
    if (mode == m_mode)
        return;
    m_mode = mode;
    redrawHoveredPixel();
}

void MaskPreview::setOverlayColor(const QColor &color) {
    if (color == m_overlayColor)
        return;
    m_overlayColor = color;
    redrawHoveredPixel();
}

bool MaskPreview::beginPainting(QPixmap &pixmap) {
    // begin also fails while the painter is still active, so a successful call needs an end()
    // before the next one.
    if (pixmap.isNull() || !m_painter.begin(&pixmap))
        return false;
    m_painter.setBackground(QBrush(QColor(0, 0, 0, 0)));
    // Source mode replaces the old pixels, alpha included; blending over them could not lower the
    // coverage when a highlight goes or a superpixel is erased.
    m_painter.setCompositionMode(QPainter::CompositionMode_Source);
    return true;
}

void MaskPreview::setHoveredIndex(qint16 index) {
    if (m_labels.empty() || !hasPixels(m_mask)) {
        m_hoveredIndex = index;
        return;
    }
    if (index == m_hoveredIndex)
        return;
    const qint16 previous = m_hoveredIndex;
    // Stored before painting, because updateSuperpixel compares labels with m_hoveredIndex: the
    // previous rectangle is thus drawn back to its own alpha and the new one highlighted.
    m_hoveredIndex = index;
    if (beginPainting(m_hoverPixmap)) {
        updateSuperpixel(previous, true);
        updateSuperpixel(index, true);
        m_painter.end();
    }
    update();
}

void MaskPreview::setCurrentStroke(const QSet<qint16> &stroke) {
    if (m_labels.empty() || !hasPixels(m_mask) || !hasPixels(m_processedMask)) {
        m_currentStroke = stroke;
        return;
    }
    const QSet<qint16> added = QSet<qint16>(stroke).subtract(m_currentStroke);
    // Stored first, since updateSuperpixel tests each label in the rectangle against the whole
    // stroke; neighbours already in it stay filled where rectangles overlap.
    m_currentStroke = stroke;
    if (beginPainting(m_strokePixmap)) {
        for (const qint16 index : added)
            updateSuperpixel(index, false);
        m_painter.end();
    }
    update();
}

void MaskPreview::requestPreview() {
    const std::shared_ptr<ImageData> &chosen = m_currentStroke.isEmpty() ? m_processedMask : m_mask;
    // Without pixels in the chosen mask both pixmaps stay as they are; paint checks the masks
    // itself and then draws nothing.
    if (hasPixels(chosen)) {
        // A pixmap whose own mask is missing is cleared rather than left showing an old mask.
        m_strokePixmap = hasPixels(m_mask) ? pixmapOf(*m_mask, m_devicePixelRatio) : QPixmap();
        m_hoverPixmap =
            hasPixels(m_processedMask) ? pixmapOf(*m_processedMask, m_devicePixelRatio) : QPixmap();
    }
    update();
}

void MaskPreview::redrawHoveredPixel() {
    if (beginPainting(m_hoverPixmap)) {
        updateSuperpixel(m_hoveredIndex, true);
        m_painter.end();
    }
    update();
}

void MaskPreview::updateSuperpixel(int index, bool hover) {
    if (index < 0 || index >= m_superpixelsBounds.size() || m_superpixelsBounds.at(index).size() < 4) {
        qDebug() << "Skipping non-existent superpixel" << index;
        return;
    }
    const QList<int> &bounds = m_superpixelsBounds.at(index);
    // Bounds may outlive the masks they were made for: keep to the label map and the alpha.
    const cv::Mat maskAlpha = hover || !m_mask ? cv::Mat() : m_mask->alphaMat(QRect());
    const cv::Mat &alphaSource = hover ? m_processedAlpha : maskAlpha;
    // Bounds of 90, 0, 20, 10 on a map 100 wide and 50 high leave x 90 to 99. An empty alpha has
    // no columns, so the rectangle becomes empty too.
    const cv::Rect rect = cv::Rect(bounds.at(0), bounds.at(1), bounds.at(2), bounds.at(3)) &
                          cv::Rect(0, 0, m_labels.cols, m_labels.rows) &
                          cv::Rect(0, 0, alphaSource.cols, alphaSource.rows);
    // The at<uint16_t> reads below do not convert, so both matrices must hold 16-bit samples.
    if (rect.empty() || m_labels.type() != CV_16UC1 || alphaSource.depth() != CV_16U) {
        qDebug() << "Skipping non-existent superpixel" << index;
        return;
    }
    const cv::Mat labels = m_labels(rect);
    const cv::Mat alpha = alphaSource(rect);
    cv::Mat out(rect.height, rect.width, CV_32FC4,
                cv::Scalar(m_overlayColor.redF(), m_overlayColor.greenF(), m_overlayColor.blueF(), 0.0));

    const bool add = m_mode == QLatin1String("add");
    const int hovered = m_hoveredIndex;
    const QSet<qint16> &stroke = m_currentStroke;
    // OpenCV may run this on several threads, so the lambda writes only its own pixel. The
    // position is row, then column, within the clipped rectangle.
    out.forEach<cv::Vec4f>([&](cv::Vec4f &pixel, const int *position) {
        const uint16_t label = labels.at<uint16_t>(position[0], position[1]);
        const uint16_t a = alpha.at<uint16_t>(position[0], position[1]);
        const float own = float(a) / kFullScale;
        float coverage = own;
        if (hover) {
            // In add mode an alpha of 10000 is shown at 0.5 while 60000 keeps its 0.92; in other
            // modes 60000 drops to 0.5 and 10000 keeps its 0.15.
            if (hovered >= 0 && int(label) == hovered) {
                if (add)
                    coverage = a >= kInsideMask ? own : kHalfCovered;
                else
                    coverage = a >= kInsideMask ? kHalfCovered : own;
            }
        } else if (stroke.contains(qint16(label))) {
            coverage = add ? 1.0f : 0.0f;
        }
        pixel[3] = coverage;
    });

    QImage picture = CvUtils::matToQImage(out, QImage::Format_RGBA32FPx4);
    picture.setDevicePixelRatio(m_devicePixelRatio);
    const double r = m_devicePixelRatio;
    // The pixmap is addressed in logical units: at ratio 2 a rectangle at x 100, 40 wide, is drawn
    // at 50, 20 wide, and lands on the same 40 pixels.
    m_painter.drawImage(QRectF(rect.x / r, rect.y / r, rect.width / r, rect.height / r), picture);
}

void MaskPreview::paint(QPainter *painter) {
    const auto start = ElapsedTime::Clock::now();
    if (!m_currentStroke.isEmpty()) {
        if (!hasPixels(m_mask))
            return;
        painter->drawPixmap(0, 0, m_strokePixmap);
        qDebug().noquote() << "[Benchmark] Updating stroke pixmap took:"
                           << ElapsedTime::since(start).toString(false);
    } else {
        if (!hasPixels(m_processedMask))
            return;
        painter->drawPixmap(0, 0, m_hoverPixmap);
        qDebug().noquote() << "[Benchmark] Updating hover pixmap took:"
                           << ElapsedTime::since(start).toString(false);
    }
}

void MaskPreview::updateDevicePixelRatio() {
    const double ratio = m_screen.devicePixelRatio();
    qInfo() << "Device pixel ratio changed:" << m_devicePixelRatio << "=>" << ratio;
    m_devicePixelRatio = ratio;
    // Only the logical size changes; the pixels need no rebuilding.
    m_strokePixmap.setDevicePixelRatio(ratio);
    m_hoverPixmap.setDevicePixelRatio(ratio);
    update();
}
