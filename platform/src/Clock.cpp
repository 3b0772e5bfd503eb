/*
 * Puts one-shot timers of clock notifiees on an event loop, and makes the process-wide activity
 * manager on first use.
 */
#include "Kiv/Clock.h"

namespace Kiv {

Clock::NotifieeConst::~NotifieeConst() {
  if (loop_) loop_->cancel(key_);
}

// Replaces a pending timer rather than adding one; kInfinity just disarms.
void Clock::NotifieeConst::timeMinIs(double t) {
  if (loop_) loop_->cancel(key_);
  loop_ = nullptr;
  timeMin_ = t;
  if (t == kInfinity) return;
  auto const* clock = dynamic_cast<Clock const*>(kivNotifier().ptr());
  EventLoop& loop = clock ? clock->loop() : eventLoop();
  loop_ = &loop;
  key_ = loop.schedule(t, [this] { fire(); });
}

bool Clock::NotifieeConst::armed() const { return loop_ && loop_->pending(key_); }

void Clock::NotifieeConst::fire() {
  // Cleared before the callback, so onTime sees an unarmed timer and can arm it again.
  loop_ = nullptr;
  // Only a timer registered with its clock and switched on gets the callback.
  if (!isRegisteredNotifiee() || !hasNotificationActive() || !kivNotifier()) return;
  // Keeps the notifiee alive if onTime drops the last other reference.
  Ptr<NotifieeConst> keep(this);
  onTime();
}

ActivityManager::ActivityManager() : clock_(make<Clock>(Name("clock"), &loop_)) {}

ActivityManager* activityManager() {
  static ActivityManager* manager = [] {
    auto* m = new ActivityManager;
    m->kivRef();
    m->kivAdopt();
    return m;
  }();
  return manager;
}

double utcNow() { return eventLoop().utcNow(); }

}  // namespace Kiv
