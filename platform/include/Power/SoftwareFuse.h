// The thermal power fuse of a cell, mounted for the power controllers' shutdown
// machines; this stand-in carries no state of its own.
#pragma once

#include "Kiv/Entity.h"

namespace Power {

class SoftwareFuse : public Kiv::Entity {
#define POWER_SOFTWARE_FUSE_ATTRS(X)
  KIV_ENTITY(SoftwareFuse, Kiv::Entity, "Power::SoftwareFuse", POWER_SOFTWARE_FUSE_ATTRS)
#undef POWER_SOFTWARE_FUSE_ATTRS
 public:
  explicit SoftwareFuse(Kiv::Name const& n) : Kiv::Entity(n) {}
};

}  // namespace Power
