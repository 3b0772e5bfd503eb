// Completions that arrive after the controller has moved on: a poll's status
// check, a fault-log pass and a rail's margin request each finish in whatever
// state the controller has reached meanwhile, and move it only where they own
// the state.
#include "ControllerFixture.h"

namespace RailmarshalTest {
namespace {

using MarginLevel = Environment::Power::MarginLevel;
using OperationalMode = Hardware::Ucd9012::OperationalMode;
using ControllerState = Hardware::PowerController::ControllerState;
using PowerStatus = Hardware::PowerController::PowerStatus;

constexpr unsigned operation = Sim::Cmd::Operation, clearFaults = Sim::Cmd::ClearFaults,
                   statusWord = Sim::Cmd::StatusWord, loggedFaults = Sim::Cmd::LoggedFaults,
                   voutMarginLow = Sim::Cmd::VoutMarginLow;

class LateCompletionTest : public ControllerTest {
 protected:
  // Runs until a trace line holding `part` is captured, at most `limit` seconds.
  bool runUntilTraced(std::string const& part, double limit = 120) {
    double end = SimHarness::now() + limit;
    while (!SimHarness::traced(part) && SimHarness::now() < end) SimHarness::runFor(0.01);
    return SimHarness::traced(part);
  }
  Controller& startRunning() {
    auto& c = h.addController(ucdPlan());
    start();
    EXPECT_TRUE(runUntilState("ucd0", "running"));
    return c;
  }
  std::vector<std::string> statesSince(double since) const {
    std::vector<std::string> out;
    for (auto const& s : SimHarness::stateChanges())
      if (s.controller == "ucd0" && s.time >= since) out.push_back(s.state);
    return out;
  }
  bool writesOperationOn() const {
    auto all = ops();
    return std::find(all.begin(), all.end(), Op{'W', operation, {0x80}}) != all.end();
  }
};

// A client asks for a rail read while rail 2 is out of tolerance.
void clientReadsABadRail(Controller& c) {
  c.chipRail(2).presentVolts = 2.5;
  c.config->generationIdReadVoltageIs(c.config->generationIdReadVoltage() + 1);
}

void enterDiagnostics(Controller& c) {
  c.config->diagModeConfig("ucd0")->operationalModeIs(OperationalMode::diagnostics);
}

struct Meanwhile {
  char const* name;
  void (*act)(Controller&);
  char const* state;  // the controller's state once the late completion is over
  bool pollGoesOn;    // whether the check still reaches CLEAR_FAULTS
};
std::ostream& operator<<(std::ostream& os, Meanwhile const& m) { return os << m.name; }

// The poll's STATUS_WORD is still on the bus when the controller leaves
// running; the check that completes later must not power the chip on again.
// Diagnostics end the poll at once; a rail check lets it finish.
class StatusCheckLate : public LateCompletionTest, public ::testing::WithParamInterface<Meanwhile> {};

TEST_P(StatusCheckLate, MovesNothingOutsideStartUp) {
  auto& c = startRunning();
  c.ucd->faults().delayRequests(2.0, 1, statusWord);
  ASSERT_TRUE(runUntilTraced("ucd0: polling state has changed to pollingCheckStatus", 61));
  double since = SimHarness::now();
  clearBusLog();
  GetParam().act(c);
  SimHarness::runFor(5);
  EXPECT_FALSE(writesOperationOn());
  auto after = statesSince(since);
  EXPECT_EQ(std::count(after.begin(), after.end(), "initializing"), 0);
  EXPECT_EQ(state("ucd0"), GetParam().state);
  auto all = ops();
  EXPECT_EQ(std::count(all.begin(), all.end(), Op{'W', clearFaults, {}}), GetParam().pollGoesOn ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, StatusCheckLate,
                         ::testing::Values(Meanwhile{"diagsMode", enterDiagnostics, "diagsMode", false},
                                           Meanwhile{"sanityFailed", clientReadsABadRail, "sanityFailed", true}),
                         [](auto const& info) { return std::string(info.param.name); });

// A polling pass over a fresh fault-log entry is still reading when a client's
// rail read finds a bad rail: the pass ends in sanityFailed, and the re-checks
// go on without a second power-on decision.
TEST_F(LateCompletionTest, AFaultLogPassEndingInARailCheckLeavesTheStateAlone) {
  auto& c = startRunning();
  c.ucd->pageFaultsIs(0, 0x01);
  c.ucd->faultLogAdd(Sim::FaultLogEntry{});
  c.ucd->faults().delayRequests(2.0, 1, loggedFaults);
  ASSERT_TRUE(runUntilTraced("ucd0: polling state has changed to pollingCheckFaultLog", 61));
  double since = SimHarness::now();
  clearBusLog();
  clientReadsABadRail(c);
  SimHarness::runFor(5);
  auto after = statesSince(since);
  EXPECT_EQ(std::count(after.begin(), after.end(), "waitForControllerConfigState"), 0);
  EXPECT_FALSE(writesOperationOn());
  EXPECT_EQ(state("ucd0"), "sanityFailed");
  // The re-checks count on to the end: the bad rail fails the controller.
  EXPECT_TRUE(runUntilState("ucd0", "failed", 15));
  EXPECT_EQ(c.status->powerStatus(), PowerStatus::failed);
}

// A margin request completes in each state: the level is published in every
// one, and only running and failed move on to running.
class MarginLate;
struct MarginCase {
  char const* name;
  void (*reach)(MarginLate&, Controller&);  // margin low of rail 1 is under way in `state`
  char const* state;
  char const* after;  // the state right after the completion
};
std::ostream& operator<<(std::ostream& os, MarginCase const& m) { return os << m.name; }

class MarginLate : public LateCompletionTest, public ::testing::WithParamInterface<MarginCase> {
 public:
  void reach(std::string const& s) { ASSERT_TRUE(runUntilState("ucd0", s)); }
  static void marginLow(Controller& c) { c.rail(1).envConfig->marginLevelIs(MarginLevel::low); }
  // Margin low is sent, and held on the bus while `then` moves the controller.
  static void marginLowHeld(Controller& c, ControllerState then) {
    c.ucd->faults().delayRequests(2.0, 1, voutMarginLow);
    MarginLate::marginLow(c);
    SimHarness::runFor(0.1);
    c.config->controllerStateIs(then);
  }
};

TEST_P(MarginLate, PublishesTheLevelAndMovesOnlyFromRunningOrFailed) {
  auto const& k = GetParam();
  auto plan = ucdPlan();
  plan.rails[1].chipVolts = k.name == std::string("failed") || k.name == std::string("sanityFailed") ? 2.5 : 3.3;
  plan.prepare = [](Controller& c) {
    c.rail(1).envConfig->marginLowPercentLimitIs(5);
    c.rail(1).envConfig->marginLevelPercentIs(5);
  };
  auto& c = h.addController(plan);
  start();
  k.reach(*this, c);
  ASSERT_EQ(state("ucd0"), k.state);
  double end = SimHarness::now() + 10;
  while (c.rail(1).status->marginLevel() != MarginLevel::low && SimHarness::now() < end) SimHarness::runFor(0.001);
  ASSERT_EQ(c.rail(1).status->marginLevel(), MarginLevel::low);
  EXPECT_EQ(state("ucd0"), k.after);
}

MarginCase const marginCases[] = {
    {"running",
     [](MarginLate& t, Controller& c) {
       t.reach("running");
       MarginLate::marginLow(c);
     },
     "running", "running"},
    {"failed",
     [](MarginLate& t, Controller& c) {
       t.reach("failed");
       MarginLate::marginLow(c);
     },
     "failed", "running"},
    {"sanityFailed",
     [](MarginLate& t, Controller& c) {
       t.reach("sanityFailed");
       MarginLate::marginLow(c);
     },
     "sanityFailed", "sanityFailed"},
    {"waitToCheckOutputVoltages",
     [](MarginLate& t, Controller& c) {
       t.reach("waitToCheckOutputVoltages");
       MarginLate::marginLow(c);
     },
     "waitToCheckOutputVoltages", "waitToCheckOutputVoltages"},
    {"poweredOff",
     [](MarginLate& t, Controller& c) {
       t.reach("running");
       // With the power program the controller is powered off without a write
       // (a margin is not sent to a powered-off controller).
       c.config->autoStartPowerProgramIs(true);
       MarginLate::marginLowHeld(c, ControllerState::powerOff);
     },
     "poweredOff", "poweredOff"},
    {"powerOff",
     [](MarginLate& t, Controller& c) {
       t.reach("running");
       MarginLate::marginLowHeld(c, ControllerState::powerOff);
     },
     "powerOff", "powerOff"},
    {"checkStatus",
     [](MarginLate& t, Controller& c) {
       t.reach("running");
       MarginLate::marginLowHeld(c, ControllerState::unknown);
       c.config->controllerStateIs(ControllerState::powerOn);  // powered on again
     },
     "checkStatus", "checkStatus"},
    {"diagsMode",
     [](MarginLate& t, Controller& c) {
       t.reach("running");
       enterDiagnostics(c);
       MarginLate::marginLow(c);
     },
     "diagsMode", "diagsMode"},
};

INSTANTIATE_TEST_SUITE_P(States, MarginLate, ::testing::ValuesIn(marginCases),
                         [](auto const& info) { return std::string(info.param.name); });

// In initializing the margin completions count the configured rails: the
// last one moves the controller on to its rail check, the others move nothing.
TEST_F(LateCompletionTest, MarginCompletionsInInitializingCountTheRails) {
  auto plan = ucdPlan();
  plan.prepare = [](Controller& c) {
    for (auto& [id, rail] : c.rails) {
      rail.envConfig->marginLowPercentLimitIs(5);
      rail.envConfig->marginLevelPercentIs(5);
    }
  };
  auto& c = h.addController(plan);
  ASSERT_GE(c.rails.size(), 2u);
  // The power-on write is refused and retried after 1, 2 and 4 s, so the
  // controller stays in initializing with the bus free for the margins.
  c.ucd->faults().nackRequests(operation, 3);
  start();
  ASSERT_TRUE(runUntilState("ucd0", "initializing"));
  auto rail = c.rails.begin();
  for (std::size_t n = 1; n <= c.rails.size(); ++n, ++rail) {
    rail->second.envConfig->marginLevelIs(MarginLevel::low);
    double end = SimHarness::now() + 5;
    while (rail->second.status->marginLevel() != MarginLevel::low && SimHarness::now() < end) SimHarness::runFor(0.001);
    ASSERT_EQ(rail->second.status->marginLevel(), MarginLevel::low) << "rail " << rail->first;
    EXPECT_EQ(state("ucd0"), n < c.rails.size() ? "initializing" : "sanity") << "after " << n << " rail(s)";
  }
}

}  // namespace
}  // namespace RailmarshalTest
