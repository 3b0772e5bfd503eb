// What differs between the UCD models, by the model name DEVICE_ID gives: one
// row per model, each checked when it is compiled. The simulator keeps its own
// table in the same field order; tests/tables holds the two against each other.
#pragma once

#include <string_view>

#include "Kiv/Types.h"
#include "Railmarshal/MfrStatus.h"
#include "Railmarshal/PmbusCommands.h"

namespace Hardware::Ucd9012::Railmarshal {

// The LOGGED_FAULT_DETAIL record layouts: the UCD9012 family's 10 bytes and
// the UCD90320's 12.
enum class FaultRecord : Kiv::U8 { ucd9012, ucd90320 };

struct FaultRecordLayout {
  Kiv::U8 bytes;     // data bytes its fields take
  Kiv::U8 pageBits;  // width of its page field
};

constexpr FaultRecordLayout layoutOf(FaultRecord r) {
  return r == FaultRecord::ucd9012 ? FaultRecordLayout{10, 4} : FaultRecordLayout{12, 5};
}

// The fault-type names of the fault log: the first group is the UCD90120's and
// UCD90124's, the second every later model's.
enum class FaultNameGroup : Kiv::U8 { first, second };

// The day a model's fault-log timestamps count from, in seconds of UTC.
constexpr Kiv::S64 epoch1970 = 0;
constexpr Kiv::S64 epoch2000 = 946684800;

struct UcdModel {
  char const* name = "";
  Kiv::U8 mfrStatusBytes = 0;     // data bytes of MFR_STATUS
  Kiv::U8 loggedFaultsBytes = 0;  // N: data bytes of LOGGED_FAULTS
  Kiv::U8 pageFaultBase = 0;      // B: block index of the LOGGED_FAULTS byte of page 0
  Kiv::U8 faultDetailBytes = 0;   // D: data bytes of a LOGGED_FAULT_DETAIL record
  FaultRecord faultRecord = FaultRecord::ucd9012;
  FaultNameGroup faultNames = FaultNameGroup::second;
  Kiv::S64 epoch = epoch1970;

  // A model not in the table: no MFR_STATUS, no fault log.
  constexpr UcdModel() = default;
  // A row of the table; one that breaks a rule does not compile, and the
  // compiler names the row and the rule.
  consteval UcdModel(char const* n, Kiv::U8 mfr, Kiv::U8 nBytes, Kiv::U8 b, Kiv::U8 d, FaultRecord record,
                     FaultNameGroup names, Kiv::S64 e)
      : name(n),
        mfrStatusBytes(mfr),
        loggedFaultsBytes(nBytes),
        pageFaultBase(b),
        faultDetailBytes(d),
        faultRecord(record),
        faultNames(names),
        epoch(e) {
    if (!hasMfrStatusLayout(mfr)) throw "the MFR_STATUS width has no layout in MfrStatus.h";
    if (nBytes + 1u > Pmbus::loggedFaults.length) throw "LOGGED_FAULTS (N + 1 bytes) exceeds its buffer";
    if (b < 2 || b > nBytes) throw "the first page byte B lies outside bytes 2 to N of LOGGED_FAULTS";
    if (d + 1u > Pmbus::loggedFaultDetail.length) throw "LOGGED_FAULT_DETAIL (D + 1 bytes) exceeds its buffer";
    if (d < layoutOf(record).bytes) throw "the fault record (D bytes) is shorter than its layout";
    if (pages() > (1u << layoutOf(record).pageBits)) throw "more pages than the fault record's page field holds";
  }

  // One LOGGED_FAULTS byte per page, from B to N.
  constexpr unsigned pages() const { return loggedFaultsBytes - pageFaultBase + 1u; }
};

inline constexpr UcdModel ucdModels[] = {
    {"UCD90120", 2, 13, 2, 10, FaultRecord::ucd9012, FaultNameGroup::first, epoch1970},
    {"UCD90120A", 4, 14, 3, 10, FaultRecord::ucd9012, FaultNameGroup::second, epoch1970},
    {"UCD90124", 2, 13, 2, 10, FaultRecord::ucd9012, FaultNameGroup::first, epoch1970},
    {"UCD90124A", 4, 15, 4, 10, FaultRecord::ucd9012, FaultNameGroup::second, epoch1970},
    {"UCD90160", 4, 18, 3, 10, FaultRecord::ucd9012, FaultNameGroup::second, epoch1970},
    {"UCD9090", 4, 12, 3, 10, FaultRecord::ucd9012, FaultNameGroup::second, epoch1970},
    {"UCD90910", 4, 14, 5, 10, FaultRecord::ucd9012, FaultNameGroup::second, epoch1970},
    {"UCD90320", 6, 37, 6, 12, FaultRecord::ucd90320, FaultNameGroup::second, epoch2000},
};

// Each model once.
consteval bool ucdModelNamesUnique() {
  for (auto const& m : ucdModels)
    for (auto const& other : ucdModels)
      if (&other != &m && std::string_view(other.name) == m.name) throw "a model is in the table twice";
  return true;
}
static_assert(ucdModelNamesUnique());

inline constexpr UcdModel unknownUcdModel{};

constexpr UcdModel const& ucdModel(std::string_view name) {
  for (auto const& m : ucdModels)
    if (name == m.name) return m;
  return unknownUcdModel;
}

}  // namespace Hardware::Ucd9012::Railmarshal
