// The face of one controller that the folders below it see: what its helper,
// its reload-cause readers and its diagnostics machine ask of it, and of its
// rails. Each face is the notifiee its reactor is built on, so the reactor's
// owner stays out of it.
#pragma once

#include "Hardware/Ovra.h"
#include "Railmarshal/RailmarshalFace.h"
#include "Railmarshal/StatusRegisters.h"

namespace Hardware::Ucd9012::Railmarshal {

class PsocReloadCauseSm;
class Ucd9012ReloadCauseSm;

// One rail of the controller, as the diagnostics machine margins it.
class RailFace : public VoltageRailConfig::Notifiee {
 public:
  using RequestPtr = Kiv::Ptr<Hardware::OvraRequest>;

  virtual void marginPercentIs(Kiv::U8 p) = 0;
  virtual void doMargin(Environment::Power::MarginLevel level, RequestPtr const& request, bool useDefault) = 0;
};

class ControllerFace : public ControllerConfig::Notifiee {
 public:
  using State = RailmarshalFace::State;
  using PollingState = RailmarshalFace::PollingState;
  using RequestPtr = Kiv::Ptr<Hardware::OvraRequest>;

  // Whether a success sets the sequential error count back here, or only
  // where the caller goes on with a further request.
  enum class SuccessCount { reset, byCaller };

  virtual Kiv::Name const& name() const = 0;
  virtual Kiv::Ptr<ControllerConfig> ucd9012Config() const = 0;
  virtual RailmarshalFace* railmarshalStateMachine() const = 0;
  virtual Kiv::Ptr<ControllerStatus> const& ucd9012Status() const = 0;
  virtual Kiv::String8 const& ucdModelName() const = 0;
  virtual void ucdModelNameIs(Kiv::String8 const& n) = 0;
  virtual Kiv::U8 numFaultsPrevious() const = 0;
  virtual void numFaultsPreviousIs(Kiv::U8 n) = 0;

  virtual State state() const = 0;
  virtual void stateIs(State s) = 0;
  virtual PollingState pollingState() const = 0;
  virtual void pollingStateIs(PollingState p) = 0;
  virtual void sequentialBusErrorsIs(Kiv::U8 n) = 0;
  // The controller's completion path of a counted request: true only for a success.
  virtual bool requestSucceeded(RequestPtr const& r, char const* handler, Kiv::Name const& tracePrefix,
                                char const* source, SuccessCount count) = 0;

  virtual StatusBase const& statusWordRegister() const = 0;
  virtual void doClearFaultsRequest() = 0;
  virtual void doReadKernelPanicEeprom() = 0;

  virtual int linearExponent(Kiv::U8 id) const = 0;
  virtual Kiv::U16 voltageValue(Kiv::U8 id) const = 0;
  virtual void doReadVoltage(RequestPtr const& request) = 0;
  virtual Kiv::Ptr<RailFace> railReactor(Kiv::U8 id) const = 0;

  virtual Kiv::Ptr<Ucd9012ReloadCauseSm> const& ucd9012ReloadCauseSm() const = 0;
  virtual Kiv::Ptr<Ucd9012ReloadCauseSm> ucd9012ReloadCauseSmIs(
      ControllerFace* chipSm, Kiv::Ptr<ControllerConfig> ucd9012Config, RequestPtr readFaultsRequest,
      RequestPtr readFaultLogIndexRequest, RequestPtr readFaultLogEntryRequest, RequestPtr clearReloadCauseRequest) = 0;
  virtual Kiv::Ptr<PsocReloadCauseSm> const& psocReloadCauseSm() const = 0;
  virtual Kiv::Ptr<PsocReloadCauseSm> psocReloadCauseSmIs(ControllerFace* chipSm,
                                                          Kiv::Ptr<ControllerConfig> ucd9012Config,
                                                          RequestPtr readPsocEepromFaultCountRequest,
                                                          RequestPtr readPsocEepromRowRequest,
                                                          RequestPtr clearPsocFaultsRequest) = 0;
};

}  // namespace Hardware::Ucd9012::Railmarshal
