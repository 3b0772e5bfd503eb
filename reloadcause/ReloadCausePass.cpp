#include "Railmarshal/ReloadCausePass.h"

namespace Hardware::Ucd9012::Railmarshal {

using KivUcdCfg = RailmarshalStateMachine::KivUcdCfg;

bool reloadCauseRequestSucceeded(KivUcdCfg* chipSm, Kiv::Name const& name,
                                 Kiv::Ptr<Hardware::OvraRequest> const& request, char const* handler) {
  return chipSm && chipSm->requestFinished(request, handler, name);
}

void endReloadCausePass(KivUcdCfg* chipSm) {
  if (!chipSm) return;
  auto state = chipSm->state();
  bool polling = (state == RailmarshalStateMachine::running || state == RailmarshalStateMachine::failed) &&
                 chipSm->pollingState() == RailmarshalStateMachine::pollingCheckFaultLog;
  // A polling pass that ends after the controller left running and failed
  // moves nothing: only the start-up pass goes on to the power-on decision.
  if (polling)
    chipSm->pollingStateIs(RailmarshalStateMachine::pollingUpdateRunningTime);
  else if (state == RailmarshalStateMachine::readReloadCause)
    chipSm->stateIs(RailmarshalStateMachine::waitForControllerConfigState);
}

Kiv::Ptr<ReloadCausePublisher> reloadCausePublisherOf(KivUcdCfg const* chipSm) {
  if (!chipSm || !chipSm->railmarshalStateMachine()) return {};
  return chipSm->railmarshalStateMachine()->reloadCausePublisher();
}

}  // namespace Hardware::Ucd9012::Railmarshal
