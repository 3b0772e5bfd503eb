// A plug-in whose factory, under the agent factory's entry point, makes no agent.
#include "AgentBase/PluginEntry.h"
#include "SmbusClient/SmbusDir.h"

namespace Hardware::Ucd9012::Railmarshal {

Kiv::Ptr<Kiv::Entity> rootFactory(Kiv::Name name) { return Kiv::make<SmbusClient::SmbusDir>(name); }

}  // namespace Hardware::Ucd9012::Railmarshal

AGENTBASE_PLUGIN_ENTRY(Hardware::Ucd9012::Railmarshal::rootFactory)
