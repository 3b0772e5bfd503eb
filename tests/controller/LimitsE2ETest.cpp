// The voltage-limit writes and the RUN_TIME_CLOCK block, byte for byte.
#include <cmath>
#include <limits>

#include "ControllerFixture.h"
#include "Kiv/Clock.h"

namespace RailmarshalTest {
namespace {

class LimitsTest : public ControllerTest {
 protected:
  // The transfers between the OPERATION-on write and the first READ_VOUT.
  std::vector<Op> limitOps() const {
    auto all = ops();
    auto on = std::find(all.begin(), all.end(), Op{'W', 0x01, {0x80}});
    auto read = std::find_if(on, all.end(), [](Op const& o) { return o.command == 0x8B; });
    if (on == all.end() || read == all.end()) return {};
    // The PAGE write of the first READ_VOUT belongs to the rail read.
    return std::vector<Op>(on + 1, read - 1);
  }
};

TEST_F(LimitsTest, OverridesAreWrittenRoundedPerRailAndUnsoundOnesSkipped) {
  double const inf = std::numeric_limits<double>::infinity();
  auto plan = ucdPlan();
  plan.rails = {{1, 1.0}, {2, 1.0}, {3, 1.0}, {4, 1.0}, {5, 1.0}, {6, 12.0}};
  plan.prepare = [inf](Controller& c) {
    c.rail(1).config->overrideVoutUvLimitIs(0.9);     // 3686.4 -> 3686
    c.rail(2).config->overrideVoutOvLimitIs(0.9001);  // 3686.8 -> 3687
    c.rail(2).config->overridePowerGoodOffIs(0.5);    // 2048
    c.rail(3).config->overridePowerGoodOffIs(0.8);    // 3276.8 -> 3277
    c.rail(5).config->overrideVoutUvLimitIs(inf);     // not finite
    c.rail(5).config->overrideVoutOvLimitIs(100.0);   // 409600: beyond 16 bits
    c.rail(5).config->overridePowerGoodOffIs(std::nan(""));
    c.rail(6).config->overrideVoutUvLimitIs(65535.0 / 4096);  // the largest 16-bit mantissa
    c.rail(6).config->overrideVoutOvLimitIs(16.0);            // 65536: one beyond it
  };
  auto& c = h.addController(plan);
  start();
  ASSERT_TRUE(runUntilState("ucd0", "running"));
  std::vector<Op> const expected = {
      {'W', 0x00, {0}},          {'W', 0x44, {0x66, 0x0E}}, {'W', 0x43, {0x66, 0x0E}}, {'W', 0x00, {1}},
      {'W', 0x40, {0x67, 0x0E}}, {'W', 0x42, {0x67, 0x0E}}, {'W', 0x5F, {0x00, 0x08}}, {'W', 0x00, {2}},
      {'W', 0x5F, {0xCD, 0x0C}}, {'W', 0x00, {5}},          {'W', 0x44, {0xFF, 0xFF}}, {'W', 0x43, {0xFF, 0xFF}},
  };
  EXPECT_EQ(limitOps(), expected);
  EXPECT_EQ(c.chipRail(1).voutUvFault, 3686);
  EXPECT_EQ(c.chipRail(1).voutUvWarn, 3686);
  EXPECT_FALSE(c.chipRail(5).voutOvFault.has_value());
  EXPECT_TRUE(SimHarness::traced("ucd0: Writing UV fault limit on rail 1 (): 3686"));
  std::vector<std::string> const powerGoodOffLines = {"Writing powerGoodOff on rail 2: 2048",
                                                      "Writing powerGoodOff on rail 3: 3277"};
  EXPECT_EQ(SimHarness::traceTexts("Writing powerGoodOff"), powerGoodOffLines);
  EXPECT_EQ(tracesWith("ucd0: rail 5: ").size(), 3u);
  EXPECT_EQ(tracesWith("ucd0: rail 6: OV fault limit of 16 V has no 16-bit mantissa").size(), 1u);
}

TEST_F(LimitsTest, WithoutOverridesNothingIsWrittenAndTheWaitStartsAtOnce) {
  h.addController(ucdPlan());
  start();
  ASSERT_TRUE(runUntilState("ucd0", "running"));
  EXPECT_TRUE(limitOps().empty());
  // No request without transfers is started: it would still be a transaction on the bus.
  EXPECT_TRUE(tracesWith("handleUpdateVoltageLimitsRequest").empty());
  auto changes = SimHarness::stateChanges();
  auto limits = std::find_if(changes.begin(), changes.end(),
                             [](StateChange const& s) { return s.state == "updateVoltageLimits"; });
  ASSERT_NE(limits, changes.end());
  EXPECT_EQ((limits + 1)->state, "waitToCheckOutputVoltages");
  EXPECT_EQ((limits + 1)->time, limits->time);
}

// The wait for the rail check starts only when the limit writes have
// completed: not while they hang on the bus, nor while a failed one waits for
// its retry.
TEST_F(LimitsTest, TheWaitStartsOnlyWhenTheWritesHaveCompleted) {
  struct Case {
    char const* name;
    std::function<void(Controller&)> fault;  // on the UV fault limit's request
    double atLeast;                          // seconds spent in updateVoltageLimits
  };
  Case const cases[] = {
      {"delayed", [](Controller& c) { c.ucd->faults().delayRequests(3.0, 1, 0x44); }, 3.0},
      {"nackedOnce", [](Controller& c) { c.ucd->faults().nackRequests(0x44, 1); }, 1.0},
  };
  unsigned address = 0x20;
  for (auto const& k : cases) {
    auto plan = ucdPlan(k.name);
    plan.address = address++;
    plan.prepare = [&k](Controller& c) {
      c.rail(1).config->overrideVoutUvLimitIs(0.9);
      k.fault(c);
    };
    h.addController(plan);
  }
  start();
  SimHarness::runFor(30);
  for (auto const& k : cases) {
    SCOPED_TRACE(k.name);
    double limits = -1, wait = -1;
    for (auto const& s : SimHarness::stateChanges()) {
      if (s.controller != k.name) continue;
      if (s.state == "updateVoltageLimits") limits = s.time;
      if (s.state == "waitToCheckOutputVoltages") wait = s.time;
    }
    ASSERT_GE(limits, 0);
    ASSERT_GE(wait, 0);
    EXPECT_GE(wait - limits, k.atLeast);
    EXPECT_EQ(state(k.name), "running");
  }
}

TEST_F(LimitsTest, RunTimeClockCarriesMillisecondsOfTheDayAndDaysMostSignificantFirst) {
  struct Case {
    double utc;  // when the poll writes the clock
    std::vector<unsigned> block;
    unsigned days, milliseconds;
  };
  // Today's dates leave the two high bytes of the day count empty; a day
  // count beyond 16 bits shows each byte in its place.
  Case const cases[] = {
      {1700000000.0, {0x08, 0x04, 0xC4, 0xB4, 0x00, 0x00, 0x00, 0x4C, 0xDB}, 19675, 80000000},
      {0x12345 * 86400.0 + 1234, {0x08, 0x00, 0x12, 0xD4, 0x50, 0x00, 0x01, 0x23, 0x45}, 0x12345, 1234000},
  };
  auto& c = h.addController(ucdPlan());
  start();
  ASSERT_TRUE(runUntilState("ucd0", "running"));
  double epoch = Kiv::eventLoop().utcNow() - Kiv::eventLoop().now();
  // The polls come 60 s apart from running; the write follows a poll's start
  // within a fraction of a second.
  double poll = SimHarness::stateChanges().back().time + 60.0;
  for (auto const& k : cases) {
    Kiv::eventLoop().utcEpochIs(k.utc - poll);
    clearBusLog();
    SimHarness::runUntil(poll + 1);
    poll += 60.0;
    std::vector<Op> writes;
    for (auto const& op : ops())
      if (op.command == 0xD7) writes.push_back(op);
    ASSERT_EQ(writes.size(), 1u) << k.utc;
    EXPECT_EQ(writes[0], (Op{'W', 0xD7, k.block})) << k.utc;
    ASSERT_TRUE(c.ucd->runTimeClock());
    EXPECT_EQ(c.ucd->runTimeClock()->days, k.days);
    EXPECT_EQ(c.ucd->runTimeClock()->milliseconds, k.milliseconds);
  }
  Kiv::eventLoop().utcEpochIs(epoch);
}

}  // namespace
}  // namespace RailmarshalTest
