// The reactors an object holds, each named once in a list of parts. The
// object's destructor, notification switch, zombie mark, request set-up and
// cleanup all walk that one list, in its order. A part listed twice does not
// compile; a request declared with RM_REQUEST_ATTR and left out of its list
// stops the set-up with an assertion that names it.
#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <type_traits>
#include <vector>

#include "Hardware/Ovra.h"
#include "Kiv/Clock.h"
#include "Kiv/Exception.h"
#include "Kiv/Reactor.h"

namespace Hardware::Ucd9012::Railmarshal::Parts {

namespace detail {

template <class C, class T>
C ownerOf(T C::*);
template <auto Member>
using OwnerOf = decltype(ownerOf(Member));

template <auto Member>
void const* addressIn(OwnerOf<Member> const& o) {
  return &(o.*Member);
}

// A request attribute of Owner, by name, and where it lies in an Owner.
template <class Owner>
struct DeclaredRequest {
  char const* name;
  void const* (*in)(Owner const&);
};

template <class Owner>
std::vector<DeclaredRequest<Owner>>& declaredRequests() {
  static std::vector<DeclaredRequest<Owner>> all;
  return all;
}

// How often a part's member is among the parts All.
template <class Id, class... All>
constexpr unsigned timesIn = (0u + ... + (std::is_same_v<Id, typename All::Id> ? 1u : 0u));

// A listed part: the object that holds it and the part itself.
struct Listed {
  void const* holder;
  void const* part;
};

// Each request `o` declares is among `listed`.
template <class Owner>
void requireListed(Owner const& o, std::vector<Listed> const& listed) {
  for (auto const& d : declaredRequests<Owner>()) {
    void const* at = d.in(o);
    if (std::none_of(listed.begin(), listed.end(), [&](Listed const& l) { return l.holder == &o && l.part == at; }))
      Kiv::assertionFailed((std::string("request ") + d.name + " is declared but not in the Reactors list").c_str(),
                           __FILE__, __LINE__, __PRETTY_FUNCTION__);
  }
}

}  // namespace detail

// Records a request attribute of its class at load, for requireListed.
template <auto Member>
bool declareRequest(char const* name) {
  detail::declaredRequests<detail::OwnerOf<Member>>().push_back({name, &detail::addressIn<Member>});
  return true;
}

// What the walks do with a part.
enum Walk : unsigned {
  switched = 1,   // follows the object's notification switch
  marked = 2,     // takes its zombie mark, and is released by its destructor
  made = 4,       // a request made on the bus at set-up
  cancelled = 8,  // a request the cleanup cancels
  disarmed = 16,  // a timer the cleanup disarms
};

// A part held by the object in member `Member`: a reactor attribute, a
// counted pointer or a map of counted pointers.
template <auto Member, unsigned Walks>
struct Part {
  static constexpr unsigned walks = Walks;
  // The same member under any walks.
  using Id = Part<Member, 0>;
  template <class O, class Fn>
  static void with(O& o, Fn&& fn) {
    fn(o.*Member, o);
  }
};

template <auto Member>
using Reactor = Part<Member, switched | marked>;
template <auto Member>
using Request = Part<Member, switched | marked | made | cancelled>;
template <auto Member>
using Timer = Part<Member, switched | marked | disarmed>;
// A machine of its own that only follows the notification switch.
template <auto Member>
using Machine = Part<Member, switched>;

// A request of another object the owner holds in `Holder`, made on the
// owner's bus and cancelled among the owner's requests; its holder switches
// and marks it.
template <auto Holder, auto Member>
struct HeldRequest {
  static constexpr unsigned walks = made | cancelled;
  using Id = HeldRequest;
  template <class O, class Fn>
  static void with(O& o, Fn&& fn) {
    if (auto const& holder = o.*Holder) fn((*holder).*Member, *holder);
  }
  // Every request the holder declares is listed by its owner too.
  template <class O>
  static void requireHeldListed(O const& o, std::vector<detail::Listed> const& listed) {
    if (auto const& holder = o.*Holder) detail::requireListed(*holder, listed);
  }
};

namespace detail {

template <class R, class Fn>
void each(Kiv::ReactorAttr<R> const& a, Fn&& fn) {
  if (auto const& r = a.reactor()) fn(*r);
}
template <class T, class Fn>
void each(Kiv::Ptr<T> const& p, Fn&& fn) {
  if (p) fn(*p);
}
// Over the map as it stood: an element's reaction may change the map.
template <class Map, class Fn>
requires requires(Map const& m) { m.begin()->second.ptr(); }
void each(Map const& m, Fn&& fn) {
  std::vector<std::remove_cvref_t<decltype(m.begin()->second)>> elements;
  elements.reserve(m.size());
  for (auto const& [key, p] : m) elements.push_back(p);
  for (auto const& p : elements) fn(*p);
}

}  // namespace detail

template <class... P>
struct List {
  static_assert(((detail::timesIn<typename P::Id, P...> == 1) && ...), "a part is in this Reactors list twice");

  // The set-up's check: each request the object declares, and each one its
  // held requests' holders declare, is in this list.
  template <class O>
  static void requireListed(O const& o) {
    std::vector<detail::Listed> listed;
    (P::with(o, [&](auto const& part, auto const& holder) { listed.push_back({&holder, &part}); }), ...);
    detail::requireListed(o, listed);
    (requireHeld<P>(o, listed), ...);
  }
  template <class O>
  static void hasNotificationActiveIs(O& o, bool on) {
    (walk<P, switched>(o, [on](auto& r) { r.hasNotificationActiveIs(on); }), ...);
  }
  template <class O>
  static void kivDoZombieReactors(O& o, bool on) {
    (walk<P, marked>(o, [on](auto& r) { r.kivDoZombieReactors(on); }), ...);
  }
  // The destructor's part: a reactor that outlives the object no longer reaches it.
  template <class O>
  static void release(O& o) {
    (walk<P, marked>(o, [](auto& r) { r.ownerIs(nullptr); }), ...);
  }
  template <class O>
  static void makeRequests(O& o, Kiv::Ptr<Hardware::Ovra> const& bus) {
    requireListed(o);
    (make<P>(o, bus), ...);
  }
  // A reader's list names only its requests, in the order its factory takes
  // them. One new request of `bus` for each, in list order.
  static std::array<Kiv::Ptr<Hardware::OvraRequest>, sizeof...(P)> newRequests(Kiv::Ptr<Hardware::Ovra> const& bus) {
    static_assert(((P::walks & made) && ...), "a list of requests only");
    return {((void)sizeof(P), bus->newRequest())...};
  }
  // Each part watches the request given in its place; a null one leaves its part unbound.
  template <class O, class... R>
  static void adopt(O& o, R const&... requests) {
    static_assert(sizeof...(R) == sizeof...(P), "one request for each part");
    requireListed(o);
    (P::with(o,
             [&](auto& attr, auto& owner) {
               if (requests) attr.adopt(attr.fresh(&owner, requests));
             }),
     ...);
  }
  // True when each part watches the request given in its place.
  template <class O, class... R>
  static bool watches(O const& o, R const&... requests) {
    static_assert(sizeof...(R) == sizeof...(P), "one request for each part");
    bool same = true;
    (P::with(o, [&](auto const& attr, auto const&) { same = same && attr.watched() == requests; }), ...);
    return same;
  }
  // Disarms the timers, then cancels the requests.
  template <class O>
  static void cleanup(O& o) {
    (walk<P, disarmed>(o, [](auto& timer) { timer.timeMinIs(Kiv::kInfinity); }), ...);
    (walk<P, cancelled>(o,
                        [](auto& r) {
                          if (auto request = r.watched()) request->stateIs(Kiv::Request::stateCancel);
                        }),
     ...);
  }

 private:
  template <class Q, class O>
  static void requireHeld(O const& o, std::vector<detail::Listed> const& listed) {
    if constexpr (requires { Q::requireHeldListed(o, listed); }) Q::requireHeldListed(o, listed);
  }
  template <class Q, unsigned W, class O, class Fn>
  static void walk(O& o, Fn&& fn) {
    if constexpr ((Q::walks & W) != 0) Q::with(o, [&](auto& member, auto&) { detail::each(member, fn); });
  }
  template <class Q, class O>
  static void make(O& o, Kiv::Ptr<Hardware::Ovra> const& bus) {
    if constexpr ((Q::walks & made) != 0)
      Q::with(o, [&](auto& attr, auto& owner) { attr.is(&owner, bus->newRequest(), owner.kivMarkedForDeletion()); });
  }
};

// The base of an object, no reactor itself, that holds the reactors listed in
// Self::Reactors: its notification switch and zombie mark pass to them.
template <class Self, class Base = Kiv::PtrInterface>
class Holder : public Base {
 public:
  using Base::Base;
  bool hasNotificationActive() const { return hasNotificationActive_; }
  void hasNotificationActiveIs(bool on) {
    if (hasNotificationActive_ == on) return;
    hasNotificationActive_ = on;
    Self::Reactors::hasNotificationActiveIs(self(), on);
  }
  void kivDoZombieReactors(bool on) {
    if (this->kivMarkedForDeletion() == on) return;
    Self::Reactors::kivDoZombieReactors(self(), on);
    this->kivMarkedForDeletionIs(on);
  }

 protected:
  // The start of Self's destructor, while its reactors are whole.
  void releaseReactors() {
    kivDoZombieReactors(true);
    Self::Reactors::release(self());
  }
  void cancelRequests() { Self::Reactors::cleanup(self()); }

 private:
  Self& self() { return static_cast<Self&>(*this); }
  bool hasNotificationActive_ = false;
};

}  // namespace Hardware::Ucd9012::Railmarshal::Parts

// A request attribute (KIV_REACTOR_ATTR on a Hardware::OvraRequest) that its
// class's set-up requires in its Reactors list.
#define RM_REQUEST_ATTR(R, attr, Attr)                                                        \
  KIV_REACTOR_ATTR(R, ::Hardware::OvraRequest, attr, Attr)                                    \
                                                                                              \
 private:                                                                                     \
  inline static bool const attr##Declared_ =                                                  \
      ::Hardware::Ucd9012::Railmarshal::Parts::declareRequest<&R::OwnerType::attr##_>(#attr); \
                                                                                              \
 public:
