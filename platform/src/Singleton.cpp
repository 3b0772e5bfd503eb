/*
 * Keeps two process-wide maps keyed by type name: registered factories, and the objects they made.
 * singletonIs runs a factory on the first request and caches the result, while singletonFind only
 * looks. Deleting drops the cached object but leaves the factory, so a later singletonIs builds a
 * new one.
 */
#include "Kiv/Singleton.h"

#include <map>

namespace Kiv {

namespace {
struct Singletons {
  std::map<std::string, SingletonFactory> factories;
  std::map<std::string, Ptr<Entity>> made;
};
Singletons& singletons() {
  // Never destroyed: singletons outlive static destruction order.
  static auto* s = new Singletons;
  return *s;
}
}  // namespace

void registerSingletonFactory(char const* typeName, SingletonFactory factory) {
  singletons().factories[typeName] = factory;
}

Ptr<Entity> singletonFind(std::string const& typeName) {
  auto const& made = singletons().made;
  auto it = made.find(typeName);
  return it == made.end() ? Ptr<Entity>() : it->second;
}

Ptr<Entity> singletonIs(std::string const& typeName) {
  if (auto existing = singletonFind(typeName)) return existing;
  auto& s = singletons();
  auto it = s.factories.find(typeName);
  if (it == s.factories.end()) return {};
  // A null result is not cached, so the next request runs the factory again.
  auto made = it->second();
  if (made) s.made[typeName] = made;
  return made;
}

void singletonDel(std::string const& typeName) { singletons().made.erase(typeName); }

}  // namespace Kiv
