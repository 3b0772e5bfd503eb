// Text forms of the schema's enumerations. Each value reads and writes as its
// name; a value without a name (configurations may carry any number) writes as
// its decimal number, and a number reads as that value, so every value
// survives the round trip.
//
// Next to an enumeration:   SCHEMA_ENUM_TEXT(MarginLevel)
// in its source file:       SCHEMA_ENUM_NAMES(MarginLevel, "nominal", "low", "high")
// (the names of the values 0, 1, 2, ... in order).
#pragma once

#include <cstddef>
#include <iterator>
#include <ostream>
#include <string>

#include "Kiv/Types.h"

namespace Hardware {

char const* schemaEnumName(char const* const* names, std::size_t count, Kiv::U32 value);
bool schemaEnumValue(char const* const* names, std::size_t count, std::string const& text, Kiv::U32& value);

}  // namespace Hardware

#define SCHEMA_ENUM_TEXT(E)                                         \
  char const* kivEnumName(E v);                                     \
  bool kivEnumFromName(std::string const& s, E& v);                 \
  inline ::Kiv::String8 stringValue(E v) { return kivEnumName(v); } \
  inline std::ostream& operator<<(std::ostream& os, E v) { return os << kivEnumName(v); }

#define SCHEMA_ENUM_NAMES(E, ...)                                                                           \
  static char const* const kivNamesOf##E[] = {__VA_ARGS__};                                                 \
  char const* kivEnumName(E v) {                                                                            \
    return ::Hardware::schemaEnumName(kivNamesOf##E, std::size(kivNamesOf##E), static_cast<::Kiv::U32>(v)); \
  }                                                                                                         \
  bool kivEnumFromName(std::string const& s, E& v) {                                                        \
    ::Kiv::U32 kivV = 0;                                                                                    \
    if (!::Hardware::schemaEnumValue(kivNamesOf##E, std::size(kivNamesOf##E), s, kivV)) return false;       \
    v = static_cast<E>(kivV);                                                                               \
    return true;                                                                                            \
  }
