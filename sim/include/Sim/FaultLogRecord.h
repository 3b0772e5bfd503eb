#pragma once

#include <cstdint>
#include <vector>

namespace Sim {

// One entry of a UCD fault-detail log, as the chip stamps it.
struct FaultLogEntry {
  bool paged = false;         // a fault of a page (rail); else of the whole chip
  uint8_t faultType = 0;      // 0..15, meaning by `paged` and model
  uint8_t page = 0;           // PMBus page (0 is rail 1), or GPI/fan number - 1
  uint32_t milliseconds = 0;  // of the day
  uint32_t days = 0;          // UCD9012 family: since 1970-01-01; UCD90320: since 2000-01-01
  uint16_t value = 0;         // the logged value (LINEAR16 mantissa or LINEAR11)

  bool operator==(FaultLogEntry const&) const = default;
};

// The record layouts: the UCD9012 family's and the UCD90320's.
enum class FaultRecord : uint8_t { ucd9012, ucd90320 };

struct RecordLayout {
  uint8_t bytes;     // the record's length, without the count byte
  uint8_t pageBits;  // width of its page field
};

constexpr RecordLayout recordLayout(FaultRecord r) {
  return r == FaultRecord::ucd9012 ? RecordLayout{10, 4} : RecordLayout{12, 5};
}

// The 10-byte record of the UCD9012 family and the 12-byte record of the
// UCD90320, without the block count byte. A field too wide for its layout
// (UCD9012: page 4 bits, days 20 bits; UCD90320: page 5 bits, milliseconds
// 27 bits, days 16 bits; both: type 4 bits) throws std::invalid_argument.
std::vector<uint8_t> encodeUcd9012Record(FaultLogEntry const& entry);
std::vector<uint8_t> encodeUcd90320Record(FaultLogEntry const& entry);
// The record of `layout`.
std::vector<uint8_t> encodeRecord(FaultRecord layout, FaultLogEntry const& entry);

}  // namespace Sim
