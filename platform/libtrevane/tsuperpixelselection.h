#pragma once

#include "imagedata.h"

#include <QObject>
#include <QPointF>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>

/// The subject brush over a superpixel label map: records the superpixels that a stroke
/// passes and reports the finished stroke as an opaque value that the engine's subject mask
/// understands ({"mode", "brushSize", "indices"}). GUI thread only.
class TSuperpixelSelection : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(std::shared_ptr<ImageData> processedMask READ processedMask WRITE setProcessedMask NOTIFY
                   processedMaskChanged)
    Q_PROPERTY(std::shared_ptr<ImageData> superpixels READ superpixels WRITE setSuperpixels NOTIFY
                   superpixelsChanged)
    Q_PROPERTY(double brushSize READ brushSize WRITE setBrushSize NOTIFY brushSizeChanged)
    Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(QSet<qint16> currentStroke READ currentStroke NOTIFY currentStrokeChanged)
    Q_PROPERTY(qint16 hoveredIndex READ hoveredIndex NOTIFY hoveredIndexChanged)
public:
    explicit TSuperpixelSelection(QObject *parent = nullptr);

    std::shared_ptr<ImageData> processedMask() const { return m_processedMask; }
    std::shared_ptr<ImageData> superpixels() const { return m_superpixels; }
    double brushSize() const { return m_brushSize; }
    QString mode() const { return m_mode; }
    QSet<qint16> currentStroke() const { return m_currentStroke; }
    qint16 hoveredIndex() const { return m_hoveredIndex; }

    void setProcessedMask(const std::shared_ptr<ImageData> &mask);
    void setSuperpixels(const std::shared_ptr<ImageData> &labels);
    void setBrushSize(double size);
    void setMode(const QString &mode);

    /// Points are in input-image pixels; (-1, -1) means outside the image. invert draws
    /// with the opposite of the current mode.
    Q_INVOKABLE void startStroke(const QPointF &point, bool invert);
    Q_INVOKABLE void mouseMoved(const QPointF &point);
    Q_INVOKABLE void endStroke();

signals:
    void processedMaskChanged();
    void superpixelsChanged();
    void brushSizeChanged();
    void modeChanged();
    void currentStrokeChanged();
    void hoveredIndexChanged();
    void addStroke(const QVariant &stroke);

private:
    /// The label under a point, or -1.
    qint16 labelAt(const QPointF &point) const;
    void setHoveredIndex(qint16 index);
    void addToStroke(qint16 index);

    std::shared_ptr<ImageData> m_processedMask;
    std::shared_ptr<ImageData> m_superpixels;
    double m_brushSize = 0.25;
    QString m_mode = QStringLiteral("add");
    QSet<qint16> m_currentStroke;
    qint16 m_hoveredIndex = -1;
    bool m_stroking = false;
    bool m_strokeInverted = false;
};
