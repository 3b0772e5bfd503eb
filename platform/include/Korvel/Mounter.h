// The receiver of mount completions: agents derive from it.
#pragma once

#include <vector>

#include "Kiv/Entity.h"
#include "Korvel/Mount.h"

namespace Korvel {

class EntityManager;
class MountGroup;

class Mounter : public Kiv::Entity {
#define KORVEL_MOUNTER_ATTRS(X)
  KIV_ENTITY(Mounter, Kiv::Entity, "Korvel::Mounter", KORVEL_MOUNTER_ATTRS)
#undef KORVEL_MOUNTER_ATTRS
 public:
  explicit Mounter(Kiv::Name const& name);
  ~Mounter() override;

  // Called from the event loop once the closed mount group has been carried
  // out; `entityManager` is the manager the group came from.
  virtual void doMountsComplete(MountStatus, Kiv::Ptr<EntityManager> const&) {}

 private:
  friend class EntityManager;
  friend class MountGroup;
  // Groups handed to this mounter and not yet completed; each holds a plain
  // back-pointer that this mounter clears when it goes first.
  std::vector<Kiv::Ptr<MountGroup>> kivPendingGroups_;
};

}  // namespace Korvel
