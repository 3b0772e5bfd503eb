// The manufacturer status registers of the controller models, as read from
// the bus: for the UCD models the SMBus block of MFR_STATUS with transfer byte
// k in bits 8k to 8k+7 (byte 0 is the block count); for the PSoC the plain
// STATUS_MFR_SPECIFIC byte. Each layout lists its fields in trace order: the
// last data byte first, each byte from its bit 0 up.
#pragma once

#include "Railmarshal/Bounded.h"
#include "Railmarshal/StatusRegisters.h"

namespace Hardware::Ucd9012::Railmarshal {

// PSoC STATUS_MFR_SPECIFIC; bit 6 has no field.
inline constexpr RegisterField mfrStatus1Fields[] = {{0, "controlPin1"}, {1, "controlPin2"}, {2, "controlPin3"},
                                                     {3, "controlPin4"}, {4, "controlPin5"}, {5, "controlPin6"},
                                                     {7, "smbusTimeout"}};
using MfrStatus1 = StatusRegister<Hal::Reg8, mfrStatus1Fields>;

// MFR_STATUS of the 2-byte UCD9012-family models.
inline constexpr RegisterField mfrStatus2Fields[] = {
    {16, "slaveFault"},      {17, "sequencingTimeout"},  {18, "hardcodedParms"},        {19, "pkgidMismtach"},
    {20, "resequenceError"}, {21, "configInvalid"},      {22, "loggedFaultDetailFull"}, {23, "invalidLogs"},
    {8, "watchdogTimeout"},  {9, "storeDefaultAllDone"}, {10, "storeDefaultAllError"}};
using MfrStatus2 = StatusRegister<Hal::Reg32, mfrStatus2Fields>;

// MFR_STATUS of the 4-byte UCD9012-family models; byte 1 has no field.
inline constexpr RegisterField mfrStatus4Fields[] = {{32, "slaveFault"},
                                                     {33, "sequenceOnTimeout"},
                                                     {34, "sequenceOffTimeout"},
                                                     {35, "hardcodedParms"},
                                                     {36, "pkgidMismtach"},
                                                     {37, "resequenceError"},
                                                     {38, "loggedFaultDetailFull"},
                                                     {39, "invalidLogs"},
                                                     {24, "watchdogTimeout"},
                                                     {25, "storeDefaultAllDone"},
                                                     {26, "storeDefaultAllError"},
                                                     {27, "systemWatchdogTimeout"},
                                                     {16, "gpi1Fault"},
                                                     {17, "gpi2Fault"},
                                                     {18, "gpi3Fault"},
                                                     {19, "gpi4Fault"},
                                                     {20, "gpi5Fault"},
                                                     {21, "gpi6Fault"},
                                                     {22, "gpi7Fault"},
                                                     {23, "gpi8Fault"}};
using MfrStatus4 = StatusRegister<Hal::Reg64, mfrStatus4Fields>;

// MFR_STATUS of the UCD90320, 6 data bytes: bytes 1 to 4 hold GPI inputs
// 25-32, 17-24, 9-16 and 1-8 (lowest number in bit 0); byte 5 the watchdog
// and store bits; byte 6 the slave, sequencing and log bits. Byte 7 is never
// read and stays 0.
inline constexpr RegisterField mfrStatus6Fields[] = {{48, "slaveFault"},
                                                     {49, "sequenceOnTimeout"},
                                                     {50, "sequenceOffTimeout"},
                                                     {51, "hardcodedParms"},
                                                     {52, "pkgidMismtach"},
                                                     {53, "resequenceError"},
                                                     {54, "loggedFaultDetailFull"},
                                                     {55, "invalidLogs"},
                                                     {40, "watchdogTimeout"},
                                                     {41, "storeDefaultAllDone"},
                                                     {42, "storeDefaultAllError"},
                                                     {43, "systemWatchdogTimeout"},
                                                     {32, "gpi1Fault"},
                                                     {33, "gpi2Fault"},
                                                     {34, "gpi3Fault"},
                                                     {35, "gpi4Fault"},
                                                     {36, "gpi5Fault"},
                                                     {37, "gpi6Fault"},
                                                     {38, "gpi7Fault"},
                                                     {39, "gpi8Fault"},
                                                     {24, "gpi9Fault"},
                                                     {25, "gpi10Fault"},
                                                     {26, "gpi11Fault"},
                                                     {27, "gpi12Fault"},
                                                     {28, "gpi13Fault"},
                                                     {29, "gpi14Fault"},
                                                     {30, "gpi15Fault"},
                                                     {31, "gpi16Fault"},
                                                     {16, "gpi17Fault"},
                                                     {17, "gpi18Fault"},
                                                     {18, "gpi19Fault"},
                                                     {19, "gpi20Fault"},
                                                     {20, "gpi21Fault"},
                                                     {21, "gpi22Fault"},
                                                     {22, "gpi23Fault"},
                                                     {23, "gpi24Fault"},
                                                     {8, "gpi25Fault"},
                                                     {9, "gpi26Fault"},
                                                     {10, "gpi27Fault"},
                                                     {11, "gpi28Fault"},
                                                     {12, "gpi29Fault"},
                                                     {13, "gpi30Fault"},
                                                     {14, "gpi31Fault"},
                                                     {15, "gpi32Fault"}};
using MfrStatus6 = StatusRegister<Hal::Reg64, mfrStatus6Fields>;

// The UCD MFR_STATUS widths (data bytes) that have a layout above.
constexpr bool hasMfrStatusLayout(Kiv::U8 bytes) { return bytes == 2 || bytes == 4 || bytes == 6; }

using MfrStatusArrayIndex = Bounded<Kiv::U8, 0, 4, "MfrStatusArrayIndex">;

}  // namespace Hardware::Ucd9012::Railmarshal
