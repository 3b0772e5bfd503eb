// A general-purpose output of a field-replaceable unit, such as the write
// protection of an EEPROM.
#pragma once

#include "Kiv/Entity.h"

namespace Fru {

// `asserted` is the output's level: true when set (an EEPROM write-protected),
// false when cleared. It starts set.
class Gpo : public Kiv::Entity {
#define FRU_GPO_ATTRS(X) X(VALUE, bool, asserted, Asserted, true)
  KIV_ENTITY(Gpo, Kiv::Entity, "Fru::Gpo", FRU_GPO_ATTRS)
#undef FRU_GPO_ATTRS
 public:
  explicit Gpo(Kiv::Name const& n) : Kiv::Entity(n) {}

  // The driver of the output; this stand-in drives the level it holds.
  Gpo* impl() { return this; }
  void doSet() { assertedIs(true); }
  void doClear() { assertedIs(false); }
};

}  // namespace Fru
