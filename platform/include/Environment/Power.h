// The environment's view of the board's voltage rails: what each rail should
// supply and be margined to, and what it was measured at.
#pragma once

#include "Hardware/SchemaEnum.h"
#include "Kiv/Entity.h"
#include "Units/Volts.h"

namespace Environment::Power {

enum class MarginLevel : Kiv::U32 { nominal = 0, low = 1, high = 2 };
SCHEMA_ENUM_TEXT(MarginLevel)

// A rail's health as the last voltage check found it: unknown while it is not
// watched, ok within tolerance, failed out of it.
enum class HwStatus : Kiv::U32 { unknown = 0, ok = 1, failed = 2 };
SCHEMA_ENUM_TEXT(HwStatus)

// Board files may name the margin limits maxMarginHighPercent and
// maxMarginLowPercent; this base reads those names as the limits.
class VoltageRailConfigAliases : public Kiv::Entity {
 public:
  explicit VoltageRailConfigAliases(Kiv::Name const& n) : Kiv::Entity(n) {}
  bool kivValueIs(std::string const& attr, std::string const& text) override;
};

class VoltageRailConfig : public VoltageRailConfigAliases {
  // The margin limits are last: nothing reacts to them.
#define ENVIRONMENT_VOLTAGE_RAIL_CONFIG_ATTRS(X)                        \
  X(VALUE, double, sensorPollInterval, SensorPollInterval, 0.0)         \
  X(VALUE, double, expectedVoltage, ExpectedVoltage, 0.0)               \
  X(VALUE, MarginLevel, marginLevel, MarginLevel, MarginLevel::nominal) \
  X(VALUE, Kiv::String8, description, Description, "")                  \
  X(VALUE, Kiv::U8, marginLevelPercent, MarginLevelPercent, 0)          \
  X(VALUE, Kiv::U8, marginHighPercentLimit, MarginHighPercentLimit, 0)  \
  X(VALUE, Kiv::U8, marginLowPercentLimit, MarginLowPercentLimit, 0)
  KIV_ENTITY(VoltageRailConfig, VoltageRailConfigAliases, "Environment::Power::VoltageRailConfig",
             ENVIRONMENT_VOLTAGE_RAIL_CONFIG_ATTRS)
#undef ENVIRONMENT_VOLTAGE_RAIL_CONFIG_ATTRS
 public:
  explicit VoltageRailConfig(Kiv::Name const& n) : VoltageRailConfigAliases(n) {}
};

class VoltageRailStatus : public Kiv::Entity {
 public:
  using HwStatus = Power::HwStatus;

#define ENVIRONMENT_VOLTAGE_RAIL_STATUS_ATTRS(X)            \
  X(VALUE, Units::Volts, voltage, Voltage, 0.0)             \
  X(VALUE, HwStatus, hwStatus, HwStatus, HwStatus::unknown) \
  X(VALUE, MarginLevel, marginLevel, MarginLevel, MarginLevel::nominal)
  KIV_ENTITY(VoltageRailStatus, Kiv::Entity, "Environment::Power::VoltageRailStatus",
             ENVIRONMENT_VOLTAGE_RAIL_STATUS_ATTRS)
#undef ENVIRONMENT_VOLTAGE_RAIL_STATUS_ATTRS
 public:
  explicit VoltageRailStatus(Kiv::Name const& n) : Kiv::Entity(n) {}
};

// The mounted directories of the rails, by rail name.
class Config : public Kiv::Entity {
#define ENVIRONMENT_POWER_CONFIG_ATTRS(X) X(COLL, VoltageRailConfig, voltageRail, VoltageRail, Kiv::Name)
  KIV_ENTITY(Config, Kiv::Entity, "Environment::Power::Config", ENVIRONMENT_POWER_CONFIG_ATTRS)
#undef ENVIRONMENT_POWER_CONFIG_ATTRS
 public:
  explicit Config(Kiv::Name const& n) : Kiv::Entity(n) {}
};

class Status : public Kiv::Entity {
#define ENVIRONMENT_POWER_STATUS_ATTRS(X) X(COLL, VoltageRailStatus, voltageRail, VoltageRail, Kiv::Name)
  KIV_ENTITY(Status, Kiv::Entity, "Environment::Power::Status", ENVIRONMENT_POWER_STATUS_ATTRS)
#undef ENVIRONMENT_POWER_STATUS_ATTRS
 public:
  explicit Status(Kiv::Name const& n) : Kiv::Entity(n) {}
};

}  // namespace Environment::Power
