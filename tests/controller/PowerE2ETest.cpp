// Power control: power off and on again, emergency shutdown in each instance
// kind, and the debug power cycle.
#include <chrono>

#include "ControllerFixture.h"

namespace RailmarshalTest {
namespace {

using ControllerState = Hardware::PowerController::ControllerState;
using PowerStatus = Hardware::PowerController::PowerStatus;

Op const allPages{'W', 0x00, {0xFF}};
Op const operationOff{'W', 0x01, {0x00}};
Op const operationOn{'W', 0x01, {0x80}};
Op const onOffConfigControlPin{'W', 0x02, {0x1E}};
Op const onOffConfigAlways{'W', 0x02, {0x00}};

class PowerTest : public ControllerTest {
 protected:
  std::vector<Op> powerOps() const {
    std::vector<Op> out;
    for (auto const& op : ops())
      if (op == allPages || op.command == 0x01 || op.command == 0x02) out.push_back(op);
    return out;
  }
  std::vector<std::string> statesSince(double t) const {
    std::vector<std::string> out;
    for (auto const& s : SimHarness::stateChanges())
      if (s.controller == "ucd0" && s.time >= t) out.push_back(s.state);
    return out;
  }
};

TEST_F(PowerTest, PowerOffFromRunningAndOnAgain) {
  auto& c = h.addController(ucdPlan());
  start();
  ASSERT_TRUE(runUntilState("ucd0", "running"));
  clearBusLog();
  double t = SimHarness::now();
  c.config->controllerStateIs(ControllerState::powerOff);
  SimHarness::runFor(5);
  EXPECT_EQ(statesSince(t), (std::vector<std::string>{"powerOff", "poweredOff"}));
  EXPECT_EQ(powerOps(), (std::vector<Op>{allPages, operationOff}));
  EXPECT_EQ(c.status->powerStatus(), PowerStatus::poweredOff);
  EXPECT_FALSE(c.chipRail(1).on());
  // Powered off, the polling cycle is stopped.
  clearBusLog();
  SimHarness::runFor(120);
  EXPECT_TRUE(ops().empty());

  t = SimHarness::now();
  c.config->controllerStateIs(ControllerState::powerOn);
  SimHarness::runFor(10);
  EXPECT_EQ(statesSince(t), (std::vector<std::string>{"checkStatus", "initializing", "updateVoltageLimits",
                                                      "waitToCheckOutputVoltages", "sanity", "running"}));
  EXPECT_TRUE(c.chipRail(1).on());
  EXPECT_EQ(c.status->powerStatus(), PowerStatus::running);
}

// A decision that picks the state the controller is already in starts that
// state's operation again: the cleanup before it cancelled the one under way.
TEST_F(PowerTest, ARequestThatLandsOnTheCurrentStateRestartsItsOperation) {
  auto& c = h.addController(ucdPlan());
  start();
  ASSERT_TRUE(runUntilState("ucd0", "running"));
  c.ucd->faults().delayRequests(5.0, 1, 0x01);  // the OPERATION-off write hangs for a while
  c.config->controllerStateIs(ControllerState::powerOff);
  SimHarness::runFor(0.5);
  ASSERT_EQ(state("ucd0"), "powerOff");
  c.config->controllerStateIs(ControllerState::unknown);  // cancels the write
  c.config->controllerStateIs(ControllerState::powerOff);
  SimHarness::runFor(10);
  EXPECT_EQ(state("ucd0"), "poweredOff");
  EXPECT_EQ(c.status->powerStatus(), PowerStatus::poweredOff);
  EXPECT_FALSE(c.chipRail(1).on());
}

// The cell instance sets the controller to obey its control pin before it
// switches it off; the system instance switches it off at once.
TEST(EmergencyShutdown, CellInstanceWritesOnOffConfigFirst) {
  for (bool cell : {true, false}) {
    SimHarness h(cell ? AgentPlan::cell(2) : AgentPlan());
    auto plan = ucdPlan();
    plan.controllerState = ControllerState::emergencyShutdown;
    auto& c = h.addController(plan);
    h.busLogEnabledIs(true);
    h.start();
    if (!cell) h.reachSwitchover();
    SimHarness::runFor(10);
    std::vector<Op> power;
    for (auto const& r : h.busLog()) {
      Op op{r.dir == Sim::Transfer::Dir::Read ? 'R' : 'W', r.command,
            std::vector<unsigned>(r.data.begin(), r.data.end())};
      if (op == allPages || op.command == 0x01 || op.command == 0x02) power.push_back(op);
    }
    std::vector<Op> expected = cell ? std::vector<Op>{allPages, onOffConfigControlPin, allPages, operationOff}
                                    : std::vector<Op>{allPages, operationOff};
    EXPECT_EQ(power, expected) << (cell ? "cell" : "system");
    std::vector<std::string> tail;
    for (auto const& s : SimHarness::stateChanges()) tail.push_back(s.state);
    ASSERT_GE(tail.size(), 3u);
    tail.erase(tail.begin(), tail.end() - 3);
    EXPECT_EQ(tail, (std::vector<std::string>{"emergencyShutdown", "powerOff", "poweredOff"}));
    EXPECT_EQ(c.status->powerStatus(), PowerStatus::poweredOff);
  }
}

// The power program starts a controller's outputs by itself, but not those
// that an emergency shutdown switched off: the power-on after it switches
// them on again, in either instance kind. The start-up writes nothing.
TEST(EmergencyShutdown, AControllerWithThePowerProgramIsSwitchedOnAgainAtPowerOn) {
  for (bool cell : {true, false}) {
    SCOPED_TRACE(cell ? "cell" : "system");
    SimHarness h(cell ? AgentPlan::cell(2) : AgentPlan());
    auto plan = psocPlan();
    plan.autoStartPowerProgram = true;
    auto& c = h.addController(plan);
    h.busLogEnabledIs(true);
    h.start();
    if (!cell) h.reachSwitchover();
    auto powerOps = [&] {
      std::vector<Op> out;
      for (auto const& r : h.busLog())
        if (r.command == 0x01 || r.command == 0x02)
          out.push_back({'W', r.command, std::vector<unsigned>(r.data.begin(), r.data.end())});
      return out;
    };
    SimHarness::runFor(10);
    ASSERT_EQ(SimHarness::stateChanges().back().state, "running");
    EXPECT_TRUE(powerOps().empty());
    c.config->controllerStateIs(ControllerState::emergencyShutdown);
    SimHarness::runFor(1);
    ASSERT_EQ(SimHarness::stateChanges().back().state, "poweredOff");
    ASSERT_FALSE(c.chipRail(1).on());
    h.board().bus("bus0").clearLog();
    c.config->controllerStateIs(ControllerState::powerOn);
    SimHarness::runFor(5);
    EXPECT_EQ(powerOps(), std::vector<Op>{operationOn});
    EXPECT_TRUE(c.chipRail(1).on());
    EXPECT_EQ(SimHarness::stateChanges().back().state, "running");
    EXPECT_EQ(c.status->powerStatus(), PowerStatus::running);
  }
}

TEST_F(PowerTest, DebugPowerOffBeforeInitializationOnlyTraces) {
  auto plan = ucdPlan();
  plan.configReady = false;
  auto& c = h.addController(plan);
  start();
  c.config->debugPowerOffIs(true);
  SimHarness::runFor(1);
  EXPECT_TRUE(SimHarness::traced("ucd0: state is unknown debugPowerOff is 1"));
  EXPECT_TRUE(c.config->debugPowerOff());
  EXPECT_TRUE(ops().empty());
}

// One real 6 s pause: the controller needs its outputs off for a while. The
// flag stays set until the cycle's own OPERATION write has completed.
TEST_F(PowerTest, DebugPowerCycleSwitchesOffWaitsAndReleasesTheControlPin) {
  auto& c = h.addController(ucdPlan());
  start();
  ASSERT_TRUE(runUntilState("ucd0", "running"));
  clearBusLog();
  c.ucd->faults().delayRequests(2.0, 1, 0x01);  // the cycle's OPERATION-off write
  double t = SimHarness::now();
  auto wallStart = std::chrono::steady_clock::now();
  c.config->debugPowerOffIs(true);
  SimHarness::runFor(1.5);
  EXPECT_TRUE(c.config->debugPowerOff());
  EXPECT_EQ(c.chipRail(1).onOffConfig, 0x1E);
  SimHarness::runFor(5);
  EXPECT_GE(std::chrono::steady_clock::now() - wallStart, std::chrono::seconds(6));
  EXPECT_EQ(powerOps(), (std::vector<Op>{allPages, onOffConfigControlPin, allPages, operationOff, allPages,
                                         operationOff, allPages, onOffConfigAlways, allPages, operationOff}));
  EXPECT_FALSE(c.config->debugPowerOff());
  EXPECT_EQ(c.chipRail(1).onOffConfig, 0x00);
  EXPECT_EQ(statesSince(t), (std::vector<std::string>{"powerOff", "poweredOff", "powerOff", "poweredOff"}));
}

}  // namespace
}  // namespace RailmarshalTest
