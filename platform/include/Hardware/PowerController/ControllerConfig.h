// What every power controller's configuration and status have in common.
#pragma once

#include "Hardware/SchemaEnum.h"
#include "Kiv/Entity.h"

namespace Hardware::PowerController {

// The controller state that the configuration's producer asks for; unknown
// until it asks.
enum class ControllerState : Kiv::U32 { unknown = 0, powerOff = 1, powerOn = 2, emergencyShutdown = 3 };
SCHEMA_ENUM_TEXT(ControllerState)

// What a controller's status reports of its power.
enum class PowerStatus : Kiv::U32 { unknown = 0, poweredOff = 1, powerOnRequested = 2, running = 3, failed = 4 };
SCHEMA_ENUM_TEXT(PowerStatus)

class ControllerConfig : public Kiv::Entity {
 public:
  using ControllerState = PowerController::ControllerState;

#define POWER_CONTROLLER_CONFIG_ATTRS(X)                              \
  X(VALUE, bool, autoStartPowerProgram, AutoStartPowerProgram, false) \
  X(VALUE, ControllerState, controllerState, ControllerState, ControllerState::unknown)
  KIV_ENTITY(ControllerConfig, Kiv::Entity, "Hardware::PowerController::ControllerConfig",
             POWER_CONTROLLER_CONFIG_ATTRS)
#undef POWER_CONTROLLER_CONFIG_ATTRS
 public:
  explicit ControllerConfig(Kiv::Name const& n) : Kiv::Entity(n) {}
};

}  // namespace Hardware::PowerController
