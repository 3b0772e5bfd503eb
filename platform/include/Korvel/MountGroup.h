// A batch of mounts that completes as one, later, on the event loop.
#pragma once

#include <memory>
#include <vector>

#include "Kiv/Ptr.h"
#include "Korvel/Mount.h"

namespace Korvel {

class EntityManager;
class Mounter;

// A mount as the database saw it; its status changes when the group completes.
struct MountRecord {
  Kiv::String8 mounter;
  Mount mount;
  MountStatus status = mountStatusUnknown;
  bool syncClose = false;  // what the group's close asked for
};

class MountGroup : public Kiv::PtrInterface {
 public:
  MountGroup(EntityManager* manager, Mounter* mounter);

  // Queues a mount. A group that is already closed takes no more mounts:
  // the mount is recorded as refused (mountStatusPermissionDenied).
  void doMount(Mount const& mount);
  // Closes the group; the mounts are carried out in order `delay` seconds of
  // event-loop time later (0: the next turn of the loop, never inside this
  // call), then the mounter gets doMountsComplete. `sync` and `label` are
  // only recorded: completion is asynchronous even when `sync` asks for a
  // synchronous close, as the agent must not rely on it. A second close does
  // nothing.
  void doClose(bool sync, Kiv::String8 label, double delay);

  bool closed() const { return closed_; }
  bool complete() const { return complete_; }
  bool sync() const { return sync_; }
  Kiv::String8 const& label() const { return label_; }
  // mountStatusUnknown until complete.
  MountStatus status() const { return status_; }
  std::vector<MountRecord> mounts() const;
  Mounter* mounter() const { return mounter_; }
  Kiv::Ptr<EntityManager> const& manager() const { return manager_; }

 private:
  friend class Mounter;
  void doComplete();
  MountStatus carryOut(MountRecord& record) const;

  Kiv::Ptr<EntityManager> manager_;
  Mounter* mounter_;
  std::vector<std::shared_ptr<MountRecord>> records_;
  bool closed_ = false;
  bool complete_ = false;
  bool sync_ = false;
  Kiv::String8 label_;
  MountStatus status_ = mountStatusUnknown;
};

}  // namespace Korvel
