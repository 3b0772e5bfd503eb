// Raw hardware register values with bit-range access.
#pragma once

#include <cstdint>

namespace Hal {

template <class T>
struct Reg {
  using ValueType = T;
  T value = 0;
  constexpr Reg() = default;
  constexpr explicit Reg(T v) : value(v) {}
  constexpr bool operator==(Reg const& o) const { return value == o.value; }
  constexpr bool operator!=(Reg const& o) const { return value != o.value; }
};

using Reg8 = Reg<std::uint8_t>;
using Reg16 = Reg<std::uint16_t>;
using Reg32 = Reg<std::uint32_t>;
using Reg64 = Reg<std::uint64_t>;

// Bits hi..lo of v, shifted down.
template <class T>
constexpr T bits(T v, unsigned hi, unsigned lo) {
  unsigned width = hi - lo + 1;
  T mask = width >= sizeof(T) * 8 ? static_cast<T>(~T(0)) : static_cast<T>((T(1) << width) - 1);
  return static_cast<T>((v >> lo) & mask);
}

// v with bits hi..lo replaced by the low bits of f.
template <class T>
constexpr T bitsIs(T v, unsigned hi, unsigned lo, T f) {
  unsigned width = hi - lo + 1;
  T mask = width >= sizeof(T) * 8 ? static_cast<T>(~T(0)) : static_cast<T>((T(1) << width) - 1);
  return static_cast<T>((v & ~static_cast<T>(mask << lo)) | static_cast<T>((f & mask) << lo));
}

}  // namespace Hal
