// What differs between the UCD models, by the model name DEVICE_ID gives: one
// entry per model. The simulator keeps its own table in the same field order.
#pragma once

#include <string_view>

#include "Kiv/Types.h"

namespace Hardware::Ucd9012::Railmarshal {

// The fault-type names of the fault log: the first group is the UCD90120's and
// UCD90124's, the second every later model's.
enum class FaultNameGroup : Kiv::U8 { first, second };

// The day a model's fault-log timestamps count from, in seconds of UTC.
constexpr Kiv::S64 epoch1970 = 0;
constexpr Kiv::S64 epoch2000 = 946684800;

struct UcdModel {
  char const* name;
  Kiv::U8 mfrStatusBytes;     // data bytes of MFR_STATUS
  Kiv::U8 loggedFaultsBytes;  // N: data bytes of LOGGED_FAULTS
  Kiv::U8 pageFaultBase;      // B: block index of the LOGGED_FAULTS byte of page 0
  Kiv::U8 faultDetailBytes;   // D: data bytes of a LOGGED_FAULT_DETAIL record
  FaultNameGroup faultNames;
  Kiv::S64 epoch;
};

inline constexpr UcdModel ucdModels[] = {
    {"UCD90120", 2, 13, 2, 10, FaultNameGroup::first, epoch1970},
    {"UCD90120A", 4, 14, 3, 10, FaultNameGroup::second, epoch1970},
    {"UCD90124", 2, 13, 2, 10, FaultNameGroup::first, epoch1970},
    {"UCD90124A", 4, 15, 4, 10, FaultNameGroup::second, epoch1970},
    {"UCD90160", 4, 18, 3, 10, FaultNameGroup::second, epoch1970},
    {"UCD9090", 4, 12, 3, 10, FaultNameGroup::second, epoch1970},
    {"UCD90910", 4, 14, 5, 10, FaultNameGroup::second, epoch1970},
    {"UCD90320", 6, 37, 6, 12, FaultNameGroup::second, epoch2000},
};

// A model not in the table: no MFR_STATUS, no fault log.
inline constexpr UcdModel unknownUcdModel = {"", 0, 0, 0, 0, FaultNameGroup::second, epoch1970};

constexpr UcdModel const& ucdModel(std::string_view name) {
  for (auto const& m : ucdModels)
    if (name == m.name) return m;
  return unknownUcdModel;
}

}  // namespace Hardware::Ucd9012::Railmarshal
