#include "Railmarshal/ReloadCausePass.h"

namespace Hardware::Ucd9012::Railmarshal {

bool ReloadCauseReader::succeeded(Kiv::Ptr<Hardware::OvraRequest> const& request, char const* handler,
                                  ControllerFace::SuccessCount count) {
  return chipSm_ && chipSm_->requestSucceeded(request, handler, name(), "Railmarshal", count);
}

void ReloadCauseReader::endPass() {
  if (!chipSm_) return;
  auto state = chipSm_->state();
  bool polling = (state == RailmarshalFace::running || state == RailmarshalFace::failed) &&
                 chipSm_->pollingState() == RailmarshalFace::pollingCheckFaultLog;
  // A polling pass that ends after the controller left running and failed
  // moves nothing: only the start-up pass goes on to the power-on decision.
  if (polling)
    chipSm_->pollingStateIs(RailmarshalFace::pollingUpdateRunningTime);
  else if (state == RailmarshalFace::readReloadCause)
    chipSm_->stateIs(RailmarshalFace::waitForControllerConfigState);
}

Kiv::Ptr<ReloadCausePublisher> ReloadCauseReader::reloadCausePublisher() const {
  if (!chipSm_ || !chipSm_->railmarshalStateMachine()) return {};
  return chipSm_->railmarshalStateMachine()->reloadCausePublisher();
}

}  // namespace Hardware::Ucd9012::Railmarshal
