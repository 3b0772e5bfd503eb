/*
 * Carries out diagnostics commands from a client, one at a time. handleEpoch takes a command when
 * the epoch in the config entry differs from the one in the status entry, and runCommand hands it
 * to the controller, which works on the shared voltage request. handleVoltageReq later looks at
 * that request's status and writes the outcome to the status entry. Copying the config's epoch
 * there marks the command as answered. A command that cannot be started is answered with failure
 * at once, without waiting for the request.
 */
#include "Railmarshal/Ucd9012DiagStateMachine.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "Railmarshal/Linear.h"
#include "Railmarshal/RequestOps.h"
#include "Railmarshal/Trace.h"

namespace Hardware::Ucd9012::Railmarshal {

namespace {

using MarginLevel = Environment::Power::MarginLevel;

// The client's command codes; 0 and 4 ask for nothing.
namespace Command {
// These values are compared with the number in the client's config entry, so renumbering one
// changes what an existing client's command does.
constexpr Kiv::U32 none = 0;
constexpr Kiv::U32 marginLow = 1;
constexpr Kiv::U32 marginHigh = 2;
constexpr Kiv::U32 nominal = 3;
constexpr Kiv::U32 noneToo = 4;
constexpr Kiv::U32 readVoltages = 5;
}  // namespace Command

}  // namespace

Kiv::Ptr<Ucd9012DiagStateMachine> Ucd9012DiagStateMachine::Ucd9012DiagStateMachineIs(
    Kiv::Ptr<Ucd9012DiagConfig const> const& ucd9012DiagConfig, Kiv::Ptr<ControllerConfig> const& cfg,
    Kiv::Ptr<Ucd9012DiagStatus> const& ucd9012DiagStatus, RequestPtr const& voltageRequest,
    RailmarshalFace* ucd9012StateMachine) {
  auto sm = Kiv::make<Ucd9012DiagStateMachine>(ucd9012DiagConfig, cfg, ucd9012DiagStatus, voltageRequest,
                                               ucd9012StateMachine);
  // Set only once construction is complete and an owning pointer holds the object.
  sm->hasNotificationActiveIs(true);
  return sm;
}

// The reactors are made directly on their objects: no handler runs here.
Ucd9012DiagStateMachine::Ucd9012DiagStateMachine(Kiv::Ptr<Ucd9012DiagConfig const> const& ucd9012DiagConfig,
                                                 Kiv::Ptr<ControllerConfig> const& cfg,
                                                 Kiv::Ptr<Ucd9012DiagStatus> const& ucd9012DiagStatus,
                                                 RequestPtr const& voltageRequest, RailmarshalFace* ucd9012StateMachine)
    : cfg_(cfg), ucd9012DiagStatus_(ucd9012DiagStatus), ucd9012StateMachine_(ucd9012StateMachine) {
  // A null config or request simply gets no reactor; handleEpoch and runCommand check for the
  // missing object before using it.
  if (ucd9012DiagConfig) ucd9012DiagConfig_.adopt(newUcd9012DiagConfig(ucd9012DiagConfig));
  if (voltageRequest) voltageRequest_.adopt(newVoltageRequest(voltageRequest));
}

Ucd9012DiagStateMachine::~Ucd9012DiagStateMachine() { releaseReactors(); }

// Only a change of value reaches the handler; setting the same value again does nothing.
void Ucd9012DiagStateMachine::initializedIs(bool on) {
  if (initialized_ == on) return;
  initialized_ = on;
  handleInitialized();
}

void Ucd9012DiagStateMachine::handleInitialized() {
  if (!initialized_) return;
  RM_NAMED_TRACE(6, "In diag state machine's handleInitialized");
  RM_NAMED_TRACE(5, "Done initializing!");
}

void Ucd9012DiagStateMachine::handleEpoch() {
  RM_NAMED_TRACE(6, "In handleEpoch initialized is " << (initialized_ ? 1 : 0));
  if (!initialized_) return;
  auto config = ucd9012DiagConfig();
  if (!config || !ucd9012DiagStatus_) {
    RM_NAMED_TRACE(0, "no diagnostics command or status entry, command not run");
    return;
  }
  // Equal epochs mean the command is already answered. With status at 4 and config at 5 the
  // command runs, doReportResult writes 5, and a further call for epoch 5 stops here.
  if (config->epoch() == ucd9012DiagStatus_->epoch()) return;
  Kiv::U32 command = config->command();
  if (command == Command::none || command == Command::noneToo) return;
  // The earlier command's completion must not answer this epoch with its own
  // result, nor overwrite a refusal written now.
  doCleanup();
  // Kept because the outcome arrives in a later call, where reportSuccess must know whether
  // voltages have to be collected.
  requestCommand_ = command;
  if (!runCommand(command, *config)) doReportResult(Ucd9012DiagResult::failure);
}

// True when the command is under way on the request; false, traced, when it
// cannot be run: the client then gets its failure at once.
bool Ucd9012DiagStateMachine::runCommand(Kiv::U32 command, Ucd9012DiagConfig const& config) {
  auto sm = controller();
  // Checked once for every command, so the helpers below can use the controller and cfg_ without
  // testing them again.
  if (!sm || !cfg_ || !voltageRequest()) {
    RM_NAMED_TRACE(0, "no controller or no request, command " << command << " not run");
    return false;
  }
  switch (command) {
    case Command::marginLow:
      return doMarginCommand(*sm, config, MarginLevel::low);
    case Command::marginHigh:
      return doMarginCommand(*sm, config, MarginLevel::high);
    case Command::nominal:
      return doNominalCommand(*sm, config);
    case Command::readVoltages:
      RM_NAMED_TRACE(5, "Diags state machine calling doReadVoltage");
      // This only starts the reading; the values are fetched in reportVoltages after the request
      // has succeeded.
      sm->doReadVoltage(voltageRequest());
      return requestStarted();
    default:
      RM_NAMED_TRACE(0, "unknown command " << command << ", not run");
      return false;
  }
}

// Parameter 0 is the percentage and parameter 1 the rail id: "5" and "2" margin rail 2 by 5
// percent. Every check comes before the reactor is touched, so a refused command leaves its margin
// percentage as it was.
bool Ucd9012DiagStateMachine::doMarginCommand(ControllerFace& sm, Ucd9012DiagConfig const& config, MarginLevel level) {
  bool low = level == MarginLevel::low;
  if (low) RM_NAMED_TRACE(5, "check if need to report failure");
  auto percent = parameterByte(config, 0);
  auto railId = parameterByte(config, 1);
  if (!percent || !railId) return false;
  auto rail = cfg_->voltageRail(*railId);
  auto env = rail ? rail->voltageRailEnvConfig() : nullptr;
  auto reactor = sm.railReactor(*railId);
  if (!env || !reactor) {
    RM_NAMED_TRACE(0, "rail " << unsigned(*railId) << " is not configured, not margined");
    return false;
  }
  Kiv::U8 limit = low ? env->marginLowPercentLimit() : env->marginHighPercentLimit();
  if (low) {
    RM_NAMED_TRACE(3, "Margin percent is " << unsigned(*percent));
    RM_NAMED_TRACE(3, "Allowed is " << unsigned(limit));
    RM_NAMED_TRACE(3, "railId is " << unsigned(*railId));
  }
  // The limit itself is allowed: with a limit of 5, a request for 5 goes on and 6 is refused.
  if (*percent > limit) return false;
  if (low) RM_NAMED_TRACE(5, "No need to report failure");
  // doMargin is not given the percentage, so it has to be stored on the reactor first. The last
  // argument is true for 0 percent, the same value the nominal command passes.
  reactor->marginPercentIs(*percent);
  reactor->doMargin(level, voltageRequest(), *percent == 0);
  return requestStarted();
}

bool Ucd9012DiagStateMachine::doNominalCommand(ControllerFace& sm, Ucd9012DiagConfig const& config) {
  RM_NAMED_TRACE(5, "In command nominal");
  // The rail id is parameter 0 here, not 1 as in the margin commands, because nominal takes no
  // percentage.
  auto railId = parameterByte(config, 0);
  if (!railId) return false;
  RM_NAMED_TRACE(5, "Got railId" << unsigned(*railId));
  auto reactor = sm.railReactor(*railId);
  if (!reactor) {
    RM_NAMED_TRACE(0, "rail " << unsigned(*railId) << " is not configured, not set to nominal");
    return false;
  }
  reactor->marginPercentIs(0);
  RM_NAMED_TRACE(5, "set margined voltage");
  reactor->doMargin(MarginLevel::nominal, voltageRequest(), true);
  return requestStarted();
}

// The controller's operations start nothing in some states and for some
// rails; a command they did not start would never be acknowledged.
bool Ucd9012DiagStateMachine::requestStarted() const {
  auto request = voltageRequest();
  if (request && request->status() == Kiv::Request::statusInProgress) return true;
  RM_NAMED_TRACE(0, "the controller started no request, command failed");
  return false;
}

// A decimal text read as strtol reads it. A value no byte holds is refused:
// cut to its low 8 bits it would margin by, or pick, something the client
// never asked for.
std::optional<Kiv::U8> Ucd9012DiagStateMachine::parameterByte(Ucd9012DiagConfig const& config, Kiv::U32 index) const {
  Kiv::String8 text = config.parameter(index);
  // strtol sets errno on overflow but never clears it, so an old ERANGE would otherwise refuse a
  // good value.
  errno = 0;
  long value = std::strtol(text.c_str(), nullptr, 10);
  // "255" is accepted; "300" is refused, where a bare cast would have turned it into 44.
  if (errno == ERANGE || value < 0 || value > 0xFF) {
    RM_NAMED_TRACE(0, "parameter " << index << " \"" << text << "\" is out of range, command refused");
    return std::nullopt;
  }
  return static_cast<Kiv::U8>(value);
}

Kiv::Ptr<ControllerFace> Ucd9012DiagStateMachine::controller() const {
  // Looked up by name on each call and not stored, so callers must check for null every time.
  return ucd9012StateMachine_ ? ucd9012StateMachine_->controller(name()) : nullptr;
}

void Ucd9012DiagStateMachine::handleVoltageReq() {
  auto request = voltageRequest();
  if (!request || statusIgnored(request->status())) return;
  RM_NAMED_TRACE(7, "handleVoltageReq " << request->status());
  // Any other status reports nothing and leaves the epoch unanswered.
  if (request->status() == Kiv::Request::statusSuccess)
    reportSuccess();
  else if (request->status() == Kiv::Request::statusFailed)
    doReportResult(Ucd9012DiagResult::failure);
}

void Ucd9012DiagStateMachine::reportSuccess() {
  if (!ucd9012DiagStatus_) {
    RM_NAMED_TRACE(0, "no diagnostics status entry, result not reported");
    return;
  }
  // Cleared first because reportVoltages appends to this text; it also keeps voltages from an
  // earlier command out of a margin command's answer.
  ucd9012DiagStatus_->dataIs("");
  if (requestCommand_ == Command::readVoltages && !reportVoltages()) {
    doReportResult(Ucd9012DiagResult::failure);
    return;
  }
  RM_NAMED_TRACE(5, "Voltage diag request completed successfully");
  doReportResult(Ucd9012DiagResult::success);
}

// One record per rail, in ascending rail id: "\nRail:<id> Value:<volts>".
bool Ucd9012DiagStateMachine::reportVoltages() {
  auto sm = controller();
  if (!sm) {
    RM_NAMED_TRACE(0, "no controller, voltages not reported");
    return false;
  }
  for (auto const& [id, rail] : cfg_->voltageRail()) {
    std::ostringstream line;
    // The cast prints the id as a number, since an 8-bit id would be streamed as a character, 65
    // as "A". Linear16 scales the raw value by a power of two: 12288 with exponent -12 is 3 volts.
    line << "\nRail:" << unsigned(id) << " Value:" << decodeLinear16(sm->voltageValue(id), sm->linearExponent(id));
    RM_NAMED_TRACE(3, "Data is " << line.str());
    ucd9012DiagStatus_->dataIs(ucd9012DiagStatus_->data() + line.str());
    RM_NAMED_TRACE(3, "Diag status is " << ucd9012DiagStatus_->data());
  }
  return true;
}

void Ucd9012DiagStateMachine::doReportResult(Ucd9012DiagResult result) {
  RM_NAMED_TRACE(5, "Reporting diag result " << result);
  auto config = ucd9012DiagConfig();
  if (!config || !ucd9012DiagStatus_) {
    RM_NAMED_TRACE(0, "no diagnostics command or status entry, result not reported");
    return;
  }
  // The result goes in before the epoch, so a client that waits for the epochs to match finds the
  // result already in place.
  ucd9012DiagStatus_->resultIs(result);
  ucd9012DiagStatus_->epochIs(config->epoch());
}

void Ucd9012DiagStateMachine::doCleanup() { cancelRequests(); }

}  // namespace Hardware::Ucd9012::Railmarshal
