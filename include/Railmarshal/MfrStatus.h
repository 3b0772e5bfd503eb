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

// MFR_STATUS of the UCD90320, 6 data bytes: bytes 1 to 4 hold GPI inputs
// 25-32, 17-24, 9-16 and 1-8 (lowest number in bit 0); byte 5 the watchdog
// and store bits; byte 6 the slave, sequencing and log bits. Byte 7 is never
// read and stays 0.
struct MfrStatus6 : StatusRegister<Hal::Reg64> {
  using StatusRegister::StatusRegister;
  RM_MFR_COUNT
  RM_MFR_BIT(watchdogTimeout, 40)
  RM_MFR_BIT(storeDefaultAllDone, 41)
  RM_MFR_BIT(storeDefaultAllError, 42)
  RM_MFR_BIT(systemWatchdogTimeout, 43)
  RM_MFR_BIT(slaveFault, 48)
  RM_MFR_BIT(sequenceOnTimeout, 49)
  RM_MFR_BIT(sequenceOffTimeout, 50)
  RM_MFR_BIT(hardcodedParms, 51)
  RM_MFR_BIT(pkgidMismtach, 52)
  RM_MFR_BIT(resequenceError, 53)
  RM_MFR_BIT(loggedFaultDetailFull, 54)
  RM_MFR_BIT(invalidLogs, 55)
  // Bit of GPI input n (1 to 32).
  static constexpr unsigned gpiBit(unsigned n) { return 8 * (4 - (n - 1) / 8) + (n - 1) % 8; }
  constexpr bool gpiFault(unsigned n) const { return bit(gpiBit(n)); }
  // The trace order: byte 6 down to byte 1, each byte from its bit 0 up.
  static constexpr std::array<MfrStatusField, 44> fields{{
      {"slaveFault", 48},
      {"sequenceOnTimeout", 49},
      {"sequenceOffTimeout", 50},
      {"hardcodedParms", 51},
      {"pkgidMismtach", 52},
      {"resequenceError", 53},
      {"loggedFaultDetailFull", 54},
      {"invalidLogs", 55},
      {"watchdogTimeout", 40},
      {"storeDefaultAllDone", 41},
      {"storeDefaultAllError", 42},
      {"systemWatchdogTimeout", 43},
      {"gpi1Fault", 32},
      {"gpi2Fault", 33},
      {"gpi3Fault", 34},
      {"gpi4Fault", 35},
      {"gpi5Fault", 36},
      {"gpi6Fault", 37},
      {"gpi7Fault", 38},
      {"gpi8Fault", 39},
      {"gpi9Fault", 24},
      {"gpi10Fault", 25},
      {"gpi11Fault", 26},
      {"gpi12Fault", 27},
      {"gpi13Fault", 28},
      {"gpi14Fault", 29},
      {"gpi15Fault", 30},
      {"gpi16Fault", 31},
      {"gpi17Fault", 16},
      {"gpi18Fault", 17},
      {"gpi19Fault", 18},
      {"gpi20Fault", 19},
      {"gpi21Fault", 20},
      {"gpi22Fault", 21},
      {"gpi23Fault", 22},
      {"gpi24Fault", 23},
      {"gpi25Fault", 8},
      {"gpi26Fault", 9},
      {"gpi27Fault", 10},
      {"gpi28Fault", 11},
      {"gpi29Fault", 12},
      {"gpi30Fault", 13},
      {"gpi31Fault", 14},
      {"gpi32Fault", 15}}};
};

#undef RM_MFR_COUNT
#undef RM_MFR_BIT

using MfrStatusArrayIndex = Bounded<Kiv::U8, 0, 4, "MfrStatusArrayIndex">;

}  // namespace Hardware::Ucd9012::Railmarshal
