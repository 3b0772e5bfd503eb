// The PSoC rules: the first fault record read at start-up becomes a reload
// cause, through the configured input masks or as an internal rail failure.
#include "Railmarshal/DebugFile.h"
#include "Railmarshal/FormatText.h"
#include "Railmarshal/PsocReloadCauseSm.h"
#include "Railmarshal/ReloadCausePass.h"
#include "Railmarshal/Root.h"
#include "Railmarshal/Trace.h"

namespace Hardware::Ucd9012::Railmarshal {

Kiv::String8 psocFaultTypeToString(Kiv::U8 code) {
  switch (code) {
    case 0:
      return "None";
    case 1:
      return "UV";
    case 2:
      return "OV";
    case 4:
      return "TONMAX";
    case 5:
      return "Control pin";
    case 8:
      return "Watchdog";
    case 16:
      return "SEU";
    default:
      return formatText("Unknown (%d)", code);
  }
}

// Maps the input snapshot to a configured cause, or to none when there is no configuration or no
// input bit is set.
PsocCause PsocReloadCauseSm::doCalculatePsocReloadCause(Kiv::U16 input) const {
  PsocCause none{ReloadCauses::none, 0, false};
  if (!ucd9012Config_ || ucd9012Config_->psocReloadCause().empty() || input == 0) return none;
  RM_NAMED_TRACE(3, "Number of reload causes:" << ucd9012Config_->psocReloadCause().size());
  // Every bit of a mask must be set, and the first match in container order wins. Input 0x6 fails
  // mask 0x5, since 0x6 & 0x5 is 0x4, but matches mask 0x2. Extra input bits do not matter.
  for (auto const& [key, c] : ucd9012Config_->psocReloadCause())
    if ((input & c.inputMask) == c.inputMask) return c;
  return none;
}

bool PsocReloadCauseSm::isTollvikPlatform() const {
  // A missing link anywhere in the chain counts as not this platform.
  auto* sm = chipSm_ ? chipSm_->railmarshalStateMachine() : nullptr;
  return sm && sm->root() && sm->root()->isTollvikPlatform();
}

void PsocReloadCauseSm::publishFirstRecord(PsocCause const& result, Kiv::String8 const& dump,
                                           Kiv::String8 const& readTime) {
  auto publisher = reloadCausePublisher();
  if (!publisher) return;
  ReloadCauses c = result.cause;
  // Set before any list entry is posted, because posting one may pick the final cause at once, and
  // that choice reads the origin.
  if (result.setsOrigin) publisher->reloadOriginIs(stringValue(c));
  // True means the rail path has already published and logged the fault, so going on would report
  // it twice.
  if (checkInternalRailFailures(readTime, c)) return;
  writeDebugInfoToFile(name(), readTime, stringValue(c), dump);
  if (!isTollvikPlatform()) return;
  // The other controller only adds its entry; the final choice is made from the list.
  if (!isMainController()) {
    publisher->reloadCauseListIs(reloadCauseListKey("upper"), {c, dump});
  } else if (!publisher->reloadOrigin().empty()) {
    publisher->reloadCauseListIs(reloadCauseListKey("lower"), {c, dump});
  } else if (c != ReloadCauses::none) {
    // The origin goes first because setting the cause string publishes immediately and uses it.
    publisher->reloadOriginIs("lower");
    publisher->reloadCauseStringIs(c);
  }
}

// Returns true when the fault was published here as an internal rail failure. That happens if the
// masks already said so, or if no cause was found and the failing rail is not a configured
// external one.
bool PsocReloadCauseSm::checkInternalRailFailures(Kiv::String8 const& timeStamp, ReloadCauses myCause) {
  Kiv::U8 rail = faultRail();
  Kiv::U8 fault = faultType();
  if (myCause == ReloadCauses::internalRail) {
    publishInternalRailAsCause(rail, fault, timeStamp);
    return true;
  }
  // Another known cause takes precedence, and rail 0 with fault 0 means there is nothing to
  // report.
  if (myCause != ReloadCauses::none || (rail == 0 && fault == 0)) return false;
  if (ucd9012Config_) {
    for (auto const& [key, external] : ucd9012Config_->externalVoltageRail()) {
      RM_NAMED_TRACE(0,
                     "RailNum: " << unsigned(external.railNum) << " FaultType: " << unsigned(external.railFaultType));
      // Both rail and fault type must match; the same external rail with a different fault type
      // still counts as internal.
      if (external.railNum == rail && external.railFaultType == fault) return false;
    }
  }
  publishInternalRailAsCause(rail, fault, timeStamp);
  return true;
}

void PsocReloadCauseSm::publishInternalRailAsCause(Kiv::U8 rail, Kiv::U8 fault, Kiv::String8 const& timestamp) {
  // Rail 3 with fault 16 reads "Rail#3 Fault Type:0x10".
  Kiv::String8 info = formatText("Rail#%u Fault Type:0x%x", rail, fault);
  if (auto publisher = reloadCausePublisher()) {
    if (isMainController()) {
      publisher->reloadOriginIs("lower");
      // Origin and info must be in place before the cause string, whose setter builds the
      // published description from them.
      publisher->reloadInfoIs(info);
      publisher->reloadCauseStringIs(ReloadCauses::internalRail);
    } else if (isTollvikPlatform()) {
      publisher->reloadCauseListIs(reloadCauseListKey("upper"), {ReloadCauses::internalRail, info});
    }
  }
  writeDebugInfoToFile(name(), timestamp, stringValue(ReloadCauses::internalRail), info);
}

}  // namespace Hardware::Ucd9012::Railmarshal
