// The PMBus and manufacturer commands the controllers are driven with, each
// once in one list (its name, code, transfer kind and length), and the command
// bytes. Every bus operation names its command from the list.
#pragma once

#include <string_view>

#include "Kiv/Types.h"

namespace Hardware::Ucd9012::Railmarshal::Pmbus {

// How a command's data crosses the bus.
enum class Transfer : Kiv::U8 {
  send,   // the command code alone
  byte,   // one data byte
  word,   // two data bytes, low byte first
  block,  // a count byte, then the data
};

struct Command {
  char const* name;  // as the data sheets write it
  Kiv::U8 code;
  Transfer transfer;
  // Bytes after the code, a block's count byte included. For a block whose
  // length the model or kind gives, the longest one: its buffer's size.
  Kiv::U8 length;
};

inline constexpr Command commands[] = {
    {"PAGE", 0x00, Transfer::byte, 1},
    {"OPERATION", 0x01, Transfer::byte, 1},
    {"ON_OFF_CONFIG", 0x02, Transfer::byte, 1},
    {"CLEAR_FAULTS", 0x03, Transfer::send, 0},
    {"VOUT_MODE", 0x20, Transfer::byte, 1},
    {"VOUT_MARGIN_HIGH", 0x25, Transfer::word, 2},
    {"VOUT_MARGIN_LOW", 0x26, Transfer::word, 2},
    {"VOUT_OV_FAULT_LIMIT", 0x40, Transfer::word, 2},
    {"VOUT_OV_WARN_LIMIT", 0x42, Transfer::word, 2},
    {"VOUT_UV_WARN_LIMIT", 0x43, Transfer::word, 2},
    {"VOUT_UV_FAULT_LIMIT", 0x44, Transfer::word, 2},
    {"POWER_GOOD_OFF", 0x5F, Transfer::word, 2},
    {"STATUS_WORD", 0x79, Transfer::word, 2},
    {"STATUS_VOUT", 0x7A, Transfer::byte, 1},
    {"STATUS_IOUT", 0x7B, Transfer::byte, 1},
    {"STATUS_CML", 0x7E, Transfer::byte, 1},
    {"STATUS_MFR_SPECIFIC", 0x80, Transfer::byte, 1},
    {"READ_VOUT", 0x8B, Transfer::word, 2},
    {"MFR_DATE", 0x9D, Transfer::block, 17},
    {"MFR_SERIAL", 0x9E, Transfer::block, 17},  // the PSoC's; the UCD models send 13
    {"RUN_TIME_CLOCK", 0xD7, Transfer::block, 9},
    {"LOGGED_FAULTS", 0xEA, Transfer::block, 39},
    {"LOGGED_FAULT_DETAIL_INDEX", 0xEB, Transfer::word, 2},  // [index, count]
    {"LOGGED_FAULT_DETAIL", 0xEC, Transfer::block, 13},
    {"MFR_STATUS", 0xF3, Transfer::block, 7},
    {"DEVICE_ID", 0xFD, Transfer::block, 33},
    // The PSoC controller's fault EEPROM.
    {"PSOC_CLEAR_FAULT_RECORDS", 0xF4, Transfer::send, 0},
    {"PSOC_SELECT_ROW", 0xF5, Transfer::byte, 1},
    {"PSOC_READ_ROW", 0xF6, Transfer::block, 17},
};

// Each code and name once, each length what its transfer moves.
consteval bool commandsWellFormed() {
  for (auto const& c : commands) {
    Kiv::U8 fixed = c.transfer == Transfer::send ? 0 : c.transfer == Transfer::byte ? 1 : 2;
    if (c.transfer == Transfer::block ? c.length < 2 : c.length != fixed) throw "a command's length does not fit its transfer";
    for (auto const& other : commands)
      if (&other != &c && (other.code == c.code || std::string_view(other.name) == c.name))
        throw "two commands share a code or a name";
  }
  return true;
}
static_assert(commandsWellFormed());

// The listed command of `name`; a name not in the list does not compile.
consteval Command const& command(std::string_view name) {
  for (auto const& c : commands)
    if (name == c.name) return c;
  throw "no command of this name in Pmbus::commands";
}

inline constexpr Command const& page = command("PAGE");
inline constexpr Command const& operation = command("OPERATION");
inline constexpr Command const& onOffConfig = command("ON_OFF_CONFIG");
inline constexpr Command const& clearFaults = command("CLEAR_FAULTS");
inline constexpr Command const& voutMode = command("VOUT_MODE");
inline constexpr Command const& voutMarginHigh = command("VOUT_MARGIN_HIGH");
inline constexpr Command const& voutMarginLow = command("VOUT_MARGIN_LOW");
inline constexpr Command const& voutOvFaultLimit = command("VOUT_OV_FAULT_LIMIT");
inline constexpr Command const& voutOvWarnLimit = command("VOUT_OV_WARN_LIMIT");
inline constexpr Command const& voutUvWarnLimit = command("VOUT_UV_WARN_LIMIT");
inline constexpr Command const& voutUvFaultLimit = command("VOUT_UV_FAULT_LIMIT");
inline constexpr Command const& powerGoodOff = command("POWER_GOOD_OFF");
inline constexpr Command const& statusWord = command("STATUS_WORD");
inline constexpr Command const& statusVout = command("STATUS_VOUT");
inline constexpr Command const& statusIout = command("STATUS_IOUT");
inline constexpr Command const& statusCml = command("STATUS_CML");
inline constexpr Command const& statusMfrSpecific = command("STATUS_MFR_SPECIFIC");
inline constexpr Command const& readVout = command("READ_VOUT");
inline constexpr Command const& mfrDate = command("MFR_DATE");
inline constexpr Command const& mfrSerial = command("MFR_SERIAL");
inline constexpr Command const& runTimeClock = command("RUN_TIME_CLOCK");
inline constexpr Command const& loggedFaults = command("LOGGED_FAULTS");
inline constexpr Command const& loggedFaultDetailIndex = command("LOGGED_FAULT_DETAIL_INDEX");
inline constexpr Command const& loggedFaultDetail = command("LOGGED_FAULT_DETAIL");
inline constexpr Command const& mfrStatus = command("MFR_STATUS");
inline constexpr Command const& deviceId = command("DEVICE_ID");
inline constexpr Command const& psocClearFaultRecords = command("PSOC_CLEAR_FAULT_RECORDS");
inline constexpr Command const& psocSelectRow = command("PSOC_SELECT_ROW");
inline constexpr Command const& psocReadRow = command("PSOC_READ_ROW");

// The UCD models' MFR_SERIAL block, count byte included.
constexpr Kiv::U8 ucdMfrSerialLength = 13;

// PAGE value that addresses every page.
constexpr Kiv::U8 allPages = 0xFF;

// OPERATION bytes.
constexpr Kiv::U8 operationOff = 0x00;
constexpr Kiv::U8 operationOn = 0x80;
constexpr Kiv::U8 operationMarginLow = 0x94;
constexpr Kiv::U8 operationMarginHigh = 0xA7;

// ON_OFF_CONFIG bytes: obey OPERATION's on/off bit and need the CONTROL pin
// (active high) to start; or power up whenever input power is present.
constexpr Kiv::U8 onOffConfigControlPin = 0x1E;
constexpr Kiv::U8 onOffConfigAlwaysOn = 0x00;

}  // namespace Hardware::Ucd9012::Railmarshal::Pmbus
