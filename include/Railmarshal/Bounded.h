// Bounded indexes and lengths of the controller's fixed byte buffers.
#pragma once

#include <algorithm>
#include <ostream>
#include <string>

#include "Kiv/Exception.h"
#include "Kiv/Text.h"
#include "Kiv/Types.h"

namespace Hardware::Ucd9012::Railmarshal {

// A type name usable as a template argument, for the range-error text.
template <std::size_t N>
struct TypeName {
  constexpr TypeName(char const (&s)[N]) { std::copy_n(s, N, text); }
  char text[N];
};

// A `value` between the constants `min` and `max`; a value outside them raises
// Kiv::RangeException naming the type.
template <class T, T Min, T Max, TypeName Name>
struct Bounded {
  using ValueType = T;
  static constexpr T min = Min;
  static constexpr T max = Max;
  T value = Min;

  constexpr Bounded() = default;
  explicit Bounded(T v) : value(checked(v)) {}
  // Reads the number at `it` (advancing it) and checks the bound.
  Bounded(Kiv::String8::const_iterator& it, Kiv::String8::const_iterator end)
      : value(checked(Kiv::readUnsigned<T>(it, end, "value"))) {}

  void valueIs(T v) { value = checked(v); }
  bool operator==(Bounded const&) const = default;

  static T checked(T v) {
    if (v < Min || v > Max) Kiv::throwBoundsError(Name.text, "value");
    return v;
  }
};

template <class T, T Min, T Max, TypeName Name>
Kiv::String8 valueToStrep(Bounded<T, Min, Max, Name> const& b) {
  return Kiv::String8(std::to_string(static_cast<Kiv::U64>(b.value)));
}

template <class T, T Min, T Max, TypeName Name>
std::ostream& operator<<(std::ostream& os, Bounded<T, Min, Max, Name> const& b) {
  return os << valueToStrep(b);
}

using RunningTimeArrayIndex = Bounded<Kiv::U8, 0, 8, "RunningTimeArrayIndex">;

// A buffer length or index whose sums are unchecked: keeping a sum within the
// buffer is the caller's duty, and the buffer checks its own bounds.
template <Kiv::U32 Max, TypeName Name>
struct BoundedLength : Bounded<Kiv::U32, 0, Max, Name> {
  using Bounded<Kiv::U32, 0, Max, Name>::Bounded;
  BoundedLength& operator+=(BoundedLength const& o) {
    this->value += o.value;
    return *this;
  }
  BoundedLength operator+(BoundedLength const& o) const {
    BoundedLength r = *this;
    return r += o;
  }
};

// The kernel-panic record index.
using EepromSavedLen = BoundedLength<63, "EepromSavedLen">;

}  // namespace Hardware::Ucd9012::Railmarshal
