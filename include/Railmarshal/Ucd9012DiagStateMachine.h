// The voltage-diagnostics machine of one controller: carries out a
// diagnostics client's commands through the controller state machine.
#pragma once

#include <optional>

#include "Hardware/Ovra.h"
#include "Kiv/Reactor.h"
#include "Railmarshal/ControllerFace.h"
#include "Railmarshal/ReactorParts.h"

namespace Hardware::Ucd9012::Railmarshal {

class Ucd9012DiagStateMachine : public Parts::Holder<Ucd9012DiagStateMachine> {
 public:
  using RequestPtr = Kiv::Ptr<Hardware::OvraRequest>;

  // A new client epoch starts the configured command.
  class KivUcd9012DiagConfig : public Kiv::Reactor<Ucd9012DiagConfig::NotifieeConst, Ucd9012DiagStateMachine> {
   public:
    using Reactor::Reactor;
    void onEpoch() override {
      if (live()) owner()->handleEpoch();
    }

   protected:
    void onBind() override { owner()->handleEpoch(); }
  };
  // The machine's own bus request: its completion answers the client.
  class KivVoltageRequest : public Kiv::Reactor<Hardware::OvraRequest::Notifiee, Ucd9012DiagStateMachine> {
   public:
    using Reactor::Reactor;
    void onStatus() override {
      if (live()) owner()->handleVoltageReq();
    }

   protected:
    void onBind() override { owner()->handleVoltageReq(); }
  };

  static Kiv::Ptr<Ucd9012DiagStateMachine> Ucd9012DiagStateMachineIs(
      Kiv::Ptr<Ucd9012DiagConfig const> const& ucd9012DiagConfig, Kiv::Ptr<ControllerConfig> const& cfg,
      Kiv::Ptr<Ucd9012DiagStatus> const& ucd9012DiagStatus, RequestPtr const& voltageRequest,
      RailmarshalFace* ucd9012StateMachine);
  Ucd9012DiagStateMachine(Kiv::Ptr<Ucd9012DiagConfig const> const& ucd9012DiagConfig,
                          Kiv::Ptr<ControllerConfig> const& cfg, Kiv::Ptr<Ucd9012DiagStatus> const& ucd9012DiagStatus,
                          RequestPtr const& voltageRequest, RailmarshalFace* ucd9012StateMachine);
  ~Ucd9012DiagStateMachine() override;

  KIV_REACTOR_ATTR(KivUcd9012DiagConfig, Ucd9012DiagConfig, ucd9012DiagConfig, Ucd9012DiagConfig)
  KIV_REACTOR_ATTR(KivVoltageRequest, Hardware::OvraRequest, voltageRequest, VoltageRequest)

 public:
  Kiv::Ptr<ControllerConfig> const& cfg() const { return cfg_; }
  Kiv::Ptr<Ucd9012DiagStatus> const& ucd9012DiagStatus() const { return ucd9012DiagStatus_; }
  RailmarshalFace* ucd9012StateMachine() const { return ucd9012StateMachine_; }
  Kiv::Name name() const { return cfg_ ? cfg_->name() : Kiv::Name(); }
  Kiv::Name fwkKey() const { return name(); }

  bool initialized() const { return initialized_; }
  void initializedIs(bool on);
  void handleInitialized();
  // Runs the command of a client epoch not yet acknowledged.
  void handleEpoch();
  // The completion of the request: the result, then the acknowledgement.
  void handleVoltageReq();
  // Writes the result, then copies the client's epoch into the status.
  void doReportResult(Ucd9012DiagResult result);
  // Cancels the request in flight.
  void doCleanup();

 private:
  friend class Parts::Holder<Ucd9012DiagStateMachine>;
  struct Reactors : Parts::List<Parts::Reactor<&Ucd9012DiagStateMachine::ucd9012DiagConfig_>,
                                Parts::Request<&Ucd9012DiagStateMachine::voltageRequest_>> {};
  Kiv::Ptr<ControllerFace> controller() const;
  bool runCommand(Kiv::U32 command, Ucd9012DiagConfig const& config);
  bool doMarginCommand(ControllerFace& controller, Ucd9012DiagConfig const& config,
                       Environment::Power::MarginLevel level);
  bool doNominalCommand(ControllerFace& controller, Ucd9012DiagConfig const& config);
  bool requestStarted() const;
  std::optional<Kiv::U8> parameterByte(Ucd9012DiagConfig const& config, Kiv::U32 index) const;
  void reportSuccess();
  bool reportVoltages();

  Kiv::Ptr<ControllerConfig> cfg_;
  Kiv::Ptr<Ucd9012DiagStatus> ucd9012DiagStatus_;
  RailmarshalFace* ucd9012StateMachine_;
  bool initialized_ = false;
  // The command the request was last started for: its completion reports
  // that command, whatever the client has written since.
  Kiv::U32 requestCommand_ = 0;
};

}  // namespace Hardware::Ucd9012::Railmarshal
