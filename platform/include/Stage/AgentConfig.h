// An agent's registration with the switchover stages: one event per stage
// the agent takes part in. The agent's stage state machine marks its event
// complete once it has done its work at that stage.
#pragma once

#include "Kiv/Entity.h"

namespace Stage {

class EventConfig : public Kiv::Entity {
#define STAGE_EVENT_CONFIG_ATTRS(X)        \
  X(VALUE, Kiv::String8, agent, Agent, "") \
  X(VALUE, bool, complete, Complete, false)
  KIV_ENTITY(EventConfig, Kiv::Entity, "Stage::EventConfig", STAGE_EVENT_CONFIG_ATTRS)
#undef STAGE_EVENT_CONFIG_ATTRS
 public:
  // The name is the stage.
  explicit EventConfig(Kiv::Name const& stage, Kiv::String8 const& agent = Kiv::String8()) : Kiv::Entity(stage) {
    agentIs(agent);
  }
};

class AgentConfig : public Kiv::Entity {
#define STAGE_AGENT_CONFIG_ATTRS(X) X(COLL, Stage::EventConfig, event, Event, Kiv::Name)
  KIV_ENTITY(AgentConfig, Kiv::Entity, "Stage::AgentConfig", STAGE_AGENT_CONFIG_ATTRS)
#undef STAGE_AGENT_CONFIG_ATTRS
 public:
  explicit AgentConfig(Kiv::Name const& name) : Kiv::Entity(name) {}

  // The event of the stage, made when absent. Raises Kiv::NameInUseException
  // when the stage's event belongs to another agent.
  Kiv::Ptr<EventConfig> eventIs(Kiv::Name const& stage, Kiv::String8 const& agent);
};

}  // namespace Stage
