/*
 * Unpacks a fault log block, stored in one of two bit layouts, into common fields and renders them
 * as a line of text. The caller names the layout, while the model name selects the fault name
 * tables and the epoch from which days are counted. The paged flag then decides whether the entry
 * is shown as a rail's measurement or as a chip-wide event.
 */
#include "Railmarshal/FaultLogEntry.h"

#include <ctime>

#include "Railmarshal/FormatText.h"
#include "Railmarshal/Linear.h"
#include "Railmarshal/UcdModels.h"

namespace Hardware::Ucd9012::Railmarshal {

namespace {

constexpr Kiv::S64 kSecondsPerDay = 86400;

using Names = char const* const[10];
// The name tables are indexed by fault type; empty strings fill them up to ten entries.
Names kFirstNotPaged = {"RESERVED", "RESERVED", "RESEQ_ERR", "WATCHDOG_TIMEOUT", "FAN1", "FAN2", "FAN3",
                        "FAN4",     "",         ""};
Names kFirstPaged = {"VOUT_OV",        "VOUT_UV",     "TON_MAX",  "IOUT_OC", "IOUT_UC",
                     "TEMPERATURE_OT", "SEQ_TIMEOUT", "RESERVED", "",        ""};
Names kSecondNotPaged = {"RESERVED",  "SYSTEM_WATCHDOG_TIMEOUT",
                         "RESEQ_ERR", "WATCHDOG_TIMEOUT",
                         "RESERVED",  "RESERVED",
                         "RESERVED",  "RESERVED",
                         "FAN",       "GPI"};
Names kSecondPaged = {"VOUT_OV",        "VOUT_UV",        "TON_MAX",         "IOUT_OC", "IOUT_UC",
                      "TEMPERATURE_OT", "SEQ_ON_TIMEOUT", "SEQ_OFF_TIMEOUT", "",        ""};

bool firstGroup(Kiv::String8 const& model) { return ucdModel(model).faultNames == FaultNameGroup::first; }

Kiv::U32 byte(FaultLogBlock const& b, std::size_t i) { return b.at(i); }

DecodedFaultLogEntry decodeUcd9012Layout(FaultLogBlock const& b) {
  DecodedFaultLogEntry e;
  e.faultMilliseconds = byte(b, 1) << 24 | byte(b, 2) << 16 | byte(b, 3) << 8 | byte(b, 4);
  e.paged = byte(b, 5) >> 7;
  e.faultType = (byte(b, 5) >> 3) & 0xF;
  // The zero-based page is split over two bytes and shown from 1. With byte 5 = 0x8A and byte 6 =
  // 0x80, paged is 1, the type is 1 and the page is ((2 << 1) | 1) + 1 = 6.
  e.faultPage = (((byte(b, 5) & 0x7) << 1) | (byte(b, 6) >> 7)) + 1;
  e.faultDays = (byte(b, 6) & 0xF) << 16 | byte(b, 7) << 8 | byte(b, 8);
  // The value has its low byte first, unlike the time and day fields: bytes 0x34, 0x12 give
  // 0x1234.
  e.faultValue = static_cast<Kiv::U16>(byte(b, 9) | byte(b, 10) << 8);
  return e;
}

DecodedFaultLogEntry decodeUcd90320Layout(FaultLogBlock const& b) {
  DecodedFaultLogEntry e;
  // Here the page shares byte 1 with the top of the milliseconds: 0x1A gives page 4 and leaves 2
  // as the upper three bits of the time.
  e.faultPage = (byte(b, 1) >> 3) + 1;
  e.faultMilliseconds = (byte(b, 1) & 0x7) << 24 | byte(b, 2) << 16 | byte(b, 3) << 8 | byte(b, 4);
  e.paged = byte(b, 5) >> 7;
  e.faultType = (byte(b, 5) >> 3) & 0xF;
  // Sixteen bits of days spread over three bytes. If the low bits of byte 5 are 1, byte 6 is 0x02
  // and byte 7 is 0x08, the result is 8192 + 64 + 1 = 8257.
  e.faultDays = (byte(b, 5) & 0x7) << 13 | byte(b, 6) << 5 | byte(b, 7) >> 3;
  e.faultValue = static_cast<Kiv::U16>(byte(b, 9) | byte(b, 10) << 8);
  return e;
}

struct Reading {
  Kiv::String8 pageName;
  double value = 0.0;
  char const* unit = "V";
};

Reading pagedReading(DecodedFaultLogEntry const& e, Kiv::String8 const& railDescription, int exponent) {
  Reading r;
  r.pageName = railDescription;
  // The type decides the number format: voltages need the rail's exponent, whereas currents and
  // temperatures carry their own. Types above 5 keep the default of 0.0 V.
  if (e.faultType <= 2) {
    r.value = decodeLinear16(e.faultValue, exponent);
  } else if (e.faultType <= 4) {
    r.value = decodeLinear11(e.faultValue);
    r.unit = "A";
  } else if (e.faultType == 5) {
    r.value = decodeLinear11(e.faultValue);
    r.unit = "C";
  }
  return r;
}

// Chip-wide entries show no measurement, so the value stays 0 without a unit. Only models outside
// the first name group get a source name here, such as "Fan3" for type 8 on page 3.
Reading chipReading(DecodedFaultLogEntry const& e, Kiv::String8 const& model) {
  Reading r;
  r.unit = "";
  if (!firstGroup(model) && e.faultType == 8) r.pageName = formatText("Fan%d", static_cast<int>(e.faultPage));
  if (!firstGroup(model) && e.faultType == 9) r.pageName = formatText("GPI%d", static_cast<int>(e.faultPage));
  return r;
}

}  // namespace

DecodedFaultLogEntry decodeFaultLogRecord(FaultLogBlock const& block, FaultRecord layout) {
  return layout == FaultRecord::ucd9012 ? decodeUcd9012Layout(block) : decodeUcd90320Layout(block);
}

char const* faultTypeName(Kiv::String8 const& modelName, Kiv::U32 paged, Kiv::U32 faultType) {
  // All four tables have the same length, so one check covers them. The type field has four bits
  // and can reach 15.
  if (faultType >= std::size(kFirstPaged)) return "UNKNOWN";
  if (firstGroup(modelName)) return (paged == 1 ? kFirstPaged : kFirstNotPaged)[faultType];
  return (paged == 1 ? kSecondPaged : kSecondNotPaged)[faultType];
}

Kiv::String8 faultText(DecodedFaultLogEntry const& e, Kiv::String8 const& modelName,
                       Kiv::String8 const& railDescription, int linearExponent) {
  // Computed in 64 bits, since a 20-bit day count times 86400 overflows 32. Milliseconds are
  // split: 3723456 adds 3723 seconds here, and the remaining 456 is printed after the point.
  Kiv::S64 seconds = ucdModel(modelName).epoch + kSecondsPerDay * e.faultDays + e.faultMilliseconds / 1000;
  time_t t = static_cast<time_t>(seconds);
  // The date is broken down in the time zone of the running system, so the same entry can read
  // differently elsewhere.
  struct tm local {};
  ::localtime_r(&t, &local);
  Reading r = e.paged == 1 ? pagedReading(e, railDescription, linearExponent) : chipReading(e, modelName);
  return formatText("Fault: %04d-%02d-%02d %02d:%02d:%02d.%03d, paged:%s, type:%d (%s), page:%2d (%s), val: %.4f%s, ",
                    local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                    static_cast<int>(e.faultMilliseconds % 1000), e.paged == 1 ? "Yes" : " No",
                    static_cast<int>(e.faultType), faultTypeName(modelName, e.paged, e.faultType),
                    static_cast<int>(e.faultPage), r.pageName.c_str(), r.value, r.unit);
}

}  // namespace Hardware::Ucd9012::Railmarshal
