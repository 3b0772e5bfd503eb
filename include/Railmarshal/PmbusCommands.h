// The PMBus and manufacturer command codes, and the command bytes, that the
// controllers are driven with.
#pragma once

#include "Kiv/Types.h"

namespace Hardware::Ucd9012::Railmarshal::Pmbus {

constexpr Kiv::U8 page = 0x00;
constexpr Kiv::U8 operation = 0x01;
constexpr Kiv::U8 onOffConfig = 0x02;
constexpr Kiv::U8 clearFaults = 0x03;
constexpr Kiv::U8 voutMode = 0x20;
constexpr Kiv::U8 voutMarginHigh = 0x25;
constexpr Kiv::U8 voutMarginLow = 0x26;
constexpr Kiv::U8 voutOvFaultLimit = 0x40;
constexpr Kiv::U8 voutOvWarnLimit = 0x42;
constexpr Kiv::U8 voutUvWarnLimit = 0x43;
constexpr Kiv::U8 voutUvFaultLimit = 0x44;
constexpr Kiv::U8 powerGoodOff = 0x5F;
constexpr Kiv::U8 statusWord = 0x79;
constexpr Kiv::U8 statusVout = 0x7A;
constexpr Kiv::U8 statusIout = 0x7B;
constexpr Kiv::U8 statusCml = 0x7E;
constexpr Kiv::U8 statusMfrSpecific = 0x80;
constexpr Kiv::U8 readVout = 0x8B;
constexpr Kiv::U8 mfrDate = 0x9D;
constexpr Kiv::U8 mfrSerial = 0x9E;
constexpr Kiv::U8 runTimeClock = 0xD7;
constexpr Kiv::U8 loggedFaults = 0xEA;
constexpr Kiv::U8 loggedFaultDetailIndex = 0xEB;
constexpr Kiv::U8 loggedFaultDetail = 0xEC;
constexpr Kiv::U8 mfrStatus = 0xF3;
constexpr Kiv::U8 deviceId = 0xFD;

// The PSoC controller's fault EEPROM.
constexpr Kiv::U8 psocClearFaultRecords = 0xF4;
constexpr Kiv::U8 psocSelectRow = 0xF5;
constexpr Kiv::U8 psocReadRow = 0xF6;

// PAGE value that addresses every page.
constexpr Kiv::U8 allPages = 0xFF;

// OPERATION bytes.
constexpr Kiv::U8 operationOff = 0x00;
constexpr Kiv::U8 operationOn = 0x80;
constexpr Kiv::U8 operationMarginLow = 0x94;
constexpr Kiv::U8 operationMarginHigh = 0xA7;

}  // namespace Hardware::Ucd9012::Railmarshal::Pmbus
