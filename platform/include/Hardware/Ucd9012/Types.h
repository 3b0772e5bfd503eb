// Enumerations and value records of the power-controller schema.
#pragma once

#include <string>

#include "Hardware/SchemaEnum.h"
#include "Kiv/Types.h"

namespace Hardware::Ucd9012 {

// Why the switch or card last rebooted, as a controller's fault record tells.
enum class ReloadCauses : Kiv::U32 {
  unknown = 0,
  none = 1,  // the controller found no cause
  powerLoss = 2,
  watchdog = 3,
  reserved4 = 4,
  reserved5 = 5,
  overTemp = 6,
  jfdSeuError = 7,
  dpmSeuError = 8,
  cpldSeuError = 9,
  upperDpmSeuError = 10,
  upperJfdSeuError = 11,
  internalRail = 12,
  plxError = 13,
  fansMissing = 14,
  reserved15 = 15,
  reserved16 = 16,
  reserved17 = 17,
  lowerJfdSeuError = 18,
  systemPowerLoss = 19,
  systemOverTemp = 20,
  systemWatchdog = 21,
};
SCHEMA_ENUM_TEXT(ReloadCauses)

// The kind of a fault-log entry: a GPI input or a voltage rail.
enum class CauseType : Kiv::U32 { none = 0, gpi = 1, rail = 2 };
SCHEMA_ENUM_TEXT(CauseType)

enum class OperationalMode : Kiv::U32 { normal = 0, diagnostics = 1 };
SCHEMA_ENUM_TEXT(OperationalMode)

enum class Ucd9012DiagResult : Kiv::U32 { success = 0, failure = 1 };
SCHEMA_ENUM_TEXT(Ucd9012DiagResult)

// A UCD fault-log entry of matchType on matchPage means cause.
struct UcdCause {
  ReloadCauses cause = ReloadCauses::none;
  CauseType matchType = CauseType::none;
  Kiv::U32 matchPage = 0;
  bool setsOrigin = false;
  bool operator==(UcdCause const&) const = default;
};
std::string kivValueText(UcdCause const& c);

// A PSoC input snapshot with every bit of inputMask set means cause.
struct PsocCause {
  ReloadCauses cause = ReloadCauses::none;
  Kiv::U16 inputMask = 0;
  bool setsOrigin = false;
  bool operator==(PsocCause const&) const = default;
};
std::string kivValueText(PsocCause const& c);

// A logged-faults byte of page faultByte with a bit of faultMask set means cause.
struct PageFaultCause {
  ReloadCauses cause = ReloadCauses::none;
  Kiv::U32 faultByte = 0;
  Kiv::U8 faultMask = 0;
  bool operator==(PageFaultCause const&) const = default;
};
std::string kivValueText(PageFaultCause const& c);

// A PSoC rail fault that lies outside the board: no internal rail failure.
struct ExternalVoltageRail {
  Kiv::U8 railNum = 0;
  Kiv::U8 railFaultType = 0;
  bool operator==(ExternalVoltageRail const&) const = default;
};
std::string kivValueText(ExternalVoltageRail const& r);

}  // namespace Hardware::Ucd9012
