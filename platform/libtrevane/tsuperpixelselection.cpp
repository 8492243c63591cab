/*
 * Collects the labels a pointer passes between startStroke and endStroke and emits them as one
 * value through addStroke. Each point goes through labelAt; the result becomes the hovered index
 * whether or not a stroke runs, but joins the stroke set only while m_stroking is true. The
 * setters return early on an equal value, so writing back the same value emits nothing.
 */
#include "tsuperpixelselection.h"

#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

TSuperpixelSelection::TSuperpixelSelection(QObject *parent) : QObject(parent) {}

void TSuperpixelSelection::setProcessedMask(const std::shared_ptr<ImageData> &mask) {
    if (mask == m_processedMask)
        return;
    m_processedMask = mask;
    emit processedMaskChanged();
}

void TSuperpixelSelection::setSuperpixels(const std::shared_ptr<ImageData> &labels) {
    if (labels == m_superpixels)
        return;
    m_superpixels = labels;
    // Indices gathered on the old map mean nothing on the new one. m_stroking stays as it is, so a
    // running stroke goes on with the new labels.
    if (!m_currentStroke.isEmpty()) {
        m_currentStroke.clear();
        emit currentStrokeChanged();
    }
    emit superpixelsChanged();
}

void TSuperpixelSelection::setBrushSize(double size) {
    if (size == m_brushSize)
        return;
    m_brushSize = size;
    emit brushSizeChanged();
}

void TSuperpixelSelection::setMode(const QString &mode) {
    if (mode == m_mode)
        return;
    m_mode = mode;
    emit modeChanged();
}

qint16 TSuperpixelSelection::labelAt(const QPointF &point) const {
    if (!m_superpixels || m_superpixels->empty() || point.x() < 0 || point.y() < 0)
        return -1;
    const cv::Mat labels = m_superpixels->mat();
    const int x = int(std::floor(point.x()));
    const int y = int(std::floor(point.y()));
    if (x >= labels.cols || y >= labels.rows || labels.type() != CV_16UC1)
        return -1;
    const quint16 label = labels.at<quint16>(y, x);
    // A larger label would wrap to a negative qint16, 40000 to -25536, so it counts as no label.
    return label > 32767 ? qint16(-1) : qint16(label);
}

void TSuperpixelSelection::setHoveredIndex(qint16 index) {
    if (index == m_hoveredIndex)
        return;
    m_hoveredIndex = index;
    emit hoveredIndexChanged();
}

void TSuperpixelSelection::addToStroke(qint16 index) {
    if (index < 0 || m_currentStroke.contains(index))
        return;
    m_currentStroke.insert(index);
    emit currentStrokeChanged();
}

void TSuperpixelSelection::startStroke(const QPointF &point, bool invert) {
    m_stroking = true;
    m_strokeInverted = invert;
    if (!m_currentStroke.isEmpty()) {
        m_currentStroke.clear();
        emit currentStrokeChanged();
    }
    const qint16 index = labelAt(point);
    setHoveredIndex(index);
    addToStroke(index);
}

void TSuperpixelSelection::mouseMoved(const QPointF &point) {
    const qint16 index = labelAt(point);
    setHoveredIndex(index);
    if (m_stroking)
        addToStroke(index);
}

void TSuperpixelSelection::endStroke() {
    if (!m_stroking)
        return;
    m_stroking = false;
    if (m_currentStroke.isEmpty())
        return;
    // QSet has no defined order; sorting makes equal sets give equal lists.
    QList<qint16> sorted(m_currentStroke.begin(), m_currentStroke.end());
    std::sort(sorted.begin(), sorted.end());
    QVariantList indices;
    for (qint16 i : sorted)
        indices.append(int(i));
    const bool add = m_mode != QLatin1String("sub");
    // Inversion flips the mode: "sub" with invert gives false != true, hence "add". A mode other
    // than "sub" counts as add.
    const QVariantMap stroke{
        {"mode", (add != m_strokeInverted) ? QStringLiteral("add") : QStringLiteral("sub")},
        {"brushSize", m_brushSize},
        {"indices", indices}};
    // Cleared before addStroke, so a directly connected slot already sees an empty current stroke.
    m_currentStroke.clear();
    emit currentStrokeChanged();
    emit addStroke(stroke);
}
