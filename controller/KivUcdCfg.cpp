// The controller object: construction, configuration reactions, the reset-pin
// bring-up, the one-time set-up, its owned collections and its teardown.
#include "Railmarshal/KivUcdCfg.h"

#include <algorithm>
#include <string_view>

#include "Railmarshal/KivRail.h"
#include "Railmarshal/Lookup.h"
#include "Railmarshal/PsocHelper.h"
#include "Railmarshal/PsocReloadCauseSm.h"
#include "Railmarshal/ReactorParts.h"
#include "Railmarshal/RequestOps.h"
#include "Railmarshal/Trace.h"
#include "Railmarshal/Ucd9012DiagStateMachine.h"
#include "Railmarshal/Ucd9012Helper.h"
#include "Railmarshal/Ucd9012ReloadCauseSm.h"
#include "Railmarshal/Ucd9032Helper.h"

namespace Hardware::Ucd9012::Railmarshal {

using KivUcdCfg = RailmarshalStateMachine::KivUcdCfg;

// Names a request that lives in the model helper, reached through controllerHelper_, so that it
// can stand in the same list as the controller's own requests.
template <auto Member>
using HelperRequest = Parts::HeldRequest<&KivUcdCfg::controllerHelper_, Member>;

// Everything the controller holds reactors on. The requests are made in this
// order at set-up (their names count up on the bus) and cancelled in it.
// clang-format off
struct KivUcdCfg::Reactors : Parts::List<
    Parts::Machine<&KivUcdCfg::ucd9012ShutdownSm_>,
    Parts::Reactor<&KivUcdCfg::resetGpioPinStatus_>,
    Parts::Timer<&KivUcdCfg::clock_>,
    Parts::Timer<&KivUcdCfg::failedOvraRequestRetryClock_>,
    Parts::Timer<&KivUcdCfg::pollingClock_>,
    Parts::Reactor<&KivUcdCfg::marginVoltReq_>,
    Parts::Request<&KivUcdCfg::readHardwareConfigRequest_>,
    Parts::Request<&KivUcdCfg::updateVoltageLimitsRequest_>,
    Parts::Request<&KivUcdCfg::readRailsRequest_>,
    Parts::Request<&KivUcdCfg::clearFaultsRequest_>,
    Parts::Request<&KivUcdCfg::readStatusRequest_>,
    Parts::Request<&KivUcdCfg::readStatusDetailRequest_>,
    HelperRequest<&BaseHelper::readMfrStatusDetailRequest_>,
    Parts::Request<&KivUcdCfg::powerOnRequest_>,
    Parts::Request<&KivUcdCfg::powerOffRequest_>,
    Parts::Request<&KivUcdCfg::debugPowerOffRequest_>,
    Parts::Request<&KivUcdCfg::onOffConfigRequest_>,
    Parts::Request<&KivUcdCfg::writeRunningTimeRequest_>,
    HelperRequest<&BaseHelper::readFirmwareInfoRequest_>,
    Parts::Reactor<&KivUcdCfg::functionalOpMode_>,
    Parts::Reactor<&KivUcdCfg::rail_>,
    Parts::Machine<&KivUcdCfg::diagStateMachine_>,
    // On the EEPROM's own bus: made and cancelled apart.
    Parts::Reactor<&KivUcdCfg::readKernelPanicEepromRequest_>,
    Parts::Reactor<&KivUcdCfg::clearKernelPanicEepromRequest_>> {};
// clang-format on

KivUcdCfg::KivUcdCfg(Kiv::Ptr<Kiv::ActivityConfig> const& activity, Kiv::Ptr<ControllerConfig> const& notifier,
                     RailmarshalStateMachine* railmarshalStateMachine)
    : Reactor(notifier, railmarshalStateMachine), kivFwkActivity_(activity) {
  // The bring-up runs before the object hears of the configuration's changes.
  isRegisteredNotifieeIs(false);
  // The object is not registered yet, so a ready flag raised in here brings no call of
  // handleReady; the handleInitialized at the end of the constructor does that work.
  if (notifier) handleConfigReady();
  isRegisteredNotifieeIs(true);
  for (Kiv::U8 i = 0; i < writeRunningTimeBuffer_.size(); ++i) writeRunningTimeBuffer_[RunningTimeArrayIndex(i)] = 0;
  // Rails and mode entries that existed before registration were not announced to this object, so
  // they are picked up in one sweep.
  if (notifier) mirrorConfiguration();
  // Does nothing if the configuration is not ready, for example while the reset pin still reads
  // non-zero; a later handleReady then completes the set-up.
  handleInitialized();
}

// Marking comes first because it runs the cleanup, which needs the reactors and the helper still
// in place. The parts are released after that, and the machines held in their own attributes go
// last. If the object was marked earlier, the first call returns at once and only the releasing
// remains.
KivUcdCfg::~KivUcdCfg() {
  kivDoZombieReactors(true);
  Reactors::release(*this);
  ucd9012ShutdownSmDel();
  ucd9012ReloadCauseSmDel();
  psocReloadCauseSmDel();
  diagStateMachineDelAll();
}

Kiv::Name const& KivUcdCfg::name() const {
  // The method returns a reference, so the unbound case needs a name that outlives the call.
  static Kiv::Name const none;
  // notifierIs binds nothing but a ControllerConfig.
  auto const* cfg = static_cast<ControllerConfig const*>(kivNotifier().ptr());
  return cfg ? cfg->name() : none;
}

// Goes by the model name, whereas newHelper goes by the configuration's type. A new Psoc model has
// to satisfy both tests to get the settle time and power-on path as well as the Psoc helper.
bool KivUcdCfg::isPsoc() const { return ucdCfg() && ucdCfg()->modelName().find("Psoc") != std::string::npos; }

void KivUcdCfg::controllerHelperIs(Kiv::Ptr<BaseHelper> const& h) { controllerHelper_ = h; }

// ---- configuration reactions

void KivUcdCfg::notifierIs(Kiv::Ptr<Kiv::PtrInterface const> const& p) {
  // An object of another type casts to null and is treated like an unbinding, which is what lets
  // name() use a plain static_cast.
  auto const* cfg = dynamic_cast<ControllerConfig const*>(p.ptr());
  if (cfg == watched().ptr()) return;
  Kiv::PtrInterface::NotifieeConst::notifierIs(Kiv::Ptr<Kiv::PtrInterface const>(cfg));
  // The values a new configuration already holds count as changes, so the reactions are run by
  // hand. The order matters: the first call may raise ready, the second does the set-up that needs
  // it, and the controller-state decision returns without effect until the set-up is done.
  if (cfg && !kivMarkedForDeletion()) {
    handleConfigReady();
    handleReady();
    handleControllerConfigState();
    handleDebugPowerOff();
    handleChipOperationalMode();
  }
  // Done for an object marked for deletion too; the reactors made here take over that mark.
  if (cfg) mirrorConfiguration();
  if (cfg && !kivMarkedForDeletion()) handleReadVoltage();
  isRegisteredNotifieeIs(true);
}

// This and the reactions below drop changes that arrive once the object is marked for deletion,
// when its requests have already been cancelled.
void KivUcdCfg::onControllerState() {
  if (!kivMarkedForDeletion()) handleControllerConfigState();
}
void KivUcdCfg::onGenerationIdReadVoltage() {
  if (!kivMarkedForDeletion()) handleReadVoltage();
}
void KivUcdCfg::onOperationalMode() {
  if (!kivMarkedForDeletion()) handleChipOperationalMode();
}
void KivUcdCfg::onConfigReady() {
  if (!kivMarkedForDeletion()) handleConfigReady();
}
void KivUcdCfg::onReady() {
  if (!kivMarkedForDeletion()) handleReady();
}
void KivUcdCfg::onDebugPowerOff() {
  if (!kivMarkedForDeletion()) handleDebugPowerOff();
}

// The notification carries only the id, so looking it up tells an added or replaced rail from a
// removed one.
void KivUcdCfg::onVoltageRail(Kiv::U8 id) {
  if (auto r = ucdCfg()->voltageRail(id))
    railIs(r);
  else
    railDel(id);
}

void KivUcdCfg::onDiagModeConfig(Kiv::Name name) {
  if (auto m = ucdCfg()->diagModeConfig(name))
    functionalOpModeIs(m);
  else
    functionalOpModeDel(name);
}

// Brings rail_ level with the whole configuration: present rails are added or re-pointed, then
// those the configuration no longer has are removed. If it holds rails 1 and 3 while rail_ holds 1
// and 2, rail 3 is added and rail 2 deleted.
void KivUcdCfg::onVoltageRailkivImmediate() {
  for (auto const& [id, r] : ucdCfg()->voltageRail()) railIs(r);
  std::vector<Kiv::U8> gone;
  for (auto const& [id, r] : rail_)
    if (!ucdCfg()->voltageRail(id)) gone.push_back(id);
  // railDel erases from rail_, which would invalidate the iterator of the loop above, so the ids
  // are collected first and deleted here.
  for (auto id : gone) railDel(id);
}

// The same two-step sweep as for the rails, keyed by name.
void KivUcdCfg::onDiagModeConfigkivImmediate() {
  for (auto const& [n, m] : ucdCfg()->diagModeConfig()) functionalOpModeIs(m);
  std::vector<Kiv::Name> gone;
  for (auto const& [n, r] : functionalOpMode_)
    if (!ucdCfg()->diagModeConfig(n)) gone.push_back(n);
  for (auto const& n : gone) functionalOpModeDel(n);
}

void KivUcdCfg::mirrorConfiguration() {
  onDiagModeConfigkivImmediate();
  onVoltageRailkivImmediate();
}

// ---- reset-pin bring-up

void KivUcdCfg::handleConfigReady() {
  RM_NAMED_TRACE(6, "handleConfigReady");
  auto cfg = ucdCfg();
  if (!cfg->configReady()) return;
  // With both pin entries present, the pin is driven to 0 and ready waits until the status reads
  // 0. If either is absent there is no level to wait for, and ready is raised at once.
  if (cfg->resetPinStatus() && cfg->resetPinConfig()) {
    resetGpioPinStatusIs(cfg->resetPinStatus());
    cfg->resetPinConfig()->valueIs(0);
    // The pin may already read 0, in which case there is no change to wait for, so the present
    // value is checked straight away.
    handleResetGpioStatus();
    return;
  }
  cfg->readyIs(true);
}

void KivUcdCfg::handleResetGpioStatus() {
  RM_NAMED_TRACE(6, "handleResetGpioStatus");
  auto pin = resetGpioPinStatus();
  if (!pin) return;
  RM_NAMED_TRACE(3, "reset gpio status value " << unsigned(pin->value()));
  // Ready is only raised here: a pin that later reads non-zero leaves the flag as it is.
  if (pin->value() == 0) ucdCfg()->readyIs(true);
}

void KivUcdCfg::handleReady() {
  RM_NAMED_TRACE(6, "handleReady");
  if (ucdCfg()->ready()) handleInitialized();
}

// ---- one-time set-up

namespace {

// Gives the helpers' differing factory functions one signature, so that a plain function pointer
// in the table can hold any of them.
template <auto Is>
Kiv::Ptr<BaseHelper> helperOf(KivUcdCfg* chipSm) {
  return Is(chipSm);
}

// The model helper of each kind of controller configuration, by the
// configuration's type.
struct HelperKind {
  char const* configType;
  char const* helper;
  Kiv::Ptr<BaseHelper> (*make)(KivUcdCfg*);
};

// Rows are matched on the exact type name. A new kind of configuration needs its own row; without
// one newHelper returns null and handleInitialized leaves the controller without set-up.
HelperKind const helperKinds[] = {
    {Ucd9012ControllerConfig::kivStaticTypeName(), "Ucd9012Helper", helperOf<&Ucd9012Helper::Ucd9012HelperIs>},
    {Ucd9032ControllerConfig::kivStaticTypeName(), "Ucd9032Helper", helperOf<&Ucd9032Helper::Ucd9032HelperIs>},
    {PsocControllerConfig::kivStaticTypeName(), "PsocHelper", helperOf<&PsocHelper::PsocHelperIs>},
};

}  // namespace

Kiv::Ptr<BaseHelper> KivUcdCfg::newHelper() const {
  if (!ucdCfg()) return {};
  std::string_view type = ucdCfg()->kivTypeName();
  for (auto const& k : helperKinds) {
    if (type != k.configType) continue;
    RM_NAMED_TRACE(6, k.helper << " has been created");
    // The helper works on the controller through a non-const pointer, while this method is const,
    // hence the cast.
    return k.make(const_cast<KivUcdCfg*>(this));
  }
  return {};
}

// The one-time set-up. It is called whenever a precondition may have become true and returns
// quietly until all hold: the parent state machine initialized, the configuration ready and a
// status entry under this controller's name. Once initialized, further calls do nothing, so
// requests and timers are not made twice.
void KivUcdCfg::handleInitialized() {
  auto* top = railmarshalStateMachine();
  if (!top || !top->initialized() || !ucdCfg() || !ucdCfg()->ready()) return;
  auto status = top->ucd9012Status() ? top->ucd9012Status()->controller(name()) : Kiv::Ptr<ControllerStatus>();
  if (!status || initialized()) return;
  auto cfg = ucdCfg();
  RM_NAMED_TRACE(6, "handleInitialized");
  RM_NAMED_TRACE(3, "Model Name: " << cfg->modelName());
  // Helper and bus are both checked before any member is changed, so a refused set-up leaves
  // nothing half made and a later call can try again.
  auto helper = newHelper();
  if (!helper) {
    RM_NAMED_TRACE(0, "configuration type " << cfg->kivTypeName() << " matches no controller model, not set up");
    return;
  }
  if (!cfg->busDesc()) {
    RM_NAMED_TRACE(0, "configuration names no bus, not set up");
    return;
  }
  // Must precede makeRequests, because two of the listed requests are members of the helper.
  controllerHelperIs(helper);
  auto bus = cfg->busDesc()->ovra();
  // The loop adds at most one entry per rail, so this is room enough for all of them.
  railBuffers_.reserve(cfg->voltageRail().size());
  for (auto const& [id, rail] : cfg->voltageRail()) {
    // PMBus pages count from 0, so rail 1 is on page 0 and rail 4 on page 3. For id 0 the
    // subtraction gives 255 in eight bits, which PMBus takes as all pages at once.
    if (id == 0) {
      RM_NAMED_TRACE(0, "rail id 0 has no PMBus page of its own, rail left out");
      continue;
    }
    // Each rail has a request of its own, so margining one rail does not reset the request of
    // another. Rails added after set-up get neither a request nor a table entry here, and KivRail
    // does not margin them.
    marginVoltageRequestIs(id, bus->newRequest());
    marginVoltageRequest(id)->stateIs(Kiv::Request::stateReset);
    buffersIs(id);
    pageIs(id, static_cast<Kiv::U8>(id - 1));
    helper->pageIs(id, static_cast<Kiv::U8>(id - 1));
    linearExponentIs(id, 0);
    voltageValueIs(id, 0);
  }
  auto const& clockOfActivity = Kiv::activityManager()->clock();
  clockIs(clockOfActivity);
  // All three timers start disarmed; the states and the polling cycle give them a time when they
  // need one.
  clockReactor()->timeMinIs(Kiv::kInfinity);
  failedOvraRequestRetryClockIs(clockOfActivity);
  failedOvraRequestRetryClockReactor()->timeMinIs(Kiv::kInfinity);
  pollingClockIs(clockOfActivity);
  pollingClockReactor()->timeMinIs(Kiv::kInfinity);
  Reactors::makeRequests(*this, bus);
  // Has to be in place before the first state is entered, since the states publish power status
  // and Psoc progress through it.
  ucd9012StatusIs(status);
  diagnosticsEntriesIs();
  // The kernel-panic EEPROM is optional. Without it both requests stay null, and the read and
  // erase methods return at once.
  if (auto eeprom = cfg->kernelPanicEepromOvra()) {
    RM_NAMED_TRACE(5, "creating OvraRequest for read and clear kernel panic eeprom");
    readKernelPanicEepromRequestIs(eeprom->ovra()->newRequest());
    clearKernelPanicEepromRequestIs(eeprom->ovra()->newRequest());
  }
  // Must come before stateIs: handleState returns at once on an uninitialized controller, so the
  // state would change without the settle timer being armed, and the start-up would stop there.
  initializedIs(true);
  stateIs(RailmarshalStateMachine::waitForPsocInit);
  // With a system present the shutdown machine is not made here, in line with the
  // emergencyShutdown state, which also takes a different path when there is a system.
  if (cfg->shutdownEnabled() && !top->system()) ucd9012ShutdownSmIs(name(), cfg, top->thermoPowerFuse());
}

// Creates the diagnostics entries under the controller's own name, the key under which
// enterDiagsMode looks them up.
void KivUcdCfg::diagnosticsEntriesIs() {
  auto modeConfig = ucdCfg()->diagModeConfigIs(name());
  modeConfig->diagCommandConfigIs(name());
  ucd9012Status_->diagStatusIs(name());
}

// ---- per-rail tables

namespace {

// Binary search for the first entry whose id is not less than the given one; it relies on the
// table being sorted by id. It is a template so that it serves const and non-const tables alike.
template <class Buffers>
auto firstNotBelow(Buffers& all, Kiv::U8 id) {
  return std::lower_bound(all.begin(), all.end(), id, [](auto const& b, Kiv::U8 k) { return b.id < k; });
}

}  // namespace

// Null when the rail has no entry. The pointer goes into a vector, so it must not be kept across a
// buffersIs call that may insert.
KivUcdCfg::RailBuffers const* KivUcdCfg::buffers(Kiv::U8 id) const {
  auto it = firstNotBelow(railBuffers_, id);
  return it != railBuffers_.end() && it->id == id ? &*it : nullptr;
}

KivUcdCfg::RailBuffers& KivUcdCfg::buffersIs(Kiv::U8 id) {
  auto it = firstNotBelow(railBuffers_, id);
  // Inserting at the found position keeps the table sorted. With ids 1 and 3 present, a search for
  // 2 stops at 3 and the new entry goes in before it. An entry that already exists is returned
  // with its values untouched.
  if (it == railBuffers_.end() || it->id != id) it = railBuffers_.insert(it, RailBuffers{.id = id});
  return *it;
}

Kiv::U8 KivUcdCfg::page(Kiv::U8 id) const { return bufferedOr(id, &RailBuffers::page); }

int KivUcdCfg::linearExponent(Kiv::U8 id) const { return bufferedOr(id, &RailBuffers::linearExponent); }

// The table holds the value in the byte order of the bus, so it is converted on every read.
Kiv::U16 KivUcdCfg::voltageValue(Kiv::U8 id) const { return fromWire(bufferedOr(id, &RailBuffers::voltageValue)); }

StatusVoltageOut KivUcdCfg::statusVoltageOutRegister(Kiv::U8 id) const {
  return bufferedOr(id, &RailBuffers::statusVoltageOut);
}

StatusCurrentOut KivUcdCfg::statusCurrentOutRegister(Kiv::U8 id) const {
  return bufferedOr(id, &RailBuffers::statusCurrentOut);
}

// ---- rails and margin requests

Kiv::Ptr<RailFace> KivUcdCfg::railReactor(Kiv::U8 id) const { return valueAt(rail_, id); }

Kiv::Ptr<VoltageRailConfig> KivUcdCfg::rail(Kiv::U8 id) const {
  auto r = valueAt(rail_, id);
  return r ? r->watched() : Kiv::Ptr<VoltageRailConfig>();
}

// Keeps one reactor per rail id. A known id has its reactor re-pointed to the new entry, which
// preserves its state, such as a held margin; an unknown id gets a new reactor, and null throws.
void KivUcdCfg::railIs(Kiv::Ptr<VoltageRailConfig const> const& r) {
  if (!r) {
    throw Kiv::RangeException(
        "null _rail parameter to mutator for "
        "Hardware::Ucd9012::Railmarshal::RailmarshalStateMachine::KivUcdCfg::rail not allowed\"");
  }
  if (auto existing = valueAt(rail_, r->id())) {
    // Re-pointing runs nothing: the rail reactor reacts to its environment only.
    existing->notifierIs(r);
    return;
  }
  auto reactor = Kiv::make<KivRail>(r, this);
  reactor->hasNotificationActiveIs(true);
  // A rail that arrives while the controller is marked for deletion gets the same mark, so it does
  // not stay active on its own.
  reactor->kivDoZombieReactors(kivMarkedForDeletion());
  rail_[r->id()] = reactor;
}

// The local pointer keeps the reactor alive after it leaves the map. It is marked before its owner
// is cleared, and a reactor someone else still holds is left with no way back to this controller.
// Returns the rail's configuration, or null for an unknown id.
Kiv::Ptr<VoltageRailConfig> KivUcdCfg::railDel(Kiv::U8 id) {
  auto it = rail_.find(id);
  if (it == rail_.end()) return {};
  auto reactor = it->second;
  rail_.erase(it);
  reactor->kivDoZombieReactors(true);
  reactor->ownerIs(nullptr);
  reactor->hasNotificationActiveIs(false);
  return reactor->watched();
}

KivUcdCfg::RequestPtr KivUcdCfg::marginVoltageRequest(Kiv::U8 id) const { return valueAt(marginVoltageRequest_, id); }

// Keeps the request and the reactor watching it in step: null removes both, a replacement
// re-points the existing reactor, and a first request makes a new one.
void KivUcdCfg::marginVoltageRequestIs(Kiv::U8 id, RequestPtr const& r) {
  if (marginVoltageRequest(id) == r) return;
  if (!r) {
    marginVoltageRequest_.erase(id);
    if (auto it = marginVoltReq_.find(id); it != marginVoltReq_.end()) {
      it->second->kivDoZombieReactors(true);
      it->second->ownerIs(nullptr);
      marginVoltReq_.erase(it);
    }
    return;
  }
  // Stored before the reactor is pointed at it, because handleMarginVoltReq finds the request by
  // rail id in this map.
  marginVoltageRequest_[id] = r;
  if (auto it = marginVoltReq_.find(id); it != marginVoltReq_.end()) {
    it->second->notifierIs(r);
    return;
  }
  auto reactor = Kiv::make<KivMarginVoltReq>(r, this, id);
  reactor->hasNotificationActiveIs(true);
  reactor->kivDoZombieReactors(kivMarkedForDeletion());
  marginVoltReq_[id] = reactor;
}

// ---- diagnostics mode configurations and machines

Kiv::Ptr<Ucd9012DiagModeConfig> KivUcdCfg::functionalOpMode(Kiv::Name const& n) const {
  auto it = functionalOpMode_.find(n);
  return it == functionalOpMode_.end() ? Kiv::Ptr<Ucd9012DiagModeConfig>() : it->second->watched();
}

// Works like railIs, with the entry's name as the key.
void KivUcdCfg::functionalOpModeIs(Kiv::Ptr<Ucd9012DiagModeConfig const> const& m) {
  if (!m) {
    throw Kiv::RangeException(
        "null _functionalOpMode parameter to mutator for "
        "Hardware::Ucd9012::Railmarshal::RailmarshalStateMachine::KivUcdCfg::functionalOpMode not allowed\"");
  }
  if (auto it = functionalOpMode_.find(m->name()); it != functionalOpMode_.end()) {
    it->second->notifierIs(m);
    return;
  }
  auto reactor = Kiv::make<KivFunctionalOpMode>(m, this);
  reactor->hasNotificationActiveIs(true);
  reactor->kivDoZombieReactors(kivMarkedForDeletion());
  functionalOpMode_[m->name()] = reactor;
}

Kiv::Ptr<Ucd9012DiagModeConfig> KivUcdCfg::functionalOpModeDel(Kiv::Name const& n) {
  auto it = functionalOpMode_.find(n);
  if (it == functionalOpMode_.end()) return {};
  auto reactor = it->second;
  functionalOpMode_.erase(it);
  reactor->kivDoZombieReactors(true);
  reactor->ownerIs(nullptr);
  reactor->hasNotificationActiveIs(false);
  return reactor->watched();
}

Kiv::Ptr<Ucd9012DiagStateMachine> KivUcdCfg::diagStateMachine(Kiv::Name const& n) const {
  return valueAt(diagStateMachine_, n);
}

namespace {

template <class T>
std::string identityText(T const* p) {
  std::ostringstream os;
  os << static_cast<void const*>(p);
  return os.str();
}

// Compares identity, not content: two objects with equal values at different addresses still
// throw. Going through void pointers lets the two sides differ in static type.
template <class T, class U>
void requireSame(char const* attr, T const* given, U const* stored) {
  if (static_cast<void const*>(given) == static_cast<void const*>(stored)) return;
  throw Kiv::NameInUseException(
      std::string("Reinstantiating the pointer interface where constructor parameter attribute _") + attr +
      " has a different value of " + identityText(given) + " than the current value of " + identityText(stored) +
      " not allowed");
}

}  // namespace

// Asking again with the same arguments returns the held machine; a difference in any of them
// throws. The bus request counts too, so a caller with a fresh request must first remove the old
// machine, as enterDiagsMode does.
Kiv::Ptr<Ucd9012DiagStateMachine> KivUcdCfg::diagStateMachineIs(
    Kiv::Ptr<Ucd9012DiagConfig const> const& ucd9012DiagConfig, Kiv::Ptr<ControllerConfig> const& cfg,
    Kiv::Ptr<Ucd9012DiagStatus> const& ucd9012DiagStatus, RequestPtr const& voltageRequest,
    RailmarshalFace* ucd9012StateMachine) {
  Kiv::Name key = cfg ? cfg->name() : Kiv::Name();
  if (auto sm = diagStateMachine(key)) {
    requireSame("ucd9012DiagConfig", ucd9012DiagConfig.ptr(), sm->ucd9012DiagConfig().ptr());
    requireSame("cfg", cfg.ptr(), sm->cfg().ptr());
    requireSame("ucd9012DiagStatus", ucd9012DiagStatus.ptr(), sm->ucd9012DiagStatus().ptr());
    requireSame("voltageRequest", voltageRequest.ptr(), sm->voltageRequest().ptr());
    requireSame("ucd9012StateMachine", ucd9012StateMachine, sm->ucd9012StateMachine());
    return sm;
  }
  auto sm = Ucd9012DiagStateMachine::Ucd9012DiagStateMachineIs(ucd9012DiagConfig, cfg, ucd9012DiagStatus,
                                                               voltageRequest, ucd9012StateMachine);
  // Stored under the machine's own key, while lookups use the configuration's name; the two have
  // to agree for the machine to be found again.
  diagStateMachine_[sm->fwkKey()] = sm;
  sm->hasNotificationActiveIs(true);
  return sm;
}

void KivUcdCfg::diagStateMachineDelAll() {
  // The machines are moved to a local map first, so anything that looks one up while they are
  // being marked finds the member empty. The clear is needed because a moved-from map is not
  // guaranteed to be empty.
  auto machines = std::move(diagStateMachine_);
  diagStateMachine_.clear();
  for (auto& [n, sm] : machines) sm->kivDoZombieReactors(true);
}

// ---- shutdown machine and reload-cause readers

namespace {

// Takes a machine out of its attribute, its notifications off.
template <class Machine>
Kiv::Ptr<Machine> released(Kiv::Ptr<Machine>& held) {
  auto sm = std::move(held);
  if (sm) sm->hasNotificationActiveIs(false);
  return sm;
}

// The held reader when it was built from these arguments, its listed
// requests watching `requests` in list order; else a new one from `make` in
// its place, notifications on.
template <class Reader, class Make, class... R>
Kiv::Ptr<Reader> const& readerIs(Kiv::Ptr<Reader>& held, Make make, ControllerFace* chipSm,
                                 Kiv::Ptr<ControllerConfig> const& ucd9012Config, R const&... requests) {
  // The requests are part of the comparison, so a caller that passes newly made requests gets a
  // new reader even for the same controller and configuration.
  if (held && held->chipSm() == chipSm && held->ucd9012Config() == ucd9012Config &&
      Reader::Reactors::watches(*held, requests...))
    return held;
  held = make(chipSm, ucd9012Config, requests...);
  held->hasNotificationActiveIs(true);
  return held;
}

}  // namespace

Kiv::Ptr<PowerControllerShutdownAgent::PowerControllerShutdownSm> KivUcdCfg::ucd9012ShutdownSmIs(
    Kiv::Name const& n, Kiv::Ptr<Hardware::PowerController::ControllerConfig> const& powerControllerCfg,
    Kiv::Ptr<Power::SoftwareFuse const> const& thermoPowerFuse) {
  // Reused only if name, configuration and fuse are all the same; a change in one of them replaces
  // the machine.
  auto const& held = ucd9012ShutdownSm_;
  if (held && held->name() == n && held->powerControllerCfg() == powerControllerCfg &&
      held->thermoPowerFuse() == thermoPowerFuse)
    return held;
  ucd9012ShutdownSm_ = PowerControllerShutdownAgent::PowerControllerShutdownSm::PowerControllerShutdownSmIs(
      n, powerControllerCfg, thermoPowerFuse);
  ucd9012ShutdownSm_->hasNotificationActiveIs(true);
  return ucd9012ShutdownSm_;
}

Kiv::Ptr<PowerControllerShutdownAgent::PowerControllerShutdownSm> KivUcdCfg::ucd9012ShutdownSmDel() {
  return released(ucd9012ShutdownSm_);
}

Kiv::Ptr<Ucd9012ReloadCauseSm> KivUcdCfg::ucd9012ReloadCauseSmIs(
    ControllerFace* chipSm, Kiv::Ptr<ControllerConfig> ucd9012Config, RequestPtr readFaultsRequest,
    RequestPtr readFaultLogIndexRequest, RequestPtr readFaultLogEntryRequest, RequestPtr clearReloadCauseRequest) {
  return readerIs(ucd9012ReloadCauseSm_, &Ucd9012ReloadCauseSm::Ucd9012ReloadCauseSmIs, chipSm, ucd9012Config,
                  readFaultsRequest, readFaultLogIndexRequest, readFaultLogEntryRequest, clearReloadCauseRequest);
}

Kiv::Ptr<Ucd9012ReloadCauseSm> KivUcdCfg::ucd9012ReloadCauseSmDel() { return released(ucd9012ReloadCauseSm_); }

Kiv::Ptr<PsocReloadCauseSm> KivUcdCfg::psocReloadCauseSmIs(ControllerFace* chipSm,
                                                           Kiv::Ptr<ControllerConfig> ucd9012Config,
                                                           RequestPtr readPsocEepromFaultCountRequest,
                                                           RequestPtr readPsocEepromRowRequest,
                                                           RequestPtr clearPsocFaultsRequest) {
  return readerIs(psocReloadCauseSm_, &PsocReloadCauseSm::PsocReloadCauseSmIs, chipSm, ucd9012Config,
                  readPsocEepromFaultCountRequest, readPsocEepromRowRequest, clearPsocFaultsRequest);
}

Kiv::Ptr<PsocReloadCauseSm> KivUcdCfg::psocReloadCauseSmDel() { return released(psocReloadCauseSm_); }

// ---- teardown

void KivUcdCfg::doCleanup() {
  RM_NAMED_TRACE(6, "doCleanup");
  // Requests are made by the set-up, which itself waits for ready, so before that there is nothing
  // to cancel.
  if (!ucdCfg() || !ucdCfg()->ready()) return;
  failedOvraRequestIs(nullptr);
  Reactors::cleanup(*this);
  auto cancel = [](RequestPtr const& r) {
    if (r) r->stateIs(Kiv::Request::stateCancel);
  };
  // The kernel-panic read and erase run on their own bus and end by
  // themselves; cancelling them at a controller-state decision would cut the
  // erase short at every start-up, so only the controller's end stops them.
  if (ucdCfg()->kernelPanicEepromOvra() && tearingDown_) {
    cancel(readKernelPanicEepromRequest());
    cancel(clearKernelPanicEepromRequest());
    // A cancelled erase no longer reaches its handler: protect the EEPROM here.
    if (auto const& wp = ucdCfg()->kernelPanicEepromWp()) wp->impl()->doSet();
  }
  // The reload-cause readers' requests are not in the Reactors list, so the cancels above miss
  // them and the helper has to end them.
  if ((ucd9012ReloadCauseSm_ || psocReloadCauseSm_) && controllerHelper_) controllerHelper_->doCleanupReloadCauseSm();
}

void KivUcdCfg::hasNotificationActiveIs(bool on) {
  // Without a change the parts are left alone, so repeated calls do not switch their notifications
  // again.
  if (hasNotificationActive() == on) return;
  Reactor::hasNotificationActiveIs(on);
  Reactors::hasNotificationActiveIs(*this, on);
}

// Marks the controller and its parts for deletion, or takes the mark back. Notifications go off
// before the cleanup, so the cancellations it causes do not set off the handlers and move the
// state machine on.
void KivUcdCfg::kivDoZombieReactors(bool on) {
  if (kivMarkedForDeletion() == on) return;
  if (ucdCfg()) hasNotificationActiveIs(!on);
  // Set before the cleanup because doCleanup reads it: only with the flag on does it stop the
  // kernel-panic read and erase.
  tearingDown_ = on;
  // The cleanup runs while the reactors are still whole. An object already
  // being destroyed cannot be handed out by counted pointer: it cleans up itself.
  if (owner() && kivRefCount() > 0)
    owner()->kiv_handleUcdCfg(Kiv::Ptr<KivUcdCfg>(this));
  else
    doCleanup();
  Reactors::kivDoZombieReactors(*this, on);
  // The controller's own mark comes last, after the cleanup and the marking of its parts.
  kivMarkedForDeletionIs(on);
}

}  // namespace Hardware::Ucd9012::Railmarshal
