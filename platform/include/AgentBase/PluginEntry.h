// How the host reaches a plug-in's root factory. The factory returns a pointer
// to the plug-in's own root class, a type the host cannot name; so the plug-in
// also defines this one entry point, of a type the host knows, that calls it.
// The host then calls the factory through its own type, never through a
// pointer of another function type.
#pragma once

#include "Kiv/Types.h"
#include "Kiv/Ptr.h"

namespace AgentBase {

// Defined by each plug-in with AGENTBASE_PLUGIN_ENTRY; its mangled name is
// AgentHost::pluginEntrySymbol.
Kiv::Ptr<Kiv::PtrInterface> pluginRoot(Kiv::Name name);

}  // namespace AgentBase

#define AGENTBASE_PLUGIN_ENTRY(factory) \
  Kiv::Ptr<Kiv::PtrInterface> AgentBase::pluginRoot(Kiv::Name name) { return factory(name); }
