/*
 * Turns JSON values and keys into short texts for refusal messages, reads whole numbers from text,
 * and finds out which value attributes an entity has and which names they accept. Values are
 * written by a recursive walk that stops once its output passes the limit, and the result is then
 * cut at a character boundary. Questions to an entity go through small visitors that keep what
 * kivVisit reports to them. Enumeration names are found by trying 0, 1, 2 and so on.
 */
#include "BoardField.h"

#include <cctype>
#include <charconv>

namespace RailmarshalTest::BoardReading {

namespace {

class ValueNames : public Kiv::AttrVisitor {
 public:
  void value(char const* attr, std::string const&, Kiv::TextKind) override { names.insert(attr); }
  void reference(char const*, Kiv::Entity const*) override {}
  void element(char const*, std::string const&, Kiv::Entity const*) override {}
  void elementValue(char const*, std::string const&, std::string const&, Kiv::TextKind) override {}
  std::set<std::string> names;
};

// The text and kind of one value attribute.
class ValueOf : public Kiv::AttrVisitor {
 public:
  explicit ValueOf(std::string attr) : attr_(std::move(attr)) {}
  void value(char const* attr, std::string const& text, Kiv::TextKind kind) override {
    // Compares contents, not pointers, since attr_ is a std::string.
    if (attr == attr_) found = {text, kind};
  }
  void reference(char const*, Kiv::Entity const*) override {}
  void element(char const*, std::string const&, Kiv::Entity const*) override {}
  void elementValue(char const*, std::string const&, std::string const&, Kiv::TextKind) override {}
  std::optional<std::pair<std::string, Kiv::TextKind>> found;

 private:
  std::string attr_;
};

std::optional<std::pair<std::string, Kiv::TextKind>> valueOf(Kiv::Entity const& e, std::string const& attr) {
  ValueOf v(attr);
  e.kivVisit(v);
  return v.found;
}

// Writes j into out until out holds more than `room` characters.
void showInto(Json const& j, std::string& out, std::size_t room) {
  // Each level writes its bracket before going deeper, so the limit also bounds the recursion:
  // with room 60, a deeply nested list is followed no further than 61 brackets.
  if (out.size() > room) return;
  if (!j.is_structured()) {
    // A long text is cut before it is quoted and escaped in full.
    out += j.is_string() ? Json(std::string(utf8Prefix(j.get_ref<std::string const&>(), room))).dump() : j.dump();
    return;
  }
  bool object = j.is_object();
  out += object ? '{' : '[';
  bool first = true;
  for (auto const& [k, v] : j.items()) {
    if (out.size() > room) return;
    if (!first) out += ',';
    first = false;
    if (object) out += Json(std::string(utf8Prefix(k, room))).dump() + ':';
    showInto(v, out, room);
  }
  out += object ? '}' : ']';
}

}  // namespace

// Steps back while the first byte left out is a continuation byte (10xxxxxx). For "aé", three
// bytes, n = 2 would split the é, so n drops to 1 and "a" is left. The early return keeps s[n] in
// range.
std::string_view utf8Prefix(std::string_view s, std::size_t n) {
  if (n >= s.size()) return s;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}

std::string shownKey(std::string_view key) {
  return key.size() > shownLength ? std::string(utf8Prefix(key, shownLength - 3)) + "..." : std::string(key);
}

std::string shown(Json const& j) {
  std::string s;
  showInto(j, s, shownLength);
  return s.size() > shownLength ? std::string(utf8Prefix(s, shownLength - 3)) + "..." : s;
}

std::optional<unsigned long long> wholeNumber(std::string_view text, bool hexadecimal) {
  int base = 10;
  if (hexadecimal && (text.starts_with("0x") || text.starts_with("0X"))) {
    text.remove_prefix(2);
    base = 16;
  }
  unsigned long long v = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v, base);
  // The whole text must be used up: "0x34" gives 52, while "0x" alone, "52 " and a number beyond
  // 64 bits give nothing.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

std::vector<std::string> valueNames(std::function<std::string(unsigned)> const& nameOf) {
  std::vector<std::string> names;
  for (unsigned v = 0;; ++v) {
    std::string name = nameOf(v);
    // This is the only way out of the loop, so nameOf must at some number give an empty name or
    // one starting with a digit.
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return names;
    names.push_back(name);
  }
}

std::string choice(std::vector<std::string> const& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i)
    text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
  return names.empty() ? "" : " (" + text + ")";
}

// An enumeration reads a number back as its value's name; a text stays a number.
std::vector<std::string> attributeValueNames(Kiv::Entity& e, std::string const& attr) {
  auto value = valueOf(e, attr);
  if (!value || value->second != Kiv::TextKind::Text) return {};
  // Each number is put to the attribute as text and read back as its name; a refused number gives
  // an empty name, which ends the search.
  return valueNames([&](unsigned v) { return e.kivValueIs(attr, std::to_string(v)) ? valueOf(e, attr)->first : ""; });
}

std::set<std::string> valueAttributes(Kiv::Entity const& e) {
  ValueNames v;
  e.kivVisit(v);
  return v.names;
}

}  // namespace RailmarshalTest::BoardReading
