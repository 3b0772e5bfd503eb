/*
 * Supplies the text forms of the power controller types: enum names, one-line renderings of cause
 * and rail structures, and entity registration by type name. It also creates the diagnostic
 * command configuration on demand.
 */
#include <sstream>

#include "Hardware/Ucd9012/Config.h"

namespace Hardware::PowerController {

// Names are matched to values by position, so "powerOn" belongs to 2, and inserting a name would
// shift those after it.
SCHEMA_ENUM_NAMES(ControllerState, "unknown", "powerOff", "powerOn", "emergencyShutdown")
SCHEMA_ENUM_NAMES(PowerStatus, "unknown", "poweredOff", "powerOnRequested", "running", "failed")

KIV_REGISTER_ENTITY(ControllerConfig);

}  // namespace Hardware::PowerController

namespace Hardware::Ucd9012 {

// The reserved entries hold their places so that later names keep their values: "overTemp" stays
// at 6 and "lowerJfdSeuError" at 18.
SCHEMA_ENUM_NAMES(ReloadCauses, "unknown", "none", "powerLoss", "watchdog", "reserved4", "reserved5", "overTemp",
                  "jfdSeuError", "dpmSeuError", "cpldSeuError", "upperDpmSeuError", "upperJfdSeuError", "internalRail",
                  "plxError", "fansMissing", "reserved15", "reserved16", "reserved17", "lowerJfdSeuError",
                  "systemPowerLoss", "systemOverTemp", "systemWatchdog")
SCHEMA_ENUM_NAMES(CauseType, "none", "gpi", "rail")
SCHEMA_ENUM_NAMES(OperationalMode, "normal", "diagnostics")
SCHEMA_ENUM_NAMES(Ucd9012DiagResult, "success", "failure")

std::string kivValueText(UcdCause const& c) {
  std::ostringstream os;
  os << "cause " << c.cause << " matchType " << c.matchType << " matchPage " << c.matchPage << " setsOrigin "
     << Kiv::toText(c.setsOrigin);
  return os.str();
}

std::string kivValueText(PsocCause const& c) {
  std::ostringstream os;
  os << "cause " << c.cause << " inputMask " << c.inputMask << " setsOrigin " << Kiv::toText(c.setsOrigin);
  return os.str();
}

std::string kivValueText(PageFaultCause const& c) {
  std::ostringstream os;
  // The cast makes the mask print as a number; a byte-sized value of 65 would otherwise come out
  // as the letter A.
  os << "cause " << c.cause << " faultByte " << c.faultByte << " faultMask " << unsigned(c.faultMask);
  return os.str();
}

std::string kivValueText(ExternalVoltageRail const& r) {
  std::ostringstream os;
  // Both fields are widened for the same reason as the fault mask.
  os << "railNum " << unsigned(r.railNum) << " railFaultType " << unsigned(r.railFaultType);
  return os.str();
}

Kiv::Ptr<Ucd9012DiagConfig> Ucd9012DiagModeConfig::diagCommandConfigIs(Kiv::Name const& n) {
  // A configuration with the requested name is reused with its settings intact; a missing one or
  // one with another name is replaced by a new object.
  if (!diagCommandConfig() || diagCommandConfig()->name() != n) diagCommandConfigIs(Kiv::make<Ucd9012DiagConfig>(n));
  return diagCommandConfig();
}

KIV_REGISTER_ENTITY(Config);
KIV_REGISTER_ENTITY(Status);
KIV_REGISTER_ENTITY(ControllerConfig);
KIV_REGISTER_ENTITY(Ucd9012ControllerConfig);
KIV_REGISTER_ENTITY(Ucd9032ControllerConfig);
KIV_REGISTER_ENTITY(PsocControllerConfig);
KIV_REGISTER_ENTITY(ControllerStatus);
KIV_REGISTER_ENTITY(VoltageRailConfig);
KIV_REGISTER_ENTITY(Ucd9012DiagConfig);
KIV_REGISTER_ENTITY(Ucd9012DiagModeConfig);
KIV_REGISTER_ENTITY(Ucd9012DiagStatus);

}  // namespace Hardware::Ucd9012
