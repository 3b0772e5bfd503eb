// Framework entities: named objects with typed, observable attributes.
//
// A schema type is declared with KIV_ENTITY and an attribute list macro:
//
//   #define PIN_STATUS_ATTRS(X) X(VALUE, Kiv::U8, value, Value, 0)
//   class PinStatus : public Kiv::Entity {
//     KIV_ENTITY(PinStatus, Kiv::Entity, "Hardware::Gpio::PinStatus", PIN_STATUS_ATTRS)
//    public:
//     explicit PinStatus(Kiv::Name const& n) : Kiv::Entity(n) {}
//   };
//
// Each entry is X(kind, type, name, Name, extra):
//   VALUE  a value attribute, extra is its initial value: name(), nameIs(v), callback onName()
//   PTR    a counted pointer to another entity: name(), nameIs(p), callback onName()
//   COLL   a collection of entities keyed by extra: name(k), name() (the whole map), nameIs(k, p),
//          newName(k, ctor args...), nameIs(k) (the element, made when absent), nameDel(k),
//          nameDelAll(), nameNotifyAll();
//          callbacks onName(k) per element, onNamekivImmediate() and onName() for the whole
//   VCOLL  a collection of values keyed by extra: name(k) (value or default), nameHas(k), name(),
//          nameIs(k, v), nameDel(k), nameDelAll(); the same callbacks. A value type other than
//          numbers, text and enumerations declares kivValueText(v) next to it for dumps.
// Setters notify only on a change.
#pragma once

#include <concepts>
#include <string>
#include <vector>

#include "Kiv/Collections.h"
#include "Kiv/Exception.h"
#include "Kiv/Ptr.h"
#include "Kiv/Text.h"
#include "Kiv/Types.h"

namespace Kiv {

// Turns one attribute list per schema type into storage, accessors, change callbacks, a walk for
// dumps and a setter from text. KIV_ENTITY expands the list four times, with KIV_CALLBACK,
// KIV_VISIT, KIV_SETTEXT and KIV_MEMBERS, and each of these picks a macro by the entry's kind. A
// generated setter stores the new value first and then calls the matching callback through
// kivNotify, so a handler that reads back sees the new state. Walks and text setters chain through
// the base types down to Entity. A registry beside this makes entities from a type name alone.
class Entity;

// The text of a value type that declares kivValueText(v), found next to it.
template <class T>
requires requires(T const& v) {
  { kivValueText(v) } -> std::convertible_to<std::string>;
}
// kivValueText is looked up in the argument's own namespace when the template is used, so a schema
// header may declare it after including this one. UcdCause does so right after its struct.
std::string toText(T const& v) { return kivValueText(v); }

// Walks an entity's attributes (state dumps, tools).
class AttrVisitor {
 public:
  virtual ~AttrVisitor() = default;
  // text is already converted by toText; kind describes the attribute's type, so a visitor can
  // format the text without knowing that type.
  virtual void value(char const* attr, std::string const& text, TextKind kind) = 0;
  // target is null for a pointer that isn't set. The walk doesn't follow it, so a visitor that
  // does must itself guard against entities that refer to each other.
  virtual void reference(char const* attr, Entity const* target) = 0;
  // Called once per element in ascending key order; an empty collection makes no call at all.
  // target isn't null here, since the collection's setter refuses null.
  virtual void element(char const* attr, std::string const& key, Entity const* target) = 0;
  // kind belongs to the value; the key comes as plain text without a kind of its own.
  virtual void elementValue(char const* attr, std::string const& key, std::string const& text, TextKind kind) = 0;
};

// Its two aliases end the chain of notifier types: KIV_ENTITY derives each type's NotifieeConst
// from Base::NotifieeConst, which must also exist when Base is Entity itself.
class Entity : public PtrInterface {
 public:
  using NotifieeConst = PtrInterface::NotifieeConst;
  using Notifiee = PtrInterface::NotifieeConst;

  explicit Entity(Name const& name = Name()) : kivName_(name) {}
  Name const& name() const { return kivName_; }
  Name fwkKey() const { return kivName_; }

  // Names the type without an object, as registration needs; the virtual kivTypeName gives the
  // name of an object held through a base pointer. KIV_ENTITY makes both from one string, and a
  // class that writes them by hand has to keep them equal.
  static constexpr char const* kivStaticTypeName() { return "Kiv::Entity"; }
  virtual char const* kivTypeName() const { return "Kiv::Entity"; }
  // Ends the chain of Base::kivVisit calls. The entity's name isn't an attribute and so isn't
  // visited; a dump must read name() for it.
  virtual void kivVisit(AttrVisitor&) const {}
  // Sets a value attribute from its text form; false for an unknown attribute or unreadable text.
  virtual bool kivValueIs(std::string const&, std::string const&) { return false; }

 private:
  // Set by the constructor alone. A collection doesn't compare it with the key an entity is stored
  // under, so the two may differ.
  Name kivName_;
};

// Registry of entity types by name, filled when a library is loaded.
using EntityFactory = Ptr<Entity> (*)(Name const&);
void registerEntityType(char const* typeName, EntityFactory factory);
// Null for an unknown type name.
EntityFactory entityFactory(std::string const& typeName);
std::vector<std::string> entityTypeNames();

// Its constructor does the work and the object keeps nothing; a static instance therefore
// registers T during static initialization.
template <class T>
struct EntityTypeRegistrar {
  explicit EntityTypeRegistrar(char const* typeName) {
    // The lambda captures nothing, so it converts to the plain function pointer EntityFactory, one
    // function per T. The return type is spelled out because make<T> would otherwise give the
    // lambda a different one.
    registerEntityType(typeName, [](Name const& n) -> Ptr<Entity> { return make<T>(n); });
  }
};

}  // namespace Kiv

// Two steps are needed because ## pastes its operands before they are expanded. With the counter
// at 3, KIV_CAT gives kivRegistrar_3, while KIV_CAT_ used directly would give
// kivRegistrar___COUNTER__ each time, and a second registration in the same source would clash.
#define KIV_CAT_(a, b) a##b
#define KIV_CAT(a, b) KIV_CAT_(a, b)

// Registers a type whose constructor takes a Kiv::Name.
#define KIV_REGISTER_ENTITY(Type) \
  static ::Kiv::EntityTypeRegistrar<Type> KIV_CAT(kivRegistrar_, __COUNTER__)(Type::kivStaticTypeName())

// The kind is pasted into the macro's name: KIV_CALLBACK(VALUE, bool, ready, Ready, false) becomes
// KIV_CALLBACK_VALUE(bool, ready, Ready, false). A new kind needs a macro in each of the four
// families. A type with a comma in it needs an alias, or the preprocessor splits it into two
// arguments.
#define KIV_CALLBACK(kind, T, n, N, x) KIV_CALLBACK_##kind(T, n, N, x)
// The empty body lets a reactor override just the callbacks it wants. No value is passed; the
// handler reads it through notifier().
#define KIV_CALLBACK_VALUE(T, n, N, x) \
  virtual void on##N() {}
// Called when the pointer is set to another entity or cleared, not when the entity it points to
// changes.
#define KIV_CALLBACK_PTR(T, n, N, x) \
  virtual void on##N() {}
// Per-element changes call the form with the key; it is passed by value, so it outlives the
// element. A reactor that overrides one on##N overload hides the other from calls made through its
// own type, though calls through NotifieeConst still reach both.
#define KIV_CALLBACK_COLL(T, n, N, K)   \
  virtual void on##N(K) {}              \
  virtual void on##N##kivImmediate() {} \
  virtual void on##N() {}
#define KIV_CALLBACK_VCOLL(T, n, N, K) KIV_CALLBACK_COLL(T, n, N, K)

// These expand inside the generated kivVisit and rely on its parameter being called v.
#define KIV_VISIT(kind, T, n, N, x) KIV_VISIT_##kind(T, n, N, x)
#define KIV_VISIT_VALUE(T, n, N, x) v.value(#n, ::Kiv::toText(n##_), ::Kiv::textKind<T>());
#define KIV_VISIT_PTR(T, n, N, x) v.reference(#n, n##_.ptr());
#define KIV_VISIT_COLL(T, n, N, K) \
  for (auto const& [k, e] : n##_) v.element(#n, ::Kiv::toText(k), e.ptr());
#define KIV_VISIT_VCOLL(T, n, N, K) \
  for (auto const& [k, e] : n##_) v.elementValue(#n, ::Kiv::toText(k), ::Kiv::toText(e), ::Kiv::textKind<T>());

// These expand inside the generated kivValueIs, where a is the attribute's name and t the text, as
// a row of tests that ends with the call to Base.
#define KIV_SETTEXT(kind, T, n, N, x) KIV_SETTEXT_##kind(T, n, N, x)
// The text is read into a temporary, so unreadable text leaves the attribute as it was and returns
// false at once, without trying the base. A good value goes through the setter and notifies as
// usual; true means it was accepted, even if nothing changed.
#define KIV_SETTEXT_VALUE(T, n, N, x)            \
  if (a == #n) {                                 \
    T kivV{};                                    \
    if (!::Kiv::fromText(t, kivV)) return false; \
    n##Is(kivV);                                 \
    return true;                                 \
  }
// Pointers and both kinds of collection expand to nothing here, so their names fall through to the
// base types and end in Entity's false.
#define KIV_SETTEXT_PTR(T, n, N, x)
#define KIV_SETTEXT_COLL(T, n, N, x)
#define KIV_SETTEXT_VCOLL(T, n, N, x)

#define KIV_MEMBERS(kind, T, n, N, x) KIV_MEMBERS_##kind(T, n, N, x)
// T needs operator==, which decides whether a set is a change; a double set to NaN notifies every
// time, since NaN never equals itself. The value is stored before the callbacks run, so a handler
// that sets the same value again returns at once and doesn't recurse. The getter's reference shows
// later changes too; copy it to keep the old value.
#define KIV_MEMBERS_VALUE(T, n, N, x)                              \
 private:                                                          \
  T n##_ = x;                                                      \
                                                                   \
 public:                                                           \
  T const& n() const { return n##_; }                              \
  void n##Is(T const& kivV) {                                      \
    if (n##_ == kivV) return;                                      \
    n##_ = kivV;                                                   \
    kivNotify<NotifieeConst>([](NotifieeConst& r) { r.on##N(); }); \
  }
// The extra argument isn't used: the pointer starts null whatever the list says. Null is also a
// legal new value and clears the reference, unlike in a collection. The pointer is counted, so two
// entities that refer to each other keep each other alive until one side is cleared.
#define KIV_MEMBERS_PTR(T, n, N, x)                                \
 private:                                                          \
  ::Kiv::Ptr<T> n##_;                                              \
                                                                   \
 public:                                                           \
  ::Kiv::Ptr<T> const& n() const { return n##_; }                  \
  void n##Is(::Kiv::Ptr<T> const& kivV) {                          \
    if (n##_ == kivV) return;                                      \
    n##_ = kivV;                                                   \
    kivNotify<NotifieeConst>([](NotifieeConst& r) { r.on##N(); }); \
  }
// Null is refused before n##_[k] runs, as that would leave an empty element behind. new##N
// replaces an element already at k, while n##Is(k) keeps it. n##Del erases before it notifies, so
// a handler finds the key gone, and it holds the old pointer so the caller still gets the element.
// n##DelAll starts again from the first key each time because a handler may change the map: keys
// 1, 2, 3 give three callbacks in that order, but a handler that puts elements back keeps the loop
// going.
#define KIV_MEMBERS_COLL(T, n, N, K)                                                        \
 private:                                                                                   \
  ::Kiv::RbTreeMap<K, ::Kiv::Ptr<T>> n##_;                                                  \
  void n##Changed(K const& k) {                                                             \
    kivNotify<NotifieeConst>([&k](NotifieeConst& r) { r.on##N(k); });                       \
  }                                                                                         \
                                                                                            \
 public:                                                                                    \
  ::Kiv::RbTreeMap<K, ::Kiv::Ptr<T>> const& n() const { return n##_; }                      \
  ::Kiv::Ptr<T> n(K const& k) const {                                                       \
    auto it = n##_.find(k);                                                                 \
    return it == n##_.end() ? ::Kiv::Ptr<T>() : it->second;                                 \
  }                                                                                         \
  std::size_t n##Size() const { return n##_.size(); }                                       \
  void n##Is(K const& k, ::Kiv::Ptr<T> const& kivV) {                                       \
    if (!kivV) throw ::Kiv::RangeException("null " #n " parameter to mutator not allowed"); \
    auto& slot = n##_[k];                                                                   \
    if (slot == kivV) return;                                                               \
    slot = kivV;                                                                            \
    n##Changed(k);                                                                          \
  }                                                                                         \
  template <class C = T, class... A>                                                        \
  ::Kiv::Ptr<C> new##N(K const& k, A&&... a) {                                              \
    auto kivE = ::Kiv::make<C>(k, std::forward<A>(a)...);                                   \
    n##Is(k, kivE);                                                                         \
    return kivE;                                                                            \
  }                                                                                         \
  template <class C = T>                                                                    \
  ::Kiv::Ptr<T> n##Is(K const& k) {                                                         \
    if (auto kivE = n(k)) return kivE;                                                      \
    return new##N<C>(k);                                                                    \
  }                                                                                         \
  ::Kiv::Ptr<T> n##Del(K const& k) {                                                        \
    auto it = n##_.find(k);                                                                 \
    if (it == n##_.end()) return {};                                                        \
    K const kivKey = k; /* k may be the erased element's own key */                         \
    auto kivOld = it->second;                                                               \
    n##_.erase(it);                                                                         \
    n##Changed(kivKey);                                                                     \
    return kivOld;                                                                          \
  }                                                                                         \
  void n##DelAll() {                                                                        \
    while (!n##_.empty()) n##Del(n##_.begin()->first);                                      \
  }                                                                                         \
  void n##NotifyAll() {                                                                     \
    kivNotify<NotifieeConst>([](NotifieeConst& r) {                                         \
      r.on##N##kivImmediate();                                                              \
      r.on##N();                                                                            \
    });                                                                                     \
  }
// try_emplace tells a new key from an old one, so adding a default value still counts as a change:
// n##Is(10, T{}) on an empty map notifies, and the same call again doesn't. The lookup by key
// returns a copy, so editing it leaves the map as it was. Unlike its COLL counterpart, n##Del
// returns nothing and the old value is lost.
#define KIV_MEMBERS_VCOLL(T, n, N, K)                                 \
 private:                                                             \
  ::Kiv::RbTreeMap<K, T> n##_;                                        \
  void n##Changed(K const& k) {                                       \
    kivNotify<NotifieeConst>([&k](NotifieeConst& r) { r.on##N(k); }); \
  }                                                                   \
                                                                      \
 public:                                                              \
  ::Kiv::RbTreeMap<K, T> const& n() const { return n##_; }            \
  T n(K const& k) const {                                             \
    auto it = n##_.find(k);                                           \
    return it == n##_.end() ? T{} : it->second;                       \
  }                                                                   \
  bool n##Has(K const& k) const { return n##_.count(k) != 0; }        \
  std::size_t n##Size() const { return n##_.size(); }                 \
  void n##Is(K const& k, T const& kivV) {                             \
    auto [it, added] = n##_.try_emplace(k, kivV);                     \
    if (!added) {                                                     \
      if (it->second == kivV) return;                                 \
      it->second = kivV;                                              \
    }                                                                 \
    n##Changed(k);                                                    \
  }                                                                   \
  void n##Del(K const& k) {                                           \
    K const kivKey = k; /* k may be the erased element's own key */   \
    if (n##_.erase(kivKey)) n##Changed(kivKey);                       \
  }                                                                   \
  void n##DelAll() {                                                  \
    while (!n##_.empty()) n##Del(n##_.begin()->first);                \
  }

// ATTRS is the name of a list macro, so the list must stay defined until this line and can be
// dropped right after it. notifier() yields null if the watched object isn't a Self. Notifiee
// differs from NotifieeConst only in giving write access, and it derives from this type's
// NotifieeConst, not from the base's Notifiee. The expansion ends in public, so private members
// after it need their own label.
#define KIV_ENTITY(Self, Base, TypeName, ATTRS)                                                   \
 public:                                                                                          \
  class NotifieeConst : public Base::NotifieeConst {                                              \
   public:                                                                                        \
    using Notifier = Self;                                                                        \
    ATTRS(KIV_CALLBACK)                                                                           \
    ::Kiv::Ptr<Self const> notifier() const {                                                     \
      return ::Kiv::Ptr<Self const>(dynamic_cast<Self const*>(kivNotifier().ptr()));              \
    }                                                                                             \
  };                                                                                              \
  class Notifiee : public NotifieeConst {                                                         \
   public:                                                                                        \
    ::Kiv::Ptr<Self> notifier() const {                                                           \
      return ::Kiv::Ptr<Self>(const_cast<Self*>(dynamic_cast<Self const*>(kivNotifier().ptr()))); \
    }                                                                                             \
  };                                                                                              \
  static constexpr char const* kivStaticTypeName() { return TypeName; }                           \
  char const* kivTypeName() const override { return TypeName; }                                   \
  void kivVisit(::Kiv::AttrVisitor& v) const override {                                           \
    Base::kivVisit(v);                                                                            \
    ATTRS(KIV_VISIT)                                                                              \
  }                                                                                               \
  bool kivValueIs(std::string const& a, std::string const& t) override {                          \
    ATTRS(KIV_SETTEXT)                                                                            \
    return Base::kivValueIs(a, t);                                                                \
  }                                                                                               \
  ATTRS(KIV_MEMBERS)                                                                              \
 public:
