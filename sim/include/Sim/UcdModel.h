#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "Sim/FaultLogRecord.h"

namespace Sim {

// The fault-type names a model's data sheet gives: the UCD90120's and
// UCD90124's, or those of every later model.
enum class FaultNameGroup : uint8_t { first, second };

// What differs between the UCD models the simulation knows; the agent keeps
// its own table in the same field order.
struct UcdModel {
  char const* name;
  uint8_t mfrStatusBytes;     // data bytes of MFR_STATUS
  uint8_t loggedFaultsBytes;  // N: data bytes of LOGGED_FAULTS
  uint8_t pageFaultBase;      // B: block index of the byte of page 0
  uint8_t faultDetailBytes;   // D: data bytes of a LOGGED_FAULT_DETAIL record
  FaultRecord faultRecord;    // the record's layout
  FaultNameGroup faultNames;
  uint16_t epochYear;  // fault-log days count from January 1 of this year, UTC

  // A row that breaks a rule does not compile; the compiler names it.
  consteval UcdModel(char const* n, uint8_t mfr, uint8_t nBytes, uint8_t b, uint8_t d, FaultRecord record,
                     FaultNameGroup names, uint16_t year)
      : name(n),
        mfrStatusBytes(mfr),
        loggedFaultsBytes(nBytes),
        pageFaultBase(b),
        faultDetailBytes(d),
        faultRecord(record),
        faultNames(names),
        epochYear(year) {
    if (b < 2 || b > nBytes) throw "the first page byte B lies outside bytes 2 to N of LOGGED_FAULTS";
    if (d != recordLayout(record).bytes) throw "D is not the length of the record's layout";
    if (pages() > (1u << recordLayout(record).pageBits)) throw "more pages than the record's page field holds";
  }

  // One LOGGED_FAULTS byte per page, from B to N.
  constexpr size_t pages() const { return loggedFaultsBytes - pageFaultBase + 1u; }
};

// The model of a DEVICE_ID model name; throws std::invalid_argument for a
// name that is not a known model (names are exact and case-sensitive).
UcdModel const& ucdModel(std::string const& name);
// Every model the simulation knows.
std::span<const UcdModel> ucdModels();

}  // namespace Sim
