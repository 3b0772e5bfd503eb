// Generic reactors: notifiees with a plain back-pointer to their owner, the
// framework's zombie and notification switches, and the reactor-attribute
// accessors (bind, re-bind, drop) that owners hold them by.
#pragma once

#include "Kiv/Entity.h"

namespace Kiv {

// Activity configuration handed to reactors; this platform runs every reactor
// on the one event loop, so it carries nothing.
class ActivityConfig : public PtrInterface {};

template <class NotifieeT, class Owner>
class Reactor : public NotifieeT {
 public:
  using Notifier = typename NotifieeT::Notifier;
  using OwnerType = Owner;

  // Binds the notifier without running any handler, then registers, switched
  // off: a reactor hears nothing until its owner switches it on.
  Reactor(Ptr<Notifier const> const& n, Owner* owner) : owner_(owner) {
    this->hasNotificationActiveIs(false);
    PtrInterface::NotifieeConst::notifierIs(n);
    this->isRegisteredNotifieeIs(true);
  }
  ~Reactor() override { kivDoZombieReactors(true); }

  Owner* owner() const { return owner_; }
  void ownerIs(Owner* o) { owner_ = o; }
  Ptr<Notifier> watched() const {
    PtrInterface const* n = this->kivNotifier().ptr();
    if (!n) return Ptr<Notifier>();
    // Handlers ask on every event; a dynamic_cast across the plug-in's
    // boundary compares type names, so the last one is kept. Address and
    // dynamic type together name the outcome (the type changes while built).
    std::type_info const* type = &typeid(*n);
    if (n != watchedMemo_.from || type != watchedMemo_.type) watchedMemo_ = {n, type, dynamic_cast<Notifier const*>(n)};
    return Ptr<Notifier>(const_cast<Notifier*>(watchedMemo_.to));
  }
  // True while change callbacks may reach the owner.
  bool live() const { return owner_ != nullptr && !this->kivMarkedForDeletion(); }

  // Re-binding to another notifier runs onBind() once (when the new one is
  // non-null and the reactor is no zombie); the same notifier does nothing.
  void notifierIs(Ptr<PtrInterface const> const& p) override {
    auto const* n = dynamic_cast<Notifier const*>(p.ptr());
    if (n == this->kivNotifier().ptr()) return;
    PtrInterface::NotifieeConst::notifierIs(Ptr<PtrInterface const>(n));
    if (n && live()) onBind();
    this->isRegisteredNotifieeIs(true);
  }

  virtual void kivDoZombieReactors(bool on) {
    if (this->kivMarkedForDeletion() == on) return;
    // Taking and dropping a reference releases a notifier nobody else holds.
    Ptr<PtrInterface const> keep = this->kivNotifier();
    if (keep) this->hasNotificationActiveIs(!on);
    this->kivMarkedForDeletionIs(on);
  }

 protected:
  virtual void onBind() {}

 private:
  struct WatchedMemo {
    PtrInterface const* from = nullptr;
    std::type_info const* type = nullptr;
    Notifier const* to = nullptr;
  };
  Owner* owner_ = nullptr;
  mutable WatchedMemo watchedMemo_;
};

// A new reactor switched on, as a factory or `new` accessor hands it out.
template <class R, class... A>
Ptr<R> makeReactor(A&&... a) {
  auto r = make<R>(std::forward<A>(a)...);
  r->hasNotificationActiveIs(true);
  return r;
}

// The single-reactor attribute form: xIs binds, re-binds or drops; xDel drops
// and returns what was watched; the kept reactor takes the owner's zombie mark.
template <class R>
class ReactorAttr {
 public:
  using Notifier = typename R::Notifier;
  using Owner = typename R::OwnerType;

  Ptr<R> const& reactor() const { return r_; }
  Ptr<Notifier> watched() const { return r_ ? r_->watched() : Ptr<Notifier>(); }

  template <class... Extra>
  void is(Owner* owner, Ptr<Notifier const> const& n, bool ownerZombie, Extra&&... extra) {
    if (r_) {
      if (r_->kivNotifier().ptr() == n.ptr()) return;
      if (!n) {
        Ptr<R> old = std::move(r_);
        old->kivDoZombieReactors(true);
        old->ownerIs(nullptr);
        return;
      }
      r_->notifierIs(n);
      r_->kivDoZombieReactors(ownerZombie);
      return;
    }
    if (!n) return;
    r_ = fresh(owner, nullptr, std::forward<Extra>(extra)...);
    r_->notifierIs(n);
    r_->kivDoZombieReactors(ownerZombie);
  }

  // A new reactor on n, notifications on, not stored.
  template <class... Extra>
  static Ptr<R> fresh(Owner* owner, Ptr<Notifier const> const& n, Extra&&... extra) {
    return makeReactor<R>(n, owner, std::forward<Extra>(extra)...);
  }

  // Stores a reactor made with fresh(), running no handler.
  void adopt(Ptr<R> r) { r_ = std::move(r); }

  Ptr<Notifier> del() {
    if (!r_) return {};
    Ptr<R> old = std::move(r_);
    auto watched = old->watched();
    old->kivDoZombieReactors(true);
    old->ownerIs(nullptr);
    old->hasNotificationActiveIs(false);
    return watched;
  }

  void hasNotificationActiveIs(bool on) {
    if (r_) r_->hasNotificationActiveIs(on);
  }
  void kivDoZombieReactors(bool on) {
    if (r_) r_->kivDoZombieReactors(on);
  }
  void ownerIs(Owner* o) {
    if (r_) r_->ownerIs(o);
  }

 private:
  Ptr<R> r_;
};

}  // namespace Kiv

// The accessors of a single-reactor attribute `attr` held by `this`, a reactor of
// class R on a NotifierT: attr() (what is watched), attrReactor(), attrIs(n),
// newAttr(n) (made, not stored), attrDel().
#define KIV_REACTOR_ATTR(R, NotifierT, attr, Attr)                                                                \
 public:                                                                                                          \
  ::Kiv::Ptr<NotifierT> attr() const { return attr##_.watched(); }                                                \
  ::Kiv::Ptr<R> const& attr##Reactor() const { return attr##_.reactor(); }                                        \
  void attr##Is(::Kiv::Ptr<NotifierT const> const& n) { attr##_.is(this, n, this->kivMarkedForDeletion()); }      \
  ::Kiv::Ptr<R> new##Attr(::Kiv::Ptr<NotifierT const> const& n) { return ::Kiv::ReactorAttr<R>::fresh(this, n); } \
  ::Kiv::Ptr<NotifierT> attr##Del() { return attr##_.del(); }                                                     \
                                                                                                                  \
 private:                                                                                                         \
  ::Kiv::ReactorAttr<R> attr##_;                                                                                  \
                                                                                                                  \
 public:
