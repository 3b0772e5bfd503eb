// The agent base class: what the agent host sets on an agent's root entity
// before it drives the hooks doPreInit, doInit and, when the mounts asked for
// in doInit complete, doMountsComplete.
#pragma once

#include "AgentBase/ExtraArg.h"
#include "Korvel/EntityManager.h"
#include "Redundancy/RedundancyStatus.h"

namespace AgentBase {

class CAgent : public Korvel::Mounter {
#define AGENT_CAGENT_ATTRS(X)                                    \
  X(VALUE, Kiv::String8, agentKorvelName, AgentKorvelName, "")   \
  X(PTR, AgentBase::ExtraArg, extraArg, ExtraArg, 0)             \
  X(PTR, Korvel::EntityManager, entityManager, EntityManager, 0) \
  X(VALUE, Kiv::U16, cellId, CellId, 0)                          \
  X(PTR, Redundancy::RedundancyStatus, redundancyStatus, RedundancyStatus, 0)
  KIV_ENTITY(CAgent, Korvel::Mounter, "AgentBase::CAgent", AGENT_CAGENT_ATTRS)
#undef AGENT_CAGENT_ATTRS
 public:
  explicit CAgent(Kiv::Name const& name) : Korvel::Mounter(name) {}

  virtual void doPreInit() {}
  virtual void doInit() {}
};

}  // namespace AgentBase
