// After a fault clears, a controller ends where its configuration asks: a
// start-up that the chip's silence cut short is completed, and nothing is
// published that could not be decoded meanwhile.
#include "ControllerFixture.h"

namespace RailmarshalTest {
namespace {

using PowerStatus = Hardware::PowerController::PowerStatus;
using ControllerState = Hardware::PowerController::ControllerState;

struct SilentStartCase {
  char const* kind;
  ControllerPlan plan;
};

// The chip does not answer for the first 60 s: the identification read is
// given up at about 15 s (20 s for a PSoC, after its 5 s wait).
TEST(SilentStart, TheControllerCompletesItsStartUpOnceTheChipAnswers) {
  SilentStartCase const cases[] = {
      {"ucd9012", ucdPlan()}, {"ucd90320", ucd90320Plan("ucd0")}, {"psoc", psocPlan("ucd0")}};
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
    // The chip answers from 60 s on; before the next poll neither a
    // read-voltage request nor a power-on request reads or publishes the
    // rails, whose exponents are unknown: the start-up decides.
    SimHarness::runUntil(t0 + 61);
    h.board().bus("bus0").clearLog();
    c.config->generationIdReadVoltageIs(1);
    c.config->controllerStateIs(ControllerState::unknown);
    c.config->controllerStateIs(ControllerState::powerOn);
    SimHarness::runFor(5);
    for (auto const& r : h.busLog()) EXPECT_NE(r.command, Sim::Cmd::ReadVout);
    for (unsigned id : {1u, 2u}) EXPECT_EQ(double(c.rail(id).status->voltage()), 0.0) << "rail " << id;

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

// An operator's request whose bus writes are given up at the fifth failure is
// acted on again once the chip answers the next poll; until it holds the
// controller stays failed, whatever its rails read.
struct GivenUpCase {
  char const* name;
  void (*ask)(Controller&);  // runs on a running controller
  double readAt;             // a client's rail read then, in failed after the give-up
  char const* endState;
  bool railOn;
  double volts;               // what the rail delivers at the end
  bool powerProgram = false;  // a PSoC with autoStartPowerProgram, else a UCD90120
};

void nackNext(Controller& c, unsigned command, int count) { c.chip().faults().nackRequests(command, count); }

GivenUpCase const givenUpCases[] = {
    {"emergencyShutdown",
     [](Controller& c) {
       nackNext(c, Sim::FaultScript::AnyCommand, 6);  // the poll after the give-up is refused too
       c.config->controllerStateIs(ControllerState::emergencyShutdown);
     },
     90, "poweredOff", false, 0.0},
    {"marginBackToNominal",
     [](Controller& c) {
       c.rail(1).envConfig->marginLevelIs(Environment::Power::MarginLevel::high);
       SimHarness::runFor(1);
       nackNext(c, Sim::FaultScript::AnyCommand, 6);
       c.rail(1).envConfig->marginLevelIs(Environment::Power::MarginLevel::nominal);
     },
     90, "running", true, 1.0},
    {"powerOn",
     [](Controller& c) {
       c.config->controllerStateIs(ControllerState::powerOff);
       SimHarness::runFor(1);
       nackNext(c, Sim::Cmd::Operation, 5);
       c.config->controllerStateIs(ControllerState::powerOn);
     },
     40, "running", true, 1.0},
    // The power program does not start outputs that the shutdown switched
    // off: the power-on given up is taken again with its OPERATION write.
    {"powerOnAfterShutdownWithThePowerProgram",
     [](Controller& c) {
       c.config->controllerStateIs(ControllerState::emergencyShutdown);
       SimHarness::runFor(1);
       nackNext(c, Sim::Cmd::Page, 7);
       c.config->controllerStateIs(ControllerState::powerOn);
     },
     40, "running", true, 1.0, true},
};

TEST(GivenUpRequest, IsActedOnAgainOnceTheChipAnswers) {
  for (auto const& k : givenUpCases) {
    SCOPED_TRACE(k.name);
    SimHarness h(AgentPlan::cell(2));
    auto& c = startMarginedRail(h, k.powerProgram);
    ASSERT_EQ(SimHarness::stateChanges().back().state, "running");
    double const t = SimHarness::now();
    k.ask(c);
    // A client's rail read while the request waits: good rails do not end it.
    SimHarness::runFor(k.readAt);
    ASSERT_EQ(SimHarness::stateChanges().back().state, "failed");
    c.config->generationIdReadVoltageIs(1);
    SimHarness::runFor(300 - k.readAt);
    EXPECT_EQ(c.status->generationIdReadVoltageAck(), 1u);
    std::vector<std::string> after;
    for (auto const& s : SimHarness::stateChanges())
      if (s.time >= t) after.push_back(s.state);
    ASSERT_NE(std::find(after.begin(), after.end(), "failed"), after.end());
    EXPECT_EQ(after.back(), k.endState);
    EXPECT_EQ(c.chipRail(1).on(), k.railOn);
    if (k.railOn) {
      EXPECT_NEAR(c.chipRail(1).readVoutVolts(), k.volts, 1e-3);
    }
    EXPECT_EQ(c.rail(1).status->marginLevel(), Environment::Power::MarginLevel::nominal);
    // Good rails alone never took the controller back to running.
    auto names = SimHarness::logNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "HARDWARE_POWERCONTROLLER_OUTPUT_VOLTAGE_RECOVERED"), 0);
    EXPECT_GE(std::count(names.begin(), names.end(), "HARDWARE_POWERCONTROLLER_COMMUNICATION_ERROR"), 1);
  }
}

// A poll whose reads are given up leaves a running controller failed with
// nothing to take up: once the chip answers, the rest of that pass returns it
// to running without a power decision, its outputs and margin untouched.
TEST(PollGivenUp, ARunningControllerReturnsToRunningWithoutTouchingItsOutputs) {
  SimHarness h(AgentPlan::cell(2));
  auto& c = startMarginedRail(h, false);
  ASSERT_EQ(SimHarness::stateChanges().back().state, "running");
  c.rail(1).envConfig->marginLevelIs(Environment::Power::MarginLevel::high);
  SimHarness::runFor(1);
  h.busLogEnabledIs(true);
  double const t = SimHarness::now();
  nackNext(c, Sim::FaultScript::AnyCommand, 5);  // the next poll's first request, and its four retries
  SimHarness::runFor(180);
  std::vector<std::string> after;
  for (auto const& s : SimHarness::stateChanges())
    if (s.time >= t) after.push_back(s.state);
  EXPECT_EQ(after, (std::vector<std::string>{"failed", "running"}));
  for (auto const& r : h.busLog())
    for (unsigned command : {Sim::Cmd::Operation, Sim::Cmd::OnOffConfig, Sim::Cmd::VoutMarginHigh,
                             Sim::Cmd::VoutMarginLow, Sim::Cmd::VoutOvFaultLimit})
      EXPECT_FALSE(r.dir == Sim::Transfer::Dir::Write && r.command == command) << command << " at " << r.time;
  EXPECT_NEAR(c.chipRail(1).readVoutVolts(), 1.03, 1e-3);
  EXPECT_EQ(c.rail(1).status->marginLevel(), Environment::Power::MarginLevel::high);
}

// A step the controller runs again moves what its first run moved: its
// request is built anew, not added to.
struct RerunCase {
  char const* name;
  unsigned command;
  Sim::Transfer::Dir dir;
  bool perRail;                  // moved once a rail, else once
  void (*fault)(Controller&);    // at start-up: the step given up, run again after the next poll
  void (*rerun)(Controller&);    // else on the running controller, the bus log cleared first
  bool psoc = false;             // a PSoC controller, else a UCD90120
};

// The chip answers nothing for the first minute: the identification read is given up.
void silentForAMinute(Controller& c) { c.chip().faults().offline(SimHarness::now(), SimHarness::now() + 60); }

RerunCase const rerunCases[] = {
    {"readFirmwareInfo", Sim::Cmd::DeviceId, Sim::Transfer::Dir::Read, false,
     silentForAMinute, nullptr},
    {"psocReadFirmwareInfo", Sim::Cmd::MfrDate, Sim::Transfer::Dir::Read, false,
     silentForAMinute, nullptr, true},
    {"readConfig", Sim::Cmd::VoutMode, Sim::Transfer::Dir::Read, true,
     [](Controller& c) { nackNext(c, Sim::Cmd::VoutMode, 5); }, nullptr},
    {"updateVoltageLimits", Sim::Cmd::VoutOvFaultLimit, Sim::Transfer::Dir::Write, true, nullptr,
     [](Controller& c) {
       c.config->controllerStateIs(ControllerState::powerOff);
       SimHarness::runFor(5);
       c.config->controllerStateIs(ControllerState::powerOn);
     }},
};

TEST(Rerun, AStepRunAgainMovesWhatItsFirstRunMoved) {
  for (auto const& k : rerunCases) {
    SCOPED_TRACE(k.name);
    SimHarness h;
    auto plan = k.psoc ? psocPlan("ucd0") : ucdPlan();
    plan.prepare = [&k](Controller& c) {
      for (unsigned id : {1u, 2u}) c.rail(id).config->overrideVoutOvLimitIs(4.0);
      if (k.fault) k.fault(c);
    };
    auto& c = h.addController(plan);
    h.busLogEnabledIs(true);
    h.start();
    h.reachSwitchover();
    SimHarness::runFor(k.rerun ? 10 : 130);
    ASSERT_EQ(SimHarness::stateChanges().back().state, "running");
    if (k.rerun) {
      h.board().bus("bus0").clearLog();
      k.rerun(c);
      SimHarness::runFor(10);
      ASSERT_EQ(SimHarness::stateChanges().back().state, "running");
    }
    std::size_t moved = 0;
    for (auto const& r : h.busLog()) moved += r.ok && r.dir == k.dir && r.command == k.command;
    EXPECT_EQ(moved, k.perRail ? plan.rails.size() : 1u);
  }
}

}  // namespace
}  // namespace RailmarshalTest
