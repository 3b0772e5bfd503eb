// SMBus words and blocks travel low byte first. A read lands its bytes in
// memory in that order and a write sends memory in that order, so a value is
// built from, or split into, its bytes explicitly to be right on any CPU.
#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>

namespace Hardware::Ucd9012::Railmarshal {

// The value of the bytes that a read left in `landed`, the first byte lowest.
template <class T>
T fromWire(T const& landed) {
  static_assert(std::is_integral_v<T>);
  unsigned char bytes[sizeof(T)];
  std::memcpy(bytes, &landed, sizeof(T));
  std::make_unsigned_t<T> v = 0;
  for (std::size_t k = sizeof(T); k-- > 0;) v = static_cast<decltype(v)>((v << 8) | bytes[k]);
  return static_cast<T>(v);
}

// The memory image that a write sends as `value`, low byte first.
template <class T>
T toWire(T value) {
  static_assert(std::is_integral_v<T>);
  auto v = static_cast<std::make_unsigned_t<T>>(value);
  unsigned char bytes[sizeof(T)];
  for (std::size_t k = 0; k < sizeof(T); ++k) bytes[k] = static_cast<unsigned char>(v >> (8 * k));
  T image;
  std::memcpy(&image, bytes, sizeof(T));
  return image;
}

}  // namespace Hardware::Ucd9012::Railmarshal
