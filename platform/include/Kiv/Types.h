// Basic value types of the object framework.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace Kiv {

using U8 = std::uint8_t;
using U16 = std::uint16_t;
using U32 = std::uint32_t;
using U64 = std::uint64_t;
using S32 = std::int32_t;
using S64 = std::int64_t;

// Framework text: a plain byte string.
class String8 : public std::string {
 public:
  using std::string::string;
  // Inherited constructors do not include the default one, so it is declared here.
  String8() = default;
  // Must stay implicit: fromText assigns a std::string to a String8 and relies on this conversion.
  String8(std::string const& s) : std::string(s) {}
  String8(std::string&& s) : std::string(std::move(s)) {}
  std::string const& stdString() const { return *this; }
};

// Names of entities and collection keys.
class Name : public std::string {
 public:
  using std::string::string;
  Name() = default;
  Name(std::string const& s) : std::string(s) {}
  Name(std::string&& s) : std::string(std::move(s)) {}
  std::string const& stdString() const { return *this; }
};

}  // namespace Kiv

// std::hash does not carry over from the base string, so Name needs its own specialization to
// serve as an unordered key; equal names hash equally.
template <>
struct std::hash<Kiv::Name> {
  std::size_t operator()(Kiv::Name const& n) const noexcept { return std::hash<std::string>()(n); }
};
template <>
struct std::hash<Kiv::String8> {
  std::size_t operator()(Kiv::String8 const& n) const noexcept { return std::hash<std::string>()(n); }
};
