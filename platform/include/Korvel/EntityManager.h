// The agent's handle on the state database.
#pragma once

#include <string>

#include "Kiv/Entity.h"
#include "Korvel/MountGroup.h"
#include "Korvel/Mounter.h"

namespace Korvel {

// Every manager reads and writes the one process-wide database
// (Korvel::database()); the system name only labels the connection.
class EntityManager : public Kiv::Entity {
#define KORVEL_ENTITY_MANAGER_ATTRS(X)
  KIV_ENTITY(EntityManager, Kiv::Entity, "Korvel::EntityManager", KORVEL_ENTITY_MANAGER_ATTRS)
#undef KORVEL_ENTITY_MANAGER_ATTRS
 public:
  explicit EntityManager(Kiv::Name const& sysname) : Kiv::Entity(sysname) {}

  Kiv::String8 sysname() const { return Kiv::String8(name().stdString()); }

  // The mounter's open group of this manager, or a new one; null for a null mounter.
  Kiv::Ptr<MountGroup> getMountGroup(Mounter* mounter);

  // Null when nothing is at the path.
  Kiv::Ptr<Kiv::Entity> getEntity(std::string const& path) const;
  // Null when nothing is at the path or the entity is not a T.
  template <class T>
  Kiv::Ptr<T> getEntity(std::string const& path) const {
    return Kiv::ptr_cast<T>(getEntity(path));
  }
};

}  // namespace Korvel
