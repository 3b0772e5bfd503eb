#include "Railmarshal/Ucd9012DiagStateMachine.h"

#include "Railmarshal/Trace.h"

namespace Hardware::Ucd9012::Railmarshal {

#define RM_DIAG_TRACE(lvl, expr) RM_TRACE(lvl, name() << ": " << expr)

Kiv::Ptr<Ucd9012DiagStateMachine> Ucd9012DiagStateMachine::Ucd9012DiagStateMachineIs(
    Kiv::Ptr<Ucd9012DiagConfig const> const& ucd9012DiagConfig, Kiv::Ptr<ControllerConfig> const& cfg,
    Kiv::Ptr<Ucd9012DiagStatus> const& ucd9012DiagStatus, RequestPtr const& voltageRequest,
    RailmarshalStateMachine* ucd9012StateMachine) {
  auto sm = Kiv::make<Ucd9012DiagStateMachine>(ucd9012DiagConfig, cfg, ucd9012DiagStatus, voltageRequest,
                                               ucd9012StateMachine);
  sm->hasNotificationActiveIs(true);
  return sm;
}

// The reactors are made directly on their objects: no handler runs here.
Ucd9012DiagStateMachine::Ucd9012DiagStateMachine(Kiv::Ptr<Ucd9012DiagConfig const> const& ucd9012DiagConfig,
                                                 Kiv::Ptr<ControllerConfig> const& cfg,
                                                 Kiv::Ptr<Ucd9012DiagStatus> const& ucd9012DiagStatus,
                                                 RequestPtr const& voltageRequest,
                                                 RailmarshalStateMachine* ucd9012StateMachine)
    : cfg_(cfg), ucd9012DiagStatus_(ucd9012DiagStatus), ucd9012StateMachine_(ucd9012StateMachine) {
  if (ucd9012DiagConfig) ucd9012DiagConfig_.adopt(newUcd9012DiagConfig(ucd9012DiagConfig));
  if (voltageRequest) voltageRequest_.adopt(newVoltageRequest(voltageRequest));
}

Ucd9012DiagStateMachine::~Ucd9012DiagStateMachine() {
  kivDoZombieReactors(true);
  ucd9012DiagConfig_.ownerIs(nullptr);
  voltageRequest_.ownerIs(nullptr);
}

void Ucd9012DiagStateMachine::initializedIs(bool on) {
  if (initialized_ == on) return;
  initialized_ = on;
  handleInitialized();
}

void Ucd9012DiagStateMachine::handleInitialized() {
  if (!initialized_) return;
  RM_DIAG_TRACE(6, "In diag state machine's handleInitialized");
  RM_DIAG_TRACE(5, "Done initializing!");
}

// The commands themselves come with the diagnostics flow.
void Ucd9012DiagStateMachine::handleEpoch() {}

void Ucd9012DiagStateMachine::hasNotificationActiveIs(bool on) {
  if (hasNotificationActive_ == on) return;
  hasNotificationActive_ = on;
  ucd9012DiagConfig_.hasNotificationActiveIs(on);
  voltageRequest_.hasNotificationActiveIs(on);
}

void Ucd9012DiagStateMachine::kivDoZombieReactors(bool on) {
  if (kivMarkedForDeletion() == on) return;
  ucd9012DiagConfig_.kivDoZombieReactors(on);
  voltageRequest_.kivDoZombieReactors(on);
  kivMarkedForDeletionIs(on);
}

}  // namespace Hardware::Ucd9012::Railmarshal
