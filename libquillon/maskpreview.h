/*
 * Declares the QML item and the state its drawing depends on. The setters for the processed mask
 * and the superpixels drop the stroke and rebuild both pixmaps, those for hover and stroke patch
 * one pixmap, and those for the mask and the bounds only store their value. Masks, label map and
 * bounds must share one pixel grid, because the same coordinates index them all.
 */
#pragma once

#include <osutils.h>

#include <QColor>
#include <QList>
#include <QPainter>
#include <QPixmap>
#include <QQuickPaintedItem>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <opencv2/core.hpp>

#include <cstdint>
#include <memory>

class ImageData;

/// Draws the subject mask over the unprocessed image while the user paints with a brush of
/// superpixels. Keeps two pixmaps (the unprocessed mask with the stroke drawn so far, and the
/// processed mask with the hover highlight) and repaints only the rectangles of superpixels
/// that change. Everything runs on the GUI thread.
class MaskPreview : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(std::shared_ptr<ImageData> mask READ mask WRITE setMask REQUIRED)
    Q_PROPERTY(std::shared_ptr<ImageData> processedMask READ processedMask WRITE setProcessedMask REQUIRED)
    Q_PROPERTY(std::shared_ptr<ImageData> superpixels READ superpixels WRITE setSuperpixels REQUIRED)
    Q_PROPERTY(QList<QList<int>> superpixelsBounds READ superpixelsBounds WRITE setSuperpixelsBounds REQUIRED)
    Q_PROPERTY(QString mode READ mode WRITE setMode REQUIRED)
    Q_PROPERTY(QSet<qint16> currentStroke READ currentStroke WRITE setCurrentStroke REQUIRED)
    Q_PROPERTY(qint16 hoveredIndex READ hoveredIndex WRITE setHoveredIndex REQUIRED)
    Q_PROPERTY(QColor overlayColor READ overlayColor WRITE setOverlayColor)
public:
    explicit MaskPreview(QQuickItem *parent = nullptr);
    ~MaskPreview() override;

    std::shared_ptr<ImageData> mask() const { return m_mask; }
    void setMask(std::shared_ptr<ImageData> mask);
    std::shared_ptr<ImageData> processedMask() const { return m_processedMask; }
    void setProcessedMask(std::shared_ptr<ImageData> mask);
    std::shared_ptr<ImageData> superpixels() const { return m_superpixels; }
    void setSuperpixels(std::shared_ptr<ImageData> superpixels);
    QList<QList<int>> superpixelsBounds() const { return m_superpixelsBounds; }
    void setSuperpixelsBounds(const QList<QList<int>> &bounds);
    QString mode() const { return m_mode; }
    void setMode(const QString &mode);
    QSet<qint16> currentStroke() const { return m_currentStroke; }
    void setCurrentStroke(const QSet<qint16> &stroke);
    qint16 hoveredIndex() const { return m_hoveredIndex; }
    void setHoveredIndex(qint16 index);
    QColor overlayColor() const { return m_overlayColor; }
    void setOverlayColor(const QColor &color);

    void paint(QPainter *painter) override;

private:
    void requestPreview();
    void redrawHoveredPixel();
    // Needs m_painter active on the hover pixmap when hover is true, on the stroke pixmap
    // otherwise.
    void updateSuperpixel(int index, bool hover);
    void updateDevicePixelRatio();
    bool beginPainting(QPixmap &pixmap);

    // Declared before m_devicePixelRatio, whose initializer reads it.
    OSUtils m_screen;
    double m_devicePixelRatio;
    std::shared_ptr<ImageData> m_mask;
    std::shared_ptr<ImageData> m_processedMask;
    std::shared_ptr<ImageData> m_superpixels;
    // For each superpixel index its x, y, width and height in label-map pixels; shorter entries
    // are skipped when drawing.
    QList<QList<int>> m_superpixelsBounds;
    QString m_mode;
    QSet<qint16> m_currentStroke;
    // A negative index highlights nothing.
    qint16 m_hoveredIndex = 0;
    QColor m_overlayColor{Qt::red};
    // Each 16-bit value is the index of the superpixel that pixel belongs to; empty without
    // superpixels, which stops hover and stroke drawing.
    cv::Mat m_labels;
    cv::Mat m_processedAlpha;
    QPixmap m_strokePixmap;
    QPixmap m_hoverPixmap;
    // Serves both pixmaps, so only one can be painted at a time; declared after them, so it is
    // destroyed first.
    QPainter m_painter;
};
