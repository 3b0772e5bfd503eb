#include <cstdio>
#include <cstdlib>
#include <string>

#include "AgentBase/PluginEntry.h"
#include "Glintlog/Glintlog.h"
#include "Kiv/Singleton.h"
#include "Korvel/EntityManager.h"
#include "Railmarshal/RailmarshalStateMachine.h"
#include "Railmarshal/Root.h"
#include "Railmarshal/Trace.h"
#include "SmbusClient/SmbusDir.h"
#include "Stage/AgentConfig.h"

namespace Hardware::Ucd9012::Railmarshal {

namespace {

// Used both to register the event and as the stage name given to Ucd9012SsoSm, so the two always
// agree.
constexpr char kStageName[] = "CardPowerAgents";

// The pattern must hold exactly one %u, which the compiler cannot check for a run-time pattern.
// Cell 3 turns "hardware/cell/%u/x" into "hardware/cell/3/x"; a result over 127 characters is cut.
std::string formatCell(char const* pattern, unsigned cell) {
  char buf[128];
  std::snprintf(buf, sizeof buf, pattern, cell);
  return buf;
}

// Takes its inputs from Root's fields, so config, status and entity manager must be stored before
// it is called. The fuse is stored by doMountsComplete in cell mode only.
void createSmStatic(Root* const& root) {
  root->ucd9012SmIs(root->ucd9012Config(), root->ucd9012Status(), root->ucd9012Em(), root, root->system(),
                    root->thermoPowerFuse());
}

}  // namespace

Kiv::Ptr<Root> rootFactory(Kiv::Name name) { return Kiv::make<Root>(name); }

Root::Root(Kiv::Name const& name) : AgentBase::CAgent(name) {}

// The machines go first because they hold a raw Root pointer and use the entities released after
// them.
Root::~Root() {
  ucd9012SmDel();
  ucd9012SsoSmDel();
  switchoverAgentConfigPath_.clear();
  thermoPowerFuse_ = nullptr;
  ucd9012Status_ = nullptr;
  ucd9012Config_ = nullptr;
  ucd9012Em_ = nullptr;
}

// Only the presence of the argument counts, not its value. A null argument set leaves the flag
// false.
void Root::doPreInit() {
  auto const& args = extraArg();
  dontDieOnDisconnectIs(args && args->argHas(Kiv::String8("dontDieOnDisconnect")));
}

void Root::doInit() {
  // Only the pointer is tested, so setting the variable to an empty value also turns this logging
  // off.
  if (!std::getenv("GLINTLOG_DISABLE")) {
    std::string file = name() + (std::getenv("GLINTLOGDIR") ? "" : "-%d") + ".glg";
    Glintlog::SizeSpec sizes{{8, 8, 8, 8, 8, 8, 8, 8, 8, 8}};
    Glintlog::initialize(file, sizes, nullptr, 0, 80);
  }
  auto em = entityManager();
  // A missing entity manager gives an empty group; the paths are still worked out before the check
  // further down returns.
  Kiv::Ptr<Korvel::MountGroup> group = em ? em->getMountGroup(this) : Kiv::Ptr<Korvel::MountGroup>();
  // Must come before the mode and the paths are chosen, since both depend on system().
  if (agentKorvelName().find("system") != std::string::npos) systemIs(true);

  auto smbus = Kiv::singletonIs<SmbusClient::SmbusDir>();
  smbus->sysnameIs(em ? em->sysname() : Kiv::String8());
  smbus->clientBaseNameIs(agentKorvelName());
  // The sense is inverted here: the argument asks the agent to survive a disconnect, the client is
  // told whether to die.
  smbus->dieOnDisconnectIs(!dontDieOnDisconnect());

  char const* mode = system() ? "w" : "fw";
  // The paths are kept in members because doMountsComplete must look the entities up under exactly
  // the strings mounted here.
  configPath_ = system() ? "hardware/powercontroller/config/ucd90120"
                         : formatCell("hardware/cell/%u/powercontroller/config/ucd90120", cellId());
  statusPath_ = system() ? "hardware/powercontroller/status/ucd90120"
                         : formatCell("hardware/cell/%u/powercontroller/status/ucd90120", cellId());
  if (!group) {
    RM_NAMED_TRACE(0, "no entity manager: nothing mounted");
    return;
  }
  group->doMount(Korvel::Mount{configPath_, "Hardware::Ucd9012::Config", mode});
  group->doMount(Korvel::Mount{statusPath_, "Hardware::Ucd9012::Status", mode});
  group->doMount(Korvel::Mount{"hardware/gpio/config", "Kiv::Dir", "wi"});
  group->doMount(Korvel::Mount{"environment/power/config", "Environment::Power::Config", "r"});
  group->doMount(Korvel::Mount{"environment/power/status", "Environment::Power::Status", mode});
  // Mounted under the same condition as its lookup in doMountsComplete; change both together.
  if (!system()) group->doMount(Korvel::Mount{"power/fuse/thermoPowerCtrl", "Power::SoftwareFuse", "r"});
  char sso[160];
  // Two values go into this path, so formatCell cannot build it. The cast makes the cell id match
  // %u in a variadic call.
  std::snprintf(sso, sizeof sso, "cell/%u/stage/switchover/config/inputDir/%s", unsigned(cellId()), ssoAgentName);
  switchoverAgentConfigPathIs(sso);
  group->doMount(Korvel::Mount{switchoverAgentConfigPath(), "Stage::AgentConfig", "wcf"});
  if (!system())
    group->doMount(Korvel::Mount{formatCell("cell/%u/hardware/pciDeviceStatusDir", cellId()),
                                 "Hardware::PciDeviceStatusDir", "r"});
  group->doMount(Korvel::Mount{"hardware/entmib", "EntityMib::Status", "r"});
  group->doClose(false, "", 0.0);
}

void Root::doMountsComplete(Korvel::MountStatus mountStatus, Kiv::Ptr<Korvel::EntityManager> const& mountGroup) {
  RM_NAMED_TRACE(6, "doMountsComplete");
  // Without the mounted entities nothing can start; the agent stays up and says why.
  if (mountStatus != Korvel::mountSuccess() || !mountGroup) {
    RM_NAMED_TRACE(0, "mounts failed with status " << unsigned(mountStatus) << ": controllers not started");
    return;
  }
  // These three must be stored before either branch below, as createSmStatic reads them back from
  // Root.
  ucd9012ConfigIs(mountGroup->getEntity<Config>(configPath_));
  ucd9012StatusIs(mountGroup->getEntity<Status>(statusPath_));
  ucd9012EmIs(mountGroup);
  if (!system()) {
    thermoPowerFuseIs(mountGroup->getEntity<Power::SoftwareFuse>("power/fuse/thermoPowerCtrl"));
    createSmStatic(this);
    return;
  }
  // Only system mode gets here: the start is left to the switchover stage, so a missing agent
  // configuration means no controller is started.
  auto agentConfig = mountGroup->getEntity<Stage::AgentConfig>(switchoverAgentConfigPath());
  if (!agentConfig) {
    RM_NAMED_TRACE(
        0, "no switchover agent configuration at " << switchoverAgentConfigPath() << ": controllers not started");
    return;
  }
  auto event = agentConfig->eventIs(Kiv::Name(kStageName), Kiv::String8(ssoAgentName));
  ucd9012SsoSmIs(redundancyStatus(), event, kStageName, this);
}

// Safe to repeat: if all six inputs match the current machine, that machine is returned untouched.
// Any difference builds a new one, which exists before the assignment lets go of the old one.
Kiv::Ptr<RailmarshalStateMachine> Root::ucd9012SmIs(Kiv::Ptr<Config> const& cfg, Kiv::Ptr<Status> const& ucd9012Status,
                                                    Kiv::Ptr<Korvel::EntityManager> const& entityManager, Root* root,
                                                    bool system, Kiv::Ptr<Power::SoftwareFuse> const& thermoPowerFuse) {
  auto const& sm = ucd9012Sm_;
  if (sm && sm->cfg() == cfg && sm->ucd9012Status() == ucd9012Status && sm->entityManager() == entityManager &&
      sm->root() == root && sm->system() == system && sm->thermoPowerFuse() == thermoPowerFuse)
    return sm;
  ucd9012Sm_ = newUcd9012Sm(cfg, ucd9012Status, entityManager, root, system, thermoPowerFuse);
  // The factory has already switched notifications on, so this call returns at its equality check.
  ucd9012Sm_->hasNotificationActiveIs(true);
  return ucd9012Sm_;
}

Kiv::Ptr<RailmarshalStateMachine> Root::newUcd9012Sm(Kiv::Ptr<Config> const& cfg, Kiv::Ptr<Status> const& ucd9012Status,
                                                     Kiv::Ptr<Korvel::EntityManager> const& entityManager, Root* root,
                                                     bool system,
                                                     Kiv::Ptr<Power::SoftwareFuse> const& thermoPowerFuse) {
  return RailmarshalStateMachine::RailmarshalStateMachineIs(cfg, ucd9012Status, entityManager, root, system,
                                                            thermoPowerFuse);
}

// Gives the detached machine back to the caller, with notifications off, or null if there was
// none. The destructor ignores the result, which drops that reference at once.
Kiv::Ptr<RailmarshalStateMachine> Root::ucd9012SmDel() {
  if (!ucd9012Sm_) return {};
  auto old = std::move(ucd9012Sm_);
  old->hasNotificationActiveIs(false);
  return old;
}

// Follows the same rule as ucd9012SmIs with four inputs; the stage machine is kept while all of
// them are equal.
Kiv::Ptr<Ucd9012SsoSm> Root::ucd9012SsoSmIs(Kiv::Ptr<Redundancy::RedundancyStatus const> const& redundancyStatus,
                                            Kiv::Ptr<Stage::EventConfig> const& switchoverEventConfig,
                                            Kiv::String8 const& switchoverStageName, Root* root) {
  auto const& s = ucd9012SsoSm_;
  if (s && s->redundancyStatus() == redundancyStatus && s->eventConfig() == switchoverEventConfig &&
      s->stageName() == switchoverStageName && s->root() == root)
    return s;
  ucd9012SsoSm_ = newUcd9012SsoSm(redundancyStatus, switchoverEventConfig, switchoverStageName, root);
  ucd9012SsoSm_->hasNotificationActiveIs(true);
  return ucd9012SsoSm_;
}

Kiv::Ptr<Ucd9012SsoSm> Root::newUcd9012SsoSm(Kiv::Ptr<Redundancy::RedundancyStatus const> const& redundancyStatus,
                                             Kiv::Ptr<Stage::EventConfig> const& switchoverEventConfig,
                                             Kiv::String8 const& switchoverStageName, Root* root) {
  return Ucd9012SsoSm::Ucd9012SsoSmIs(redundancyStatus, switchoverEventConfig, switchoverStageName, root);
}

Kiv::Ptr<Ucd9012SsoSm> Root::ucd9012SsoSmDel() {
  if (!ucd9012SsoSm_) return {};
  auto old = std::move(ucd9012SsoSm_);
  old->hasNotificationActiveIs(false);
  return old;
}

Kiv::Ptr<Ucd9012SsoSm> Ucd9012SsoSm::Ucd9012SsoSmIs(
    Kiv::Ptr<Redundancy::RedundancyStatus const> const& redundancyStatus,
    Kiv::Ptr<Stage::EventConfig> const& switchoverEventConfig, Kiv::String8 const& switchoverStageName, Root* root) {
  auto s = Kiv::make<Ucd9012SsoSm>(redundancyStatus, switchoverEventConfig, switchoverStageName, root);
  s->hasNotificationActiveIs(true);
  return s;
}

// root_ is set before handleInitialized runs, because createSm does nothing without it.
Ucd9012SsoSm::Ucd9012SsoSm(Kiv::Ptr<Redundancy::RedundancyStatus const> const& redundancyStatus,
                           Kiv::Ptr<Stage::EventConfig> const& switchoverEventConfig,
                           Kiv::String8 const& switchoverStageName, Root* root)
    : SsoStageSm(redundancyStatus, switchoverEventConfig, switchoverStageName), root_(root) {
  handleInitialized();
}

// Marked here, while this class's part of the object still exists; inside a destructor the call
// resolves to this class's override.
Ucd9012SsoSm::~Ucd9012SsoSm() { kivDoZombieReactors(true); }

// Repeated calls with unchanged Root fields do no harm, since ucd9012SmIs then returns the
// existing machine.
void Ucd9012SsoSm::createSm() {
  RM_TRACE(6, "virtual void Hardware::Ucd9012::Railmarshal::Ucd9012SsoSm::createSm()");
  if (root_) createSmStatic(root_);
}

// Passes on changes only, so the base class is not told the same value twice.
void Ucd9012SsoSm::hasNotificationActiveIs(bool on) {
  if (hasNotificationActive() != on) SsoStageSm::hasNotificationActiveIs(on);
}

void Ucd9012SsoSm::kivDoZombieReactors(bool on) {
  if (kivMarkedForDeletion() == on) return;
  SsoStageSm::kivDoZombieReactors(on);
  kivMarkedForDeletionIs(on);
}

}  // namespace Hardware::Ucd9012::Railmarshal

// Stands outside the namespace, hence the fully qualified factory name.
AGENTBASE_PLUGIN_ENTRY(Hardware::Ucd9012::Railmarshal::rootFactory)
