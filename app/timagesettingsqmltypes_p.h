#pragma once

#include "timagesettings.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

/// What QML sees of TImageSettings, described for the QML tooling only: start-up registers the
/// class's meta-object as an uncreatable namespace of its enums (qmlRegisterUncreatableMetaObject),
/// which the tooling cannot derive from a gadget. The values are the class's own.
namespace TImageSettingsQmlTypes {
Q_NAMESPACE
QML_NAMED_ELEMENT(TImageSettings)

enum AutoPilotStatus {
    Off = TImageSettings::Off,
    Processing = TImageSettings::Processing,
    Manual = TImageSettings::Manual,
    On = TImageSettings::On
};
Q_ENUM_NS(AutoPilotStatus)
} // namespace TImageSettingsQmlTypes
