/*
 * Packs a FaultLogEntry into the bytes of one of two fault record layouts, throwing when a field
 * is too wide so that it cannot spill into the bits of its neighbour.
 */
#include "Sim/FaultLogRecord.h"

#include <stdexcept>
#include <string>

namespace Sim {

namespace {

void require(uint32_t value, unsigned bits, char const* field) {
  if (value >> bits) throw std::invalid_argument(std::string("fault log ") + field + " does not fit its record field");
}

uint8_t byteOf(uint32_t value, unsigned shift) { return static_cast<uint8_t>((value >> shift) & 0xFF); }

// Bit 7 is the paged flag and bits 6 to 3 the type; bits 2 to 0 stay zero for the caller to OR in
// page or day bits.
uint8_t pagedTypeBits(FaultLogEntry const& e) {
  require(e.faultType, 4, "fault type");
  return static_cast<uint8_t>((e.paged ? 0x80 : 0) | (e.faultType << 3));
}

}  // namespace

std::vector<uint8_t> encodeUcd9012Record(FaultLogEntry const& e) {
  require(e.page, recordLayout(FaultRecord::ucd9012).pageBits, "page");
  require(e.days, 20, "days");
  uint32_t ms = e.milliseconds;
  // The page straddles two bytes: page 5 puts 2 in the low bits of byte 4 and 0x80 in byte 5,
  // above the top four day bits.
  return {
      byteOf(ms, 24),
      byteOf(ms, 16),
      byteOf(ms, 8),
      byteOf(ms, 0),
      static_cast<uint8_t>(pagedTypeBits(e) | (e.page >> 1)),
      static_cast<uint8_t>(((e.page & 1) << 7) | byteOf(e.days, 16)),
      byteOf(e.days, 8),
      byteOf(e.days, 0),
      byteOf(e.value, 0),
      byteOf(e.value, 8),
  };
}

std::vector<uint8_t> encodeUcd90320Record(FaultLogEntry const& e) {
  require(e.page, recordLayout(FaultRecord::ucd90320).pageBits, "page");
  require(e.milliseconds, 27, "milliseconds");
  require(e.days, 16, "days");
  uint32_t ms = e.milliseconds;
  // The day count is split into 3, 8 and 5 bits: 9000 gives 1, 0x19 and 0x40.
  return {
      static_cast<uint8_t>((e.page << 3) | byteOf(ms, 24)),
      byteOf(ms, 16),
      byteOf(ms, 8),
      byteOf(ms, 0),
      static_cast<uint8_t>(pagedTypeBits(e) | (e.days >> 13)),
      byteOf(e.days, 5),
      static_cast<uint8_t>((e.days & 0x1F) << 3),
      0,
      byteOf(e.value, 0),
      byteOf(e.value, 8),
      0,
      0,
  };
}

std::vector<uint8_t> encodeRecord(FaultRecord layout, FaultLogEntry const& e) {
  return layout == FaultRecord::ucd9012 ? encodeUcd9012Record(e) : encodeUcd90320Record(e);
}

}  // namespace Sim
