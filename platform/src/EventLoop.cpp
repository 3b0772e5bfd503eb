/*
 * Runs queued callbacks in time order on the calling thread. Its clock jumps from event to event
 * or, in realtime mode, sleeps until the wall clock catches up. schedule fills the queue, and both
 * run methods drain it through runNext.
 */
#include "Kiv/EventLoop.h"

#include <chrono>
#include <thread>

namespace Kiv {

namespace {
double wallSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}
double utcWallSeconds() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}
}  // namespace

EventLoop::Key EventLoop::schedule(double t, std::function<void()> fn) {
  // A time in the past is raised to now_, so the clock never runs backwards; seq_ keeps events of
  // equal time in scheduling order.
  Key k{t < now_ ? now_ : t, seq_++};
  events_.emplace(k, std::move(fn));
  return k;
}

void EventLoop::realtimeIs(bool on) {
  realtime_ = on;
  if (on) {
    // With now_ at 5 and the steady clock at 105 this stores 100, so an event due at 7 waits two
    // seconds.
    wallStart_ = wallSeconds() - now_;
    utcEpoch_ = utcWallSeconds() - now_;
  }
}

void EventLoop::waitForWallTime(double t) {
  double wait = t - (wallSeconds() - wallStart_);
  if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
}

bool EventLoop::runNext(double limit) {
  if (events_.empty() || stopped_) return false;
  auto it = events_.begin();
  if (it->first.first > limit) return false;
  if (realtime_) waitForWallTime(it->first.first);
  now_ = it->first.first;
  // The callback leaves the queue before it runs, so it may change the queue freely.
  auto fn = std::move(it->second);
  events_.erase(it);
  fn();
  return true;
}

void EventLoop::runUntil(double t) {
  stopped_ = false;
  while (runNext(t)) {
  }
  if (!stopped_ && t > now_ && t != kInfinity) {
    if (realtime_) waitForWallTime(t);
    now_ = t;
  }
}

void EventLoop::runUntilIdle(double limit) {
  stopped_ = false;
  while (runNext(limit)) {
  }
}

}  // namespace Kiv
