// The controller's states and its polling cycle.
#include <algorithm>

#include "Glintlog/Glintlog.h"
#include "Railmarshal/BaseHelper.h"
#include "Railmarshal/PmbusCommands.h"
#include "Railmarshal/KivUcdCfg.h"
#include "Railmarshal/KivRail.h"
#include "Railmarshal/Trace.h"
#include "Railmarshal/Ucd9012DiagStateMachine.h"

namespace Hardware::Ucd9012::Railmarshal {

using KivUcdCfg = RailmarshalStateMachine::KivUcdCfg;
using SM = RailmarshalStateMachine;
using ControllerState = Hardware::PowerController::ControllerState;
using PowerStatus = Hardware::PowerController::PowerStatus;

namespace {

constexpr double psocSettleTime = 5.0;
constexpr double firstRailCheckDelay = 2.0;

// The message id of the state-change record, declared on each trace file once.
int stateChangeMsgId = 0;

}  // namespace

// Writes the controller's name and its new state to the trace ring. The message's description is
// put into the trace file on first use, and with no trace file open nothing is recorded.
void KivUcdCfg::recordStateChange() const {
  auto* file = Glintlog::theTraceFile;
  if (!file) return;
  auto const& ids = file->msgIdArrs();
  // The address of stateChangeMsgId, not its value, marks a file that already holds the
  // description. A newly opened file lacks that address, so the description is written again and
  // the id replaced by the one the new file gives.
  if (std::find(ids.begin(), ids.end(), &stateChangeMsgId) == ids.end()) {
    Glintlog::MsgDesc desc(file, "Railmarshal", __LINE__);
    desc.formatString().put("p");
    desc.formatString().put("p");
    desc << Glintlog::Varg() << ": state has changed to " << Glintlog::Varg();
    stateChangeMsgId = desc.finish();
    file->msgIdArrIs(&stateChangeMsgId);
  }
  auto* ring = file->ringBuf();
  ring->startMsg(file, stateChangeMsgId);
  // The two values must follow the order of the Varg places in the description: first the name,
  // then the state.
  Glintlog::put(ring, name());
  Glintlog::put(ring, stateName(state_));
  ring->endMsg();
}

void KivUcdCfg::stateIs(State s) {
  // Setting the present state again runs nothing, except that failed gets its polling going again.
  // A caller that needs the state's action repeated uses decidedStateIs.
  if (s == state_) {
    if (s == SM::failed) startPolling();
    return;
  }
  // Stored before the action runs, because handleState can call stateIs again from inside and that
  // nested call must compare with the new state.
  state_ = s;
  handleState();
}

void KivUcdCfg::handleState() {
  RM_NAMED_TRACE(6, "handleState");
  if (!initialized_) return;
  RM_NAMED_TRACE(5, "state has changed to " << stateName(state_));
  recordStateChange();
  switch (state_) {
    case SM::unknown:
      break;
    case SM::waitForPsocInit:
      if (isPsoc()) {
        RM_NAMED_TRACE(5, "Wait 5 sec for psoc to settle.");
        clockReactor()->timeMinIs(Kiv::now() + psocSettleTime);
      } else {
        clockReactor()->timeMinIs(0.0);
      }
      break;
    case SM::readFirmwareInfo:
      controllerHelper_->doReadFirmwareInfo();
      break;
    case SM::readConfig:
      doReadHardwareConfig();
      break;
    case SM::readReloadCause:
      controllerHelper_->doReadReloadCause();
      break;
    case SM::waitForControllerConfigState:
      startupComplete_ = true;
      handleControllerConfigState();
      break;
    case SM::checkStatus:
      doReadStatusRequest();
      break;
    case SM::initializing:
      doPowerOnOffRequest(Pmbus::operationOn, powerOnRequest());
      break;
    case SM::updateVoltageLimits:
      if (!doUpdateVoltageLimits()) stateIs(SM::waitToCheckOutputVoltages);
      break;
    case SM::waitToCheckOutputVoltages:
      readRailsRetryIs(0);
      clockReactor()->timeMinIs(Kiv::now() + firstRailCheckDelay);
      break;
    case SM::sanity:
      RM_NAMED_TRACE(5, "State is sanity, calling doReadVoltage");
      doReadVoltage(readRailsRequest());
      break;
    case SM::sanityFailed:
      readRailsRetryIs(static_cast<Kiv::U8>(readRailsRetry_ + 1));
      RM_NAMED_TRACE(3, "readRailsRetry is " << unsigned(readRailsRetry_));
      if (readRailsRetry_ > readRailsMaxRetry)
        stateIs(SM::failed);
      else
        clockReactor()->timeMinIs(Kiv::now() + readRailsRetryTimeout);
      break;
    case SM::running:
      ucd9012Status_->powerStatusIs(PowerStatus::running);
      startPolling();
      applyHeldMargins();
      break;
    case SM::failed:
      RM_NAMED_TRACE(0, "Chip has failed");
      ucd9012Status_->powerStatusIs(PowerStatus::failed);
      startPolling();
      break;
    case SM::emergencyShutdown:
      if (owner() && owner()->system())
        stateIs(SM::powerOff);
      else
        doOnOffConfigRequest(Pmbus::onOffConfigControlPin);
      break;
    case SM::powerOff:
      doPowerOnOffRequest(Pmbus::operationOff, powerOffRequest());
      break;
    case SM::poweredOff:
      ucd9012Status_->powerStatusIs(PowerStatus::poweredOff);
      break;
    case SM::diagsMode:
      // A poll under way ends here, as at a controller-state decision.
      doCleanup();
      outputsAltered_ = true;  // a diagnostics client may margin any rail
      pollingStateIs(SM::pollingUnknown);
      enterDiagsMode();
      break;
  }
}

// A second entry reuses the machine made at the first when it still serves
// the same entries (it keeps its own request on the controller's bus);
// otherwise the machine is replaced by one on the current entries.
void KivUcdCfg::enterDiagsMode() {
  auto cfg = ucdCfg();
  auto status = ucd9012Status_->diagStatus(name());
  auto mode = cfg->diagModeConfig(name());
  Kiv::Ptr<Ucd9012DiagConfig const> command = mode ? mode->diagCommandConfig() : nullptr;
  auto machine = diagStateMachine(name());
  // Every constructor argument but the request is compared. A new request would differ from the
  // one the machine holds, and diagStateMachineIs throws on such a difference, so reuse has to be
  // settled before it is called.
  bool reusable = machine && machine->ucd9012DiagConfig() == command && machine->cfg() == cfg &&
                  machine->ucd9012DiagStatus() == status && machine->ucd9012StateMachine() == owner();
  if (!reusable) {
    if (!cfg->busDesc()) {
      RM_NAMED_TRACE(0, "configuration names no bus, no diagnostics");
      return;
    }
    if (machine) {
      // The old machine must leave the map first: diagStateMachineIs would find it under the same
      // name and refuse the new arguments.
      diagStateMachine_.erase(name());
      machine->kivDoZombieReactors(true);
    }
    diagStateMachineIs(command, cfg, status, cfg->busDesc()->ovra()->newRequest(), owner());
  }
  RM_NAMED_TRACE(5, "Calling diag state machine's initialized is");
  diagStateMachine(name())->initializedIs(true);
  diagStateMachine(name())->handleEpoch();
}

void KivUcdCfg::handleControllerConfigState() {
  auto cfg = ucdCfg();
  RM_NAMED_TRACE(6, "handleControllerConfigState");
  RM_NAMED_TRACE(5, "state is " << stateName(state_) << " controllerState is " << cfg->controllerState());
  // A controller that failed during its start-up decides once it completes it.
  if (!initialized_ || !startupComplete_ || state_ == SM::diagsMode) return;
  decisionPending_ = false;
  doCleanup();
  switch (cfg->controllerState()) {
    case ControllerState::powerOn:
      pollingStateIs(SM::pollingUnknown);
      ucd9012Status_->powerStatusIs(PowerStatus::powerOnRequested);
      // The power program cannot undo what this controller or its diagnostics
      // did to the outputs: they are switched on again as without the program.
      if (cfg->autoStartPowerProgram())
        decidedStateIs(outputsAltered_ ? SM::initializing : SM::updateVoltageLimits);
      else
        decidedStateIs(isPsoc() ? SM::initializing : SM::checkStatus);
      break;
    case ControllerState::emergencyShutdown:
      pollingStateIs(SM::pollingUnknown);
      decidedStateIs(SM::emergencyShutdown);
      break;
    case ControllerState::powerOff:
      pollingStateIs(SM::pollingUnknown);
      decidedStateIs(cfg->autoStartPowerProgram() ? SM::poweredOff : SM::powerOff);
      break;
    default:
      break;
  }
}

// The cleanup before a decision has cancelled the requests of the present state, so its action
// must run again even when the decision leaves the state unchanged. stateIs alone would return
// early.
void KivUcdCfg::decidedStateIs(State s) {
  if (s == state_)
    handleState();
  else
    stateIs(s);
}

bool KivUcdCfg::railsOff() const {
  auto asked = ucdCfg()->controllerState();
  return state_ == SM::emergencyShutdown || state_ == SM::powerOff || state_ == SM::poweredOff ||
         asked == ControllerState::powerOff || asked == ControllerState::emergencyShutdown;
}

bool KivUcdCfg::deciding() const {
  switch (state_) {
    case SM::checkStatus:
    case SM::initializing:
    case SM::updateVoltageLimits:
    case SM::emergencyShutdown:
    case SM::powerOff:
    case SM::poweredOff:
      return true;
    default:
      return false;
  }
}

// OPERATION 0x80 on all pages has taken every rail back to nominal: a rail
// published as margined is margined again once the controller runs.
void KivUcdCfg::holdPublishedMargins() {
  for (auto const& [id, rail] : rail_) {
    auto entry = rail->watched();
    auto status = entry ? entry->voltageRailEnvStatus() : nullptr;
    if (status && status->marginLevel() != Environment::Power::MarginLevel::nominal) rail->marginHeldIs(true);
  }
}

void KivUcdCfg::applyHeldMargins() {
  for (auto const& [id, rail] : rail_)
    if (rail->marginHeld()) rail->handleMarginRail();
}

// Acts only in the states that wait on the timer. A timer that fires after the state has moved on
// has no effect.
void KivUcdCfg::handleTimeout() {
  RM_NAMED_TRACE(6, "handleTimeout");
  switch (state_) {
    case SM::waitForPsocInit:
      // Set for every model, as chips other than a PSoC pass through this state as well.
      ucd9012Status_->psocInitDoneIs(true);
      stateIs(SM::readFirmwareInfo);
      break;
    case SM::waitToCheckOutputVoltages:
    case SM::sanityFailed:
      stateIs(SM::sanity);
      break;
    default:
      break;
  }
}

void KivUcdCfg::handleChipOperationalMode() {
  RM_NAMED_TRACE(6, "handleChipOperationalMode");
  if (state_ < SM::running || !startupComplete_) return;
  if (ucdCfg()->operationalMode() == OperationalMode::diagnostics) {
    stateIs(SM::diagsMode);
    return;
  }
  stateIs(SM::unknown);
  handleControllerConfigState();
}

// ---- polling

// A failed controller whose chip has just answered the poll's status check
// takes up what it left unfinished instead of the rest of the pass: a start-up
// that did not complete is run again from the identification read, a power
// decision given up on the bus is taken again, and held margins are applied.
bool KivUcdCfg::resumeUnfinished() {
  if (!startupComplete_) {
    RM_NAMED_TRACE(5, "chip answers again, start-up resumed");
    stateIs(SM::readFirmwareInfo);
  } else if (decisionPending_) {
    RM_NAMED_TRACE(5, "chip answers again, the requested controller state is applied again");
    handleControllerConfigState();
  } else if (marginsHeld()) {
    RM_NAMED_TRACE(5, "chip answers again, held margin levels applied");
    applyHeldMargins();
  } else {
    return false;
  }
  return true;
}

bool KivUcdCfg::marginsHeld() const {
  if (railsOff()) return false;
  return std::any_of(rail_.begin(), rail_.end(), [](auto const& r) { return r.second->marginHeld(); });
}

bool KivUcdCfg::unfinished() const { return !startupComplete_ || decisionPending_ || marginsHeld(); }

// A cycle left waiting with its timer spent (it fired while the controller
// was outside running and failed) is re-armed, so that polling goes on.
void KivUcdCfg::startPolling() {
  if (pollingState_ == SM::pollingWaiting && !pollingClockReactor()->armed())
    doSetPollingTimeout();
  else
    pollingStateIs(SM::pollingWaiting);
}

// The state is stored before its action, since an action may move on by itself: pollingReadVoltage
// sets pollingWaiting from inside handlePollingState.
void KivUcdCfg::pollingStateIs(PollingState p) {
  if (p == pollingState_) return;
  pollingState_ = p;
  handlePollingState();
}

void KivUcdCfg::handlePollingState() {
  RM_NAMED_TRACE(6, "handlePollingState");
  // Outside the polled states the new polling state is kept but nothing is started for it.
  if (!polled()) return;
  RM_NAMED_TRACE(5, "polling state has changed to " << pollingStateName(pollingState_));
  switch (pollingState_) {
    case SM::pollingWaiting:
      doSetPollingTimeout();
      break;
    case SM::pollingCheckStatus:
      doReadStatusRequest();
      break;
    case SM::pollingCheckFaultLog:
      controllerHelper_->checkFaultLog();
      break;
    case SM::pollingUpdateRunningTime:
      // The running time is written to UCD chips only; for others the cycle goes directly to the
      // voltage read.
      if (isUcd())
        doWriteRunningTime();
      else
        pollingStateIs(SM::pollingReadVoltage);
      break;
    case SM::pollingReadVoltage:
      handleReadVoltage();
      // Closes the cycle: going back to waiting sets the timer for the next round without waiting
      // for the voltage read to finish.
      pollingStateIs(SM::pollingWaiting);
      break;
    default:
      break;
  }
}

void KivUcdCfg::doSetPollingTimeout() {
  RM_NAMED_TRACE(6, "doSetPollingTimeout");
  // An infinite time parks the timer, so turning polling off in the configuration stops the cycle
  // at its next wait.
  if (ucdCfg()->pollingEnabled() && polled())
    pollingClockReactor()->timeMinIs(Kiv::now() + pollingTimeout);
  else
    pollingClockReactor()->timeMinIs(Kiv::kInfinity);
}

void KivUcdCfg::handlePollingTimeout() {
  RM_NAMED_TRACE(6, "handlePollingTimeout");
  // A timer that fires outside the polled states leaves the cycle in pollingWaiting with nothing
  // armed, which is the case startPolling looks for.
  if (polled()) pollingStateIs(SM::pollingCheckStatus);
}

}  // namespace Hardware::Ucd9012::Railmarshal
