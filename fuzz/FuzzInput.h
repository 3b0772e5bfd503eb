// The fuzzer's bytes taken one field at a time; past the end every read is zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace RailmarshalFuzz {

class FuzzInput {
 public:
  FuzzInput(std::uint8_t const* data, std::size_t size) : data_(data), size_(size) {}

  bool empty() const { return at_ >= size_; }
  std::uint8_t byte() { return empty() ? 0 : data_[at_++]; }
  std::uint16_t word() { return static_cast<std::uint16_t>(byte() | byte() << 8); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(word() | static_cast<std::uint32_t>(word()) << 16); }
  // What is left, as text.
  std::string rest() {
    std::string s(reinterpret_cast<char const*>(data_ + at_), size_ - at_);
    at_ = size_;
    return s;
  }

 private:
  std::uint8_t const* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace RailmarshalFuzz
