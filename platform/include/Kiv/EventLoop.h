// The deterministic, single-threaded event loop. Time is virtual unless
// real-time mode is on: virtual time jumps from event to event, so a 60 s
// polling cycle takes microseconds. Events at the same time run in the order
// they were scheduled.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <utility>

#include "Kiv/Pool.h"

namespace Kiv {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

class EventLoop {
 public:
  using Key = std::pair<double, std::uint64_t>;

  double now() const { return now_; }
  // Scheduling is O(log n); a time in the past runs at the current time.
  Key schedule(double t, std::function<void()> fn);
  Key scheduleAfter(double delay, std::function<void()> fn) { return schedule(now_ + delay, std::move(fn)); }
  // Cancelling a key that already ran or was cancelled does nothing.
  void cancel(Key const& k) { events_.erase(k); }
  bool pending(Key const& k) const { return events_.count(k) != 0; }
  std::size_t size() const { return events_.size(); }
  double nextTime() const { return events_.empty() ? kInfinity : events_.begin()->first.first; }

  // Runs every event due at or before t, then sets the clock to t.
  void runUntil(double t);
  void runFor(double d) { runUntil(now_ + d); }
  // Runs until no event is left or the next one lies beyond the limit.
  void runUntilIdle(double limit = kInfinity);
  // Runs the next event if it is due at or before the limit; false when none is.
  bool runNext(double limit);
  // Asks a running loop to return after the current event.
  void stop() { stopped_ = true; }

  // Real-time mode: waits on the wall clock for each event's time.
  void realtimeIs(bool on);
  bool realtime() const { return realtime_; }

  // Wall-clock UTC seconds that correspond to now() == 0 in virtual time.
  void utcEpochIs(double t) { utcEpoch_ = t; }
  double utcNow() const { return utcEpoch_ + now_; }

 private:
  void waitForWallTime(double t);

  double now_ = 0.0;
  std::uint64_t seq_ = 0;
  bool stopped_ = false;
  bool realtime_ = false;
  double wallStart_ = 0.0;
  double utcEpoch_ = 1767225600.0;  // 2026-01-01T00:00:00Z, a fixed day for repeatable runs
  std::map<Key, std::function<void()>, std::less<Key>, PoolAllocator<std::pair<Key const, std::function<void()>>>>
      events_;
};

}  // namespace Kiv
