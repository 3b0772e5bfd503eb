// A stand-in agent plug-in. Its root records the hooks it got, and what it
// saw of the platform's process-wide objects, in attributes that the test
// reads back through reflection.
#include <cstdint>
#include <string>

#include "AgentBase/CAgent.h"
#include "AgentBase/PluginEntry.h"
#include "Kiv/Clock.h"
#include "Kiv/Singleton.h"
#include "Korvel/Database.h"
#include "SmbusClient/SmbusDir.h"
#include "Stage/AgentConfig.h"

namespace Hardware::Ucd9012::Railmarshal {

class Root : public AgentBase::CAgent {
#define TEST_ROOT_ATTRS(X)                                                            \
  X(VALUE, Kiv::String8, hooks, Hooks, "")                                            \
  X(VALUE, Kiv::U64, activityManager, ActivityManager, 0)                             \
  X(VALUE, Kiv::U64, database, Database, 0)                                           \
  X(VALUE, Korvel::MountStatus, mountStatus, MountStatus, Korvel::mountStatusUnknown) \
  X(VALUE, bool, agentConfigFound, AgentConfigFound, false)
  KIV_ENTITY(Root, AgentBase::CAgent, "Test::Root", TEST_ROOT_ATTRS)
#undef TEST_ROOT_ATTRS
 public:
  using CAgent::CAgent;
  // Leaves a mark in the state database: the test sees that the root went
  // before its code was unloaded.
  ~Root() override {
    Korvel::database().newEntity<SmbusClient::SmbusDir>("test/rootDestroyed")->clientBaseNameIs(name());
  }

  void doPreInit() override { hook("doPreInit"); }

  void doInit() override {
    hook("doInit");
    activityManagerIs(reinterpret_cast<std::uintptr_t>(Kiv::activityManager()));
    databaseIs(reinterpret_cast<std::uintptr_t>(&Korvel::database()));
    auto smbus = Kiv::singletonIs<SmbusClient::SmbusDir>();
    smbus->sysnameIs(entityManager()->sysname());
    smbus->clientBaseNameIs(agentKorvelName());
    smbus->dieOnDisconnectIs(!extraArg()->argHas("dontDieOnDisconnect"));
    auto group = entityManager()->getMountGroup(this);
    group->doMount({agentConfigPath(), "Stage::AgentConfig", "wcf"});
    group->doMount({"hardware/entmib", "Redundancy::RedundancyStatus", "r"});
    group->doClose(false, "", 0.0);
  }

  void doMountsComplete(Korvel::MountStatus status, Kiv::Ptr<Korvel::EntityManager> const& em) override {
    hook("doMountsComplete");
    mountStatusIs(status);
    agentConfigFoundIs(bool(em->getEntity<Stage::AgentConfig>(agentConfigPath())));
  }

 private:
  void hook(char const* name) { hooksIs(Kiv::String8(hooks().empty() ? std::string(name) : hooks() + " " + name)); }
  std::string agentConfigPath() const {
    return "cell/" + std::to_string(cellId()) + "/stage/switchover/config/inputDir/TestAgent";
  }
};

Kiv::Ptr<Root> rootFactory(Kiv::Name name) { return Kiv::make<Root>(name); }

}  // namespace Hardware::Ucd9012::Railmarshal

AGENTBASE_PLUGIN_ENTRY(Hardware::Ucd9012::Railmarshal::rootFactory)
