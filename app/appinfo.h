#pragma once

#include <QString>

/// The program's name and version as it presents itself.
namespace AppInfo {
QString name();
QString version();
/// "Velmora Lumicor Alpha 1.1.6.0.rc"
QString nameAndVersion();
} // namespace AppInfo
