// After a fault clears, a controller ends where its configuration asks: a
// start-up that the chip's silence cut short is completed, and nothing is
// published that could not be decoded meanwhile.
#include "ControllerFixture.h"

namespace RailmarshalTest {
namespace {

using PowerStatus = Hardware::PowerController::PowerStatus;

struct SilentStartCase {
  char const* kind;
  ControllerPlan plan;
};

// The chip does not answer for the first 60 s: the identification read is
// given up at about 15 s (20 s for a PSoC, after its 5 s wait).
TEST(SilentStart, TheControllerCompletesItsStartUpOnceTheChipAnswers) {
  SilentStartCase const cases[] = {{"ucd9012", ucdPlan()}, {"ucd90320", ucd90320Plan("ucd0")},
                                   {"psoc", psocPlan("ucd0")}};
  for (auto const& k : cases) {
    SCOPED_TRACE(k.kind);
    SimHarness h;
    auto plan = k.plan;
    double const t0 = SimHarness::now();
    plan.prepare = [t0](Controller& c) { c.chip().faults().offline(t0, t0 + 60); };
    auto& c = h.addController(plan);
    h.busLogEnabledIs(true);
    h.start();
    h.reachSwitchover();
    SimHarness::runFor(50);
    ASSERT_FALSE(SimHarness::stateChanges().empty());
    EXPECT_EQ(SimHarness::stateChanges().back().state, "failed");
    // The chip answers from 60 s on; a read-voltage request before the next
    // poll neither reads nor publishes the rails, whose exponents are unknown.
    SimHarness::runUntil(t0 + 61);
    h.board().bus("bus0").clearLog();
    c.config->generationIdReadVoltageIs(1);
    SimHarness::runFor(1);
    for (auto const& r : h.busLog()) EXPECT_NE(r.command, Sim::Cmd::ReadVout);
    for (unsigned id : {1u, 2u}) EXPECT_EQ(double(c.rail(id).status->voltage()), 0.0) << "rail " << id;
    EXPECT_EQ(c.config->controllerState(), Hardware::PowerController::ControllerState::powerOn);

    // The next poll finds the chip answering: the start-up runs again from the
    // identification read and powers the controller on.
    SimHarness::runUntil(t0 + 120);
    EXPECT_EQ(SimHarness::stateChanges().back().state, "running");
    EXPECT_EQ(c.status->powerStatus(), PowerStatus::running);
    EXPECT_FALSE(c.status->serialNumber().empty());
    EXPECT_NEAR(double(c.rail(1).status->voltage()), 1.0, 0.01);
    EXPECT_NEAR(double(c.rail(2).status->voltage()), 3.3, 0.01);
    EXPECT_EQ(c.status->generationIdReadVoltageAck(), 1u);
    EXPECT_EQ(SimHarness::logNames(), std::vector<std::string>{"HARDWARE_POWERCONTROLLER_COMMUNICATION_ERROR"});
  }
}

}  // namespace
}  // namespace RailmarshalTest
