// A plug-in whose factory, under the agent factory's name, makes no agent.
#include "SmbusClient/SmbusDir.h"

namespace Hardware::Ucd9012::Railmarshal {

Kiv::Ptr<Kiv::Entity> rootFactory(Kiv::Name name) { return Kiv::make<SmbusClient::SmbusDir>(name); }

}  // namespace Hardware::Ucd9012::Railmarshal
