#include "Railmarshal/ReloadCausePass.h"

#include "Railmarshal/RequestOps.h"
#include "Railmarshal/Trace.h"

namespace Hardware::Ucd9012::Railmarshal {

using KivUcdCfg = RailmarshalStateMachine::KivUcdCfg;

bool reloadCauseRequestSucceeded(KivUcdCfg* chipSm, Kiv::Name const& name,
                                 Kiv::Ptr<Hardware::OvraRequest> const& request, char const* handler) {
  if (!request) return false;
  Kiv::U32 status = request->status();
  if (statusIgnored(status)) return false;
  RM_TRACE(7, name << ": " << handler << " " << Kiv::statusText(status));
  if (status == Kiv::Request::statusFailed) {
    if (chipSm) chipSm->handleOvraRequestFailure(request, handler);
    return false;
  }
  return status == Kiv::Request::statusSuccess;
}

void endReloadCausePass(KivUcdCfg* chipSm) {
  if (!chipSm) return;
  auto state = chipSm->state();
  bool polling = (state == RailmarshalStateMachine::running || state == RailmarshalStateMachine::failed) &&
                 chipSm->pollingState() == RailmarshalStateMachine::pollingCheckFaultLog;
  if (polling) chipSm->pollingStateIs(RailmarshalStateMachine::pollingUpdateRunningTime);
  else chipSm->stateIs(RailmarshalStateMachine::waitForControllerConfigState);
}

Kiv::Ptr<ReloadCausePublisher> reloadCausePublisherOf(KivUcdCfg const* chipSm) {
  if (!chipSm || !chipSm->railmarshalStateMachine()) return {};
  return chipSm->railmarshalStateMachine()->reloadCausePublisher();
}

}  // namespace Hardware::Ucd9012::Railmarshal
