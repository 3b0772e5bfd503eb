#include "Railmarshal/RailmarshalStateMachine.h"

#include <vector>

#include "Railmarshal/KivUcdCfg.h"
#include "Railmarshal/Lookup.h"
#include "Railmarshal/ReactorParts.h"
#include "Railmarshal/Root.h"
#include "Railmarshal/ReloadCausePublisher.h"
#include "Railmarshal/Trace.h"

namespace Hardware::Ucd9012::Railmarshal {

// Everything the top-level machine holds reactors on; the publisher only
// follows its switch.
struct RailmarshalStateMachine::Reactors : Parts::List<Parts::Reactor<&RailmarshalStateMachine::cfg_>,
                                                       Parts::Reactor<&RailmarshalStateMachine::ucd9012Status_>,
                                                       Parts::Machine<&RailmarshalStateMachine::reloadCausePublisher_>,
                                                       Parts::Reactor<&RailmarshalStateMachine::ucdCfg_>> {};

namespace {
// Indexed by the State value, so the order must follow the enum. Code elsewhere also compares
// states by order, as handleReadVoltage does with sanityFailed.
char const* const kStateNames[] = {"unknown",
                                   "waitForPsocInit",
                                   "readFirmwareInfo",
                                   "readConfig",
                                   "readReloadCause",
                                   "waitForControllerConfigState",
                                   "checkStatus",
                                   "initializing",
                                   "updateVoltageLimits",
                                   "waitToCheckOutputVoltages",
                                   "sanity",
                                   "sanityFailed",
                                   "running",
                                   "failed",
                                   "emergencyShutdown",
                                   "powerOff",
                                   "poweredOff",
                                   "diagsMode"};
// Indexed by the PollingState value in the same way; a new polling state needs its name at the
// matching place.
char const* const kPollingStateNames[] = {"pollingUnknown",       "pollingWaiting",           "pollingCheckStatus",
                                          "pollingCheckFaultLog", "pollingUpdateRunningTime", "pollingReadVoltage"};
}  // namespace

// The bound check keeps an out-of-range value from reading past the table: with 18 names, 17 gives
// "diagsMode" and 18 gives "invalid".
char const* stateName(RailmarshalStateMachine::State s) {
  return s < std::size(kStateNames) ? kStateNames[s] : "invalid";
}

char const* pollingStateName(RailmarshalStateMachine::PollingState s) {
  return s < std::size(kPollingStateNames) ? kPollingStateNames[s] : "invalid";
}

// Called for one name. Whether the entry is set or deleted depends on what the directory holds
// now, so a repeated notification gives the same result.
void RailmarshalStateMachine::KivCfg::onController(Kiv::Name name) {
  auto* sm = owner();
  auto cfg = watched();
  if (!sm || !cfg) return;
  if (auto c = cfg->controller(name))
    sm->ucdCfgIs(c);
  else
    sm->ucdCfgDel(name);
}

// No name is given here, so the whole directory is compared with the entry map.
void RailmarshalStateMachine::KivCfg::onControllerkivImmediate() {
  if (owner() && watched()) owner()->syncControllers();
}

void RailmarshalStateMachine::KivCfg::onBind() { owner()->syncControllers(); }

// Ignored once marked for deletion, so a machine being torn down does not start a controller.
void RailmarshalStateMachine::KivUcd9012Status::onController(Kiv::Name name) {
  if (owner() && !kivMarkedForDeletion()) owner()->handleUcd9012Status(name);
}

Kiv::Ptr<RailmarshalStateMachine> RailmarshalStateMachine::RailmarshalStateMachineIs(
    Kiv::Ptr<Config> const& cfg, Kiv::Ptr<Status> const& ucd9012Status,
    Kiv::Ptr<Korvel::EntityManager> const& entityManager, Root* root, bool system,
    Kiv::Ptr<Power::SoftwareFuse> const& thermoPowerFuse) {
  auto sm = Kiv::make<RailmarshalStateMachine>(cfg, ucd9012Status, entityManager, root, system, thermoPowerFuse);
  sm->hasNotificationActiveIs(true);
  return sm;
}

// As the reactors run no handler when made this way, the constructor has to call syncControllers
// itself. Both reactors must be bound before handleInitialized, which gives up if either directory
// is missing.
RailmarshalStateMachine::RailmarshalStateMachine(Kiv::Ptr<Config> const& cfg, Kiv::Ptr<Status> const& ucd9012Status,
                                                 Kiv::Ptr<Korvel::EntityManager> const& entityManager, Root* root,
                                                 bool system, Kiv::Ptr<Power::SoftwareFuse> const& thermoPowerFuse)
    : entityManager_(entityManager), root_(root), system_(system), thermoPowerFuse_(thermoPowerFuse) {
  // Reactors made directly on their entity run no handler.
  if (cfg) cfg_.adopt(Kiv::ReactorAttr<KivCfg>::fresh(this, cfg));
  if (ucd9012Status) ucd9012Status_.adopt(Kiv::ReactorAttr<KivUcd9012Status>::fresh(this, ucd9012Status));
  if (cfg) syncControllers();
  handleInitialized();
}

RailmarshalStateMachine::~RailmarshalStateMachine() {
  kivDoZombieReactors(true);
  Reactors::release(*this);
  reloadCausePublisherDel();
  ucdCfg_.clear();
}

// Makes the entry map match the directory. With A and B in the directory and B and C in the map, A
// is created, B is kept and C is removed.
void RailmarshalStateMachine::syncControllers() {
  auto cfg = this->cfg();
  if (!cfg) return;
  for (auto const& [name, c] : cfg->controller())
    if (c) ucdCfgIs(c);
  // Names are collected first because ucdCfgDel erases from the map, which would invalidate the
  // iterator of this loop.
  std::vector<Kiv::Name> gone;
  for (auto const& [name, entry] : ucdCfg_)
    if (!cfg->controller(name)) gone.push_back(name);
  for (auto const& name : gone) ucdCfgDel(name);
}

Kiv::Ptr<RailmarshalStateMachine::KivUcdCfg> RailmarshalStateMachine::ucdCfg(Kiv::Name const& name) const {
  return valueAt(ucdCfg_, name);
}

Kiv::Ptr<ControllerFace> RailmarshalStateMachine::controller(Kiv::Name const& name) const { return ucdCfg(name); }

// Adds or updates the entry under the controller's name; null throws. The same object changes
// nothing, while a different object under a known name is bound to the existing entry, so that
// entry's state is not rebuilt.
Kiv::Ptr<RailmarshalStateMachine::KivUcdCfg> RailmarshalStateMachine::ucdCfgIs(Kiv::Ptr<ControllerConfig> const& c) {
  if (!c)
    throw Kiv::RangeException(
        "null _ucdCfg parameter to mutator for Hardware::Ucd9012::Railmarshal::RailmarshalStateMachine::ucdCfg not "
        "allowed\"");
  Kiv::Ptr<KivUcdCfg> entry = ucdCfg(c->name());
  if (entry) {
    if (entry->ucdCfg() == c) return entry;
    entry->notifierIs(c);
  } else {
    entry = newUcdCfg(c);
    ucdCfg_[c->name()] = entry;
  }
  // An entry added or rebound late takes on the machine's current deletion mark.
  entry->kivDoZombieReactors(kivMarkedForDeletion());
  return entry;
}

// The entry gets this machine as a raw pointer, which ucdCfgDel and the destructor clear.
Kiv::Ptr<RailmarshalStateMachine::KivUcdCfg> RailmarshalStateMachine::newUcdCfg(Kiv::Ptr<ControllerConfig> const& c) {
  auto entry = Kiv::make<KivUcdCfg>(Kiv::Ptr<Kiv::ActivityConfig>(), c, this);
  entry->hasNotificationActiveIs(true);
  return entry;
}

Kiv::Ptr<ControllerConfig> RailmarshalStateMachine::ucdCfgDel(Kiv::Name const& name) {
  auto it = ucdCfg_.find(name);
  if (it == ucdCfg_.end()) return {};
  // This reference keeps the entry alive through the steps after the erase. From the erase on,
  // name must not be used: ucdCfgDelAll passes a reference to the map's own key, which is
  // destroyed with the node.
  Kiv::Ptr<KivUcdCfg> entry = it->second;
  ucdCfg_.erase(it);
  entry->kivDoZombieReactors(true);
  entry->railmarshalStateMachineIs(nullptr);
  entry->hasNotificationActiveIs(false);
  return entry->ucdCfg();
}

void RailmarshalStateMachine::ucdCfgDelAll() {
  while (!ucdCfg_.empty()) ucdCfgDel(ucdCfg_.begin()->first);
}

void RailmarshalStateMachine::kiv_handleUcdCfg(Kiv::Ptr<KivUcdCfg> const& entry) { entry->doCleanup(); }

void RailmarshalStateMachine::handleInitialized() {
  // Set even if the check below gives up, and it opens the gate in handleUcd9012Status.
  initializedIs(true);
  // Without both directories nothing can start; the agent stays up and says why.
  if (!cfg() || !ucd9012Status()) {
    RM_TRACE(0, "no " << (cfg() ? "status" : "configuration") << " directory: controllers not started");
    return;
  }
  reloadCausePublisherIs(this);
  // The loop works on its own references, so a change to ucdCfg_ while an entry starts can neither
  // break the iteration nor free the entry.
  std::vector<Kiv::Ptr<KivUcdCfg>> entries;
  for (auto const& [name, entry] : ucdCfg_) entries.push_back(entry);
  for (auto const& entry : entries) {
    // Set before the entry starts. One main controller is enough, and nothing here sets it back to
    // false.
    if (entry->ucdCfg() && entry->ucdCfg()->isMainController() && root_) root_->isTollvikPlatformIs(true);
    entry->handleInitialized();
  }
  RM_TRACE(6, "In the top level "
                  << "handleInitialized");
}

void RailmarshalStateMachine::handleUcd9012Status(Kiv::Name const& name) {
  // Earlier notifications can be dropped because handleInitialized starts the entries present at
  // that time itself.
  if (!initialized_) return;
  RM_TRACE(6, name << ": "
                   << "handleUcd9012Status");
  auto entry = ucdCfg(name);
  if (!entry) return;
  // A removed status also arrives here, and then nothing is started.
  if (ucd9012Status() && ucd9012Status()->controller(name)) entry->handleInitialized();
}

// Keeps the current publisher if it already serves this machine, otherwise replaces it.
Kiv::Ptr<ReloadCausePublisher> RailmarshalStateMachine::reloadCausePublisherIs(RailmarshalStateMachine* sm) {
  if (reloadCausePublisher_ && reloadCausePublisher_->railmarshalStateMachine() == sm) return reloadCausePublisher_;
  reloadCausePublisher_ = newReloadCausePublisher(sm);
  reloadCausePublisher_->hasNotificationActiveIs(true);
  return reloadCausePublisher_;
}

Kiv::Ptr<ReloadCausePublisher> RailmarshalStateMachine::newReloadCausePublisher(RailmarshalStateMachine* sm) {
  return ReloadCausePublisher::ReloadCausePublisherIs(sm);
}

Kiv::Ptr<ReloadCausePublisher> RailmarshalStateMachine::reloadCausePublisherDel() {
  if (!reloadCausePublisher_) return {};
  auto old = std::move(reloadCausePublisher_);
  old->hasNotificationActiveIs(false);
  return old;
}

void RailmarshalStateMachine::resetCauseMounterIs(Kiv::Ptr<ResetCauseSm::ResetCauseMounter> const& m) {
  if (resetCauseMounter_ != m) resetCauseMounter_ = m;
}

void RailmarshalStateMachine::hasNotificationActiveIs(bool on) {
  if (hasNotificationActive_ == on) return;
  hasNotificationActive_ = on;
  Reactors::hasNotificationActiveIs(*this, on);
}

void RailmarshalStateMachine::kivDoZombieReactors(bool on) {
  if (kivMarkedForDeletion() == on) return;
  Reactors::kivDoZombieReactors(*this, on);
  kivMarkedForDeletionIs(on);
}

}  // namespace Hardware::Ucd9012::Railmarshal
