#include "BoardField.h"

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

// Writes j into out until out holds more than `room` characters.
void showInto(Json const& j, std::string& out, std::size_t room) {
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
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

std::set<std::string> valueAttributes(Kiv::Entity const& e) {
  ValueNames v;
  e.kivVisit(v);
  return v.names;
}

}  // namespace RailmarshalTest::BoardReading
