// A change of the requested controller state ends whatever the controller has
// under way: a request still on the bus delivers nothing, and an armed timer
// does not fire.
#include <functional>

#include "ControllerFixture.h"

namespace RailmarshalTest {
namespace {

using ControllerState = Hardware::PowerController::ControllerState;

Op const allPages{'W', 0x00, {0xFF}};
Op const operationOff{'W', 0x01, {0x00}};

class CleanupTest : public ControllerTest {
 protected:
  std::vector<std::string> statesSince(double t) const {
    std::vector<std::string> out;
    for (auto const& s : SimHarness::stateChanges())
      if (s.controller == "ucd0" && s.time >= t) out.push_back(s.state);
    return out;
  }
  // Runs until the next poll has put `command` on the bus (where it hangs).
  void runUntilOnTheBus(unsigned command) {
    clearBusLog();
    double limit = SimHarness::now() + 70;
    auto seen = [&] {
      auto c = commands();
      return std::find(c.begin(), c.end(), command) != c.end();
    };
    while (!seen() && SimHarness::now() < limit) SimHarness::runFor(0.01);
    ASSERT_TRUE(seen()) << std::hex << command;
  }
};

// Power-off while one step of a poll is on the bus: the step's completion is
// not handled, so nothing but the power-off follows (a stale STATUS_WORD would
// run the check on to CLEAR_FAULTS and power the controller on again).
TEST(Cleanup, PowerOffDuringAPollEndsThePollWhereverItIs) {
  struct Case {
    char const* name;
    unsigned delayed;     // the poll's command left hanging on the bus
    char const* handler;  // its completion handler, which must not run
    std::function<void(Controller&)> setUp;
  };
  Case const cases[] = {
      {"statusWord", 0x79, "handleReadStatusRequest", {}},
      {"statusDetail", 0x7E, "handleReadStatusDetailRequest",
       [](Controller& c) { c.ucd->statusCmlIs(Sim::PmbusChip::CmlInvalidData); }},
      {"mfrStatus", 0xF3, "handleReadMfrStatusDetailRequest",
       [](Controller& c) { c.ucd->statusWordBitsIs(Sim::PmbusChip::WordMfr); }},
      {"clearFaults", 0x03, "handleClearFaultsRequest", {}},
      // A fault logged: a stale completion would go on to read the fault log.
      {"faultLog", 0xEA, "handleReadFaultsRequest", [](Controller& c) { c.ucd->pageFaultsIs(0, 0x01); }},
      {"runningTime", 0xD7, "handleWriteRunningTimeRequest", {}},
      // A stale rail read would publish what it read before the power-off.
      {"railRead", 0x8B, "handleReadRailsRequest", [](Controller& c) { c.chipRail(1).nominalVolts = 1.05; }},
  };
  for (auto const& k : cases) {
    SCOPED_TRACE(k.name);
    SimHarness h;
    auto& c = startUcd(h);
    ASSERT_FALSE(SimHarness::stateChanges().empty());
    ASSERT_EQ(SimHarness::stateChanges().back().state, "running");
    double running = SimHarness::now();
    if (k.setUp) k.setUp(c);
    c.ucd->faults().delayRequests(3.0, 1, k.delayed);
    auto seen = [&] {
      for (auto const& r : h.busLog())
        if (r.command == k.delayed && r.time > running) return true;
      return false;
    };
    while (!seen() && SimHarness::now() < running + 70) SimHarness::runFor(0.01);
    ASSERT_TRUE(seen());
    std::size_t handled = SimHarness::traceTexts(k.handler).size();
    h.board().bus("bus0").clearLog();
    double t = SimHarness::now();
    c.config->controllerStateIs(ControllerState::powerOff);
    SimHarness::runFor(10);

    std::vector<Op> seenOps;
    for (auto const& r : h.busLog())
      seenOps.push_back(Op{r.dir == Sim::Transfer::Dir::Read ? 'R' : 'W', r.command,
                           std::vector<unsigned>(r.data.begin(), r.data.end())});
    EXPECT_EQ(seenOps, (std::vector<Op>{allPages, operationOff}));
    std::vector<std::string> after;
    for (auto const& s : SimHarness::stateChanges())
      if (s.time >= t) after.push_back(s.state);
    EXPECT_EQ(after, (std::vector<std::string>{"powerOff", "poweredOff"}));
    EXPECT_EQ(SimHarness::traceTexts(k.handler).size(), handled);
    EXPECT_FALSE(c.chipRail(1).on());
    EXPECT_NEAR(c.rail(1).status->voltage(), 1.0, 0.01);
  }
}

// A decision while a step of a polling pass over the chip's fault records is
// on the bus: the step's completion is not handled, so the pass stops there.
// A stale one would read on, clear the records it has not reported and go on
// with the poll.
TEST(Cleanup, ADecisionDuringAFaultRecordPassStopsItAtItsStep) {
  struct Case {
    char const* name;
    bool psoc;
    unsigned delayed;  // the step holds the nth request touching this command
    int nth;
    bool recordsKept;  // false for the clear, which reached the chip before the decision
  };
  Case const cases[] = {
      {"ucdIndex", false, Sim::Cmd::LoggedFaultDetailIndex, 1, true},
      {"ucdEntry", false, Sim::Cmd::LoggedFaultDetail, 1, true},
      {"ucdClear", false, Sim::Cmd::LoggedFaults, 2, false},  // after the summary read
      {"psocCount", true, Sim::Cmd::PsocSelectRow, 1, true},
      {"psocRow", true, Sim::Cmd::PsocSelectRow, 2, true},  // after the count's row select
      {"psocClear", true, Sim::Cmd::PsocClearFaultRecords, 1, false},
  };
  for (auto const& k : cases) {
    SCOPED_TRACE(k.name);
    SimHarness h;
    auto& c = h.addController(k.psoc ? psocPlan("ucd0") : ucdPlan());
    h.busLogEnabledIs(true);
    h.start();
    h.reachSwitchover();
    SimHarness::runFor(10);
    ASSERT_EQ(SimHarness::stateChanges().back().state, "running");
    auto records = [&] { return k.psoc ? c.psoc->faultRecords().size() : c.ucd->faultLog().size(); };
    if (k.psoc) {
      c.psoc->faultRecordAdd({1, 2, 0x0001});
    } else {
      Sim::FaultLogEntry e;
      e.paged = true;
      e.faultType = 1;
      e.page = 1;
      c.ucd->faultLogAdd(e);
      // The first pass over a changed log keeps it; the next one clears it.
      if (k.delayed == Sim::Cmd::LoggedFaults) SimHarness::runFor(60);
    }
    ASSERT_EQ(records(), 1u);
    double armed = SimHarness::now();
    Sim::PmbusChip& chip = k.psoc ? static_cast<Sim::PmbusChip&>(*c.psoc) : *c.ucd;
    chip.faults().delayRequests(3.0, k.nth, k.delayed);
    auto onTheBus = [&] {
      int n = 0;
      for (auto const& r : h.busLog()) n += r.command == k.delayed && r.time >= armed;
      return n >= k.nth;
    };
    while (!onTheBus() && SimHarness::now() < armed + 70) SimHarness::runFor(0.01);
    ASSERT_TRUE(onTheBus());
    h.board().bus("bus0").clearLog();
    // A requested state the controller does not act on: it stays in running
    // with the poll where it was, and waits.
    c.config->controllerStateIs(ControllerState::unknown);
    SimHarness::runFor(200);
    EXPECT_TRUE(h.busLog().empty());
    EXPECT_EQ(records(), k.recordsKept ? 1u : 0u);
  }
}

// A request waiting for its retry is dropped at the decision: a later
// failure, here of the power-off itself, does not start it again.
TEST_F(CleanupTest, ARequestWaitingForItsRetryIsDroppedAtTheDecision) {
  auto& c = h.addController(ucdPlan());
  start();
  ASSERT_TRUE(runUntilState("ucd0", "running"));
  c.ucd->faults().nackRequests(0x79, 1);  // the next poll's STATUS_WORD; its retry waits 1 s
  runUntilOnTheBus(0x79);
  c.ucd->faults().nackRequests(0x01, 1);  // the power-off's OPERATION write, once
  clearBusLog();
  c.config->controllerStateIs(ControllerState::powerOff);
  SimHarness::runFor(10);
  EXPECT_EQ(ops(), (std::vector<Op>{allPages, operationOff, allPages, operationOff}));
  EXPECT_EQ(state("ucd0"), "poweredOff");
}

// A power-on decision while a poll's rail read is on the bus: the stale read
// would find the rails good and declare the controller running in the middle
// of its power-on sequence.
TEST_F(CleanupTest, APowerOnDecisionDuringARailReadRunsTheWholeSequence) {
  auto& c = h.addController(ucdPlan());
  start();
  ASSERT_TRUE(runUntilState("ucd0", "running"));
  c.ucd->faults().delayRequests(3.0, 1, 0x8B);
  runUntilOnTheBus(0x8B);
  double t = SimHarness::now();
  c.config->controllerStateIs(ControllerState::unknown);
  c.config->controllerStateIs(ControllerState::powerOn);
  SimHarness::runFor(10);
  EXPECT_EQ(statesSince(t), (std::vector<std::string>{"checkStatus", "initializing", "updateVoltageLimits",
                                                      "waitToCheckOutputVoltages", "sanity", "running"}));
}

// A power-on request while an emergency shutdown's ON_OFF_CONFIG is on the
// bus: its completion would switch the controller off again.
TEST(Cleanup, APowerOnDuringAnEmergencyShutdownIsNotUndoneByIt) {
  SimHarness h(AgentPlan::cell(2));
  auto plan = ucdPlan();
  plan.controllerState = ControllerState::emergencyShutdown;
  plan.prepare = [](Controller& c) { c.ucd->faults().delayRequests(3.0, 1, 0x02); };
  auto& c = h.addController(plan);
  h.start();
  double started = SimHarness::now();
  while (SimHarness::stateChanges().empty() || SimHarness::stateChanges().back().state != "emergencyShutdown") {
    ASSERT_LT(SimHarness::now(), started + 10);
    SimHarness::runFor(0.01);
  }
  double t = SimHarness::now();
  c.config->controllerStateIs(ControllerState::powerOn);
  SimHarness::runFor(10);
  std::vector<std::string> after;
  for (auto const& s : SimHarness::stateChanges())
    if (s.time >= t) after.push_back(s.state);
  EXPECT_EQ(after, (std::vector<std::string>{"checkStatus", "initializing", "updateVoltageLimits",
                                             "waitToCheckOutputVoltages", "sanity", "running"}));
  EXPECT_TRUE(c.chipRail(1).on());
}

// The general timer of the rail checks is disarmed: a controller left waiting
// for a known requested state reads no rail and does not go on to fail.
TEST(Cleanup, TheRailCheckTimerDoesNotFireAfterTheCleanup) {
  inEachRailCheckState([](SimHarness& h, Controller& c, RailCheckCase const& k) {
    c.config->controllerStateIs(ControllerState::unknown);
    SimHarness::runFor(30);
    EXPECT_TRUE(h.busLog().empty());
    EXPECT_EQ(SimHarness::stateChanges().back().state, k.state);
    EXPECT_TRUE(SimHarness::logNames().empty());
  });
}

}  // namespace
}  // namespace RailmarshalTest
