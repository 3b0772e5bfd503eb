// One-shot timers on the activity manager's clock, and the framework's time.
#pragma once

#include "Kiv/EventLoop.h"
#include "Kiv/Reactor.h"

namespace Kiv {

class Clock : public Entity {
 public:
  class NotifieeConst;
  using Notifiee = NotifieeConst;
  static constexpr char const* kivStaticTypeName() { return "Kiv::Clock"; }
  char const* kivTypeName() const override { return "Kiv::Clock"; }
  explicit Clock(Name const& n, EventLoop* loop) : Entity(n), loop_(loop) {}
  EventLoop& loop() const { return *loop_; }

 private:
  EventLoop* loop_;
};

// A timer: watches a clock and carries its own wake-up time. Setting the
// wake-up time arms it (positive infinity disarms); it fires once per setting.
class Clock::NotifieeConst : public PtrInterface::NotifieeConst {
 public:
  using Notifier = Clock;
  ~NotifieeConst() override;
  double timeMin() const { return timeMin_; }
  void timeMinIs(double t);
  virtual void onTime() {}
  Ptr<Clock const> notifier() const { return Ptr<Clock const>(dynamic_cast<Clock const*>(kivNotifier().ptr())); }
  bool armed() const;

 private:
  void fire();
  double timeMin_ = kInfinity;
  EventLoop* loop_ = nullptr;
  EventLoop::Key key_{};
};

// The process-wide activity manager with its one clock and event loop.
class ActivityManager : public PtrInterface {
 public:
  ActivityManager();
  Ptr<Clock> const& clock() const { return clock_; }
  EventLoop& loop() { return loop_; }

 private:
  EventLoop loop_;
  Ptr<Clock> clock_;
};

ActivityManager* activityManager();
inline EventLoop& eventLoop() { return activityManager()->loop(); }
// Seconds on the framework's monotonic time base.
inline double now() { return eventLoop().now(); }
// Seconds since 1970 (UTC).
double utcNow();

// A timer reactor that calls Handler on its owner when it fires, and once when
// bound to a new clock.
template <class Owner, void (Owner::*Handler)()>
class ClockReactor : public Reactor<Clock::NotifieeConst, Owner> {
 public:
  using Reactor<Clock::NotifieeConst, Owner>::Reactor;
  void onTime() override {
    if (this->live()) (this->owner()->*Handler)();
  }

 protected:
  void onBind() override { (this->owner()->*Handler)(); }
};

}  // namespace Kiv
