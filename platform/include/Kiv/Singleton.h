// Process-wide entity singletons, found by type name. A type that may have a
// singleton registers a singleton factory when its library is loaded.
#pragma once

#include <string>

#include "Kiv/Entity.h"

namespace Kiv {

using SingletonFactory = Ptr<Entity> (*)();
void registerSingletonFactory(char const* typeName, SingletonFactory factory);

// The existing singleton of the type; null when none has been made.
Ptr<Entity> singletonFind(std::string const& typeName);
// The existing singleton, or a new one from the type's singleton factory;
// null when the type has no factory.
Ptr<Entity> singletonIs(std::string const& typeName);
// Forgets the singleton of the type (tests start from scratch with it).
void singletonDel(std::string const& typeName);

template <class T>
Ptr<T> singletonFind() {
  return ptr_cast<T>(singletonFind(T::kivStaticTypeName()));
}
template <class T>
Ptr<T> singletonIs() {
  return ptr_cast<T>(singletonIs(T::kivStaticTypeName()));
}

template <class T>
struct SingletonRegistrar {
  explicit SingletonRegistrar(char const* entityName) {
    static char const* name = entityName;
    registerSingletonFactory(T::kivStaticTypeName(), [] { return Ptr<Entity>(make<T>(Name(name))); });
  }
};

}  // namespace Kiv

// Registers the singleton factory of a type whose constructor takes a Kiv::Name.
#define KIV_REGISTER_SINGLETON(Type, entityName) \
  static ::Kiv::SingletonRegistrar<Type> KIV_CAT(kivSingletonRegistrar_, __COUNTER__)(entityName)
