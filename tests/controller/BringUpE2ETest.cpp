// The reset-pin bring-up that marks a configuration ready, and the one-time
// set-up that waits for its three conditions in any order.
#include <algorithm>
#include <array>

#include "ControllerFixture.h"

namespace RailmarshalTest {
namespace {

using ControllerState = Hardware::PowerController::ControllerState;

class BringUpTest : public ControllerTest {};

// Which halves of the reset pin the configuration keeps; the other one is set to null before the
// start.
struct PinCase {
  char const* name;
  bool keepConfig, keepStatus;
};

// The pin is driven only if the configuration has both its config and its status object. With one
// half missing, the configuration becomes ready without a pin check and the pin keeps its value of
// 1.
TEST_F(BringUpTest, ReadyFollowsThePinOrComesAtOnceWithoutOne) {
  PinCase const cases[] = {{"both", true, true}, {"onlyConfig", true, false}, {"onlyStatus", false, true}};
  // The three controllers share one harness, so each gets its own address: 0x20, 0x21 and 0x22.
  unsigned address = 0x20;
  for (auto const& pc : cases) {
    auto plan = ucdPlan(pc.name);
    plan.address = address++;
    plan.resetPin = true;
    plan.prepare = [pc](Controller& c) {
      if (!pc.keepConfig) c.config->resetPinConfigIs(nullptr);
      if (!pc.keepStatus) c.config->resetPinStatusIs(nullptr);
    };
    h.addController(plan);
  }
  start();
  SimHarness::runFor(10);
  for (auto const& pc : cases) {
    auto& c = h.controller(pc.name);
    EXPECT_TRUE(c.config->ready()) << pc.name;
    bool driven = pc.keepConfig && pc.keepStatus;
    // Read through the harness's own pointer, which stays valid when the configuration's pointer
    // was cleared.
    EXPECT_EQ(c.resetPinConfig->value(), driven ? 0 : 1) << pc.name;
    auto valueTraces = tracesWith(std::string(pc.name) + ": reset gpio status value ");
    // The first bring-up checks the pin before and after driving it (and
    // hears the pin's change in between).
    if (driven) {
      ASSERT_GE(valueTraces.size(), 2u);
      EXPECT_EQ(valueTraces.front(), std::string(pc.name) + ": reset gpio status value 1");
      EXPECT_EQ(valueTraces.back(), std::string(pc.name) + ": reset gpio status value 0");
    } else {
      EXPECT_TRUE(valueTraces.empty()) << pc.name;
    }
    EXPECT_EQ(state(pc.name), "running") << pc.name;
  }
}

TEST_F(BringUpTest, AStuckPinHoldsTheControllerUntilItReadsZero) {
  auto plan = ucdPlan();
  plan.resetPin = true;
  // The status object keeps reading 1 although the agent drives the config object to 0, as a pin
  // that does not follow would.
  plan.prepare = [](Controller& c) { c.resetPinStatus->heldIs(true); };
  auto& c = h.addController(plan);
  start();
  SimHarness::runFor(10);
  EXPECT_EQ(c.resetPinConfig->value(), 0);
  EXPECT_FALSE(c.config->ready());
  EXPECT_TRUE(states("ucd0").empty());
  EXPECT_TRUE(SimHarness::traced("ucd0: reset gpio status value 1"));

  // A change of the reading is not enough: 2 leaves the configuration waiting, and only 0 makes it
  // ready, within the same call.
  c.resetPinStatus->valueIs(2);
  EXPECT_FALSE(c.config->ready());
  c.resetPinStatus->valueIs(0);
  EXPECT_TRUE(c.config->ready());
  EXPECT_TRUE(runUntilState("ucd0", "running"));
}

TEST_F(BringUpTest, NothingHappensWhileTheConfigurationIsNotReadyToConfigure) {
  auto plan = ucdPlan();
  plan.resetPin = true;
  plan.configReady = false;
  auto& c = h.addController(plan);
  start();
  SimHarness::runFor(10);
  EXPECT_EQ(c.resetPinConfig->value(), 1);
  EXPECT_FALSE(c.config->ready());
  EXPECT_TRUE(ops().empty());
  // Setting the flag drives the pin and marks the configuration ready before the call returns, so
  // no time needs to pass in between.
  c.config->configReadyIs(true);
  EXPECT_TRUE(c.config->ready());
  EXPECT_TRUE(runUntilState("ucd0", "running"));
}

// A configuration replaced by one of the same pins, already driven low:
// the pin does not change again, yet the new configuration becomes ready.
TEST_F(BringUpTest, AReplacementOnTheSameDrivenPinBecomesReady) {
  auto plan = ucdPlan();
  plan.resetPin = true;
  // Starts powered off, so that the later \"running\" can only come from the replacement, which
  // asks for powerOn.
  plan.controllerState = ControllerState::powerOff;
  auto& c = h.addController(plan);
  start();
  ASSERT_TRUE(runUntilState("ucd0", "powerOff"));
  ASSERT_EQ(c.resetPinStatus->value(), 0);
  auto next = Kiv::make<Hardware::Ucd9012::Ucd9012ControllerConfig>("ucd0");
  next->busDescIs(c.config->busDesc());
  for (auto const& [id, rail] : c.config->voltageRail()) next->voltageRailIs(id, rail);
  next->modelNameIs("UCD90120");
  next->resetPinConfigIs(c.resetPinConfig);
  next->resetPinStatusIs(c.resetPinStatus);
  next->controllerStateIs(ControllerState::powerOn);
  // Set after the pins and rails and before the configuration is put in place, so the agent meets
  // a complete one.
  next->configReadyIs(true);
  h.config()->controllerIs("ucd0", next);
  SimHarness::runFor(1);
  EXPECT_TRUE(next->ready());
  EXPECT_TRUE(runUntilState("ucd0", "running", 30));
}

// The set-up runs once the configuration is ready, the top-level machine is
// initialized (the switchover stage) and the status entry exists, whatever
// comes last.
TEST(InitializationOrder, StartsOnlyOnceAllThreeConditionsHold) {
  // Unscoped, so the steps convert to numbers for the label: the first order is \"012\".
  enum Step { ready, stage, status };
  // Must start in ascending order: next_permutation stops after the last arrangement, so any other
  // start would skip some of the six.
  std::array<Step, 3> order{ready, stage, status};
  do {
    std::string label = std::to_string(order[0]) + std::to_string(order[1]) + std::to_string(order[2]);
    SimHarness h;
    auto plan = ucdPlan();
    plan.configReady = false;
    plan.withStatus = false;
    auto& c = h.addController(plan);
    // The harness is started directly, since the fixture's start() would also reach the switchover
    // stage, which is one of the steps under test.
    h.start();
    for (std::size_t i = 0; i < order.size(); ++i) {
      // Checked before each step, so a set-up that began after only one or two conditions is
      // caught, and the label tells in which order.
      EXPECT_FALSE(SimHarness::traced("ucd0: handleInitialized")) << label << " before step " << i;
      switch (order[i]) {
        case ready:
          c.config->configReadyIs(true);
          break;
        case stage:
          h.reachSwitchover();
          break;
        case status:
          h.addStatus("ucd0");
          break;
      }
      SimHarness::runFor(1);
    }
    // Exactly one trace: the set-up has to run after the third step and must not run again for it.
    EXPECT_EQ(SimHarness::traceTexts("ucd0: handleInitialized").size(), 1u) << label;
    SimHarness::runFor(10);
    ASSERT_FALSE(SimHarness::stateChanges().empty()) << label;
    EXPECT_EQ(SimHarness::stateChanges().back().state, "running") << label;
  } while (std::next_permutation(order.begin(), order.end()));
}

}  // namespace
}  // namespace RailmarshalTest
