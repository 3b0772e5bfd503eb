// The manufacturer status registers of the controller models, as read from
// the bus: for the UCD models the SMBus block of MFR_STATUS with transfer byte
// k in bits 8k to 8k+7 (byte 0 is the block count, `bufferSize`); for the
// PSoC the plain STATUS_MFR_SPECIFIC byte.
#pragma once

#include <array>
#include <utility>

#include "Railmarshal/Bounded.h"
#include "Railmarshal/StatusRegisters.h"

namespace Hardware::Ucd9012::Railmarshal {

// A named bit of a register, for the decoded-field traces.
struct MfrStatusField {
  char const* name;
  unsigned bit;
};

#define RM_MFR_BIT(field, n) \
  constexpr bool field() const { return bit(n); }
#define RM_MFR_COUNT \
  constexpr Kiv::U8 bufferSize() const { return static_cast<Kiv::U8>(Hal::bits<T>(value, 7, 0)); }

// PSoC STATUS_MFR_SPECIFIC; bit 6 has no field.
struct MfrStatus1 : StatusRegister<Hal::Reg8> {
  using StatusRegister::StatusRegister;
  RM_MFR_BIT(controlPin1, 0)
  RM_MFR_BIT(controlPin2, 1)
  RM_MFR_BIT(controlPin3, 2)
  RM_MFR_BIT(controlPin4, 3)
  RM_MFR_BIT(controlPin5, 4)
  RM_MFR_BIT(controlPin6, 5)
  RM_MFR_BIT(smbusTimeout, 7)
  static constexpr std::array<MfrStatusField, 7> fields{{{"controlPin1", 0},
                                                         {"controlPin2", 1},
                                                         {"controlPin3", 2},
                                                         {"controlPin4", 3},
                                                         {"controlPin5", 4},
                                                         {"controlPin6", 5},
                                                         {"smbusTimeout", 7}}};
};

// MFR_STATUS of the 2-byte UCD9012-family models.
struct MfrStatus2 : StatusRegister<Hal::Reg32> {
  using StatusRegister::StatusRegister;
  RM_MFR_COUNT
  RM_MFR_BIT(slaveFault, 16)
  RM_MFR_BIT(sequencingTimeout, 17)
  RM_MFR_BIT(hardcodedParms, 18)
  RM_MFR_BIT(pkgidMismtach, 19)
  RM_MFR_BIT(resequenceError, 20)
  RM_MFR_BIT(configInvalid, 21)
  RM_MFR_BIT(loggedFaultDetailFull, 22)
  RM_MFR_BIT(invalidLogs, 23)
  RM_MFR_BIT(watchdogTimeout, 8)
  RM_MFR_BIT(storeDefaultAllDone, 9)
  RM_MFR_BIT(storeDefaultAllError, 10)
  // In declaration order, which the traces follow.
  static constexpr std::array<MfrStatusField, 11> fields{{{"slaveFault", 16},
                                                          {"sequencingTimeout", 17},
                                                          {"hardcodedParms", 18},
                                                          {"pkgidMismtach", 19},
                                                          {"resequenceError", 20},
                                                          {"configInvalid", 21},
                                                          {"loggedFaultDetailFull", 22},
                                                          {"invalidLogs", 23},
                                                          {"watchdogTimeout", 8},
                                                          {"storeDefaultAllDone", 9},
                                                          {"storeDefaultAllError", 10}}};
};

// MFR_STATUS of the 4-byte UCD9012-family models.
struct MfrStatus4 : StatusRegister<Hal::Reg64> {
  using StatusRegister::StatusRegister;
  RM_MFR_COUNT
  RM_MFR_BIT(slaveFault, 32)
  RM_MFR_BIT(sequenceOnTimeout, 33)
  RM_MFR_BIT(sequenceOffTimeout, 34)
  RM_MFR_BIT(hardcodedParms, 35)
  RM_MFR_BIT(pkgidMismtach, 36)
  RM_MFR_BIT(resequenceError, 37)
  RM_MFR_BIT(loggedFaultDetailFull, 38)
  RM_MFR_BIT(invalidLogs, 39)
  RM_MFR_BIT(watchdogTimeout, 24)
  RM_MFR_BIT(storeDefaultAllDone, 25)
  RM_MFR_BIT(storeDefaultAllError, 26)
  RM_MFR_BIT(systemWatchdogTimeout, 27)
  constexpr bool gpiFault(unsigned n) const { return bit(15 + n); }  // n from 1 to 8
  static constexpr std::array<MfrStatusField, 20> fields{{{"slaveFault", 32},
                                                          {"sequenceOnTimeout", 33},
                                                          {"sequenceOffTimeout", 34},
                                                          {"hardcodedParms", 35},
                                                          {"pkgidMismtach", 36},
                                                          {"resequenceError", 37},
                                                          {"loggedFaultDetailFull", 38},
                                                          {"invalidLogs", 39},
                                                          {"watchdogTimeout", 24},
                                                          {"storeDefaultAllDone", 25},
                                                          {"storeDefaultAllError", 26},
                                                          {"systemWatchdogTimeout", 27},
                                                          {"gpi1Fault", 16},
                                                          {"gpi2Fault", 17},
                                                          {"gpi3Fault", 18},
                                                          {"gpi4Fault", 19},
                                                          {"gpi5Fault", 20},
                                                          {"gpi6Fault", 21},
                                                          {"gpi7Fault", 22},
                                                          {"gpi8Fault", 23}}};
};

// MFR_STATUS of the UCD90320: GPI bytes 2 to 5 hold inputs 25-32, 17-24,
// 9-16 and 1-8; byte 6 the watchdog and store bits; byte 7 the sequencing bits.
struct MfrStatus6 : StatusRegister<Hal::Reg64> {
  using StatusRegister::StatusRegister;
  RM_MFR_COUNT
  RM_MFR_BIT(watchdogTimeout, 48)
  RM_MFR_BIT(storeDefaultAllDone, 49)
  RM_MFR_BIT(storeDefaultAllError, 50)
  RM_MFR_BIT(systemWatchdogTimeout, 51)
  RM_MFR_BIT(slaveFault, 56)
  RM_MFR_BIT(sequenceOnTimeout, 57)
  RM_MFR_BIT(sequenceOffTimeout, 58)
  RM_MFR_BIT(hardcodedParms, 59)
  RM_MFR_BIT(pkgidMismtach, 60)
  RM_MFR_BIT(resequenceError, 61)
  RM_MFR_BIT(loggedFaultDetailFull, 62)
  RM_MFR_BIT(invalidLogs, 63)
  // Bit of GPI input n (1 to 32).
  static constexpr unsigned gpiBit(unsigned n) { return 8 * (5 - (n - 1) / 8) + (n - 1) % 8; }
  constexpr bool gpiFault(unsigned n) const { return bit(gpiBit(n)); }
  // The trace order: byte 7 down to byte 2, each byte from its bit 0 up.
  static constexpr std::array<MfrStatusField, 44> fields{{
      {"slaveFault", 56},
      {"sequenceOnTimeout", 57},
      {"sequenceOffTimeout", 58},
      {"hardcodedParms", 59},
      {"pkgidMismtach", 60},
      {"resequenceError", 61},
      {"loggedFaultDetailFull", 62},
      {"invalidLogs", 63},
      {"watchdogTimeout", 48},
      {"storeDefaultAllDone", 49},
      {"storeDefaultAllError", 50},
      {"systemWatchdogTimeout", 51},
      {"gpi1Fault", 40},
      {"gpi2Fault", 41},
      {"gpi3Fault", 42},
      {"gpi4Fault", 43},
      {"gpi5Fault", 44},
      {"gpi6Fault", 45},
      {"gpi7Fault", 46},
      {"gpi8Fault", 47},
      {"gpi9Fault", 32},
      {"gpi10Fault", 33},
      {"gpi11Fault", 34},
      {"gpi12Fault", 35},
      {"gpi13Fault", 36},
      {"gpi14Fault", 37},
      {"gpi15Fault", 38},
      {"gpi16Fault", 39},
      {"gpi17Fault", 24},
      {"gpi18Fault", 25},
      {"gpi19Fault", 26},
      {"gpi20Fault", 27},
      {"gpi21Fault", 28},
      {"gpi22Fault", 29},
      {"gpi23Fault", 30},
      {"gpi24Fault", 31},
      {"gpi25Fault", 16},
      {"gpi26Fault", 17},
      {"gpi27Fault", 18},
      {"gpi28Fault", 19},
      {"gpi29Fault", 20},
      {"gpi30Fault", 21},
      {"gpi31Fault", 22},
      {"gpi32Fault", 23}}};
};

#undef RM_MFR_COUNT
#undef RM_MFR_BIT

using MfrStatusArrayIndex = Bounded<Kiv::U8, 0, 4, "MfrStatusArrayIndex">;

}  // namespace Hardware::Ucd9012::Railmarshal
