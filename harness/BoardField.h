// Reading board files: a place in the JSON text with its path, so that every
// refusal names the file, the field and what was expected.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "BoardFile.h"
#include "Kiv/Entity.h"

namespace RailmarshalTest::BoardReading {

// File order matters: configuration attributes are applied as written.
using Json = nlohmann::ordered_json;

// A value as it stands in the file, cut to 60 characters. Only what is shown
// is written out, however large or deep the value.
inline constexpr std::size_t shownLength = 60;
std::string shown(Json const& j);
// A key as a path shows it, cut like a value.
std::string shownKey(std::string_view key);
// At most n bytes of a UTF-8 text, without half a character.
std::string_view utf8Prefix(std::string_view s, std::size_t n);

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

// A whole number written as a text: decimal digits, or 0x and hexadecimal
// digits. Nothing else: no sign, no space, no octal ("034" is 34).
std::optional<unsigned long long> wholeNumber(std::string_view text, bool hexadecimal = true);

// A place in the file: its JSON value and its path, for messages. The path
// is put together only for a message: a field holds its step from the
// enclosing field and shares that one's path, made once for all its children.
class Field {
 public:
  Field(Json const& j, std::string path, std::string const& file)
      : j_(&j), path_(std::make_shared<std::string const>(std::move(path))), file_(&file) {}

  Json const& json() const { return *j_; }

  [[noreturn]] void fail(std::string const& what) const {
    std::string p = path();
    throw BoardFileError(*file_ + ": " + (p.empty() ? "top level" : p) + ": " + what);
  }
  [[noreturn]] void expected(std::string const& what) const { fail("expected " + what + ", got " + shown(*j_)); }

  void object() const {
    if (!j_->is_object()) expected("an object");
  }
  bool has(std::string_view key) const { return member(key); }
  Field operator[](std::string_view key) const {
    auto const* m = member(key);
    if (!m) {
      object();
      fail("missing field \"" + std::string(key) + "\"");
    }
    return Field(m->second, *this, m->first);
  }
  // Refuses fields other than these, naming the first stranger.
  void only(std::initializer_list<std::string_view> keys) const { onlyOf(keys); }
  void only(std::set<std::string> const& keys) const { onlyOf(keys); }
  std::vector<Field> items() const {
    std::vector<Field> out;
    out.reserve(size());
    for (std::size_t i = 0; i < j_->size(); ++i) out.push_back(item(i));
    return out;
  }
  // A list's length and its elements one at a time, for long lists.
  std::size_t size() const {
    if (!j_->is_array()) expected("an array");
    return j_->size();
  }
  Field item(std::size_t i) const { return Field((*j_)[i], *this, i); }
  std::vector<std::pair<std::string, Field>> members() const {
    object();
    std::vector<std::pair<std::string, Field>> out;
    out.reserve(j_->size());
    for (auto const& [k, v] : j_->items()) out.emplace_back(k, Field(v, *this, k));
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
  // A whole number, or a text such as "0x34" or "52".
  unsigned long long integer(unsigned long long max) const { return integer(0, max); }
  // The range's text is made only for a refusal: a long timeline reads many integers.
  unsigned long long integer(unsigned long long min, unsigned long long max) const {
    auto outside = [&] { expected("an integer from " + std::to_string(min) + " to " + std::to_string(max)); };
    unsigned long long v = 0;
    if (j_->is_number_unsigned()) {
      v = j_->get<unsigned long long>();
    } else if (auto n = j_->is_string() ? wholeNumber(j_->get_ref<std::string const&>()) : std::nullopt) {
      v = *n;
    } else {
      outside();
    }
    if (v < min || v > max) outside();
    return v;
  }
  long long signedInteger(long long min, long long max) const {
    auto outside = [&] { expected("an integer from " + std::to_string(min) + " to " + std::to_string(max)); };
    if (!j_->is_number_integer()) outside();
    if (j_->is_number_unsigned() && (max < 0 || j_->get<unsigned long long>() > static_cast<unsigned long long>(max)))
      outside();
    auto v = j_->get<long long>();
    if (v < min || v > max) outside();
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
  T integerOr(std::string_view key, unsigned long long max, T fallback) const {
    return has(key) ? static_cast<T>((*this)[key].integer(max)) : fallback;
  }
  template <class T>
  std::optional<T> optionalInteger(std::string_view key, unsigned long long max) const {
    if (!has(key)) return std::nullopt;
    return static_cast<T>((*this)[key].integer(max));
  }
  std::string textOr(std::string_view key, std::string fallback) const {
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
  static constexpr std::size_t noIndex = -1;

  template <class Keys>
  void onlyOf(Keys const& keys) const {
    object();
    for (auto const& [k, v] : j_->items())
      if (std::find(keys.begin(), keys.end(), k) == keys.end())
        Field(v, *this, k).fail("unknown field; expected one of " + joined({keys.begin(), keys.end()}));
  }

  // Keys point into the document, which outlives every field of it. A
  // member of a list's element takes both steps from the list, so that the
  // element need not make its path for it.
  Field(Json const& j, Field const& parent, std::string_view key)
      : j_(&j),
        parent_(parent.element() ? parent.parent_ : parent.sharedPath()),
        index_(parent.element() ? parent.index_ : noIndex),
        key_(key),
        file_(parent.file_) {}
  Field(Json const& j, Field const& parent, std::size_t index)
      : j_(&j), parent_(parent.sharedPath()), index_(index), file_(parent.file_) {}

  typename Json::object_t::value_type const* member(std::string_view key) const {
    if (!j_->is_object()) return nullptr;
    for (auto const& m : j_->get_ref<Json::object_t const&>())
      if (m.first == key) return &m;
    return nullptr;
  }
  // An element of a list whose path is not made yet.
  bool element() const { return !path_ && index_ != noIndex && !key_.data(); }
  std::string path() const {
    if (path_) return *path_;
    std::string p = *parent_;
    if (index_ != noIndex) p += "[" + std::to_string(index_) + "]";
    if (!key_.data()) return p;
    return p + (p.empty() ? "" : ".") + shownKey(key_);
  }
  std::shared_ptr<std::string const> const& sharedPath() const {
    if (!path_) path_ = std::make_shared<std::string const>(path());
    return path_;
  }

  Json const* j_;
  std::shared_ptr<std::string const> parent_;        // the enclosing field's path
  std::size_t index_ = noIndex;                      // the steps from there: an index,
  std::string_view key_;                             // a key (null: none), or both
  mutable std::shared_ptr<std::string const> path_;  // this field's own, once made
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
