/*
 * Publishes the cause of a reset in the database while a mounter object lives. The constructor
 * fills in the cause entity, doMount stores it under a path derived from its name, and the
 * destructor takes it out again. setWatchdogResetCause performs the first two steps for a watchdog
 * timeout.
 */
#include "Jfd/Jfd.h"
#include "Kiv/Clock.h"
#include "Korvel/Database.h"
#include "ResetCauseSm/ResetCauseMounter.h"

namespace ResetCauseSm {

ResetCauseMounter::ResetCauseMounter(Kiv::Name const& resetCause, Kiv::String8 const& description, double const& time,
                                     Kiv::String8 const& detail, Kiv::String8 const& recommendedAction,
                                     Kiv::Ptr<Korvel::EntityManager> const& entityManager)
    : resetCause_(Kiv::make<ResetCause>(resetCause)), entityManager_(entityManager) {
  resetCause_->descriptionIs(description);
  resetCause_->timeIs(time);
  resetCause_->detailIs(detail);
  resetCause_->recommendedActionIs(recommendedAction);
}

ResetCauseMounter::~ResetCauseMounter() {
  auto const path = pathOf(resetCause_->name());
  // The path is cleared only if it still holds this very entity, because another mounter with the
  // same cause name may have replaced it.
  if (mounted_ && Korvel::database().entity(path) == resetCause_) Korvel::database().entityIs(path, nullptr);
}

void ResetCauseMounter::doMount() {
  Korvel::database().entityIs(pathOf(resetCause_->name()), resetCause_);
  mounted_ = true;
}

KIV_REGISTER_ENTITY(ResetCause);

}  // namespace ResetCauseSm

namespace Jfd {

Kiv::Ptr<ResetCauseSm::ResetCauseMounter> setWatchdogResetCause(bool flag,
                                                                Kiv::Ptr<Korvel::EntityManager> const& entityManager,
                                                                Kiv::String8 const& card) {
  Kiv::String8 description("The system rebooted due to a watchdog timeout");
  // Card "A" ends the sentence with "on the A card"; an empty card leaves it unchanged.
  if (!card.empty()) description += " on the " + card + " card";
  // The recorded time is that of this call, and the flag's text becomes the detail.
  auto mounter = Kiv::make<ResetCauseSm::ResetCauseMounter>(
      Kiv::Name("watchdog"), description, Kiv::utcNow(), Kiv::String8(Kiv::toText(flag)),
      Kiv::String8("Harmless if seen infrequently, but may indicate a serious hardware or software problem if seen "
                   "often."),
      entityManager);
  mounter->doMount();
  // The caller must keep this pointer, since releasing the last reference removes the entry.
  return mounter;
}

}  // namespace Jfd
