/*
 * Counts how often each named stage has been reached, in one shared status object built on first
 * use, and ties each stage's event to a single agent.
 */
#include "Stage/Stage.h"

#include "Stage/AgentConfig.h"

namespace Stage {

Kiv::Ptr<StageStatus> const& stageStatus() {
  // The heap-held pointer is never freed, so the status stays usable during static destruction.
  static auto* status = new Kiv::Ptr<StageStatus>(Kiv::make<StageStatus>(Kiv::Name("stageStatus")));
  return *status;
}

void reach(Kiv::Name const& stage) { stageStatus()->reachedIs(stage, stageStatus()->reached(stage) + 1); }

bool reached(Kiv::Name const& stage) { return stageStatus()->reached(stage) != 0; }

void reset() { stageStatus()->reachedDelAll(); }

Kiv::Ptr<EventConfig> AgentConfig::eventIs(Kiv::Name const& stage, Kiv::String8 const& agent) {
  // Asking again with the same agent returns the existing event; another agent gets an exception.
  if (auto existing = event(stage)) {
    if (existing->agent() != agent)
      throw Kiv::NameInUseException("event " + stage + " of agent " + existing->agent() + " asked for by agent " +
                                    agent);
    return existing;
  }
  return newEvent(stage, agent);
}

}  // namespace Stage

KIV_REGISTER_ENTITY(Stage::AgentConfig);
KIV_REGISTER_ENTITY(Stage::EventConfig);
