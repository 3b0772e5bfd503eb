// State changes that come back to a state: `failed` set again while failed,
// and diagnostics mode entered from the steady and power-off states.
#include "ControllerFixture.h"

namespace RailmarshalTest {
namespace {

using OperationalMode = Hardware::Ucd9012::OperationalMode;
using ControllerState = Hardware::PowerController::ControllerState;

constexpr unsigned operation = Sim::Cmd::Operation, statusWord = Sim::Cmd::StatusWord;

class StatesTest : public ControllerTest {
 protected:
  std::vector<double> statusWordTimes() const {
    std::vector<double> out;
    for (auto const& r : records())
      if (r.command == statusWord) out.push_back(r.time);
    return out;
  }
};

// A bad rail fails the controller; then its bus dies. Each poll gives up and
// sets `failed` again: no second entry action, and polling goes on.
TEST_F(StatesTest, FailedSetAgainWhileFailedRestartsPollingOnly) {
  auto plan = ucdPlan();
  plan.rails[1].chipVolts = 2.5;
  auto& c = h.addController(plan);
  start();
  ASSERT_TRUE(runUntilState("ucd0", "failed"));
  c.ucd->faults().nackRequests(statusWord, Sim::FaultScript::Forever);
  clearBusLog();
  SimHarness::runFor(250);
  EXPECT_EQ(tracesWith("ucd0: Chip has failed").size(), 1u);
  EXPECT_EQ(state("ucd0"), "failed");
  auto all = states("ucd0");
  EXPECT_EQ(std::count(all.begin(), all.end(), "failed"), 1);
  // Each later poll tries once, 60 s after the last one gave up.
  auto times = statusWordTimes();
  ASSERT_GE(times.size(), 7u);  // five tries of the first poll, then one per poll
  for (std::size_t i = 6; i < times.size(); ++i) EXPECT_NEAR(times[i] - times[i - 1], 60.0, 0.5) << i;
  EXPECT_GE(logCount("HARDWARE_POWERCONTROLLER_COMMUNICATION_ERROR"), 2u);
}

struct Origin {
  char const* name;
  double badVolts;            // rail 2's voltage (3.3 is good)
  ControllerState requested;  // after running
  char const* state;          // where diagnostics mode is entered from
};
std::ostream& operator<<(std::ostream& os, Origin const& o) { return os << o.name; }

class DiagsFrom : public StatesTest, public ::testing::WithParamInterface<Origin> {};

TEST_P(DiagsFrom, EntersDiagnosticsAndStopsThePolling) {
  auto const& k = GetParam();
  auto plan = ucdPlan();
  plan.rails[1].chipVolts = k.badVolts;
  auto& c = h.addController(plan);
  start();
  ASSERT_TRUE(runUntilState("ucd0", k.badVolts == 3.3 ? "running" : "failed"));
  c.config->controllerStateIs(k.requested);
  ASSERT_TRUE(state("ucd0") == k.state || runUntilState("ucd0", k.state, 5));
  clearBusLog();
  c.config->diagModeConfig("ucd0")->operationalModeIs(OperationalMode::diagnostics);
  EXPECT_EQ(state("ucd0"), "diagsMode");
  EXPECT_EQ(tracesWith("ucd0: Done initializing!").size(), 1u);
  SimHarness::runFor(130);
  EXPECT_EQ(state("ucd0"), "diagsMode");
  EXPECT_TRUE(statusWordTimes().empty());
  for (auto const& op : ops()) EXPECT_NE(op.command, operation) << op;
}

INSTANTIATE_TEST_SUITE_P(States, DiagsFrom,
                         ::testing::Values(Origin{"failed", 2.5, ControllerState::powerOn, "failed"},
                                           Origin{"poweredOff", 3.3, ControllerState::powerOff, "poweredOff"},
                                           Origin{"emergencyShutdown", 3.3, ControllerState::emergencyShutdown,
                                                  "poweredOff"}),
                         [](auto const& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace RailmarshalTest
