// The agent's extra command-line arguments: values by key.
#pragma once

#include "Kiv/Entity.h"

namespace AgentBase {

class ExtraArg : public Kiv::Entity {
#define AGENT_EXTRA_ARG_ATTRS(X) X(VCOLL, Kiv::String8, arg, Arg, Kiv::String8)
  KIV_ENTITY(ExtraArg, Kiv::Entity, "AgentBase::ExtraArg", AGENT_EXTRA_ARG_ATTRS)
#undef AGENT_EXTRA_ARG_ATTRS
 public:
  explicit ExtraArg(Kiv::Name const& name) : Kiv::Entity(name) {}
};

}  // namespace AgentBase
