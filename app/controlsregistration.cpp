/*
 * Makes the settings model usable from QML through two process-wide type registrations.
 */
#include "controlsregistration.h"

#include "tcontrols.h"
#include "timagesettings.h"

#include <QtQml/qqml.h>

namespace ControlsRegistration {

void registerQmlTypes() {
    qmlRegisterType<TControls>("TControls", 1, 0, "TControls");
    // QML can read this meta-object's enums, but trying to instantiate it fails with the message.
    qmlRegisterUncreatableMetaObject(TImageSettings::staticMetaObject, "TImageSettings", 1, 0,
                                     "TImageSettings", QStringLiteral("Cannot create TImageSettings"));
}

} // namespace ControlsRegistration
