/*
 * Starts an agent with one controller, in a cell or a system harness, and checks whether the
 * controller's entry holds a shutdown machine and, if so, that it is wired to the controller's own
 * configuration and to the root's fuse.
 */
#include <gtest/gtest.h>

#include "Railmarshal/KivUcdCfg.h"
#include "Railmarshal/Root.h"
#include "SimHarness.h"

namespace RailmarshalTest {
namespace {

namespace RM = Hardware::Ucd9012::Railmarshal;

struct ShutdownCase {
  bool cell;
  bool enabled;
  bool made;
};

class ShutdownMachineTest : public ::testing::TestWithParam<ShutdownCase> {};

// Only a cell instance makes the platform's shutdown machine, and only for a
// controller whose configuration enables shutdown.
TEST_P(ShutdownMachineTest, MadeAtSetUpInACellInstanceWhenEnabled) {
  auto const& c = GetParam();
  SimHarness h(c.cell ? AgentPlan::cell(3) : AgentPlan{});
  ControllerPlan plan;
  plan.name = "ucd0";
  plan.rails = {{1, 1.0}};
  plan.shutdownEnabled = c.enabled;
  auto& controller = h.addController(plan);
  h.start();
  // The system harness has to be taken to the switchover stage before the entry counts as
  // initialized; a cell harness has no such step.
  if (h.system()) h.reachSwitchover();
  SimHarness::runFor(1);
  auto* root = dynamic_cast<RM::Root*>(h.agent().ptr());
  ASSERT_TRUE(root && root->ucd9012Sm());
  auto entry = root->ucd9012Sm()->ucdCfg(Kiv::Name("ucd0"));
  ASSERT_TRUE(entry && entry->initialized());
  auto const& sm = entry->ucd9012ShutdownSm();
  ASSERT_EQ(static_cast<bool>(sm), c.made);
  if (!sm) return;
  EXPECT_EQ(sm->name(), "ucd0");
  EXPECT_EQ(sm->powerControllerCfg(), controller.config);
  EXPECT_EQ(sm->thermoPowerFuse(), root->thermoPowerFuse());
  // The comparison above would also hold for two null pointers, so the fuse is checked on its own.
  EXPECT_TRUE(sm->thermoPowerFuse());
  EXPECT_TRUE(sm->notificationActive());
}

INSTANTIATE_TEST_SUITE_P(Instances, ShutdownMachineTest,
                         ::testing::Values(ShutdownCase{true, true, true}, ShutdownCase{true, false, false},
                                           ShutdownCase{false, true, false}));

}  // namespace
}  // namespace RailmarshalTest
