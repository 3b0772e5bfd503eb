// The platform's reset-cause service: why the switch or card last rebooted,
// published in the state database.
#pragma once

#include <string>

#include "Kiv/Entity.h"
#include "Korvel/EntityManager.h"

namespace ResetCauseSm {

// A published reset cause, named after the cause ("powerLoss", "overTemp", ...).
class ResetCause : public Kiv::Entity {
#define RESET_CAUSE_ATTRS(X)                           \
  X(VALUE, Kiv::String8, description, Description, "") \
  X(VALUE, double, time, Time, 0.0)                    \
  X(VALUE, Kiv::String8, detail, Detail, "")           \
  X(VALUE, Kiv::String8, recommendedAction, RecommendedAction, "")
  KIV_ENTITY(ResetCause, Kiv::Entity, "ResetCauseSm::ResetCause", RESET_CAUSE_ATTRS)
#undef RESET_CAUSE_ATTRS
 public:
  explicit ResetCause(Kiv::Name const& n) : Kiv::Entity(n) {}
};

// Publishes one reset cause at pathOf(its name) from doMount on, for as long
// as the mounter lives: releasing the mounter withdraws it, unless a later
// mounter has published another in its place.
class ResetCauseMounter : public Kiv::PtrInterface {
 public:
  // time: seconds since 1970 (UTC); detail: free text kept with the cause.
  ResetCauseMounter(Kiv::Name const& resetCause, Kiv::String8 const& description, double const& time,
                    Kiv::String8 const& detail, Kiv::String8 const& recommendedAction,
                    Kiv::Ptr<Korvel::EntityManager> const& entityManager);
  ~ResetCauseMounter() override;

  static std::string pathOf(Kiv::Name const& resetCause) { return "hardware/resetcause/" + resetCause; }

  Kiv::Ptr<ResetCause> const& resetCause() const { return resetCause_; }
  Kiv::Ptr<Korvel::EntityManager> const& entityManager() const { return entityManager_; }
  bool mounted() const { return mounted_; }
  void doMount();

 private:
  Kiv::Ptr<ResetCause> resetCause_;
  Kiv::Ptr<Korvel::EntityManager> entityManager_;
  bool mounted_ = false;
};

}  // namespace ResetCauseSm
