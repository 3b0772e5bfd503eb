// Hosts one agent plug-in: loads the library, makes its root through the
// exported factory, gives the root its attributes and drives its start-up
// hooks. The caller runs Kiv::eventLoop(), from which the mount completion
// (doMountsComplete) and all later work of the agent arrive.
#pragma once

#include <map>
#include <stdexcept>
#include <string>

#include "AgentBase/CAgent.h"
#include "AgentBase/PluginEntry.h"

namespace AgentBase {

// A library that cannot be loaded, lacks the factory, or whose factory makes
// no agent; the text carries the loader's message.
class AgentLoadError : public std::runtime_error {
 public:
  explicit AgentLoadError(std::string const& what) : std::runtime_error(what) {}
};

// What the platform gives the agent. A null entity manager or redundancy
// status is replaced by a new one (system name "sysdb", mode active).
struct AgentOptions {
  Kiv::Name name = "Railmarshal";
  Kiv::String8 agentKorvelName = "Railmarshal";
  Kiv::U16 cellId = 0;
  std::map<Kiv::String8, Kiv::String8> extraArgs;
  Kiv::Ptr<Korvel::EntityManager> entityManager;
  Kiv::Ptr<Redundancy::RedundancyStatus> redundancyStatus;
};

class AgentHost {
 public:
  // The mangled name of AgentBase::pluginRoot(Kiv::Name), which calls the
  // plug-in's rootFactory (PluginEntry.h).
  static constexpr char const* pluginEntrySymbol = "_ZN9AgentBase10pluginRootEN3Kiv4NameE";

  // Loads the library and resolves the factory; throws AgentLoadError.
  explicit AgentHost(std::string const& libraryPath);
  // Stops the agent, then unloads the library, unless the root was still held
  // elsewhere when it was released: its code must then stay mapped.
  ~AgentHost();
  AgentHost(AgentHost const&) = delete;
  AgentHost& operator=(AgentHost const&) = delete;

  // Makes the root, sets its attributes and runs doPreInit and doInit. Throws
  // AgentLoadError when the factory gives no agent, std::logic_error when an
  // agent is already running.
  Kiv::Ptr<CAgent> const& start(AgentOptions const& options);
  // Releases the root. Its library stays loaded until the host goes.
  void stop();

  Kiv::Ptr<CAgent> const& agent() const { return agent_; }
  std::string const& libraryPath() const { return path_; }

 private:
  using RootFactory = decltype(&pluginRoot);

  std::string path_;
  void* library_ = nullptr;
  RootFactory factory_ = nullptr;
  Kiv::Ptr<CAgent> agent_;
  bool rootOutlivedHost_ = false;
};

}  // namespace AgentBase
