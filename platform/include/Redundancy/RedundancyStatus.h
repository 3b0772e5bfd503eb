// The supervisor's redundancy state as agents see it.
#pragma once

#include "Kiv/Entity.h"

namespace Redundancy {

// Defines a redundancy mode and an entity that carries it as its single attribute, active until
// set otherwise. The two text functions make the enumeration satisfy KivEnum, so toText and
// fromText handle the mode by name.
enum RedundancyMode : Kiv::U8 {
  redundancyModeUnknown,
  redundancyModeActive,
  redundancyModeStandby,
  redundancyModeDisabled,
};
char const* kivEnumName(RedundancyMode m);
bool kivEnumFromName(std::string const& name, RedundancyMode& m);

class RedundancyStatus : public Kiv::Entity {
#define REDUNDANCY_STATUS_ATTRS(X) X(VALUE, RedundancyMode, mode, Mode, redundancyModeActive)
  KIV_ENTITY(RedundancyStatus, Kiv::Entity, "Redundancy::RedundancyStatus", REDUNDANCY_STATUS_ATTRS)
#undef REDUNDANCY_STATUS_ATTRS
 public:
  explicit RedundancyStatus(Kiv::Name const& name) : Kiv::Entity(name) {}
};

}  // namespace Redundancy
