// Intrusive reference counting and notifiee registration of framework objects.
#pragma once

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace Kiv {

template <class T>
class Ptr;

// Base of every framework object. The count starts at zero and the object is
// "floating" until a factory (Kiv::make) adopts it, so a constructor may hand
// out counted pointers to `this` without the object dying under it.
class PtrInterface {
 public:
  class NotifieeConst;

  PtrInterface() noexcept;
  PtrInterface(PtrInterface const&) = delete;
  PtrInterface& operator=(PtrInterface const&) = delete;
  virtual ~PtrInterface();

  void kivRef() const noexcept { ++kivRefCount_; }
  void kivUnref() const noexcept {
    if (--kivRefCount_ == 0 && !kivFloating_) delete this;
  }
  long kivRefCount() const noexcept { return kivRefCount_; }
  // Framework objects alive in the process, for leak checks of long runs.
  static long kivLiveObjects() noexcept;
  void kivAdopt() const noexcept { kivFloating_ = false; }

  bool kivMarkedForDeletion() const noexcept { return kivMarkedForDeletion_; }
  void kivMarkedForDeletionIs(bool on) noexcept { kivMarkedForDeletion_ = on; }

  // Notifiees registered with this object, in registration order.
  std::vector<NotifieeConst*> const& kivNotifiees() const { return kivNotifiees_; }

  // Calls fn on every registered notifiee of type N, each kept alive during its
  // call; a notifiee that unregisters meanwhile is skipped.
  template <class N, class Fn>
  void kivNotify(Fn&& fn) const;

 private:
  friend class NotifieeConst;
  void kivAddNotifiee(NotifieeConst* n) const;
  void kivRemoveNotifiee(NotifieeConst* n) const;

  mutable long kivRefCount_ = 0;
  mutable bool kivFloating_ = true;
  bool kivMarkedForDeletion_ = false;
  mutable std::vector<NotifieeConst*> kivNotifiees_;
};

template <class T>
class Ptr {
 public:
  using element_type = T;
  Ptr() noexcept = default;
  Ptr(std::nullptr_t) noexcept {}
  Ptr(T* p) noexcept : p_(p) { ref(); }
  Ptr(Ptr const& o) noexcept : p_(o.p_) { ref(); }
  Ptr(Ptr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ptr(Ptr<U> const& o) noexcept : p_(o.ptr()) {
    ref();
  }
  ~Ptr() { unref(); }

  // Takes the new reference before releasing the old one.
  Ptr& operator=(Ptr const& o) noexcept {
    T* old = p_;
    p_ = o.p_;
    ref();
    if (old) old->kivUnref();
    return *this;
  }
  Ptr& operator=(Ptr&& o) noexcept {
    if (this != &o) {
      T* old = p_;
      p_ = o.p_;
      o.p_ = nullptr;
      if (old) old->kivUnref();
    }
    return *this;
  }

  T* ptr() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  T& operator*() const noexcept { return *p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  template <class U>
  bool operator==(Ptr<U> const& o) const noexcept {
    return static_cast<void const*>(p_) == static_cast<void const*>(o.ptr());
  }
  bool operator==(std::nullptr_t) const noexcept { return p_ == nullptr; }
  bool operator==(T const* o) const noexcept { return p_ == o; }

 private:
  void ref() const noexcept {
    if (p_) p_->kivRef();
  }
  void unref() noexcept {
    if (p_) p_->kivUnref();
  }
  T* p_ = nullptr;
};

// Allocates, constructs and adopts a framework object.
template <class T, class... A>
Ptr<T> make(A&&... a) {
  T* raw = new T(std::forward<A>(a)...);
  Ptr<T> p(raw);
  raw->kivAdopt();
  return p;
}

// Checked down-cast: null when the object is of another type.
template <class T, class U>
Ptr<T> ptr_cast(Ptr<U> const& p) {
  return Ptr<T>(dynamic_cast<T*>(p.ptr()));
}

// Base of all notifiees. A notifiee watches one notifier; while registered and
// switched on it receives the notifier's change callbacks.
class PtrInterface::NotifieeConst : public PtrInterface {
 public:
  NotifieeConst() = default;
  ~NotifieeConst() override;

  Ptr<PtrInterface const> const& kivNotifier() const { return notifier_; }
  // The base binding: moves an existing registration to the new notifier.
  virtual void notifierIs(Ptr<PtrInterface const> const& n);

  bool isRegisteredNotifiee() const { return registered_; }
  virtual void isRegisteredNotifieeIs(bool on);

  bool hasNotificationActive() const { return active_; }
  // Off withdraws the registration and remembers it; on restores it.
  virtual void hasNotificationActiveIs(bool on);

  // This notifiee as an N, or null. A notifier casts each notifiee for every
  // change, and a dynamic_cast across the plug-in's boundary compares type
  // names, so the outcome is kept for the last (dynamic type, N) pair.
  template <class N>
  N* kivAs();

 private:
  struct CastMemo {
    std::type_info const* dynamicType = nullptr;  // the object's type when cast: it changes while built
    std::type_info const* target = nullptr;
    std::ptrdiff_t offset = 0;
    bool ok = false;
  };
  CastMemo castMemo_;
  Ptr<PtrInterface const> notifier_;
  bool registered_ = false;
  bool active_ = true;
  bool wasRegistered_ = false;
};

template <class N>
N* PtrInterface::NotifieeConst::kivAs() {
  std::type_info const* dynamicType = &typeid(*this);
  if (castMemo_.dynamicType != dynamicType || castMemo_.target != &typeid(N)) {
    N* typed = dynamic_cast<N*>(this);
    castMemo_ = {dynamicType, &typeid(N), typed ? reinterpret_cast<char*>(typed) - reinterpret_cast<char*>(this) : 0,
                 typed != nullptr};
  }
  return castMemo_.ok ? reinterpret_cast<N*>(reinterpret_cast<char*>(this) + castMemo_.offset) : nullptr;
}

template <class N, class Fn>
void PtrInterface::kivNotify(Fn&& fn) const {
  std::size_t const count = kivNotifiees_.size();
  if (count == 0) return;
  // The snapshot lives on the stack for the usual few notifiees.
  constexpr std::size_t inlineCount = 8;
  Ptr<NotifieeConst> inlineSnapshot[inlineCount];
  std::vector<Ptr<NotifieeConst>> heapSnapshot;
  Ptr<NotifieeConst>* snapshot = inlineSnapshot;
  if (count > inlineCount) {
    heapSnapshot.assign(kivNotifiees_.begin(), kivNotifiees_.end());
    snapshot = heapSnapshot.data();
  } else {
    std::copy(kivNotifiees_.begin(), kivNotifiees_.end(), inlineSnapshot);
  }
  for (std::size_t i = 0; i < count; ++i) {
    NotifieeConst* n = snapshot[i].ptr();
    if (!n->isRegisteredNotifiee() || !n->hasNotificationActive() || n->kivNotifier().ptr() != this) continue;
    if (auto* typed = n->template kivAs<N>()) fn(*typed);
  }
}

}  // namespace Kiv
