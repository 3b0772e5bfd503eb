// The entity MIB's status, mounted by agents that report into it.
#pragma once

#include "Kiv/Entity.h"

namespace EntityMib {

class Status : public Kiv::Entity {
#define ENTITY_MIB_STATUS_ATTRS(X)
  KIV_ENTITY(Status, Kiv::Entity, "EntityMib::Status", ENTITY_MIB_STATUS_ATTRS)
#undef ENTITY_MIB_STATUS_ATTRS
 public:
  explicit Status(Kiv::Name const& n) : Kiv::Entity(n) {}
};

}  // namespace EntityMib
