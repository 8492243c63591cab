#pragma once

#include "timagesettings.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

/// What QML knows as TImageSettings, described for the QML tooling only: start-up registers
/// TImageSettings' meta object as an uncreatable type that carries its AutoPilotStatus values
/// (controlsregistration.cpp). Described as the value type the class is, the tooling could not
/// look the name up. Never instantiated, and linked into nothing that runs.
class TImageSettingsQmlType : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(TImageSettings)
    QML_UNCREATABLE("Cannot create TImageSettings")
    QML_EXTENDED_NAMESPACE(TImageSettings)
};
