/*
 * Gathers mounts into groups and carries them out later from the event loop. EntityManager hands a
 * mounter its open group, doMount adds records to it, and doClose schedules doComplete, which
 * finds or creates each entity in the database, settles the group's status and calls the mounter
 * back.
 */
#include <algorithm>

#include "Kiv/Clock.h"
#include "Korvel/Database.h"
#include "Korvel/EntityManager.h"

namespace Korvel {

Mounter::Mounter(Kiv::Name const& name) : Kiv::Entity(name) {}

Mounter::~Mounter() {
  // A scheduled completion can keep a group alive longer than its mounter; with the pointer
  // cleared, doComplete skips the callback.
  for (auto const& g : kivPendingGroups_) g->mounter_ = nullptr;
}

MountGroup::MountGroup(EntityManager* manager, Mounter* mounter) : manager_(manager), mounter_(mounter) {}

void MountGroup::doMount(Mount const& mount) {
  auto record = std::make_shared<MountRecord>();
  record->mounter = mounter_ ? Kiv::String8(mounter_->name().stdString()) : Kiv::String8();
  record->mount = mount;
  // A mount added after closing is still recorded in the database, as denied, but never joins the
  // group.
  record->status = closed_ ? mountStatusPermissionDenied : mountStatusUnknown;
  database().recordMount(record);
  if (!closed_) records_.push_back(record);
}

void MountGroup::doClose(bool sync, Kiv::String8 label, double delay) {
  if (closed_) return;
  closed_ = true;
  sync_ = sync;
  label_ = std::move(label);
  for (auto const& r : records_) {
    r->status = mountStatusInProgress;
    r->syncClose = sync;
  }
  // This counted reference keeps the group alive until its completion has run.
  Kiv::Ptr<MountGroup> self(this);
  Kiv::eventLoop().scheduleAfter(delay, [self] { self->doComplete(); });
}

std::vector<MountRecord> MountGroup::mounts() const {
  std::vector<MountRecord> out;
  for (auto const& r : records_) out.push_back(*r);
  return out;
}

MountStatus MountGroup::carryOut(MountRecord& record) const {
  auto const& m = record.mount;
  Database& db = database();
  if (m.path.empty() || db.pathRefused(m.path)) return mountStatusPermissionDenied;
  if (auto existing = db.entity(m.path)) {
    // An entity already at the path is kept either way; only a matching type counts as success.
    return m.typeName == existing->kivTypeName() ? mountStatusSuccess : mountStatusTypeMismatch;
  }
  auto factory = Kiv::entityFactory(m.typeName);
  if (!factory) return mountStatusTypeMismatch;
  db.entityIs(m.path, factory(Kiv::Name(Database::leafName(m.path))));
  return mountStatusSuccess;
}

void MountGroup::doComplete() {
  status_ = mountStatusSuccess;
  for (auto const& r : records_) {
    r->status = carryOut(*r);
    // Keeps the first failure while later mounts are still tried: success, mismatch, denied ends
    // as mismatch.
    if (status_ == mountStatusSuccess) status_ = r->status;
  }
  complete_ = true;
  if (!mounter_) return;
  // Both objects are held here because removing the pending entry or running the callback may
  // release the last other reference.
  Kiv::Ptr<Mounter> mounter(mounter_);
  Kiv::Ptr<MountGroup> self(this);
  auto& pending = mounter->kivPendingGroups_;
  pending.erase(std::remove(pending.begin(), pending.end(), self), pending.end());
  mounter_ = nullptr;
  mounter->doMountsComplete(status_, manager_);
}

Kiv::Ptr<MountGroup> EntityManager::getMountGroup(Mounter* mounter) {
  if (!mounter) return {};
  // A closed group is passed over, so further mounts go into a new one.
  for (auto const& g : mounter->kivPendingGroups_)
    if (!g->closed() && g->manager() == this) return g;
  auto g = Kiv::make<MountGroup>(this, mounter);
  mounter->kivPendingGroups_.push_back(g);
  return g;
}

Kiv::Ptr<Kiv::Entity> EntityManager::getEntity(std::string const& path) const { return database().entity(path); }

}  // namespace Korvel
