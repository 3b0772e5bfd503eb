/*
 * Loads an agent library, finds its entry point once at construction, and runs one agent from it
 * at a time. start makes the agent through the factory, hands it its inputs and then runs its two
 * initialization steps. stop gives up the host's reference and notes whether others still hold the
 * agent, which decides if the destructor may unload the library.
 */
#include "AgentBase/AgentHost.h"

#include <dlfcn.h>

namespace AgentBase {

namespace {
std::string loaderError() {
  char const* e = dlerror();
  return e ? e : "unknown loader error";
}
}  // namespace

AgentHost::AgentHost(std::string const& libraryPath) : path_(libraryPath) {
  // Empties the loader's pending error, so that text read later belongs to the dlopen below.
  dlerror();
  library_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library_) throw AgentLoadError("cannot load agent library " + path_ + ": " + loaderError());
  // The object the factory makes is checked to be a CAgent through its
  // run-time type before anything else touches it.
  void* symbol = dlsym(library_, pluginEntrySymbol);
  if (!symbol) {
    std::string text = path_ + " is not an agent plug-in: it has no entry point (rootFactory)";
    dlclose(library_);
    throw AgentLoadError(text);
  }
  factory_ = reinterpret_cast<RootFactory>(symbol);
}

AgentHost::~AgentHost() {
  stop();
  // An agent that is still held runs code from the library, so unloading would leave its methods
  // pointing at unmapped memory.
  if (!rootOutlivedHost_) dlclose(library_);
}

Kiv::Ptr<CAgent> const& AgentHost::start(AgentOptions const& options) {
  if (agent_) throw std::logic_error("agent " + agent_->name() + " is already running");
  auto agent = Kiv::ptr_cast<CAgent>(factory_(options.name));
  if (!agent) throw AgentLoadError("rootFactory of " + path_ + " made no AgentBase::CAgent");
  auto args = Kiv::make<ExtraArg>(Kiv::Name("extraArg"));
  for (auto const& [key, value] : options.extraArgs) args->argIs(key, value);
  agent->agentKorvelNameIs(options.agentKorvelName);
  agent->cellIdIs(options.cellId);
  agent->extraArgIs(args);
  agent->entityManagerIs(options.entityManager ? options.entityManager
                                               : Kiv::make<Korvel::EntityManager>(Kiv::Name("sysdb")));
  agent->redundancyStatusIs(options.redundancyStatus
                                ? options.redundancyStatus
                                : Kiv::make<Redundancy::RedundancyStatus>(Kiv::Name("redundancyStatus")));
  agent_ = agent;
  // The inputs above must be in place by now, as both steps may use them.
  agent_->doPreInit();
  agent_->doInit();
  return agent_;
}

void AgentHost::stop() {
  if (!agent_) return;
  // Counted before the host lets go: above 1 means that someone besides agent_ holds the agent.
  if (agent_->kivRefCount() > 1) rootOutlivedHost_ = true;
  agent_ = nullptr;
}

}  // namespace AgentBase
