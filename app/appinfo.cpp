/*
 * Returns two macros as QString; both must expand to string literals, because QStringLiteral
 * builds its data at compile time.
 */
#include "appinfo.h"

namespace AppInfo {

QString name() {
    return QStringLiteral(VELMORA_APP_NAME);
}

QString version() {
    return QStringLiteral(VELMORA_APP_VERSION);
}

QString nameAndVersion() {
    return name() + QLatin1Char(' ') + version();
}

} // namespace AppInfo
