#pragma once

#include "Sim/Device.h"

#include <cstdint>
#include <vector>

namespace Sim {

// A 24C-style serial EEPROM (the kernel-panic record): the command byte is
// the byte offset; reads run on from there, wrapping at the end; a write
// stores its bytes within the write page of its offset, wrapping at the page
// end, as the part does. With write protection on, the part acknowledges a
// write but stores nothing (counted in ignoredWrites()).
//
// The kernel-panic record is sixteen little-endian 32-bit words from offset 0;
// an erased word reads 0xFFFFFFFF.
class Eeprom : public Device {
 public:
  static constexpr size_t PanicRecordWords = 16;

  explicit Eeprom(size_t size = 256, size_t writePageSize = 8);

  bool transfer(Transfer& transfer, double now) override;

  bool writeProtected() const { return writeProtected_; }
  void writeProtectedIs(bool on) { writeProtected_ = on; }
  uint64_t ignoredWrites() const { return ignoredWrites_; }

  std::vector<uint8_t> const& bytes() const { return bytes_; }
  void bytesIs(size_t offset, std::vector<uint8_t> const& data);
  uint32_t word(size_t index) const;
  void wordIs(size_t index, uint32_t value);
  void erase();

 private:
  std::vector<uint8_t> bytes_;
  size_t writePageSize_;
  bool writeProtected_ = false;
  uint64_t ignoredWrites_ = 0;
};

}  // namespace Sim
