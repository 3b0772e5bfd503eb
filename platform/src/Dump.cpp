/*
 * Writes the published entities as one JSON object by walking each entity's attributes with a
 * visitor. dumpJson first maps entities back to their paths, then EntityWriter turns each visited
 * value or reference into JSON, recursing into entities that are published nowhere. The set of
 * open entities stops that recursion on cycles.
 */
#include "Korvel/Dump.h"

#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "Korvel/Database.h"

namespace Korvel {

namespace {

using Json = nlohmann::ordered_json;

Json valueJson(std::string const& text, Kiv::TextKind kind) {
  if (kind == Kiv::TextKind::Bool) return text == "true";
  if (kind == Kiv::TextKind::Number) {
    // With exceptions off, text such as inf parses to a discarded value, which is no number, and
    // so falls through to the string form.
    auto number = Json::parse(text, nullptr, false);
    if (number.is_number()) return number;
  }
  return text;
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
