#pragma once

#include "workerthread.h"

#include <osutils.h>

#include <QColorSpace>
#include <QPixmap>
#include <QPoint>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QSize>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

class ImageData;
class QImageViewWorker;

/// Shows one image in QML. Turning the image into a pixmap in the monitor's colour space runs
/// on a worker thread of the item's own; at most one such job is in flight and writes made
/// meanwhile collapse into one further job for the latest image. Use it on the GUI thread.
///
/// An item over a large picture may cover only part of it: `origin` is the point of the picture
/// (logical pixels) drawn at the item's top-left corner, so the item, and with it the texture
/// Qt Quick paints it into, can stay the size of what is on screen.
class QImageView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(std::shared_ptr<ImageData> qimage READ qimage WRITE setQimage NOTIFY qimageChanged)
    Q_PROPERTY(QString name MEMBER m_name REQUIRED)
    Q_PROPERTY(bool preview MEMBER m_preview)
    Q_PROPERTY(bool updated READ updated NOTIFY updatedChanged)
    Q_PROPERTY(QSize imageSize READ imageSize NOTIFY imageSizeChanged)
    Q_PROPERTY(QSize fitSize READ fitSize WRITE setFitSize NOTIFY fitSizeChanged)
    Q_PROPERTY(QPoint offset READ offset NOTIFY offsetChanged)
    Q_PROPERTY(QVariantMap metadata READ metadata WRITE setMetadata NOTIFY metadataChanged)
    Q_PROPERTY(float zoom READ zoom WRITE setZoom NOTIFY zoomChanged)
    Q_PROPERTY(QPointF origin READ origin WRITE setOrigin NOTIFY originChanged)
public:
    explicit QImageView(QQuickItem *parent = nullptr);
    ~QImageView() override;

    std::shared_ptr<ImageData> qimage() const { return m_image; }
    void setQimage(std::shared_ptr<ImageData> image);
    bool updated() const { return m_updated; }
    void setUpdated(bool updated);
    QSize imageSize() const;
    QSize fitSize() const { return m_fitSize; }
    void setFitSize(const QSize &fitSize);
    QPoint offset() const { return m_offset; }
    QVariantMap metadata() const { return m_metadata; }
    void setMetadata(const QVariantMap &metadata);
    float zoom() const { return m_zoom; }
    void setZoom(float zoom);
    QPointF origin() const { return m_origin; }
    void setOrigin(const QPointF &origin);

    void paint(QPainter *painter) override;

signals:
    void qimageChanged();
    void imageSizeChanged();
    void fitSizeChanged();
    void offsetChanged();
    void metadataChanged();
    void zoomChanged();
    void devicePixelRatioChanged();
    void updatedChanged();
    void generatePixmap(std::shared_ptr<ImageData> image, QColorSpace colorspace, QSize fitSize);
    void originChanged();

private:
    void pixmapGenerated(const QPixmap &pixmap);
    void updateDevicePixelRatio();
    void setOffset(const QPoint &offset);
    void requestPixmap();

    std::shared_ptr<ImageData> m_image;
    OSUtils m_screen;
    double m_devicePixelRatio;
    QString m_name;
    QSize m_fitSize{-1, -1};
    QPoint m_offset{0, 0};
    QVariantMap m_metadata;
    QColorSpace m_colorSpace{QColorSpace::SRgb};
    bool m_preview = false;
    bool m_updated = false;
    bool m_busy = false;
    bool m_pending = false;
    float m_zoom = 1.0f;
    QPointF m_origin{0, 0};
    QPixmap m_pixmap;
    WorkerThread m_thread{QStringLiteral("QImageViewWorker")};
    QImageViewWorker *m_worker = nullptr; // owned by m_thread
};
