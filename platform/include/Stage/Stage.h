// The switchover stages of this process. The platform (a host, a tool or a
// test) reaches a stage with Stage::reach; stage state machines watch the
// process-wide StageStatus for it.
#pragma once

#include "Kiv/Entity.h"

namespace Stage {

class StageStatus : public Kiv::Entity {
  // How many times each stage has been reached.
#define STAGE_STATUS_ATTRS(X) X(VCOLL, Kiv::U32, reached, Reached, Kiv::Name)
  KIV_ENTITY(StageStatus, Kiv::Entity, "Stage::StageStatus", STAGE_STATUS_ATTRS)
#undef STAGE_STATUS_ATTRS
 public:
  explicit StageStatus(Kiv::Name const& name) : Kiv::Entity(name) {}
};

// The process-wide stage status; it lives until the process ends.
Kiv::Ptr<StageStatus> const& stageStatus();
// Reaches a stage (again): every watcher hears of it.
void reach(Kiv::Name const& stage);
bool reached(Kiv::Name const& stage);
// Forgets every stage reached (a new switchover, or the next test).
void reset();

}  // namespace Stage
