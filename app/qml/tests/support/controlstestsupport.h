#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

/// What the QML tests of the enhancement controls need beyond QML: pixel sizes for images
/// that exist only by name, and the build tree's screenshot folder. A QML singleton (module
/// ControlsTestSupport), used on the GUI thread only.
class ControlsTestSupport : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    /// Makes controls (a TControls) register images with the sizes in sizes (path to
    /// {"width", "height"}) instead of reading file headers; other paths get (-1, -1), the
    /// size of an unreadable file. Returns false when controls is not a TControls.
    Q_INVOKABLE bool useImageSizes(QObject *controls, const QVariantMap &sizes) const;
    /// Path of a screenshot file under the build tree's screenshots folder (created).
    Q_INVOKABLE QString screenshotPath(const QString &fileName) const;
};
