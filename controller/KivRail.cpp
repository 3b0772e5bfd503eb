#include "Railmarshal/KivRail.h"
#include "Railmarshal/PmbusCommands.h"

#include <optional>

#include "Railmarshal/Linear.h"
#include "Railmarshal/Lookup.h"
#include "Railmarshal/ReactorParts.h"
#include "Railmarshal/RequestOps.h"
#include "Railmarshal/Trace.h"

namespace Hardware::Ucd9012::Railmarshal {

using KivUcdCfg = RailmarshalStateMachine::KivUcdCfg;
using KivRail = KivUcdCfg::KivRail;
using MarginLevel = Environment::Power::MarginLevel;

namespace {

// Margin states are acted on only once the start-up is past the status check;
// before the start-up completed, the rail exponents are not known.
bool pastCheckStatus(KivUcdCfg const* sm) {
  return sm && sm->state() > RailmarshalStateMachine::checkStatus && sm->startupComplete();
}

}  // namespace

KivRail::KivRail(Kiv::Ptr<VoltageRailConfig const> const& rail, KivUcdCfg* owner) : Reactor(rail, owner) {
  // A rail may come without a configuration; otherwise its environment entry is followed from the
  // start.
  if (rail) voltageRailEnvConfigIs(rail->voltageRailEnvConfig());
}

void KivRail::handleMarginRail() {
  auto* sm = owner();
  if (!pastCheckStatus(sm)) return;
  RM_NAMED_TRACE(6, "In handleMarginRail");
  RM_NAMED_TRACE(5, "state is " << stateName(sm->state()));
  auto env = voltageRailEnvConfig();
  marginPercentIs(env->marginLevelPercent());
  // A margining OPERATION switches the rail on; the level is applied once the
  // controller is powered on again.
  marginHeldIs(sm->railsOff());
  if (marginHeld_) {
    RM_NAMED_TRACE(5, "rails are off, margin level held until power-on");
    return;
  }
  auto request = sm->marginVoltageRequest(id());
  if (!request) {
    RM_NAMED_TRACE(5, "rail has no margin request, not margined");
    return;
  }
  doMargin(env->marginLevel(), request, false);
}

void KivRail::doMargin(MarginLevel level, RequestPtr const& request, bool useDefault) {
  auto* sm = owner();
  if (!pastCheckStatus(sm)) return;
  RM_NAMED_TRACE(6, "In doMargin");
  auto env = watched() ? watched()->voltageRailEnvConfig() : nullptr;
  if (!env || !request) {
    RM_NAMED_TRACE(5, "rail has no environment configuration or no request, not margined");
    return;
  }
  // Without its page and exponent (rail id 0, a rail that joined later) the
  // writes would reach every rail or carry a wrong voltage.
  if (!sm->hasBuffers(id())) {
    RM_NAMED_TRACE(0, "rail has no PMBus page or exponent of its own, not margined");
    return;
  }
  if (level != MarginLevel::nominal && level != MarginLevel::low && level != MarginLevel::high) {
    RM_NAMED_TRACE(5, "margin level " << level << " has no margining");
    return;
  }
  bool high = level == MarginLevel::high;
  if ((level == MarginLevel::low && marginPercent_ > env->marginLowPercentLimit()) ||
      (high && marginPercent_ > env->marginHighPercentLimit()))
    return;
  RM_NAMED_TRACE(5, "Calculate margin percent");
  double delta = marginPercent_ * env->expectedVoltage() / 100;
  double volts = high ? delta + env->expectedVoltage() : env->expectedVoltage() - delta;
  bool writeVoltage = level != MarginLevel::nominal && !useDefault;
  std::optional<Kiv::U16> mantissa = encodeLinear16Truncated(volts, sm->linearExponent(id()));
  if (writeVoltage && !mantissa) {
    RM_NAMED_TRACE(0, "margin voltage " << volts << " does not fit a mantissa, not margined");
    return;
  }
  resetRequest(*request);
  RM_NAMED_TRACE(5, "Get page");
  pageIs(static_cast<Kiv::U8>(id() - 1));
  RM_NAMED_TRACE(3, "Page is " << unsigned(page_));
  RM_NAMED_TRACE(5, "Start making ops");
  queueWrite(*request, Pmbus::page, page_);
  operationCommandIs(level == MarginLevel::nominal ? Pmbus::operationOn
                     : high                        ? Pmbus::operationMarginHigh
                                                   : Pmbus::operationMarginLow);
  if (writeVoltage) {
    RM_NAMED_TRACE(5, (high ? "Not using default to margin high" : "Not using default to margin low"));
    if (high) RM_NAMED_TRACE(3, "Value is " << volts);
    marginValueIs(*mantissa);
    marginValueWire_ = toWire(marginValue_);
    queueWrite(*request, high ? Pmbus::voutMarginHigh : Pmbus::voutMarginLow, marginValueWire_);
  }
  queueWrite(*request, Pmbus::operation, operationCommand_);
  RM_NAMED_TRACE(
      3, "Started margin voltage request, opcommand is " << unsigned(operationCommand_) << "sm name is " << sm->name());
  startRequest(*request);
}

// The rail's own reactor besides itself.
struct KivRail::Reactors : Parts::List<Parts::Reactor<&KivRail::voltageRailEnvConfig_>> {};

void KivRail::hasNotificationActiveIs(bool on) {
  Reactor::hasNotificationActiveIs(on);
  Reactors::hasNotificationActiveIs(*this, on);
}

void KivRail::kivDoZombieReactors(bool on) {
  if (kivMarkedForDeletion() == on) return;
  Reactors::kivDoZombieReactors(*this, on);
  Reactor::kivDoZombieReactors(on);
}

void KivUcdCfg::KivFunctionalOpMode::handleOpMode() {
  auto* sm = owner();
  if (!sm || sm->state() <= RailmarshalStateMachine::sanityFailed || !sm->startupComplete()) return;
  RM_NAMED_TRACE(6, "In handleOpMode");
  auto entry = sm->ucdCfg()->diagModeConfig(name());
  if (!entry) {
    RM_NAMED_TRACE(5, "no diagnostics mode configuration of this name, mode not read");
    return;
  }
  RM_NAMED_TRACE(3, "operationalMode is " << entry->operationalMode());
  if (entry->operationalMode() == OperationalMode::diagnostics) {
    sm->stateIs(RailmarshalStateMachine::diagsMode);
    return;
  }
  sm->stateIs(RailmarshalStateMachine::unknown);
  sm->handleControllerConfigState();
}

// The completion of a rail's own margin request: publish the margin level the
// environment asks for now and move the controller on.
void KivUcdCfg::handleMarginVoltReq(Kiv::U8 id) {
  auto const request = marginVoltageRequest(id);
  if (!request) return;
  // Taken before the failure path, which may give the controller up.
  auto held = request->status() == Kiv::Request::statusFailed ? valueAt(rail_, id) : Kiv::Ptr<KivRail>();
  // This completion is traced under the request's own name.
  auto done = requestCompletion(request, "handleMarginVoltReq", request->name());
  // Given up, the level is held for the controller's recovery.
  if (done == Completion::givenUp && held) held->marginHeldIs(true);
  if (done != Completion::succeeded) return;
  auto rail = ucdCfg()->voltageRail(id);
  if (rail && rail->voltageRailEnvConfig() && rail->voltageRailEnvStatus())
    rail->voltageRailEnvStatus()->marginLevelIs(rail->voltageRailEnvConfig()->marginLevel());
  else
    RM_TRACE(
        5, name() << ": rail " << unsigned(id) << " is gone or has no environment entries, margin level not published");
  // Only running and failed are the margining's to move: the rail checks and
  // the power-off path own the other states.
  if (state() == RailmarshalStateMachine::running || state() == RailmarshalStateMachine::failed) {
    if (!unfinished()) stateIs(RailmarshalStateMachine::running);
    return;
  }
  if (state() != RailmarshalStateMachine::initializing) return;
  railsConfiguredIs(static_cast<Kiv::U8>(railsConfigured() + 1));
  if (railsConfigured() == ucdCfg()->voltageRailSize()) stateIs(RailmarshalStateMachine::sanity);
}

}  // namespace Hardware::Ucd9012::Railmarshal
