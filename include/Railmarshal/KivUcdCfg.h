// The per-controller state machine: the reactor on one controller's
// configuration entity, and everything the controller runs.
#pragma once

#include <utility>
#include <vector>

#include "Hardware/Ovra.h"
#include "Kiv/Clock.h"
#include "Kiv/Collections.h"
#include "Kiv/Reactor.h"
#include "Railmarshal/Bounded.h"
#include "Railmarshal/ControllerFace.h"
#include "Railmarshal/RailmarshalStateMachine.h"
#include "Railmarshal/ReactorParts.h"
#include "Railmarshal/StatusRegisters.h"
#include "Railmarshal/WireOrder.h"

namespace Hardware::Ucd9012::Railmarshal {

class BaseHelper;
class Ucd9012DiagStateMachine;

class RailmarshalStateMachine::KivUcdCfg final : public Kiv::Reactor<ControllerFace, RailmarshalStateMachine> {
 public:
  using Request = Hardware::OvraRequest;

  static constexpr Kiv::U8 readRailsMaxRetry = 10;
  static constexpr double readRailsRetryTimeout = 1.0;
  static constexpr double pollingTimeout = 60.0;
  static constexpr Kiv::U8 maxBusErrors = 4;

  // ---- construction, identity, configuration reactions
  KivUcdCfg(Kiv::Ptr<Kiv::ActivityConfig> const& activity, Kiv::Ptr<ControllerConfig> const& notifier,
            RailmarshalStateMachine* railmarshalStateMachine);
  ~KivUcdCfg() override;

  // Read on every request notification and trace line: no copy, no cast.
  Kiv::Name const& name() const override;
  Kiv::Name fwkKey() const { return name(); }
  Kiv::Ptr<ControllerConfig> ucdCfg() const { return watched(); }
  Kiv::Ptr<ControllerConfig> ucd9012Config() const override { return watched(); }
  void ucdCfgIs(Kiv::Ptr<ControllerConfig> const& c) { notifierIs(c); }
  void ucd9012ConfigIs(Kiv::Ptr<ControllerConfig> const& c) { notifierIs(c); }
  RailmarshalStateMachine* railmarshalStateMachine() const override { return owner(); }
  void railmarshalStateMachineIs(RailmarshalStateMachine* sm) { ownerIs(sm); }
  Kiv::Ptr<Kiv::ActivityConfig> const& kivFwkActivity() const { return kivFwkActivity_; }
  void kivFwkActivityIs(Kiv::Ptr<Kiv::ActivityConfig> const& a) { kivFwkActivity_ = a; }

  void notifierIs(Kiv::Ptr<Kiv::PtrInterface const> const& p) override;
  void onControllerState() override;
  void onGenerationIdReadVoltage() override;
  void onVoltageRail(Kiv::U8 id) override;
  void onVoltageRailkivImmediate() override;
  void onOperationalMode() override;
  void onDiagModeConfig(Kiv::Name name) override;
  void onDiagModeConfigkivImmediate() override;
  void onConfigReady() override;
  void onReady() override;
  void onDebugPowerOff() override;

  void handleConfigReady();
  void handleReady();
  // Reached from a change of the pin and also from the mere binding of its reactor, so a call does
  // not prove that the pin has just changed.
  void handleResetGpioStatus();
  bool isPsoc() const;
  // The plain complement of isPsoc: a model name that isPsoc does not recognise counts as UCD, and
  // there is no third answer.
  bool isUcd() const { return !isPsoc(); }

  // Watches the reset pin during the bring-up.
  class KivResetGpioPinStatus : public Kiv::Reactor<Hardware::Gpio::PinStatus::NotifieeConst, KivUcdCfg> {
   public:
    using Reactor::Reactor;
    // Passed on only while this reactor is live, so a notification that comes outside that time
    // does not reach the controller.
    void onValue() override {
      if (live()) owner()->handleResetGpioStatus();
    }

   protected:
    // Runs the same handler at binding, so a pin that already has its value is acted on without
    // waiting for its next change.
    void onBind() override { owner()->handleResetGpioStatus(); }
  };
  KIV_REACTOR_ATTR(KivResetGpioPinStatus, Hardware::Gpio::PinStatus, resetGpioPinStatus, ResetGpioPinStatus)

  // ---- plain attributes
  Kiv::Ptr<ControllerStatus> const& ucd9012Status() const override { return ucd9012Status_; }
  void ucd9012StatusIs(Kiv::Ptr<ControllerStatus> const& s) { ucd9012Status_ = s; }
  Kiv::Ptr<BaseHelper> const& controllerHelper() const { return controllerHelper_; }
  void controllerHelperIs(Kiv::Ptr<BaseHelper> const& h);
  Kiv::String8 const& ucdModelName() const override { return ucdModelName_; }
  void ucdModelNameIs(Kiv::String8 const& n) override { ucdModelName_ = n; }
  Kiv::Ptr<ResetCauseSm::ResetCauseMounter> const& resetCauseMounter() const { return resetCauseMounter_; }
  void resetCauseMounterIs(Kiv::Ptr<ResetCauseSm::ResetCauseMounter> const& m) { resetCauseMounter_ = m; }
  bool mainController() const { return mainController_; }
  void mainControllerIs(bool on) { mainController_ = on; }
  bool initialized() const { return initialized_; }
  void initializedIs(bool on) { initialized_ = on; }
  Kiv::U8 numFaultsPrevious() const override { return numFaultsPrevious_; }
  void numFaultsPreviousIs(Kiv::U8 n) override { numFaultsPrevious_ = n; }

  // ---- initialization
  void handleInitialized();

  // ---- states and polling
  State state() const override { return state_; }
  void stateIs(State s) override;
  PollingState pollingState() const override { return pollingState_; }
  void pollingStateIs(PollingState p) override;
  // Set on reaching the controller-state decision: the chip's identification,
  // rail exponents and fault record have been read.
  bool startupComplete() const { return startupComplete_; }
  // Powered off, or asked to be: a margin request would switch a rail on.
  bool railsOff() const;
  Kiv::U8 readRailsRetry() const { return readRailsRetry_; }
  void readRailsRetryIs(Kiv::U8 n) { readRailsRetry_ = n; }
  void handleState();
  void handleTimeout();
  void handleControllerConfigState();
  void handleChipOperationalMode();
  void handlePollingState();
  void handlePollingTimeout();
  void doSetPollingTimeout();
  void doFailedOvraRequestRetry();

  using KivClock = Kiv::ClockReactor<KivUcdCfg, &KivUcdCfg::handleTimeout>;
  using KivPollingClock = Kiv::ClockReactor<KivUcdCfg, &KivUcdCfg::handlePollingTimeout>;
  using KivFailedOvraRequestRetryClock = Kiv::ClockReactor<KivUcdCfg, &KivUcdCfg::doFailedOvraRequestRetry>;
  // Each clock type is bound to its handler at compile time: clock to handleTimeout, pollingClock
  // to handlePollingTimeout and failedOvraRequestRetryClock to doFailedOvraRequestRetry. As they
  // are separate attributes, a pending retry does not take the place of the polling timer.
  KIV_REACTOR_ATTR(KivClock, Kiv::Clock, clock, Clock)
  KIV_REACTOR_ATTR(KivPollingClock, Kiv::Clock, pollingClock, PollingClock)
  KIV_REACTOR_ATTR(KivFailedOvraRequestRetryClock, Kiv::Clock, failedOvraRequestRetryClock, FailedOvraRequestRetryClock)

  // ---- bus errors and retry
  Kiv::U8 sequentialBusErrors() const { return sequentialBusErrors_; }
  void sequentialBusErrorsIs(Kiv::U8 n) override { sequentialBusErrors_ = n; }
  Kiv::U8 sequentialBusErrorsInc(Kiv::U8 by) {
    return sequentialBusErrors_ = static_cast<Kiv::U8>(sequentialBusErrors_ + by);
  }
  RequestPtr const& failedOvraRequest() const { return failedOvraRequest_; }
  void failedOvraRequestIs(RequestPtr const& r) { failedOvraRequest_ = r; }
  bool handleOvraRequestFailure(RequestPtr const& ovraRequest, char const* functionName);

  // ---- status reads and fault clearing
  void doReadStatusRequest();
  void handleReadStatusRequest();
  void doReadStatusDetailRequest();
  void handleReadStatusDetailRequest();
  void doClearFaultsRequest() override;
  void handleClearFaultsRequest();
  StatusBase const& statusWordRegister() const override { return statusWordRegister_; }
  StatusCommsLogicMemory const& statusCommsLogicMemoryRegister() const { return statusCommsLogicMemoryRegister_; }
  StatusVoltageOut statusVoltageOutRegister(Kiv::U8 id) const;
  StatusCurrentOut statusCurrentOutRegister(Kiv::U8 id) const;

  // ---- power control
  void doPowerOnOffRequest(Kiv::U8 onOffOperation, RequestPtr const& request);
  void doOnOffConfigRequest(Kiv::U8 onOffConfigValue);
  void handlePowerOnRequest();
  void handlePowerOffRequest();
  void handleDebugPowerOff();
  void handleDebugPowerOffRequest();
  void handleOnOffConfigRequest();

  // ---- hardware configuration, voltage limits, running-time clock
  void doReadHardwareConfig();
  void handleReadHardwareConfigRequest();
  bool doUpdateVoltageLimits();
  void handleUpdateVoltageLimitsRequest();
  void doWriteRunningTime();
  void handleWriteRunningTimeRequest();
  int linearExponent(Kiv::U8 id) const override;
  void linearExponentIs(Kiv::U8 id, int e) { bufferedIs(id, &RailBuffers::linearExponent, e); }

  // ---- rail voltages and sanity check
  void doReadVoltage(RequestPtr const& request) override;
  void handleReadVoltage();
  void handleReadRailsRequest();
  void doSanityCheckRails();
  // READ_VOUT mantissas; each is kept as its read landed (low byte first).
  Kiv::U16 voltageValue(Kiv::U8 id) const override;
  void voltageValueIs(Kiv::U8 id, Kiv::U16 v) { bufferedIs(id, &RailBuffers::voltageValue, toWire(v)); }
  Kiv::U8 page(Kiv::U8 id) const;
  void pageIs(Kiv::U8 id, Kiv::U8 p) { bufferedIs(id, &RailBuffers::page, p); }
  double failedStateSanityLogLast() const { return failedStateSanityLogLast_; }
  void failedStateSanityLogLastIs(double t) { failedStateSanityLogLast_ = t; }

  // ---- the request attributes
  using KivReadHardwareConfigRequest = Hardware::RequestReactor<KivUcdCfg, &KivUcdCfg::handleReadHardwareConfigRequest>;
  using KivUpdateVoltageLimitsRequest =
      Hardware::RequestReactor<KivUcdCfg, &KivUcdCfg::handleUpdateVoltageLimitsRequest>;
  using KivReadRailsRequest = Hardware::RequestReactor<KivUcdCfg, &KivUcdCfg::handleReadRailsRequest>;
  using KivClearFaultsRequest = Hardware::RequestReactor<KivUcdCfg, &KivUcdCfg::handleClearFaultsRequest>;
  using KivReadStatusRequest = Hardware::RequestReactor<KivUcdCfg, &KivUcdCfg::handleReadStatusRequest>;
  using KivReadStatusDetailRequest = Hardware::RequestReactor<KivUcdCfg, &KivUcdCfg::handleReadStatusDetailRequest>;
  using KivPowerOnRequest = Hardware::RequestReactor<KivUcdCfg, &KivUcdCfg::handlePowerOnRequest>;
  using KivPowerOffRequest = Hardware::RequestReactor<KivUcdCfg, &KivUcdCfg::handlePowerOffRequest>;
  using KivDebugPowerOffRequest = Hardware::RequestReactor<KivUcdCfg, &KivUcdCfg::handleDebugPowerOffRequest>;
  using KivOnOffConfigRequest = Hardware::RequestReactor<KivUcdCfg, &KivUcdCfg::handleOnOffConfigRequest>;
  using KivWriteRunningTimeRequest = Hardware::RequestReactor<KivUcdCfg, &KivUcdCfg::handleWriteRunningTimeRequest>;
  RM_REQUEST_ATTR(KivReadHardwareConfigRequest, readHardwareConfigRequest, ReadHardwareConfigRequest)
  RM_REQUEST_ATTR(KivUpdateVoltageLimitsRequest, updateVoltageLimitsRequest, UpdateVoltageLimitsRequest)
  RM_REQUEST_ATTR(KivReadRailsRequest, readRailsRequest, ReadRailsRequest)
  RM_REQUEST_ATTR(KivClearFaultsRequest, clearFaultsRequest, ClearFaultsRequest)
  RM_REQUEST_ATTR(KivReadStatusRequest, readStatusRequest, ReadStatusRequest)
  RM_REQUEST_ATTR(KivReadStatusDetailRequest, readStatusDetailRequest, ReadStatusDetailRequest)
  RM_REQUEST_ATTR(KivPowerOnRequest, powerOnRequest, PowerOnRequest)
  RM_REQUEST_ATTR(KivPowerOffRequest, powerOffRequest, PowerOffRequest)
  RM_REQUEST_ATTR(KivDebugPowerOffRequest, debugPowerOffRequest, DebugPowerOffRequest)
  RM_REQUEST_ATTR(KivOnOffConfigRequest, onOffConfigRequest, OnOffConfigRequest)
  RM_REQUEST_ATTR(KivWriteRunningTimeRequest, writeRunningTimeRequest, WriteRunningTimeRequest)

  // ---- kernel-panic EEPROM
  void doReadKernelPanicEeprom() override;
  void handleReadKernelPanicEepromRequest();
  void doClearKernelPanicEeprom();
  void handleClearKernelPanicEepromRequest();
  int saveKernelPanicBackTrace();
  using KivReadKernelPanicEepromRequest =
      Hardware::RequestReactor<KivUcdCfg, &KivUcdCfg::handleReadKernelPanicEepromRequest>;
  using KivClearKernelPanicEepromRequest =
      Hardware::RequestReactor<KivUcdCfg, &KivUcdCfg::handleClearKernelPanicEepromRequest>;
  RM_REQUEST_ATTR(KivReadKernelPanicEepromRequest, readKernelPanicEepromRequest, ReadKernelPanicEepromRequest)
  RM_REQUEST_ATTR(KivClearKernelPanicEepromRequest, clearKernelPanicEepromRequest, ClearKernelPanicEepromRequest)
  Kiv::DynArray<Kiv::U8, 64> const& kernelPanicEeprom() const { return kernelPanicEeprom_; }

  // ---- rails and margining
  class KivRail;
  class KivMarginVoltReq;
  Kiv::RbTreeMap<Kiv::U8, Kiv::Ptr<KivRail>> const& rail() const { return rail_; }
  Kiv::Ptr<RailFace> railReactor(Kiv::U8 id) const override;
  Kiv::Ptr<VoltageRailConfig> rail(Kiv::U8 id) const;
  void railIs(Kiv::Ptr<VoltageRailConfig const> const& r);
  Kiv::Ptr<VoltageRailConfig> railDel(Kiv::U8 id);
  Kiv::RbTreeMap<Kiv::U8, RequestPtr> const& marginVoltageRequest() const { return marginVoltageRequest_; }
  RequestPtr marginVoltageRequest(Kiv::U8 id) const;
  void marginVoltageRequestIs(Kiv::U8 id, RequestPtr const& r);
  void handleMarginVoltReq(Kiv::U8 id);
  Kiv::U8 railsConfigured() const { return railsConfigured_; }
  void railsConfiguredIs(Kiv::U8 n) { railsConfigured_ = n; }

  // ---- diagnostics mode and the shutdown machine
  class KivFunctionalOpMode;
  Kiv::Ptr<Ucd9012DiagModeConfig> functionalOpMode(Kiv::Name const& name) const;
  void functionalOpModeIs(Kiv::Ptr<Ucd9012DiagModeConfig const> const& m);
  Kiv::Ptr<Ucd9012DiagModeConfig> functionalOpModeDel(Kiv::Name const& name);
  Kiv::RbTreeMap<Kiv::Name, Kiv::Ptr<Ucd9012DiagStateMachine>> const& diagStateMachine() const {
    return diagStateMachine_;
  }
  Kiv::Ptr<Ucd9012DiagStateMachine> diagStateMachine(Kiv::Name const& name) const;
  Kiv::Ptr<Ucd9012DiagStateMachine> diagStateMachineIs(Kiv::Ptr<Ucd9012DiagConfig const> const& ucd9012DiagConfig,
                                                       Kiv::Ptr<ControllerConfig> const& cfg,
                                                       Kiv::Ptr<Ucd9012DiagStatus> const& ucd9012DiagStatus,
                                                       RequestPtr const& voltageRequest,
                                                       RailmarshalFace* ucd9012StateMachine);
  void diagStateMachineDelAll();
  Kiv::Ptr<PowerControllerShutdownAgent::PowerControllerShutdownSm> const& ucd9012ShutdownSm() const {
    return ucd9012ShutdownSm_;
  }
  Kiv::Ptr<PowerControllerShutdownAgent::PowerControllerShutdownSm> ucd9012ShutdownSmIs(
      Kiv::Name const& name, Kiv::Ptr<Hardware::PowerController::ControllerConfig> const& powerControllerCfg,
      Kiv::Ptr<Power::SoftwareFuse const> const& thermoPowerFuse);
  Kiv::Ptr<PowerControllerShutdownAgent::PowerControllerShutdownSm> ucd9012ShutdownSmDel();

  // ---- reload-cause readers
  Kiv::Ptr<Ucd9012ReloadCauseSm> const& ucd9012ReloadCauseSm() const override { return ucd9012ReloadCauseSm_; }
  Kiv::Ptr<Ucd9012ReloadCauseSm> ucd9012ReloadCauseSmIs(ControllerFace* chipSm,
                                                        Kiv::Ptr<ControllerConfig> ucd9012Config,
                                                        RequestPtr readFaultsRequest,
                                                        RequestPtr readFaultLogIndexRequest,
                                                        RequestPtr readFaultLogEntryRequest,
                                                        RequestPtr clearReloadCauseRequest) override;
  Kiv::Ptr<Ucd9012ReloadCauseSm> ucd9012ReloadCauseSmDel();
  Kiv::Ptr<PsocReloadCauseSm> const& psocReloadCauseSm() const override { return psocReloadCauseSm_; }
  Kiv::Ptr<PsocReloadCauseSm> psocReloadCauseSmIs(ControllerFace* chipSm, Kiv::Ptr<ControllerConfig> ucd9012Config,
                                                  RequestPtr readPsocEepromFaultCountRequest,
                                                  RequestPtr readPsocEepromRowRequest,
                                                  RequestPtr clearPsocFaultsRequest) override;
  Kiv::Ptr<PsocReloadCauseSm> psocReloadCauseSmDel();

  // ---- teardown
  void doCleanup();
  void hasNotificationActiveIs(bool on) override;
  void kivDoZombieReactors(bool on) override;

  // How a counted request's completion ended.
  enum class Completion { passedOver, retrying, givenUp, succeeded };
  // The one completion path of the counted requests, this controller's, its
  // helper's and its readers' alike: status 0 and 4 pass over without a
  // trace; any other is traced at level 7 behind `tracePrefix`, from
  // `source`; a failure goes down the failure path (retrying, or the
  // controller given up) and a success sets the sequential error count back.
  // The kernel-panic EEPROM requests and the diagnostics request stay out of
  // the count and do not come here.
  Completion requestCompletion(RequestPtr const& r, char const* handler, Kiv::Name const& tracePrefix,
                               char const* source = "Railmarshal", SuccessCount count = SuccessCount::reset);
  bool requestSucceeded(RequestPtr const& r, char const* handler, Kiv::Name const& tracePrefix,
                        char const* source = "Railmarshal", SuccessCount count = SuccessCount::reset) override {
    return requestCompletion(r, handler, tracePrefix, source, count) == Completion::succeeded;
  }

 private:
  struct Reactors;
  // One rail's transfer buffers side by side, so that a polling cycle's
  // per-rail reads and writes touch a few cache lines.
  struct RailBuffers {
    // The records sit in a vector and not in a map, so each one carries the rail id it is looked
    // up by.
    Kiv::U8 id = 0;
    Kiv::U8 page = 0;
    // Raw bytes as they landed, low byte first. Go through voltageValue and voltageValueIs, which
    // convert, instead of doing arithmetic on this field.
    Kiv::U16 voltageValue = 0;
    // The power of two that scales the rail's voltage mantissas; it is signed, and negative for
    // fractions of a volt.
    int linearExponent = 0;
    Kiv::U16 voutUvLimit = 0;
    Kiv::U16 voutOvLimit = 0;
    Kiv::U16 powerGoodOff = 0;
    StatusVoltageOut statusVoltageOut{};
    StatusCurrentOut statusCurrentOut{};
  };
  // Null for a rail without buffers.
  RailBuffers const* buffers(Kiv::U8 id) const;
  RailBuffers* buffers(Kiv::U8 id) { return const_cast<RailBuffers*>(std::as_const(*this).buffers(id)); }
  // Makes the rail's buffers, at set-up only.
  RailBuffers& buffersIs(Kiv::U8 id);
  // Sets a field of the rail's buffers; a rail without them has none to set
  // (making a record here would move those that requests point into).
  template <class T>
  void bufferedIs(Kiv::U8 id, T RailBuffers::*field, T value) {
    if (auto b = buffers(id)) b->*field = value;
  }
  // A field of the rail's buffers; the field type's default for a rail without them.
  template <class T>
  T bufferedOr(Kiv::U8 id, T RailBuffers::*field) const {
    auto b = buffers(id);
    return b ? b->*field : T();
  }
  // The completion path behind the controller's name.
  bool requestSucceeded(RequestPtr const& r, char const* handler) { return requestSucceeded(r, handler, name()); }
  bool polled() const {
    return state_ == RailmarshalStateMachine::running || state_ == RailmarshalStateMachine::failed;
  }
  // Rails present at initialization have their bus buffers; the others (and
  // rail id 0, whose page would address every rail) are left out, traced.
  bool hasBuffers(Kiv::U8 id) const { return buffers(id) != nullptr; }
  // fn(buffers, rail) for each configured rail with buffers, in rail id order.
  template <class Fn>
  void forEachBufferedRail(Fn&& fn);
  void recordStateChange() const;
  void startPolling();
  void holdPublishedMargins();
  void applyHeldMargins();
  bool resumeUnfinished();
  // Margin levels held for rails that are on now.
  bool marginsHeld() const;
  // Something the configuration asks for does not hold yet: the controller
  // stays failed until it is done.
  bool unfinished() const;
  // The states of a power decision's path, in which a request given up leaves
  // the decision to be taken again.
  bool deciding() const;
  void mirrorConfiguration();
  void diagnosticsEntriesIs();
  Kiv::Ptr<BaseHelper> newHelper() const;
  void enterDiagsMode();
  // Moves to the state a controller-state decision picked; the state the
  // controller is already in has its entry action run again, since the
  // cleanup before the decision cancelled the operation under way.
  void decidedStateIs(State s);
  bool queueLimits(RailBuffers& buffers, VoltageRailConfig const& rail);
  void publishRailVoltages();
  bool railBad(RailBuffers const& buffers, VoltageRailConfig const& rail, bool& loggedInFailed);
  static double railVoltage(RailBuffers const& buffers);

  Kiv::Ptr<Kiv::ActivityConfig> kivFwkActivity_;
  Kiv::Ptr<ControllerStatus> ucd9012Status_;
  Kiv::Ptr<BaseHelper> controllerHelper_;
  Kiv::Ptr<PowerControllerShutdownAgent::PowerControllerShutdownSm> ucd9012ShutdownSm_;
  Kiv::Ptr<Ucd9012ReloadCauseSm> ucd9012ReloadCauseSm_;
  Kiv::Ptr<PsocReloadCauseSm> psocReloadCauseSm_;
  Kiv::String8 ucdModelName_;
  Kiv::Ptr<ResetCauseSm::ResetCauseMounter> resetCauseMounter_;
  bool mainController_ = false;
  bool initialized_ = false;
  bool startupComplete_ = false;
  bool decisionPending_ = false;
  State state_ = RailmarshalStateMachine::unknown;
  Kiv::U8 readRailsRetry_ = 0;
  PollingState pollingState_ = RailmarshalStateMachine::pollingUnknown;
  Kiv::U8 sequentialBusErrors_ = 0;
  RequestPtr failedOvraRequest_;
  Kiv::RbTreeMap<Kiv::U8, RequestPtr> marginVoltageRequest_;
  Kiv::RbTreeMap<Kiv::U8, Kiv::Ptr<KivMarginVoltReq>> marginVoltReq_;
  Kiv::RbTreeMap<Kiv::U8, Kiv::Ptr<KivRail>> rail_;
  Kiv::U8 railsConfigured_ = 0;
  // Per-rail transfer buffers, in rail id order. They are made at set-up
  // only, before any request points into them (a record made later would
  // move the others), and overwritten in place.
  std::vector<RailBuffers> railBuffers_;
  StatusBase statusWordRegister_;
  StatusCommsLogicMemory statusCommsLogicMemoryRegister_;
  Kiv::DynArray<Kiv::U8, 9> writeRunningTimeBuffer_;
  Kiv::DynArray<Kiv::U8, 64> kernelPanicEeprom_;
  Kiv::U8 pageVal_ = 0;
  Kiv::U8 operationCommand_ = 0;
  Kiv::U8 onOffConfigCommand_ = 0;
  // Since the last power-on write, this controller switched the outputs off
  // or its diagnostics drove them: not as the power program leaves them.
  bool outputsAltered_ = false;
  Kiv::U8 numFaultsPrevious_ = 0;
  double failedStateSanityLogLast_ = 0.0;
  bool tearingDown_ = false;
  // A hash map, so walking it gives no fixed order, whereas diagStateMachine_ below is walked in
  // name order.
  Kiv::HashMap<Kiv::Name, Kiv::Ptr<KivFunctionalOpMode>> functionalOpMode_;
  Kiv::RbTreeMap<Kiv::Name, Kiv::Ptr<Ucd9012DiagStateMachine>> diagStateMachine_;
};

}  // namespace Hardware::Ucd9012::Railmarshal
