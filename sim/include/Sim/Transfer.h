#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace Sim {

// One bus transfer of a request. For a write, data holds the bytes sent
// (a block write includes its count byte first; empty for a send byte).
// For a read, the caller sizes data to the byte count it wants (a block read
// counts the block's count byte) and the device fills it.
struct Transfer {
  enum class Dir { Read, Write };
  Dir dir = Dir::Read;
  uint32_t command = 0;  // PMBus command code, or byte offset for a plain EEPROM
  std::vector<uint8_t> data;

  static Transfer read(uint32_t command, std::size_t count) {
    return {Dir::Read, command, std::vector<uint8_t>(count, 0)};
  }
  static Transfer write(uint32_t command, std::vector<uint8_t> bytes = {}) {
    return {Dir::Write, command, std::move(bytes)};
  }
  bool isRead() const { return dir == Dir::Read; }
};

}  // namespace Sim
