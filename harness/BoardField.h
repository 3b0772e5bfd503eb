// Reading board files: a place in the JSON text with its path, so that every
// refusal names the file, the field and what was expected.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "BoardFile.h"
#include "Kiv/Entity.h"

namespace RailmarshalTest::BoardReading {

// File order matters: configuration attributes are applied as written.
using Json = nlohmann::ordered_json;

// A value as it stands in the file, cut to 60 characters. Only what is shown
// is written out, however large or deep the value.
std::string shown(Json const& j);

inline std::string joined(std::set<std::string> const& names) {
  std::string out;
  for (auto const& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

// An enumeration's value names in value order, as nameOf gives them: up to
// the first value without a name (which the schema writes as its number).
std::vector<std::string> valueNames(std::function<std::string(unsigned)> const& nameOf);
// " (a, b or c)": the accepted names in a message; empty for none.
std::string choice(std::vector<std::string> const& names);

// A place in the file: its JSON value and its path, for messages.
class Field {
 public:
  Field(Json const& j, std::string path, std::string const& file) : j_(&j), path_(std::move(path)), file_(&file) {}

  Json const& json() const { return *j_; }

  [[noreturn]] void fail(std::string const& what) const {
    throw BoardFileError(*file_ + ": " + (path_.empty() ? "top level" : path_) + ": " + what);
  }
  [[noreturn]] void expected(std::string const& what) const { fail("expected " + what + ", got " + shown(*j_)); }

  void object() const {
    if (!j_->is_object()) expected("an object");
  }
  bool has(std::string const& key) const { return j_->is_object() && j_->contains(key); }
  Field operator[](std::string const& key) const {
    if (!has(key)) {
      object();
      fail("missing field \"" + key + "\"");
    }
    return Field(j_->at(key), child(key), *file_);
  }
  // Refuses fields other than these, naming the first stranger.
  void only(std::set<std::string> const& keys) const {
    object();
    for (auto const& [k, v] : j_->items())
      if (!keys.count(k)) Field(v, child(k), *file_).fail("unknown field; expected one of " + joined(keys));
  }
  std::vector<Field> items() const {
    if (!j_->is_array()) expected("an array");
    std::vector<Field> out;
    for (std::size_t i = 0; i < j_->size(); ++i)
      out.emplace_back((*j_)[i], path_ + "[" + std::to_string(i) + "]", *file_);
    return out;
  }
  std::vector<std::pair<std::string, Field>> members() const {
    object();
    std::vector<std::pair<std::string, Field>> out;
    for (auto const& [k, v] : j_->items()) out.emplace_back(k, Field(v, child(k), *file_));
    return out;
  }

  double number() const {
    if (!j_->is_number()) expected("a number");
    return j_->get<double>();
  }
  bool flag() const {
    if (!j_->is_boolean()) expected("true or false");
    return j_->get<bool>();
  }
  std::string text() const {
    if (!j_->is_string()) expected("a text");
    return j_->get<std::string>();
  }
  // A whole number, or a text such as "0x34".
  unsigned long long integer(unsigned long long max) const {
    std::string range = "an integer from 0 to " + std::to_string(max);
    unsigned long long v = 0;
    if (j_->is_number_unsigned()) {
      v = j_->get<unsigned long long>();
    } else if (j_->is_string()) {
      auto const& s = j_->get_ref<std::string const&>();
      char* end = nullptr;
      if (s.empty() || s[0] == '-') expected(range);
      v = std::strtoull(s.c_str(), &end, 0);
      if (*end != '\0') expected(range);
    } else {
      expected(range);
    }
    if (v > max) expected(range);
    return v;
  }
  long long signedInteger(long long min, long long max) const {
    std::string range = "an integer from " + std::to_string(min) + " to " + std::to_string(max);
    if (!j_->is_number_integer()) expected(range);
    if (j_->is_number_unsigned() && (max < 0 || j_->get<unsigned long long>() > static_cast<unsigned long long>(max)))
      expected(range);
    auto v = j_->get<long long>();
    if (v < min || v > max) expected(range);
    return v;
  }
  // The text form of a scalar, as the framework reads attribute values.
  std::string scalarText() const {
    if (j_->is_boolean()) return j_->get<bool>() ? "true" : "false";
    if (j_->is_number_integer()) return j_->dump();
    if (j_->is_number_float()) {
      char b[40];
      std::snprintf(b, sizeof b, "%.17g", j_->get<double>());
      return b;
    }
    if (j_->is_string()) return j_->get<std::string>();
    expected("a boolean, number or text");
  }

  template <class T>
  T integerOr(std::string const& key, unsigned long long max, T fallback) const {
    return has(key) ? static_cast<T>((*this)[key].integer(max)) : fallback;
  }
  template <class T>
  std::optional<T> optionalInteger(std::string const& key, unsigned long long max) const {
    if (!has(key)) return std::nullopt;
    return static_cast<T>((*this)[key].integer(max));
  }
  std::string textOr(std::string const& key, std::string fallback) const {
    return has(key) ? (*this)[key].text() : fallback;
  }
  // An enumeration value by its name or number.
  template <class E>
  E enumeration(std::string const& what) const {
    E v{};
    if (!kivEnumFromName(scalarText(), v))
      expected("a " + what + " name" +
               choice(valueNames([](unsigned n) { return std::string(kivEnumName(static_cast<E>(n))); })) +
               " or number");
    return v;
  }

 private:
  std::string child(std::string const& key) const { return path_.empty() ? key : path_ + "." + key; }

  Json const* j_;
  std::string path_;
  std::string const* file_;
};

// An attribute's name and the text form of its value.
struct AttrText {
  std::string attr;
  std::string text;
};

// The names of an entity's value attributes.
std::set<std::string> valueAttributes(Kiv::Entity const& e);
// The value names an enumeration attribute of e accepts (e's attribute is
// changed in the search); none for an attribute of another type.
std::vector<std::string> attributeValueNames(Kiv::Entity& e, std::string const& attr);

}  // namespace RailmarshalTest::BoardReading
