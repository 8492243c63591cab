#pragma once

#include "camerainfo.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

/// The camera colour table (resource ":/camera_color.json"): DNG colour data by camera,
/// keyed by the camera's name in lower case. Loaded once per process on first use, under
/// a lock; afterwards only read, so every thread may call it.
class CameraColorReader {
public:
    CameraColorReader() = delete;

    /// Loads the table unless it is loaded; a missing or unreadable resource is logged
    /// and tried again on the next call.
    static void load();
    /// The table has the name, compared without regard to case.
    static bool hasCamera(const QString &name);
    /// Every key that ends with the model (without regard to case), in key order.
    static QStringList searchCamera(const QString &model);
    /// The colour data of the name; an empty CameraInfo when the table lacks it.
    static CameraInfo get(const QString &name);

private:
    static const QJsonObject &table();
};
