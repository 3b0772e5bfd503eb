#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace Sim {

// What differs between the UCD models the simulation knows; the agent keeps
// its own table in the same field order.
struct UcdModel {
  std::string name;
  uint8_t mfrStatusBytes;     // data bytes of MFR_STATUS
  uint8_t loggedFaultsBytes;  // N: data bytes of LOGGED_FAULTS
  uint8_t pageFaultBase;      // B: block index of the byte of page 0
  uint8_t faultDetailBytes;   // D: data bytes of a LOGGED_FAULT_DETAIL record

  // One LOGGED_FAULTS byte per page, from B to N.
  size_t pages() const { return loggedFaultsBytes - pageFaultBase + 1u; }
  bool hasLargeRecord() const { return faultDetailBytes == 12; }
};

// The model of a DEVICE_ID model name; throws std::invalid_argument for a
// name that is not a known model (names are exact and case-sensitive).
UcdModel const& ucdModel(std::string const& name);
// Every model the simulation knows.
std::span<const UcdModel> ucdModels();

}  // namespace Sim
