// The controller's own bus requests: failure counting and retry, status reads
// and fault clearing, power control, hardware configuration, voltage limits,
// the running-time clock and the rail voltage reads with their sanity check.
#include <unistd.h>

#include <cmath>
#include <optional>

#include "Railmarshal/BaseHelper.h"
#include "Railmarshal/PmbusCommands.h"
#include "Railmarshal/KivUcdCfg.h"
#include "Railmarshal/Linear.h"
#include "Railmarshal/LogCatalogue.h"
#include "Railmarshal/RequestOps.h"
#include "Railmarshal/Trace.h"

namespace Hardware::Ucd9012::Railmarshal {

using KivUcdCfg = RailmarshalStateMachine::KivUcdCfg;
using SM = RailmarshalStateMachine;
using HwStatus = Environment::Power::HwStatus;

namespace {

// Passed to a blocking sleep in handleDebugPowerOffRequest, so the calling thread does nothing
// else for that time.
constexpr unsigned debugPowerCycleSeconds = 6;
constexpr double sanityBand = 0.15;

}  // namespace

// ---- completion pattern, failures and retry

KivUcdCfg::Completion KivUcdCfg::requestCompletion(RequestPtr const& r, char const* handler,
                                                   Kiv::Name const& tracePrefix, char const* source,
                                                   SuccessCount count) {
  if (!r || statusIgnored(r->status())) return Completion::passedOver;
  RM_TRACE_FROM(source, 7, tracePrefix << ": " << handler << " " << Kiv::statusText(r->status()));
  if (r->status() == Kiv::Request::statusFailed)
    return handleOvraRequestFailure(r, handler) ? Completion::retrying : Completion::givenUp;
  if (r->status() != Kiv::Request::statusSuccess) return Completion::passedOver;
  if (count == SuccessCount::reset) sequentialBusErrorsIs(0);
  return Completion::succeeded;
}

bool KivUcdCfg::handleOvraRequestFailure(RequestPtr const& ovraRequest, char const* functionName) {
  RM_NAMED_TRACE(7, "Ovra request failure noticed in " << functionName);
  Kiv::U8 n = sequentialBusErrorsInc(1);
  if (n > maxBusErrors) {
    Kiv::logMessage(Logs::HARDWARE_POWERCONTROLLER_COMMUNICATION_ERROR, std::string(name()), functionName);
    if (deciding()) decisionPending_ = true;
    stateIs(SM::failed);
    return false;
  }
  // One retry slot: a different request already waiting is started again now
  // rather than dropped, so that its handler still sees it complete.
  if (failedOvraRequest_ && failedOvraRequest_ != ovraRequest) {
    RM_NAMED_TRACE(7, "Executing retry of failed ovra.");
    startRequest(*failedOvraRequest_);
  }
  failedOvraRequestIs(ovraRequest);
  double delay = std::ldexp(1.0, n - 1);
  RM_NAMED_TRACE(7, "Retrying failed ovra in " << delay << " seconds.");
  failedOvraRequestRetryClockReactor()->timeMinIs(Kiv::now() + delay);
  return true;
}

void KivUcdCfg::doFailedOvraRequestRetry() {
  if (!failedOvraRequest_) return;
  RM_NAMED_TRACE(7, "Executing retry of failed ovra.");
  // The request is taken out of the slot before it starts, so a new failure can use the slot
  // again. It is started as it was queued, without a reset.
  RequestPtr r = std::move(failedOvraRequest_);
  startRequest(*r);
}

// Pairs each configured rail with its bus buffers and calls fn on both. A rail without buffers is
// traced and skipped, so one such rail does not stop the others.
template <class Fn>
void KivUcdCfg::forEachBufferedRail(Fn&& fn) {
  for (auto const& [id, rail] : ucdCfg()->voltageRail()) {
    if (auto b = buffers(id))
      fn(*b, *rail);
    else
      RM_NAMED_TRACE(5, "rail " << unsigned(id) << " has no bus buffers, left out");
  }
}

// ---- status reads and fault clearing

void KivUcdCfg::doReadStatusRequest() {
  RM_NAMED_TRACE(6, "doReadStatusRequest");
  auto r = readStatusRequest();
  resetRequest(*r);
  queueRead(*r, Pmbus::statusWord, statusWordRegister_.value);
  startRequest(*r);
}

void KivUcdCfg::handleReadStatusRequest() {
  if (!requestSucceeded(readStatusRequest(), "handleReadStatusRequest")) return;
  // Converted in place and before anything tests its fields; the detail read and its handler both
  // use this converted word.
  statusWordRegister_.value = fromWire(statusWordRegister_.value);
  RM_NAMED_TRACE(6, "The status word is: 0x" << std::hex << statusWordRegister_.value);
  traceSetFields("Railmarshal", name(), "[STATUS WORD] ", statusWordRegister_.value, StatusBase::fields);
  doReadStatusDetailRequest();
}

void KivUcdCfg::doReadStatusDetailRequest() {
  RM_NAMED_TRACE(6, "doReadStatusDetailRequest");
  auto const& word = statusWordRegister_;
  bool iout = word.is("outputCurrentOrPowerStatus");
  bool vout = word.is("outputVoltageStatus");
  if (!word.is("commsLogicMemStatus") && !iout && !vout) {
    RM_NAMED_TRACE(5, "No STATUS_CML, STATUS_IOUT, or STATUS_VOUT details to read");
    controllerHelper_->doReadMfrStatusDetailRequest();
    return;
  }
  auto r = readStatusDetailRequest();
  resetRequest(*r);
  statusCommsLogicMemoryRegister_ = StatusCommsLogicMemory();
  if (word.is("commsLogicMemStatus")) queueRead(*r, Pmbus::statusCml, statusCommsLogicMemoryRegister_.value);
  if (iout || vout) {
    forEachBufferedRail([&](RailBuffers& b, VoltageRailConfig const&) {
      b.statusVoltageOut = StatusVoltageOut();
      b.statusCurrentOut = StatusCurrentOut();
      queueWrite(*r, Pmbus::page, b.page);
      if (iout) queueRead(*r, Pmbus::statusIout, b.statusCurrentOut.value);
      if (vout) queueRead(*r, Pmbus::statusVout, b.statusVoltageOut.value);
    });
  }
  startRequest(*r);
}

void KivUcdCfg::handleReadStatusDetailRequest() {
  if (!requestSucceeded(readStatusDetailRequest(), "handleReadStatusDetailRequest")) return;
  auto const& word = statusWordRegister_;
  // Uses the same conditions as the request, so only registers that were read in this round are
  // traced.
  if (word.is("commsLogicMemStatus")) {
    RM_NAMED_TRACE(6, "The status cml is: 0x" << std::hex << unsigned(statusCommsLogicMemoryRegister_.value));
    traceSetFields("Railmarshal", name(), "[STATUS DETAIL] ", statusCommsLogicMemoryRegister_.value,
                   StatusCommsLogicMemory::fields);
  }
  if (word.is("outputCurrentOrPowerStatus") || word.is("outputVoltageStatus")) {
    for (auto const& [id, rail] : ucdCfg()->voltageRail()) {
      RM_NAMED_TRACE(6, "Details of page:" << unsigned(page(id)) << " rail:" << unsigned(id));
      if (word.is("outputCurrentOrPowerStatus")) {
        unsigned v = statusCurrentOutRegister(id).value;
        RM_NAMED_TRACE(6, "The status current out is: 0x" << std::hex << v);
        traceSetFields("Railmarshal", name(), "[STATUS DETAIL] ", v, StatusCurrentOut::fields);
      }
      if (word.is("outputVoltageStatus")) {
        unsigned v = statusVoltageOutRegister(id).value;
        RM_NAMED_TRACE(6, "The status voltage out is: 0x" << std::hex << v);
        traceSetFields("Railmarshal", name(), "[STATUS DETAIL] ", v, StatusVoltageOut::fields);
      }
    }
  }
  controllerHelper_->doReadMfrStatusDetailRequest();
}

void KivUcdCfg::doClearFaultsRequest() {
  RM_NAMED_TRACE(6, "doClearFaultsRequest");
  auto r = clearFaultsRequest();
  resetRequest(*r);
  queueSend(*r, Pmbus::clearFaults);
  startRequest(*r);
}

void KivUcdCfg::handleClearFaultsRequest() {
  if (!requestSucceeded(clearFaultsRequest(), "handleClearFaultsRequest")) return;
  // Only the start-up check powers the controller on; a check that finishes
  // after the controller has moved on leaves the state to its new owner.
  if (polled() && pollingState_ == SM::pollingCheckStatus) {
    if (state_ == SM::failed && resumeUnfinished()) return;
    pollingStateIs(SM::pollingCheckFaultLog);
  } else if (state_ == SM::checkStatus)
    stateIs(SM::initializing);
}

// ---- power control

void KivUcdCfg::doPowerOnOffRequest(Kiv::U8 onOffOperation, RequestPtr const& request) {
  RM_NAMED_TRACE(6, "doPowerOnOffRequest");
  if (onOffOperation != Pmbus::operationOn && onOffOperation != Pmbus::operationOff) {
    Kiv::assertionFailed("( onOffOperation == 0x80 ) || ( onOffOperation == 0x00 )", "Railmarshal", __LINE__,
                         __PRETTY_FUNCTION__);
  }
  resetRequest(*request);
  pageVal_ = Pmbus::allPages;
  queueWrite(*request, Pmbus::page, pageVal_);
  operationCommand_ = onOffOperation;
  // Off until a power-on write is known to have reached the chip.
  if (onOffOperation == Pmbus::operationOff) outputsAltered_ = true;
  queueWrite(*request, Pmbus::operation, operationCommand_);
  startRequest(*request);
}

void KivUcdCfg::doOnOffConfigRequest(Kiv::U8 onOffConfigValue) {
  RM_NAMED_TRACE(6, "doOnOffConfigRequest");
  auto r = onOffConfigRequest();
  resetRequest(*r);
  pageVal_ = Pmbus::allPages;
  queueWrite(*r, Pmbus::page, pageVal_);
  onOffConfigCommand_ = onOffConfigValue;
  queueWrite(*r, Pmbus::onOffConfig, onOffConfigCommand_);
  startRequest(*r);
}

void KivUcdCfg::handlePowerOnRequest() {
  if (!requestSucceeded(powerOnRequest(), "handlePowerOnRequest")) return;
  outputsAltered_ = false;
  holdPublishedMargins();
  stateIs(SM::updateVoltageLimits);
}

void KivUcdCfg::handlePowerOffRequest() {
  if (requestSucceeded(powerOffRequest(), "handlePowerOffRequest")) stateIs(SM::poweredOff);
}

void KivUcdCfg::handleOnOffConfigRequest() {
  // Runs for every use of the on/off configuration request, the debug power cycle included.
  if (requestSucceeded(onOffConfigRequest(), "handleOnOffConfigRequest")) stateIs(SM::powerOff);
}

void KivUcdCfg::handleDebugPowerOff() {
  bool on = ucdCfg()->debugPowerOff();
  RM_NAMED_TRACE(6, "handleDebugPowerOff");
  RM_NAMED_TRACE(5, "state is " << stateName(state_) << " debugPowerOff is " << (on ? 1 : 0));
  if (!initialized_ || !on) return;
  doOnOffConfigRequest(Pmbus::onOffConfigControlPin);
  doPowerOnOffRequest(Pmbus::operationOff, debugPowerOffRequest());
}

void KivUcdCfg::handleDebugPowerOffRequest() {
  if (!requestSucceeded(debugPowerOffRequest(), "handleDebugPowerOffRequest")) return;
  if (!ucdCfg()->debugPowerOff()) return;
  // The controller needs its outputs off for a while before it may start again.
  ::sleep(debugPowerCycleSeconds);
  doOnOffConfigRequest(Pmbus::onOffConfigAlwaysOn);
  ucdCfg()->debugPowerOffIs(false);
}

// ---- hardware configuration, voltage limits, running-time clock

void KivUcdCfg::doReadHardwareConfig() {
  KIV_ASSERT(initialized());
  RM_NAMED_TRACE(6, "In doReadHardwareConfig");
  auto r = readHardwareConfigRequest();
  resetRequest(*r);
  forEachBufferedRail([&](RailBuffers& b, VoltageRailConfig const&) {
    queueWrite(*r, Pmbus::page, b.page);
    queueRead(*r, Pmbus::voutMode, b.linearExponent);  // lands in the low byte
  });
  startRequest(*r);
}

void KivUcdCfg::handleReadHardwareConfigRequest() {
  if (!requestSucceeded(readHardwareConfigRequest(), "handleReadHardwareConfigRequest")) return;
  forEachBufferedRail([&](RailBuffers& b, VoltageRailConfig const&) {
    // Only one byte was read into a 16-bit buffer, so the rest is masked off before the mode byte
    // is turned into a signed exponent.
    int n = voutModeExponent(static_cast<Kiv::U8>(fromWire(b.linearExponent) & 0xFF));
    linearExponentIs(b.id, n);
    RM_NAMED_TRACE(5, "Linear exponent is " << n);
  });
  // Reached only after the buffered rails have their exponents, which the voltage limits and reads
  // depend on.
  stateIs(SM::readReloadCause);
}

// Queues one rail's limit writes; false when the rail has no limit to write.
// A fault limit and its warning limit get the same mantissa.
bool KivUcdCfg::queueLimits(RailBuffers& buffers, VoltageRailConfig const& rail) {
  struct Limit {
    double volts;
    Kiv::U16& buffer;
    char const* what;
    Pmbus::Command const& command;
    Pmbus::Command const* warnCommand;
  };
  Limit const limits[] = {
      {rail.overrideVoutUvLimit(), buffers.voutUvLimit, "UV fault limit", Pmbus::voutUvFaultLimit,
       &Pmbus::voutUvWarnLimit},
      {rail.overrideVoutOvLimit(), buffers.voutOvLimit, "OV fault limit", Pmbus::voutOvFaultLimit,
       &Pmbus::voutOvWarnLimit},
      {rail.overridePowerGoodOff(), buffers.powerGoodOff, "powerGoodOff", Pmbus::powerGoodOff, nullptr},
  };
  Kiv::U8 const id = buffers.id;
  auto r = updateVoltageLimitsRequest();
  bool paged = false;
  for (auto const& l : limits) {
    if (l.volts == unsetLimit) continue;
    std::optional<Kiv::U16> m = encodeLinear16Rounded(l.volts, buffers.linearExponent);
    if (!m) {
      RM_NAMED_TRACE(0, "rail " << unsigned(id) << ": " << l.what << " of " << l.volts
                                << " V has no 16-bit mantissa, not written");
      continue;
    }
    if (!paged) queueWrite(*r, Pmbus::page, buffers.page);
    paged = true;
    l.buffer = toWire(*m);
    if (l.warnCommand) {
      RM_NAMED_TRACE(3,
                     "Writing " << l.what << " on rail " << unsigned(id) << " (" << rail.description() << "): " << *m);
    } else {
      // This line carries no controller prefix, unlike its siblings.
      RM_TRACE(3, "Writing powerGoodOff on rail " << unsigned(id) << ": " << *m);
    }
    queueWrite(*r, l.command, l.buffer);
    if (l.warnCommand) queueWrite(*r, *l.warnCommand, l.buffer);
  }
  return paged;
}

bool KivUcdCfg::doUpdateVoltageLimits() {
  RM_NAMED_TRACE(6, "doUpdateVoltageLimits");
  auto r = updateVoltageLimitsRequest();
  resetRequest(*r);
  bool queued = false;
  // queueLimits stands first in the expression because || would otherwise skip the remaining rails
  // once one had queued something.
  forEachBufferedRail([&](RailBuffers& b, VoltageRailConfig const& rail) { queued = queueLimits(b, rail) || queued; });
  // An empty request is not started, so no handler will move the state on. The false result tells
  // the caller so.
  if (queued) startRequest(*r);
  return queued;
}

void KivUcdCfg::handleUpdateVoltageLimitsRequest() {
  if (requestSucceeded(updateVoltageLimitsRequest(), "handleUpdateVoltageLimitsRequest"))
    stateIs(SM::waitToCheckOutputVoltages);
}

void KivUcdCfg::doWriteRunningTime() {
  RM_NAMED_TRACE(6, "doWriteRunningTime");
  auto t = static_cast<Kiv::U64>(Kiv::utcNow());
  auto ms = static_cast<Kiv::U32>((t % 86400) * 1000);
  auto days = static_cast<Kiv::U32>(t / 86400);
  Kiv::U8 const block[9] = {8,
                            static_cast<Kiv::U8>(ms >> 24),
                            static_cast<Kiv::U8>(ms >> 16),
                            static_cast<Kiv::U8>(ms >> 8),
                            static_cast<Kiv::U8>(ms),
                            static_cast<Kiv::U8>(days >> 24),
                            static_cast<Kiv::U8>(days >> 16),
                            static_cast<Kiv::U8>(days >> 8),
                            static_cast<Kiv::U8>(days)};
  for (Kiv::U8 i = 0; i < 9; ++i) writeRunningTimeBuffer_[RunningTimeArrayIndex(i)] = block[i];
  auto r = writeRunningTimeRequest();
  resetRequest(*r);
  queueWrite(*r, Pmbus::runTimeClock, writeRunningTimeBuffer_);
  startRequest(*r);
}

void KivUcdCfg::handleWriteRunningTimeRequest() {
  // A successful clock write leads the polling on to the voltage read.
  if (requestSucceeded(writeRunningTimeRequest(), "handleWriteRunningTimeRequest"))
    pollingStateIs(SM::pollingReadVoltage);
}

// ---- rail voltage reads and sanity check

void KivUcdCfg::doReadVoltage(RequestPtr const& request) {
  RM_NAMED_TRACE(6, "doReadVoltage");
  RM_NAMED_TRACE(5, "Ovra request is " << request->name());
  if (state_ == SM::initializing) return;
  resetRequest(*request);
  forEachBufferedRail([&](RailBuffers& b, VoltageRailConfig const&) {
    queueWrite(*request, Pmbus::page, b.page);
    queueRead(*request, Pmbus::readVout, b.voltageValue);
  });
  startRequest(*request);
}

// Without the start-up's VOUT_MODE reads the readings could not be decoded.
void KivUcdCfg::handleReadVoltage() {
  if (state_ <= SM::sanityFailed || !startupComplete_) return;
  RM_NAMED_TRACE(6, "handleReadVoltage");
  RM_NAMED_TRACE(5, "state is " << stateName(state_));
  doReadVoltage(readRailsRequest());
}

double KivUcdCfg::railVoltage(RailBuffers const& b) {
  // Reverses the limit encoding: a mantissa of 13517 with exponent -12 is about 3.30005 V.
  return decodeLinear16(fromWire(b.voltageValue), b.linearExponent);
}

// The voltages, then the acknowledgement of the client's read-voltage
// request, which is given also for a controller without rails.
void KivUcdCfg::publishRailVoltages() {
  for (auto const& [id, rail] : ucdCfg()->voltageRail()) {
    auto b = buffers(id);
    if (b && rail->voltageRailEnvStatus()) rail->voltageRailEnvStatus()->voltageIs(railVoltage(*b));
  }
  // Comes after the voltages, so a client that sees its generation acknowledged finds the new
  // values in place.
  ucd9012Status_->generationIdReadVoltageAckIs(ucdCfg()->generationIdReadVoltage());
}

void KivUcdCfg::handleReadRailsRequest() {
  auto done = requestCompletion(readRailsRequest(), "handleReadRailsRequest", name());
  // Given up, the client's read-voltage request is acknowledged all the same.
  if (done == Completion::givenUp) ucd9012Status_->generationIdReadVoltageAckIs(ucdCfg()->generationIdReadVoltage());
  if (done != Completion::succeeded) return;
  doSanityCheckRails();
  if (ucdCfg()->pollingEnabled()) publishRailVoltages();
}

// Returns true if the rail's voltage is outside the band. Logging and the hardware status depend
// on the state, and loggedInFailed tells the caller that a message was written in the failed
// state.
bool KivUcdCfg::railBad(RailBuffers const& buffers, VoltageRailConfig const& rail, bool& loggedInFailed) {
  // Held by reference: a copy's count change would dirty two more cache lines a rail.
  auto const& env = rail.voltageRailEnvConfig();
  auto const& status = rail.voltageRailEnvStatus();
  Kiv::U8 const id = buffers.id;
  double v = railVoltage(buffers);
  // A rail without an environment configuration is compared with 0 V.
  double e = env ? env->expectedVoltage() : 0.0;
  if (!(v - sanityBand * e > e || e > v + sanityBand * e)) {
    // Without polling a good reading is reported as unknown, not ok.
    if (status) status->hwStatusIs(ucdCfg()->pollingEnabled() ? HwStatus::ok : HwStatus::unknown);
    return false;
  }
  // In diagnostics mode a voltage outside the band is not counted as bad and nothing is logged.
  if (state_ == SM::diagsMode) return false;
  RM_NAMED_TRACE(0, "Sanity check failed, failing chip");
  RM_NAMED_TRACE(0, "Voltage expected is " << e << ", voltage read is " << v << " value read is "
                                           << fromWire(buffers.voltageValue) << " description is "
                                           << rail.description());
  auto logBad = [&] {
    Kiv::logMessage(Logs::HARDWARE_POWERCONTROLLER_BAD_OUTPUT_VOLTAGE, std::string(name()), v,
                    std::string(rail.description()), unsigned(id));
  };
  if (state_ == SM::failed) {
    // In the failed state the message is limited to one round per period. The time stamp is
    // updated by the caller after the loop, so several bad rails in the same round are all logged.
    if (Kiv::now() > failedStateSanityLogLast_ + owner()->failedStateSanityLogPeriod()) {
      logBad();
      loggedInFailed = true;
    }
  } else if (readRailsRetry_ > 9) {
    // Reached only when the retry count is 10 or more; until then a bad reading is traced and
    // returned, but neither logged nor marked as failed.
    logBad();
    if (status) status->hwStatusIs(HwStatus::failed);
  }
  return true;
}

void KivUcdCfg::doSanityCheckRails() {
  RM_NAMED_TRACE(6, "doSanityCheckRails");
  RM_NAMED_TRACE(5, "state is " << stateName(state_));
  if (state_ == SM::powerOff || state_ == SM::poweredOff) return;
  auto entry = owner() && owner()->cfg() ? owner()->cfg()->controller(name()) : Kiv::Ptr<ControllerConfig>();
  if (!entry) {
    RM_NAMED_TRACE(0, "no configuration entry of this name, rails not checked");
    return;
  }
  bool anyBad = false;
  bool loggedInFailed = false;
  for (auto const& [id, rail] : entry->voltageRail()) {
    auto b = buffers(id);
    if (!b) continue;  // never read
    anyBad = railBad(*b, *rail, loggedInFailed) || anyBad;
  }
  if (anyBad) {
    if (state_ != SM::failed)
      stateIs(SM::sanityFailed);
    else if (loggedInFailed)
      failedStateSanityLogLastIs(Kiv::now());
    return;
  }
  if (state_ == SM::diagsMode) return;
  // Good rails are not enough while the configuration's request does not hold.
  if (state_ == SM::failed && unfinished()) return;
  if (state_ == SM::failed)
    Kiv::logMessage(Logs::HARDWARE_POWERCONTROLLER_OUTPUT_VOLTAGE_RECOVERED, std::string(name()));
  readRailsRetryIs(0);
  stateIs(SM::running);
}

}  // namespace Hardware::Ucd9012::Railmarshal
