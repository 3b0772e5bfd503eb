// A generic directory of the state database: named entities of any type.
#pragma once

#include "Kiv/Entity.h"

namespace Kiv {

class Dir : public Entity {
#define KIV_DIR_ATTRS(X) X(COLL, Entity, entry, Entry, Name)
  KIV_ENTITY(Dir, Entity, "Kiv::Dir", KIV_DIR_ATTRS)
#undef KIV_DIR_ATTRS
 public:
  explicit Dir(Name const& n) : Entity(n) {}
};

}  // namespace Kiv
