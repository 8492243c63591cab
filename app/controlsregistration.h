#pragma once

/// QML registration of the settings model: module "TControls" 1.0 with the creatable
/// type TControls, and module "TImageSettings" 1.0 with the uncreatable type
/// TImageSettings for its AutoPilotStatus values. Call once, before the QML engine loads
/// anything that imports them.
namespace ControlsRegistration {
void registerQmlTypes();
} // namespace ControlsRegistration
