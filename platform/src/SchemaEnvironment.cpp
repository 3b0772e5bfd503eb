/*
 * Names the power enums, registers the power entities and lets two alias attributes set voltage
 * rail limits.
 */
#include "Environment/Power.h"

namespace Environment::Power {

SCHEMA_ENUM_NAMES(MarginLevel, "nominal", "low", "high")
SCHEMA_ENUM_NAMES(HwStatus, "unknown", "ok", "failed")

bool VoltageRailConfigAliases::kivValueIs(std::string const& attr, std::string const& text) {
  // The second call matches neither alias, so it falls through to Kiv::Entity.
  if (attr == "maxMarginHighPercent") return kivValueIs("marginHighPercentLimit", text);
  if (attr == "maxMarginLowPercent") return kivValueIs("marginLowPercentLimit", text);
  return Kiv::Entity::kivValueIs(attr, text);
}

KIV_REGISTER_ENTITY(Config);
KIV_REGISTER_ENTITY(Status);
KIV_REGISTER_ENTITY(VoltageRailConfig);
KIV_REGISTER_ENTITY(VoltageRailStatus);

}  // namespace Environment::Power
