// The face of the top-level state machine that the folders below it see: the
// controller and polling states, and what the readers, the publisher and the
// diagnostics machine ask of it.
#pragma once

#include "Kiv/Collections.h"
#include "Railmarshal/Schema.h"

namespace Hardware::Ucd9012::Railmarshal {

class ControllerFace;
class ReloadCausePublisher;
class Root;

class RailmarshalFace : public Kiv::PtrInterface {
 public:
  enum State : Kiv::U8 {
    unknown,
    waitForPsocInit,
    readFirmwareInfo,
    readConfig,
    readReloadCause,
    waitForControllerConfigState,
    checkStatus,
    initializing,
    updateVoltageLimits,
    waitToCheckOutputVoltages,
    sanity,
    sanityFailed,
    running,
    failed,
    emergencyShutdown,
    powerOff,
    poweredOff,
    diagsMode,
  };
  enum PollingState : Kiv::U8 {
    pollingUnknown,
    pollingWaiting,
    pollingCheckStatus,
    pollingCheckFaultLog,
    pollingUpdateRunningTime,
    pollingReadVoltage,
  };

  virtual Kiv::Ptr<Config> cfg() const = 0;
  virtual Kiv::Ptr<Korvel::EntityManager> const& entityManager() const = 0;
  virtual Root* root() const = 0;
  virtual void resetCauseMounterIs(Kiv::Ptr<ResetCauseSm::ResetCauseMounter> const& m) = 0;
  virtual Kiv::Ptr<ReloadCausePublisher> const& reloadCausePublisher() const = 0;
  // The controller of the configuration of that name; null when there is none.
  virtual Kiv::Ptr<ControllerFace> controller(Kiv::Name const& name) const = 0;
};

}  // namespace Hardware::Ucd9012::Railmarshal
