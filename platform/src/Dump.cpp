#include "Korvel/Dump.h"

#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "Korvel/Database.h"

namespace Korvel {

namespace {

using Json = nlohmann::ordered_json;

// The length of the well-formed UTF-8 sequence at s[i] (no overlong form, no
// surrogate, nothing above U+10FFFF), or 0 when there is none.
std::size_t utf8SequenceAt(std::string const& s, std::size_t i) {
  auto at = [&](std::size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
  unsigned lead = at(0), low = 0x80, high = 0xBF;  // the second byte's range
  std::size_t n = 0;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) n = 2;
  if (lead >= 0xE0 && lead <= 0xEF) n = 3;
  if (lead >= 0xF0 && lead <= 0xF4) n = 4;
  if (lead == 0xE0) low = 0xA0;
  if (lead == 0xED) high = 0x9F;
  if (lead == 0xF0) low = 0x90;
  if (lead == 0xF4) high = 0x8F;
  if (n == 0 || at(1) < low || at(1) > high) return 0;
  for (std::size_t k = 2; k < n; ++k)
    if ((at(k) & 0xC0) != 0x80) return 0;
  return n;
}

// Text as it stands when it is UTF-8. Other text (bytes a chip answered, say)
// becomes {"$bytes": "..."}: each byte outside a UTF-8 sequence as \xHH, a
// backslash as \\, the rest as it stands; so a dump never fails on it and
// reads back to the same bytes.
Json textJson(std::string const& text) {
  std::string escaped;
  bool utf8 = true;
  for (std::size_t i = 0, n = 0; i < text.size(); i += n) {
    n = utf8SequenceAt(text, i);
    if (n == 0) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(text[i]));
      escaped += hex;
      utf8 = false;
      n = 1;
    } else {
      escaped += text[i] == '\\' ? std::string("\\\\") : text.substr(i, n);
    }
  }
  if (utf8) return text;
  return {{"$bytes", escaped}};
}

Json valueJson(std::string const& text, Kiv::TextKind kind) {
  if (kind == Kiv::TextKind::Bool) return text == "true";
  if (kind == Kiv::TextKind::Number) {
    auto number = Json::parse(text, nullptr, false);
    if (number.is_number()) return number;
  }
  return textJson(text);
}

class EntityWriter : public Kiv::AttrVisitor {
 public:
  explicit EntityWriter(std::map<Kiv::Entity const*, std::string> const& paths) : paths_(paths) {}

  Json entity(Kiv::Entity const& e) {
    // References recurse into this method while the outer entity is half written, so its
    // attributes are set aside here and restored before returning.
    Json saved = std::move(attrs_);
    attrs_ = Json::object();
    open_.insert(&e);
    e.kivVisit(*this);
    open_.erase(&e);
    Json out = {{"type", e.kivTypeName()}, {"name", e.name().stdString()}, {"attributes", std::move(attrs_)}};
    attrs_ = std::move(saved);
    return out;
  }

  void value(char const* attr, std::string const& text, Kiv::TextKind kind) override {
    attrs_[attr] = valueJson(text, kind);
  }
  void reference(char const* attr, Kiv::Entity const* target) override { attrs_[attr] = ref(target); }
  void element(char const* attr, std::string const& key, Kiv::Entity const* target) override {
    collection(attr)[key] = ref(target);
  }
  void elementValue(char const* attr, std::string const& key, std::string const& text, Kiv::TextKind kind) override {
    collection(attr)[key] = valueJson(text, kind);
  }

 private:
  Json ref(Kiv::Entity const* target) {
    if (!target) return nullptr;
    // Paths are looked up before open entities, so a published entity that refers to itself gives
    // $ref, not $cycle.
    if (auto it = paths_.find(target); it != paths_.end()) return {{"$ref", it->second}};
    if (open_.count(target)) return {{"$cycle", target->name().stdString()}};
    return entity(*target);
  }
  Json& collection(char const* attr) {
    Json& c = attrs_[attr];
    // A first access creates a null entry, which becomes an object here; a collection with no
    // elements visited never gets an entry.
    if (c.is_null()) c = Json::object();
    return c;
  }

  std::map<Kiv::Entity const*, std::string> const& paths_;
  std::set<Kiv::Entity const*> open_;
  Json attrs_;
};

}  // namespace

std::string dumpJson(int indent) {
  auto const& entities = database().entities();
  std::map<Kiv::Entity const*, std::string> paths;
  // emplace keeps the first entry, so an entity published at both a and b is referred to as a.
  for (auto const& [path, e] : entities) paths.emplace(e.ptr(), path);
  Json out = Json::object();
  EntityWriter writer(paths);
  // Calls entity directly rather than ref, which would find the path and write only a $ref.
  for (auto const& [path, e] : entities) out[path] = writer.entity(*e);
  return out.dump(indent);
}

}  // namespace Korvel
