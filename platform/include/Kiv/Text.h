// Text forms of attribute values, as the framework writes and reads them.
#pragma once

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <type_traits>

#include "Kiv/Types.h"

namespace Kiv {

// Converts attribute values to text and back through two overload sets, toText and fromText,
// chosen by type: bool, double, strings, integers and schema enumerations. fromText returns false
// for text it refuses and assigns the target only when it accepts, except that enumerations leave
// both to kivEnumFromName. textKind tells a consumer how to present the text, and readUnsigned is
// a separate cursor-based parser that throws instead of returning false.
enum class TextKind { Bool, Number, Text, Reference };

// Enumerations of the schema declare kivEnumName / kivEnumFromName next to them.
template <class T>
concept KivEnum = std::is_enum_v<T> && requires(T t, std::string const& s) {
  { kivEnumName(t) } -> std::convertible_to<char const*>;
  { kivEnumFromName(s, t) } -> std::convertible_to<bool>;
};

inline std::string toText(bool v) { return v ? "true" : "false"; }
inline std::string toText(double v) {
  char b[40];
  // Twelve significant digits hide binary rounding, so 0.1 + 0.2 is written as 0.3; a double that
  // needs more digits does not read back exactly.
  std::snprintf(b, sizeof b, "%.12g", v);
  return b;
}
inline std::string toText(std::string const& v) { return v; }
template <class T>
requires std::is_integral_v<T> &&(!std::is_same_v<T, bool>)std::string toText(T v) {
  if constexpr (std::is_signed_v<T>)
    return std::to_string(static_cast<long long>(v));
  else
    return std::to_string(static_cast<unsigned long long>(v));
}
template <KivEnum T>
std::string toText(T v) {
  return kivEnumName(v);
}

inline bool fromText(std::string const& s, bool& v) {
  if (s == "true" || s == "1") {
    v = true;
    return true;
  }
  if (s == "false" || s == "0") {
    v = false;
    return true;
  }
  return false;
}
inline bool fromText(std::string const& s, double& v) {
  if (s == "inf" || s == "+inf") {
    v = std::numeric_limits<double>::infinity();
    return true;
  }
  if (s == "-inf") {
    v = -std::numeric_limits<double>::infinity();
    return true;
  }
  char* end = nullptr;
  errno = 0;
  double d = std::strtod(s.c_str(), &end);
  // strtod converts nothing from empty text and leaves end on the terminator, so emptiness needs
  // its own test; the terminator test refuses trailing characters, as in 1.5x.
  if (s.empty() || *end != '\0' || errno == ERANGE) return false;
  v = d;
  return true;
}
inline bool fromText(std::string const& s, std::string& v) {
  v = s;
  return true;
}
inline bool fromText(std::string const& s, String8& v) {
  v = s;
  return true;
}
inline bool fromText(std::string const& s, Name& v) {
  v = s;
  return true;
}
template <class T>
requires std::is_integral_v<T> &&(!std::is_same_v<T, bool>)bool fromText(std::string const& s, T& v) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  if constexpr (std::is_signed_v<T>) {
    // Base 0 lets the prefix choose the radix: 0x10 reads as 16 and 010 as 8.
    long long x = std::strtoll(s.c_str(), &end, 0);
    if (*end != '\0' || errno == ERANGE || x < std::numeric_limits<T>::min() || x > std::numeric_limits<T>::max())
      return false;
    v = static_cast<T>(x);
  } else {
    // strtoull accepts a minus sign and wraps, turning -1 into its largest value, so a leading one
    // is refused first.
    if (s[0] == '-') return false;
    unsigned long long x = std::strtoull(s.c_str(), &end, 0);
    if (*end != '\0' || errno == ERANGE || x > std::numeric_limits<T>::max()) return false;
    v = static_cast<T>(x);
  }
  return true;
}
template <KivEnum T>
bool fromText(std::string const& s, T& v) {
  return kivEnumFromName(s, v);
}

template <class T>
constexpr TextKind textKind() {
  // bool counts as arithmetic too, so it must be tested first; enumerations fall through to Text.
  if constexpr (std::is_same_v<T, bool>)
    return TextKind::Bool;
  else if constexpr (std::is_arithmetic_v<T>)
    return TextKind::Number;
  else
    return TextKind::Text;
}

}  // namespace Kiv

namespace Kiv {

// The attribute reader of an unsigned integer: skips blanks, reads decimal
// digits and advances `it` past them. A missing number, or one wider than T,
// raises RangeException naming the attribute.
template <class T, class It>
requires std::is_unsigned_v<T> T readUnsigned(It& it, It end, char const* attr);

}  // namespace Kiv

#include "Kiv/Exception.h"

template <class T, class It>
requires std::is_unsigned_v<T> T Kiv::readUnsigned(It& it, It end, char const* attr) {
  while (it != end && (*it == ' ' || *it == '\t')) ++it;
  if (it == end || *it < '0' || *it > '9') throw RangeException(std::string("no number for attribute ") + attr);
  unsigned long long v = 0;
  while (it != end && *it >= '0' && *it <= '9') {
    v = v * 10 + static_cast<unsigned>(*it - '0');
    // Checked after each digit: for a U8, 256 goes 2, 25, 256 and throws at the last, with `it`
    // still on that digit.
    if (v > std::numeric_limits<T>::max()) throw RangeException(std::string("number too large for attribute ") + attr);
    ++it;
  }
  return static_cast<T>(v);
}
