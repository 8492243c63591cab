#pragma once

#include <QString>

/// Keys and category names of the stored enhancement settings, shared by the classes that
/// read and write them.
namespace SettingsKeys {

inline const QString kCategory = QStringLiteral("category");
inline const QString kModel = QStringLiteral("model");
inline const QString kParams = QStringLiteral("params");
inline const QString kEnabled = QStringLiteral("enabled");

inline const QString kDenoise = QStringLiteral("Denoise");
inline const QString kRaw = QStringLiteral("RAW");
inline const QString kEnhance = QStringLiteral("Enhance");
inline const QString kLinearRaw = QStringLiteral("Linear RAW");

} // namespace SettingsKeys
