#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "Kiv/Clock.h"

namespace {

struct Owner {
  std::vector<std::string>* log;
  std::string name;
  // The cast drops the fraction: a timer named b that fires at 102.5 logs "b@102".
  void handleTimeout() { log->push_back(name + "@" + std::to_string(static_cast<int>(Kiv::now()))); }
};

using KivTimer = Kiv::ClockReactor<Owner, &Owner::handleTimeout>;

class ClockTest : public ::testing::Test {
 protected:
  Kiv::Ptr<KivTimer> timer(Owner* o) { return Kiv::makeReactor<KivTimer>(Kiv::activityManager()->clock(), o); }
  Kiv::EventLoop& loop() { return Kiv::eventLoop(); }
  std::vector<std::string> log;
};

TEST_F(ClockTest, TimersFireInTimeThenSchedulingOrder) {
  Owner a{&log, "a"}, b{&log, "b"}, c{&log, "c"};
  auto ta = timer(&a), tb = timer(&b), tc = timer(&c);
  double t0 = Kiv::now();
  ta->timeMinIs(t0 + 5);
  tb->timeMinIs(t0 + 2);
  // Ties with a at +5. The expected log has a before c because a was set first.
  tc->timeMinIs(t0 + 5);
  loop().runFor(10);
  int s = static_cast<int>(t0);
  EXPECT_EQ(log, (std::vector<std::string>{"b@" + std::to_string(s + 2), "a@" + std::to_string(s + 5),
                                           "c@" + std::to_string(s + 5)}));
  // The last timer fired at +5, yet runFor() carries the clock to the end of its span.
  EXPECT_DOUBLE_EQ(Kiv::now(), t0 + 10);
}

// A timer fires only while switched on; one made and never switched on stays silent.
TEST_F(ClockTest, ATimerSwitchedOffDoesNotFire) {
  Owner a{&log, "a"}, b{&log, "b"};
  auto silent = Kiv::make<KivTimer>(Kiv::activityManager()->clock(), &a);
  auto off = timer(&b);
  double t0 = Kiv::now();
  silent->timeMinIs(t0 + 1);
  off->timeMinIs(t0 + 1);
  off->hasNotificationActiveIs(false);
  loop().runFor(2);
  EXPECT_TRUE(log.empty());
  off->hasNotificationActiveIs(true);
  off->timeMinIs(Kiv::now() + 1);
  loop().runFor(2);
  EXPECT_EQ(log.size(), 1u);
}

TEST_F(ClockTest, RearmReplacesAndInfinityDisarms) {
  Owner a{&log, "a"};
  auto t = timer(&a);
  double t0 = Kiv::now();
  t->timeMinIs(t0 + 1);
  t->timeMinIs(t0 + 3);  // re-armed: only the later time fires
  loop().runFor(5);
  EXPECT_EQ(log.size(), 1u);
  t->timeMinIs(t0 + 7);
  t->timeMinIs(Kiv::kInfinity);
  loop().runFor(10);
  EXPECT_EQ(log.size(), 1u);
  EXPECT_FALSE(t->armed());
}

TEST_F(ClockTest, PastTimeFiresAtOnceAndOncePerSetting) {
  Owner a{&log, "a"};
  auto t = timer(&a);
  t->timeMinIs(0.0);
  loop().runFor(0);
  EXPECT_EQ(log.size(), 1u);
  loop().runFor(100);
  EXPECT_EQ(log.size(), 1u);
  t->timeMinIs(0.0);  // the same time again arms it again
  loop().runFor(0);
  EXPECT_EQ(log.size(), 2u);
}

TEST_F(ClockTest, UnregisteredOrZombieOrDestroyedTimerIsSilent) {
  Owner a{&log, "a"};
  auto t = timer(&a);
  t->hasNotificationActiveIs(true);
  t->timeMinIs(Kiv::now() + 1);
  // Switched off after arming, so the due time at +1 passes within the run without a call.
  t->hasNotificationActiveIs(false);
  loop().runFor(2);
  t->hasNotificationActiveIs(true);
  t->kivDoZombieReactors(true);
  t->timeMinIs(Kiv::now() + 1);
  loop().runFor(2);
  auto u = timer(&a);
  u->timeMinIs(Kiv::now() + 1);
  // Drops the last reference while the timer is armed; its pending event must not reach the
  // destroyed object.
  u = nullptr;
  loop().runFor(2);
  EXPECT_TRUE(log.empty());
}

TEST_F(ClockTest, ManyTimersStayCheap) {
  Owner a{&log, "a"};
  std::vector<Kiv::Ptr<KivTimer>> timers;
  for (int i = 0; i < 3000; ++i) timers.push_back(timer(&a));
  double t0 = Kiv::now();
  // Each re-arm must cancel its previous event, not leave it behind.
  for (int round = 0; round < 100; ++round)
    for (int i = 0; i < 3000; ++i) timers[static_cast<std::size_t>(i)]->timeMinIs(t0 + 60 + i % 7);
  // 300000 settings leave one pending event per timer. Their due times run from +60 to +66, as i %
  // 7 is at most 6, so the run of 100 fires them all.
  EXPECT_EQ(loop().size(), 3000u);
  loop().runFor(100);
  EXPECT_EQ(log.size(), 3000u);
}

TEST_F(ClockTest, RunUntilIdleStopsAtLimit) {
  Owner a{&log, "a"};
  auto t = timer(&a);
  double t0 = Kiv::now();
  t->timeMinIs(t0 + 50);
  // The limit at +10 comes before the timer at +50, which stays armed for the unlimited run below.
  loop().runUntilIdle(t0 + 10);
  EXPECT_TRUE(log.empty());
  loop().runUntilIdle();
  EXPECT_EQ(log.size(), 1u);
  EXPECT_DOUBLE_EQ(Kiv::now(), t0 + 50);
}

// In real time the loop waits on the wall clock for each event, and the UTC
// time it tells is the wall clock's from the moment it was switched on.
TEST_F(ClockTest, RealTimeWaitsForTheWallClockAndTellsItsUtcTime) {
  using namespace std::chrono;
  Owner a{&log, "a"};
  auto t = timer(&a);
  loop().runUntil(Kiv::now() + 1000);  // a virtual time well past zero
  loop().realtimeIs(true);
  double utc = duration<double>(system_clock::now().time_since_epoch()).count();
  EXPECT_NEAR(loop().utcNow(), utc, 1.0);
  auto start = steady_clock::now();
  t->timeMinIs(Kiv::now() + 0.2);
  loop().runUntilIdle(Kiv::now() + 0.5);  // what earlier tests left armed stays beyond
  loop().realtimeIs(false);
  EXPECT_EQ(log.size(), 1u);
  EXPECT_GE(steady_clock::now() - start, milliseconds(190));
}

// The process-wide activity manager outlives every counted pointer to it.
TEST(ActivityManager, OutlivesTheCountedPointersToIt) {
  Kiv::ActivityManager* manager = Kiv::activityManager();
  long before = manager->kivRefCount();
  { Kiv::Ptr<Kiv::ActivityManager> held(manager); }
  EXPECT_EQ(Kiv::activityManager(), manager);
  EXPECT_EQ(manager->kivRefCount(), before);
  EXPECT_GE(before, 1);
}

// Running until a time already past leaves the clock where it is.
TEST_F(ClockTest, RunningUntilAPastTimeKeepsTheClock) {
  loop().runUntil(Kiv::now() + 10);
  double t = Kiv::now();
  loop().runUntil(t - 5);
  EXPECT_DOUBLE_EQ(Kiv::now(), t);
}

}  // namespace
