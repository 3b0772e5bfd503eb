// Rail margining on the environment's request, and diagnostics mode entered
// and left through either of its two triggers.
#include <cmath>

#include "ControllerFixture.h"

namespace RailmarshalTest {
namespace {

using MarginLevel = Environment::Power::MarginLevel;
using OperationalMode = Hardware::Ucd9012::OperationalMode;

class MarginTest : public ControllerTest {
 protected:
  Controller& startOneRail(std::function<void(Controller&)> prepare = {}) {
    auto plan = ucdPlan();
    plan.rails = {{1, 1.2}};
    plan.prepare = [prepare](Controller& c) {
      c.rail(1).envConfig->marginLowPercentLimitIs(5);
      c.rail(1).envConfig->marginHighPercentLimitIs(5);
      c.rail(1).envConfig->marginLevelPercentIs(5);
      if (prepare) prepare(c);
    };
    auto& c = h.addController(plan);
    start();
    EXPECT_TRUE(runUntilState("ucd0", "running"));
    return c;
  }
};

TEST_F(MarginTest, EachLevelWritesItsOperationAndPublishesTheLevel) {
  struct Case {
    MarginLevel level;
    std::vector<Op> ops;
    double volts;
  };
  // 1.2 V and 5 % with exponent -12: 1.14 V is 4669 (0x123D), 1.26 V is 5160 (0x1428).
  Case const cases[] = {
      {MarginLevel::low, {{'W', 0x00, {0}}, {'W', 0x26, {0x3D, 0x12}}, {'W', 0x01, {0x94}}}, 4669.0 / 4096},
      {MarginLevel::high, {{'W', 0x00, {0}}, {'W', 0x25, {0x28, 0x14}}, {'W', 0x01, {0xA7}}}, 5160.0 / 4096},
      {MarginLevel::nominal, {{'W', 0x00, {0}}, {'W', 0x01, {0x80}}}, 4915.0 / 4096},
  };
  auto& c = startOneRail();
  for (auto const& k : cases) {
    clearBusLog();
    c.rail(1).envConfig->marginLevelIs(k.level);
    SimHarness::runFor(0.5);
    EXPECT_EQ(ops(), k.ops) << k.level;
    EXPECT_EQ(c.rail(1).status->marginLevel(), k.level) << k.level;
    EXPECT_EQ(state("ucd0"), "running") << k.level;
    EXPECT_NEAR(c.chipRail(1).readVoutVolts(), k.volts, 1e-9) << k.level;
  }
  // The completion is traced under the margin request's name, not the controller's.
  auto completions = tracesWith(": handleMarginVoltReq ");
  ASSERT_FALSE(completions.empty());
  for (auto const& line : completions) EXPECT_EQ(line.rfind("bus0/", 0), 0u) << line;
}

TEST_F(MarginTest, APercentAboveTheLimitIsRefusedAndEqualIsAccepted) {
  auto& c = startOneRail();
  clearBusLog();
  c.rail(1).envConfig->marginLevelPercentIs(6);
  c.rail(1).envConfig->marginLevelIs(MarginLevel::low);
  SimHarness::runFor(0.5);
  EXPECT_TRUE(ops().empty());
  EXPECT_EQ(c.rail(1).status->marginLevel(), MarginLevel::nominal);
  // The percent alone changes nothing; the next level change uses it.
  c.rail(1).envConfig->marginLevelPercentIs(5);
  SimHarness::runFor(0.5);
  EXPECT_TRUE(ops().empty());
  c.rail(1).envConfig->marginLevelIs(MarginLevel::high);
  SimHarness::runFor(0.5);
  ASSERT_FALSE(ops().empty());
  EXPECT_EQ(ops().back(), (Op{'W', 0x01, {0xA7}}));
}

// A rail taken out of the configuration while the controller runs is no
// longer margined: its environment may still ask, the chip page is not its.
TEST_F(MarginTest, ARailRemovedFromTheConfigurationIsNotMargined) {
  auto plan = ucdPlan();
  plan.rails = {{1, 1.2}, {2, 1.2}};
  plan.prepare = [](Controller& c) {
    for (unsigned id : {1u, 2u}) {
      c.rail(id).envConfig->marginHighPercentLimitIs(5);
      c.rail(id).envConfig->marginLevelPercentIs(5);
    }
  };
  auto& c = h.addController(plan);
  start();
  ASSERT_TRUE(runUntilState("ucd0", "running"));
  c.config->voltageRailDel(2);
  SimHarness::runFor(0.1);
  clearBusLog();
  c.rail(2).envConfig->marginLevelIs(MarginLevel::high);
  SimHarness::runFor(0.5);
  EXPECT_TRUE(ops().empty());
  EXPECT_EQ(c.rail(2).status->marginLevel(), MarginLevel::nominal);
  // The rail that stays is margined as before.
  c.rail(1).envConfig->marginLevelIs(MarginLevel::high);
  SimHarness::runFor(0.5);
  ASSERT_FALSE(ops().empty());
  EXPECT_EQ(ops().front(), (Op{'W', 0x00, {0}}));
  EXPECT_EQ(ops().back(), (Op{'W', 0x01, {0xA7}}));
}

// An entry replaced under the same id is followed: the rail now answers to
// the new entry, which here names no environment, so the old environment's
// request margins nothing.
TEST_F(MarginTest, ARailEntryReplacedUnderItsIdIsFollowed) {
  auto& c = startOneRail();
  auto replacement = Kiv::make<Hardware::Ucd9012::VoltageRailConfig>(Kiv::U8(1), c.rail(1).config->name());
  c.config->voltageRailIs(1, replacement);
  SimHarness::runFor(0.1);
  clearBusLog();
  c.rail(1).envConfig->marginLevelIs(MarginLevel::high);
  SimHarness::runFor(0.5);
  EXPECT_TRUE(ops().empty());
  EXPECT_EQ(c.rail(1).status->marginLevel(), MarginLevel::nominal);
  EXPECT_EQ(tracesWith("rail has no environment configuration or no request, not margined").size(), 1u);
}

// A margin write still on the bus when the rail's entries change: its
// completion publishes nothing for an entry that is gone or has lost its
// environment configuration.
TEST_F(MarginTest, ACompletionForARailWhoseEntriesChangedPublishesNothing) {
  struct Case {
    char const* name;
    std::function<void(Controller&)> change;
  };
  Case const cases[] = {
      {"removed", [](Controller& c) { c.config->voltageRailDel(1); }},
      {"lostEnvConfig",
       [](Controller& c) {
         auto r = Kiv::make<Hardware::Ucd9012::VoltageRailConfig>(Kiv::U8(1), c.rail(1).config->name());
         r->voltageRailEnvStatusIs(c.rail(1).status);
         c.config->voltageRailIs(1, r);
       }},
  };
  unsigned address = 0x20;
  for (auto const& k : cases) {
    auto plan = ucdPlan(k.name);
    plan.address = address++;
    plan.rails = {{1, 1.2}};
    plan.prepare = [](Controller& c) {
      c.rail(1).envConfig->marginHighPercentLimitIs(5);
      c.rail(1).envConfig->marginLevelPercentIs(5);
      c.ucd->faults().delayRequests(1.0, Sim::FaultScript::Forever, 0x01);  // OPERATION writes
    };
    h.addController(plan);
  }
  start();
  for (auto const& k : cases) ASSERT_TRUE(runUntilState(k.name, "running"));
  for (auto const& k : cases) h.controller(k.name).rail(1).envConfig->marginLevelIs(MarginLevel::high);
  SimHarness::runFor(0.1);
  for (auto const& k : cases) k.change(h.controller(k.name));
  SimHarness::runFor(2);
  for (auto const& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(h.controller(k.name).rail(1).status->marginLevel(), MarginLevel::nominal);
    EXPECT_TRUE(SimHarness::traced(std::string(k.name) +
                                   ": rail 1 is gone or has no environment entries, margin level not published"));
    EXPECT_EQ(state(k.name), "running");
  }
}

// A rail entry taken out and put back under the same id is followed anew:
// the environment's level at that moment is applied, later ones too.
TEST_F(MarginTest, ARailTakenOutAndPutBackIsMarginedAgain) {
  auto& c = startOneRail();
  auto entry = c.config->voltageRailDel(1);
  SimHarness::runFor(0.1);
  c.rail(1).envConfig->marginLevelIs(MarginLevel::high);
  c.config->voltageRailIs(1, entry);
  SimHarness::runFor(0.5);
  EXPECT_EQ(c.rail(1).status->marginLevel(), MarginLevel::high);
  c.rail(1).envConfig->marginLevelIs(MarginLevel::low);
  SimHarness::runFor(0.5);
  EXPECT_EQ(c.rail(1).status->marginLevel(), MarginLevel::low);
}

// A diagnostics mode entry taken out and put back is followed anew.
TEST_F(MarginTest, ADiagnosticsModeEntryPutBackIsFollowed) {
  auto& c = startOneRail();
  auto mode = c.config->diagModeConfigDel("ucd0");
  ASSERT_TRUE(mode);
  SimHarness::runFor(0.1);
  c.config->diagModeConfigIs("ucd0", mode);
  mode->operationalModeIs(OperationalMode::diagnostics);
  EXPECT_EQ(state("ucd0"), "diagsMode");
  mode->operationalModeIs(OperationalMode::normal);
  EXPECT_TRUE(runUntilState("ucd0", "running", 20));
}

TEST_F(MarginTest, ALevelAskedForBeforeTheControllerRunsIsNotApplied) {
  auto& c = startOneRail([](Controller& c) { c.rail(1).envConfig->marginLevelIs(MarginLevel::low); });
  for (auto const& op : ops()) EXPECT_NE(op.command, 0x26u) << op;
  EXPECT_EQ(c.rail(1).status->marginLevel(), MarginLevel::nominal);
}

TEST_F(MarginTest, DiagnosticsModeIsEnteredLeftAndEnteredAgain) {
  auto& c = startOneRail();
  auto mode = c.config->diagModeConfig("ucd0");
  ASSERT_TRUE(mode);
  ASSERT_TRUE(mode->diagCommandConfig());
  ASSERT_TRUE(c.status->diagStatus("ucd0"));

  mode->operationalModeIs(OperationalMode::diagnostics);
  EXPECT_EQ(state("ucd0"), "diagsMode");
  EXPECT_EQ(tracesWith("ucd0: Done initializing!").size(), 1u);
  // The requested state waits while diagnostics run.
  c.config->controllerStateIs(Hardware::PowerController::ControllerState::powerOff);
  EXPECT_EQ(state("ucd0"), "diagsMode");
  c.config->controllerStateIs(Hardware::PowerController::ControllerState::powerOn);

  mode->operationalModeIs(OperationalMode::normal);
  EXPECT_TRUE(runUntilState("ucd0", "running", 20));
  auto s = states("ucd0");
  auto diags = std::find(s.begin(), s.end(), "diagsMode");
  ASSERT_NE(diags, s.end());
  EXPECT_EQ(*(diags + 1), "unknown");
  EXPECT_EQ(*(diags + 2), "checkStatus");

  // A second entry, here through the configuration's own mode, keeps the
  // machine made at the first.
  c.config->operationalModeIs(OperationalMode::diagnostics);
  EXPECT_EQ(state("ucd0"), "diagsMode");
  EXPECT_EQ(tracesWith("ucd0: Calling diag state machine's initialized is").size(), 2u);
  EXPECT_EQ(tracesWith("ucd0: Done initializing!").size(), 1u);

  // Left through the configuration's own mode, the same way as before.
  c.config->operationalModeIs(OperationalMode::normal);
  EXPECT_TRUE(runUntilState("ucd0", "running", 20));
  s = states("ucd0");
  auto last = std::find(s.rbegin(), s.rend(), "diagsMode").base();
  ASSERT_GE(s.end() - last, 2);
  EXPECT_EQ(last[0], "unknown");
  EXPECT_EQ(last[1], "checkStatus");
}

// Before running, and in the re-checks of a bad rail, neither trigger enters
// diagnostics mode, nor does reaching running later.
TEST(ModeChange, BeforeRunningIsNotActedOn) {
  struct Case {
    char const* state;
    double chipVolts;
    bool throughDiagEntry;  // the diagnostics entry's mode, else the configuration's own
  };
  Case const cases[] = {{"waitToCheckOutputVoltages", 1.0, true},
                        {"waitToCheckOutputVoltages", 1.0, false},
                        {"sanityFailed", 1.3, true},
                        {"sanityFailed", 1.3, false}};
  for (auto const& k : cases) {
    SCOPED_TRACE(std::string(k.state) + (k.throughDiagEntry ? " diagnostics entry" : " configuration"));
    SimHarness h;
    RailPlan rail(1, 1.0);
    rail.chipVolts = k.chipVolts;
    auto plan = ucdPlan();
    plan.rails = {rail};
    auto& c = h.addController(plan);
    h.start();
    h.reachSwitchover();
    double started = SimHarness::now();
    while (SimHarness::stateChanges().empty() || SimHarness::stateChanges().back().state != k.state) {
      ASSERT_LT(SimHarness::now(), started + 30);
      SimHarness::runFor(0.01);
    }
    if (k.throughDiagEntry)
      c.config->diagModeConfig("ucd0")->operationalModeIs(OperationalMode::diagnostics);
    else
      c.config->operationalModeIs(OperationalMode::diagnostics);
    EXPECT_EQ(SimHarness::stateChanges().back().state, k.state);
    c.chipRail(1).nominalVolts = 1.0;
    SimHarness::runFor(10);
    EXPECT_EQ(SimHarness::stateChanges().back().state, "running");
    for (auto const& s : SimHarness::stateChanges()) EXPECT_NE(s.state, "diagsMode");
  }
}

// A margining OPERATION switches a rail on: asked for while the controller is
// powered off, the level waits and is applied once the controller is powered
// on and its rails checked.
TEST(MarginWhileOff, IsHeldAndAppliedAtPowerOn) {
  using ControllerState = Hardware::PowerController::ControllerState;
  for (auto off : {ControllerState::powerOff, ControllerState::emergencyShutdown}) {
    SCOPED_TRACE(int(off));
    SimHarness h;
    auto plan = ucdPlan();
    plan.rails = {{1, 1.2}};
    plan.prepare = [](Controller& c) {
      c.rail(1).envConfig->marginHighPercentLimitIs(5);
      c.rail(1).envConfig->marginLevelPercentIs(5);
    };
    auto& c = h.addController(plan);
    h.busLogEnabledIs(true);
    h.start();
    h.reachSwitchover();
    SimHarness::runFor(10);
    c.config->controllerStateIs(off);
    SimHarness::runFor(1);
    ASSERT_EQ(SimHarness::stateChanges().back().state, "poweredOff");
    ASSERT_FALSE(c.chipRail(1).on());
    h.board().bus("bus0").clearLog();
    c.rail(1).envConfig->marginLevelIs(MarginLevel::high);
    SimHarness::runFor(5);
    EXPECT_TRUE(h.busLog().empty());
    EXPECT_FALSE(c.chipRail(1).on());
    EXPECT_EQ(c.rail(1).status->marginLevel(), MarginLevel::nominal);
    EXPECT_EQ(SimHarness::stateChanges().back().state, "poweredOff");

    c.config->controllerStateIs(ControllerState::powerOn);
    SimHarness::runFor(5);
    EXPECT_EQ(SimHarness::stateChanges().back().state, "running");
    EXPECT_TRUE(c.chipRail(1).on());
    EXPECT_NEAR(c.chipRail(1).readVoutVolts(), 5160.0 / 4096, 1e-9);
    EXPECT_EQ(c.rail(1).status->marginLevel(), MarginLevel::high);
  }
}

// What takes the outputs back to nominal or margins them behind the rails'
// own requests (a power-on's OPERATION 0x80 on all pages, a diagnostics
// client) leaves each rail where its configuration asks, published as it is.
struct OutputsTouchedCase {
  char const* name;
  bool powerProgram;  // a PSoC with autoStartPowerProgram, else a UCD90120
  MarginLevel level;  // asked for while running, before `touch`
  void (*touch)(Controller&);
  double volts;
};

void powerCycle(Controller& c, Hardware::PowerController::ControllerState off) {
  c.config->controllerStateIs(off);
  SimHarness::runFor(5);
  ASSERT_FALSE(c.chipRail(1).on());
  c.config->controllerStateIs(Hardware::PowerController::ControllerState::powerOn);
}

// A diagnostics session that margins rail 1 by 3 % (command 1 low, 2 high).
void diagnostics(Controller& c, Kiv::U32 command) {
  auto mode = c.config->diagModeConfig(c.name);
  mode->operationalModeIs(OperationalMode::diagnostics);
  ASSERT_EQ(SimHarness::stateChanges().back().state, "diagsMode");
  auto cmd = mode->diagCommandConfig();
  cmd->parameterIs(0, "3");
  cmd->parameterIs(1, "1");
  cmd->commandIs(command);
  cmd->epochIs(cmd->epoch() + 1);
  SimHarness::runFor(5);
  ASSERT_GT(std::abs(c.chipRail(1).readVoutVolts() - 1.0), 0.02);
  mode->operationalModeIs(OperationalMode::normal);
}

// 1 V and 3 % with exponent -12: 1.03 V is 4218, 0.97 V is 3973.
OutputsTouchedCase const outputsTouchedCases[] = {
    {"powerOffThenOn", false, MarginLevel::high,
     [](Controller& c) { powerCycle(c, Hardware::PowerController::ControllerState::powerOff); }, 4218.0 / 4096},
    {"emergencyShutdownThenOn", false, MarginLevel::low,
     [](Controller& c) { powerCycle(c, Hardware::PowerController::ControllerState::emergencyShutdown); },
     3973.0 / 4096},
    {"diagnosticsMarginLow", false, MarginLevel::high, [](Controller& c) { diagnostics(c, 1); }, 4218.0 / 4096},
    {"powerProgramEmergencyShutdownThenOn", true, MarginLevel::high,
     [](Controller& c) { powerCycle(c, Hardware::PowerController::ControllerState::emergencyShutdown); },
     4218.0 / 4096},
    {"powerProgramDiagnosticsMarginHigh", true, MarginLevel::nominal, [](Controller& c) { diagnostics(c, 2); }, 1.0},
    {"powerProgramDiagnosticsMarginLow", true, MarginLevel::high, [](Controller& c) { diagnostics(c, 1); },
     4218.0 / 4096},
};

TEST(OutputsTouched, EachRailEndsAtItsConfiguredMarginAndIsPublishedSo) {
  for (auto const& k : outputsTouchedCases) {
    SCOPED_TRACE(k.name);
    SimHarness h(AgentPlan::cell(2));
    auto& c = startMarginedRail(h, k.powerProgram);
    ASSERT_EQ(SimHarness::stateChanges().back().state, "running");
    c.rail(1).envConfig->marginLevelIs(k.level);
    SimHarness::runFor(1);
    k.touch(c);
    SimHarness::runFor(20);
    EXPECT_EQ(SimHarness::stateChanges().back().state, "running");
    EXPECT_TRUE(c.chipRail(1).on());
    EXPECT_NEAR(c.chipRail(1).readVoutVolts(), k.volts, 1e-9);
    EXPECT_EQ(c.rail(1).status->marginLevel(), k.level);
  }
}

}  // namespace
}  // namespace RailmarshalTest
