#pragma once

#include <gtest/gtest.h>

#include "Sim/Device.h"
#include "Sim/Transfer.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace SimTest {

using Bytes = std::vector<uint8_t>;

inline Bytes operator+(Bytes a, Bytes const& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One transfer straight to a device, as the bus would hand it over.
inline bool write(Sim::Device& dev, uint32_t command, Bytes data = {}, double now = 0.0) {
  auto t = Sim::Transfer::write(command, std::move(data));
  return dev.transfer(t, now);
}

// The bytes a read answers, or nothing for a NACK.
inline std::optional<Bytes> read(Sim::Device& dev, uint32_t command, size_t count, double now = 0.0) {
  auto t = Sim::Transfer::read(command, count);
  if (!dev.transfer(t, now)) return std::nullopt;
  return t.data;
}

// The bytes of a read that must be answered: a NACK is reported as a failure
// and reads as `count` zero bytes, so that the test goes on to its end.
inline Bytes readAnswered(Sim::Device& dev, uint32_t command, size_t count, double now = 0.0) {
  auto answer = read(dev, command, count, now);
  if (answer) return *answer;
  ADD_FAILURE() << "command 0x" << std::hex << command << " was NACKed";
  return Bytes(count, 0);
}

}  // namespace SimTest
