/*
 * Passes an image to a worker for conversion and paints the pixmap that comes back. setQimage
 * stores the image and emits generatePixmap, the worker answers through pixmapGenerated, and the
 * update requested there leads to paint. m_busy spans the whole run of jobs and keeps the item
 * blank meanwhile; m_pending records that the image changed during a job. Colour space and fit
 * size are read when a job is requested, so set metadata and fitSize before the image they belong
 * to.
 */
#include "qimageview.h"

#include "qimageviewworker.h"

#include <benchmark/elapsedtime.h>
#include <imagedata.h>
#include <texiftoolmetadata.h>

#include <QDebug>
#include <QPainter>

#include <cmath>

using benchmark::ElapsedTime;

namespace {

constexpr int kQuitWaitMs = 1000;

bool hasPixels(const std::shared_ptr<ImageData> &image) {
    return image && !image->empty();
}

bool isFitting(const QSize &fitSize) {
    return fitSize.width() > 0 && fitSize.height() > 0;
}

} // namespace

// The worker gets no parent, since Qt does not move an object with a parent to another thread.
QImageView::QImageView(QQuickItem *parent) :
    QQuickPaintedItem(parent), m_devicePixelRatio(m_screen.devicePixelRatio()),
    m_worker(new QImageViewWorker) {
    setSmooth(false);
    setAntialiasing(false);
    setRenderTarget(QQuickPaintedItem::FramebufferObject);
    m_thread.adopt(m_worker);
    connect(this, &QImageView::generatePixmap, m_worker,
            qOverload<std::shared_ptr<ImageData>, QColorSpace, QSize>(&QImageViewWorker::generatePixmap));
    connect(m_worker, &QImageViewWorker::pixmapGenerated, this, &QImageView::pixmapGenerated);
    m_thread.start();
    connect(&m_screen, &OSUtils::devicePixelRatioChanged, this, &QImageView::updateDevicePixelRatio);
}

QImageView::~QImageView() {
    m_thread.stop(kQuitWaitMs);
}

void QImageView::setQimage(std::shared_ptr<ImageData> image) {
    setUpdated(false);
    m_offset = QPoint(0, 0);
    emit offsetChanged();
    m_image = std::move(image);
    if (!hasPixels(m_image)) {
        m_pixmap = QPixmap();
        update();
        return;
    }
    if (m_busy) {
        // No second job is queued: pixmapGenerated requests one for whatever m_image holds by
        // then, so several writes cost one job.
        m_pending = true;
        return;
    }
    qInfo() << "Calling generate pixmap:" << m_name << m_fitSize;
    m_busy = true;
    update();
    requestPixmap();
}

void QImageView::requestPixmap() {
    emit generatePixmap(m_image, m_colorSpace, m_fitSize);
}

void QImageView::pixmapGenerated(const QPixmap &pixmap) {
    // An image cleared while the job ran stays cleared.
    m_pixmap = hasPixels(m_image) ? pixmap : QPixmap();
    update();
    emit imageSizeChanged();
    emit qimageChanged();
    // Checked after the signals, because a handler may call setQimage, which only sets m_pending
    // while m_busy holds. Staying busy for the further job keeps the outdated pixmap from being
    // painted.
    if (m_pending) {
        m_pending = false;
        if (hasPixels(m_image)) {
            requestPixmap();
            return;
        }
    }
    m_busy = false;
}

void QImageView::setUpdated(bool updated) {
    if (updated == m_updated)
        return;
    m_updated = updated;
    emit updatedChanged();
}

QSize QImageView::imageSize() const {
    return m_image ? m_image->size() : QSize(-1, -1);
}

void QImageView::setFitSize(const QSize &fitSize) {
    if (fitSize == m_fitSize)
        return;
    // Starts no job; the pixmap keeps its size until the next request.
    m_fitSize = fitSize;
    emit fitSizeChanged();
}

void QImageView::setMetadata(const QVariantMap &metadata) {
    if (metadata == m_metadata)
        return;
    m_metadata = metadata;
    m_colorSpace = TExifToolMetadata(m_metadata).colorSpace();
    if (m_colorSpace.isValid() && m_image && m_image->colorSpace() != m_colorSpace) {
        setUpdated(false);
        qInfo() << m_name << "Setting preview image color space to" << m_colorSpace;
    }
    emit metadataChanged();
}

void QImageView::setZoom(float zoom) {
    if (zoom == m_zoom)
        return;
    m_zoom = zoom;
    emit zoomChanged();
    // Zoom is applied while painting, so the existing pixmap serves and no job is needed.
    update();
}

void QImageView::setOrigin(const QPointF &origin) {
    if (origin == m_origin)
        return;
    m_origin = origin;
    emit originChanged();
    update();
}

void QImageView::setOffset(const QPoint &offset) {
    if (offset == m_offset)
        return;
    m_offset = offset;
    emit offsetChanged();
}

void QImageView::updateDevicePixelRatio() {
    const double ratio = m_screen.devicePixelRatio();
    qInfo() << "Device pixel ratio changed:" << m_devicePixelRatio << "=>" << ratio;
    m_devicePixelRatio = ratio;
    emit devicePixelRatioChanged();
    update();
}

void QImageView::paint(QPainter *painter) {
    const auto start = ElapsedTime::Clock::now();
    const int logicalWidth = int(std::round(m_pixmap.width() / m_devicePixelRatio));
    const int logicalHeight = int(std::round(m_pixmap.height() / m_devicePixelRatio));
    const int itemWidth = int(width());
    const int itemHeight = int(height());
    // Centres a smaller picture: 1600 pixels at ratio 2 are 800 logical units, which in an item
    // 1000 wide gives an offset of 100. A larger picture gets 0.
    setOffset(QPoint(itemWidth > logicalWidth ? (itemWidth - logicalWidth) / 2 : 0,
                     itemHeight > logicalHeight ? (itemHeight - logicalHeight) / 2 : 0));

    if (m_pixmap.isNull() || m_busy) {
        painter->setBackground(QBrush(QColor(0, 0, 0, 0)));
        painter->eraseRect(0, 0, itemWidth, itemHeight);
    } else {
        // Dividing by the zoom enlarges the picture: at ratio 2 and zoom 4 the result is 0.5, so
        // one pixmap pixel covers 2 logical units, or 4 device pixels.
        const float ratio = float(m_devicePixelRatio / double(m_zoom));
        m_pixmap.setDevicePixelRatio(ratio);
        // Moves the picture point m_origin to the item's top-left corner.
        painter->translate(-m_origin);
        if (isFitting(m_fitSize)) {
            painter->drawPixmap(m_offset, m_pixmap);
        } else if (!m_preview) {
            painter->drawPixmap(0, 0, m_pixmap);
        } else {
            const float pw = float(m_pixmap.width()) / ratio;
            const float ph = float(m_pixmap.height()) / ratio;
            QPoint position(0, 0);
            // The position turns negative for a picture larger than the item, cropping both sides
            // alike: 800 units in an item 500 wide start at -150.
            if (!(float(width()) == pw && float(height()) == ph))
                position = QPoint(int(std::ceil(float(width()) / 2 - pw / 2)),
                                  int(std::ceil(float(height()) / 2 - ph / 2)));
            if (m_devicePixelRatio == 1.0)
                painter->drawPixmap(QRect(position, QSize(int(pw), int(ph))), m_pixmap);
            else
                painter->drawPixmap(position, m_pixmap);
        }
        // Reported only once the current pixmap has been drawn, not after a blank paint.
        setUpdated(true);
    }
    qDebug().noquote() << "[Benchmark]" << m_name
                       << "Paint took:" << ElapsedTime::since(start).toString(false) << "Offset:" << m_offset
                       << "DPR:" << m_devicePixelRatio;
}
