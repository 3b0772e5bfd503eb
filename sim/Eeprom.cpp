/*
 * Simulates an EEPROM as a byte array in which the transfer's command is the byte address. Bus
 * reads wrap at the end of the array and bus writes wrap inside their write page. The direct
 * setters and erase() ignore both write protection and page limits.
 */
#include "Sim/Eeprom.h"

#include <algorithm>
#include <stdexcept>

namespace Sim {

Eeprom::Eeprom(size_t size, size_t writePageSize) : bytes_(size, 0xFF), writePageSize_(writePageSize) {
  // The zero test on the page size must precede the modulo, which would otherwise divide by zero.
  if (size == 0 || writePageSize == 0 || size % writePageSize != 0 || size < PanicRecordWords * 4) {
    throw std::invalid_argument("EEPROM size must be a whole number of write pages and hold the record");
  }
}

bool Eeprom::transfer(Transfer& t, double) {
  if (t.command >= bytes_.size()) return false;
  if (t.isRead()) {
    for (size_t i = 0; i < t.data.size(); ++i) t.data[i] = bytes_[(t.command + i) % bytes_.size()];
    return true;
  }
  if (writeProtected_) {
    // A protected write is still acknowledged, so the counter is the only trace of it.
    ++ignoredWrites_;
    return true;
  }
  size_t pageStart = t.command - t.command % writePageSize_;
  for (size_t i = 0; i < t.data.size(); ++i) {
    // With 16-byte pages, 4 bytes written at 0x1E land at 0x1E, 0x1F, 0x10 and 0x11.
    bytes_[pageStart + (t.command - pageStart + i) % writePageSize_] = t.data[i];
  }
  return true;
}

void Eeprom::bytesIs(size_t offset, std::vector<uint8_t> const& data) {
  // Subtracting avoids the overflow that offset + size could have.
  if (offset > bytes_.size() || data.size() > bytes_.size() - offset) throw std::out_of_range("beyond the EEPROM");
  std::copy(data.begin(), data.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
}

uint32_t Eeprom::word(size_t index) const {
  if (index >= PanicRecordWords) throw std::out_of_range("the record has 16 words");
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value |= uint32_t{bytes_[4 * index + i]} << (8 * i);
  return value;
}

void Eeprom::wordIs(size_t index, uint32_t value) {
  if (index >= PanicRecordWords) throw std::out_of_range("the record has 16 words");
  for (size_t i = 0; i < 4; ++i) bytes_[4 * index + i] = static_cast<uint8_t>(value >> (8 * i));
}

void Eeprom::erase() { std::fill(bytes_.begin(), bytes_.end(), 0xFF); }

}  // namespace Sim
