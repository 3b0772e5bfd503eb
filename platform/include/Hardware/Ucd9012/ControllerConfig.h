// The configuration of one power controller and of its voltage rails.
#pragma once

#include <limits>

#include "Environment/Power.h"
#include "Fru/Gpo.h"
#include "Hardware/Gpio/Pin.h"
#include "Hardware/Ovra.h"
#include "Hardware/PowerController/ControllerConfig.h"
#include "Hardware/Ucd9012/Diag.h"
#include "Hardware/Ucd9012/Types.h"
#include "Kiv/Entity.h"

namespace Hardware::Ucd9012 {

// A voltage limit override in volts; negative infinity leaves the chip's own limit.
inline constexpr double unsetLimit = -std::numeric_limits<double>::infinity();

// One rail of a controller, keyed by its id in the controller's voltageRail.
// What the rail should supply, its description and its margining belong to
// the environment's configuration of the rail, which it refers to.
class VoltageRailConfig : public Kiv::Entity {
// The three overrides start at unsetLimit, so a rail that nobody configures keeps the chip's
// limits. Zero doesn't mean unset: 0.0 is an override of zero volts. Setting unsetLimit again is
// silent, since negative infinity compares equal to itself.
#define UCD9012_VOLTAGE_RAIL_CONFIG_ATTRS(X)                                                   \
  X(VALUE, Kiv::U8, id, Id, 0)                                                                 \
  X(PTR, Environment::Power::VoltageRailConfig, voltageRailEnvConfig, VoltageRailEnvConfig, 0) \
  X(PTR, Environment::Power::VoltageRailStatus, voltageRailEnvStatus, VoltageRailEnvStatus, 0) \
  X(VALUE, double, overrideVoutUvLimit, OverrideVoutUvLimit, unsetLimit)                       \
  X(VALUE, double, overrideVoutOvLimit, OverrideVoutOvLimit, unsetLimit)                       \
  X(VALUE, double, overridePowerGoodOff, OverridePowerGoodOff, unsetLimit)
  // kivValueIs reaches only id and the three limits here. The two environment pointers have no
  // text form and must be set through their own setters.
  KIV_ENTITY(VoltageRailConfig, Kiv::Entity, "Hardware::Ucd9012::VoltageRailConfig", UCD9012_VOLTAGE_RAIL_CONFIG_ATTRS)
#undef UCD9012_VOLTAGE_RAIL_CONFIG_ATTRS
 public:
  // The type registry needs this form, as it passes a name and nothing else. id then stays 0 until
  // idIs is called; nothing ties it to the key under which the controller's voltageRail holds the
  // rail.
  explicit VoltageRailConfig(Kiv::Name const& n) : Kiv::Entity(n) {}
  // The form newVoltageRail(id, name) makes.
  VoltageRailConfig(Kiv::U8 railId, Kiv::Name const& n) : Kiv::Entity(n) { idIs(railId); }

  // The description of the environment's rail; empty without one.
  Kiv::String8 description() const {
    // Read afresh on each call and not kept as an attribute, so a dump of the rail doesn't show it
    // and a change of the environment's text brings no callback from this rail. The pointer is
    // null until it is set, hence the test.
    return voltageRailEnvConfig() ? voltageRailEnvConfig()->description() : Kiv::String8();
  }
};

// Collections of cause records are walked in ascending key order.
class ControllerConfig : public PowerController::ControllerConfig {
// The cause and external-rail collections hold whole records by value: to change one field, copy
// the record out, edit the copy and set it back under the same key. An absent key in reloadCause
// reads as a default record with cause none, so only reloadCauseHas(k) tells a missing record from
// a stored default. pollingEnabled is the one flag here that starts true.
#define UCD9012_CONTROLLER_CONFIG_ATTRS(X)                                             \
  X(VALUE, Kiv::U32, generationIdReadVoltage, GenerationIdReadVoltage, 0)              \
  X(VALUE, Kiv::U32, generationIdTemperature, GenerationIdTemperature, 0)              \
  X(VALUE, bool, isMainController, IsMainController, false)                            \
  X(VALUE, Kiv::String8, location, Location, "")                                       \
  X(COLL, VoltageRailConfig, voltageRail, VoltageRail, Kiv::U8)                        \
  X(VALUE, Kiv::U32, reloadCauseSortKey, ReloadCauseSortKey, 0)                        \
  X(VCOLL, UcdCause, reloadCause, ReloadCause, Kiv::U32)                               \
  X(VCOLL, PsocCause, psocReloadCause, PsocReloadCause, Kiv::U32)                      \
  X(VCOLL, PageFaultCause, pageFaultCause, PageFaultCause, Kiv::U32)                   \
  X(VCOLL, ExternalVoltageRail, externalVoltageRail, ExternalVoltageRail, Kiv::U32)    \
  X(VALUE, OperationalMode, operationalMode, OperationalMode, OperationalMode::normal) \
  X(PTR, Ucd9012DiagConfig, diagCommandConfig, DiagCommandConfig, 0)                   \
  X(COLL, Ucd9012DiagModeConfig, diagModeConfig, DiagModeConfig, Kiv::Name)            \
  X(PTR, Hardware::OvraDesc, kernelPanicEepromOvra, KernelPanicEepromOvra, 0)          \
  X(PTR, Fru::Gpo, kernelPanicEepromWp, KernelPanicEepromWp, 0)                        \
  X(VALUE, bool, shutdownEnabled, ShutdownEnabled, false)                              \
  X(VALUE, bool, pollingEnabled, PollingEnabled, true)                                 \
  X(VALUE, bool, configReady, ConfigReady, false)                                      \
  X(VALUE, Kiv::String8, modelName, ModelName, "")                                     \
  X(VALUE, Kiv::String8, description, Description, "")                                 \
  X(VALUE, bool, ready, Ready, false)                                                  \
  X(VALUE, bool, debugPowerOff, DebugPowerOff, false)                                  \
  X(PTR, Hardware::Gpio::PinConfig, resetPinConfig, ResetPinConfig, 0)                 \
  X(PTR, Hardware::Gpio::PinStatus, resetPinStatus, ResetPinStatus, 0)                 \
  X(PTR, Hardware::OvraDesc, busDesc, BusDesc, 0)
  // With the common configuration as base, a reactor on this type also has the callbacks for
  // autoStartPowerProgram and controllerState. A dump lists those two before the attributes above,
  // and kivValueIs tries them last.
  KIV_ENTITY(ControllerConfig, PowerController::ControllerConfig, "Hardware::Ucd9012::ControllerConfig",
             UCD9012_CONTROLLER_CONFIG_ATTRS)
#undef UCD9012_CONTROLLER_CONFIG_ATTRS
 public:
  // The base must be named with its namespace: inside this class plain ControllerConfig means the
  // class itself, and the constructor would delegate to itself.
  explicit ControllerConfig(Kiv::Name const& n) : PowerController::ControllerConfig(n) {}
};

// The model of a controller is its configuration's type.
class Ucd9012ControllerConfig : public ControllerConfig {
// The list is empty because the model adds no attributes, but KIV_ENTITY still needs one to
// expand.
#define UCD9012_UCD9012_CONTROLLER_CONFIG_ATTRS(X)
  // Gives the model its own type name and notifier types. Without it kivTypeName() would still
  // answer with the name of the common ControllerConfig.
  KIV_ENTITY(Ucd9012ControllerConfig, ControllerConfig, "Hardware::Ucd9012::Ucd9012ControllerConfig",
             UCD9012_UCD9012_CONTROLLER_CONFIG_ATTRS)
#undef UCD9012_UCD9012_CONTROLLER_CONFIG_ATTRS
 public:
  explicit Ucd9012ControllerConfig(Kiv::Name const& n) : ControllerConfig(n) {}
};

// As a subclass it fits both in Config's controller collection and in realUcd9032Controller, so
// one object can be held by the two at once.
class Ucd9032ControllerConfig : public ControllerConfig {
#define UCD9012_UCD9032_CONTROLLER_CONFIG_ATTRS(X)
  KIV_ENTITY(Ucd9032ControllerConfig, ControllerConfig, "Hardware::Ucd9012::Ucd9032ControllerConfig",
             UCD9012_UCD9032_CONTROLLER_CONFIG_ATTRS)
#undef UCD9012_UCD9032_CONTROLLER_CONFIG_ATTRS
 public:
  explicit Ucd9032ControllerConfig(Kiv::Name const& n) : ControllerConfig(n) {}
};

// Both psocReloadCause and reloadCause sit in the common base, so code that handles a plain
// ControllerConfig can read either without a cast to the model.
class PsocControllerConfig : public ControllerConfig {
#define UCD9012_PSOC_CONTROLLER_CONFIG_ATTRS(X)
  KIV_ENTITY(PsocControllerConfig, ControllerConfig, "Hardware::Ucd9012::PsocControllerConfig",
             UCD9012_PSOC_CONTROLLER_CONFIG_ATTRS)
#undef UCD9012_PSOC_CONTROLLER_CONFIG_ATTRS
 public:
  explicit PsocControllerConfig(Kiv::Name const& n) : ControllerConfig(n) {}
};

}  // namespace Hardware::Ucd9012
