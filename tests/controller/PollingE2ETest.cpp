// The 60 s polling cycle, the cleanup on a change of the requested state and
// on removal, and the rails that have no bus buffers.
#include "ControllerFixture.h"

namespace RailmarshalTest {
namespace {

using ControllerState = Hardware::PowerController::ControllerState;
using Hardware::Ucd9012::OperationalMode;

constexpr unsigned statusWord = Sim::Cmd::StatusWord, clearFaults = Sim::Cmd::ClearFaults,
                   runTimeClock = Sim::Cmd::RunTimeClock, readVout = Sim::Cmd::ReadVout, page = Sim::Cmd::Page,
                   mfrStatus = Sim::Cmd::MfrStatus;

class PollingTest : public ControllerTest {
 protected:
  // Runs one polling cycle from running and returns its commands.
  std::vector<unsigned> oneCycle(unsigned address) {
    clearBusLog();
    SimHarness::runFor(60.5);
    return commands(address);
  }
  // A new configuration object for the controller, not yet published: same
  // name, bus (unless `withBus` is false) and rails, the requested state given.
  static Kiv::Ptr<Hardware::Ucd9012::Ucd9012ControllerConfig> nextConfiguration(Controller const& c,
                                                                                ControllerState requested,
                                                                                bool withBus = true) {
    auto next = Kiv::make<Hardware::Ucd9012::Ucd9012ControllerConfig>(c.name);
    if (withBus) next->busDescIs(c.config->busDesc());
    for (auto const& [id, rail] : c.config->voltageRail()) next->voltageRailIs(id, rail);
    next->modelNameIs("UCD90120");
    next->controllerStateIs(requested);
    return next;
  }
  // A running controller "ucd0" and its next configuration, requesting powerOff.
  Kiv::Ptr<Hardware::Ucd9012::Ucd9012ControllerConfig> runningAndItsNextConfiguration() {
    auto& c = h.addController(ucdPlan());
    start();
    EXPECT_TRUE(runUntilState("ucd0", "running"));
    return nextConfiguration(c, ControllerState::powerOff);
  }
};

TEST_F(PollingTest, OneCycleChecksStatusFaultLogClockAndRailsInThatOrder) {
  h.addController(ucdPlan());
  auto psoc = psocPlan();
  psoc.address = 0x40;
  h.addController(psoc);
  start();
  ASSERT_TRUE(runUntilState("psoc0", "running"));
  ASSERT_EQ(state("ucd0"), "running");
  // Align on the UCD controller's cycle.
  double ucdRunning = 0;
  for (auto const& s : SimHarness::stateChanges())
    if (s.controller == "ucd0" && s.state == "running") ucdRunning = s.time;
  SimHarness::runUntil(ucdRunning + 59.9);
  clearBusLog();
  SimHarness::runFor(30);  // the UCD controller's cycle, and the PSoC's 5 s later

  for (auto const& [address, hasClock] : {std::pair{0x34u, true}, std::pair{0x40u, false}}) {
    auto cycle = commands(address);
    ASSERT_GE(cycle.size(), 6u) << address;
    EXPECT_EQ(cycle[0], statusWord) << address;
    EXPECT_EQ(cycle[1], clearFaults) << address;
    // The rail read ends the cycle: PAGE and READ_VOUT per rail, nothing after.
    std::vector<unsigned> tail(cycle.end() - 4, cycle.end());
    EXPECT_EQ(tail, (std::vector<unsigned>{page, readVout, page, readVout})) << address;
    std::vector<unsigned> middle(cycle.begin() + 2, cycle.end() - 4);
    ASSERT_FALSE(middle.empty()) << address;  // the fault-record reader's pass
    EXPECT_EQ(middle.back() == runTimeClock, hasClock) << address;
    EXPECT_EQ(std::count(cycle.begin(), cycle.end(), runTimeClock), hasClock ? 1 : 0) << address;
    for (auto cmd : {statusWord, clearFaults, readVout})
      EXPECT_EQ(std::count(middle.begin(), middle.end(), cmd), 0) << address;
  }
  // The cycles come 60 s apart.
  std::vector<double> words;
  for (auto const& r : records(0x34))
    if (r.command == statusWord) words.push_back(r.time);
  clearBusLog();
  SimHarness::runFor(120);
  std::vector<double> later;
  for (auto const& r : records(0x34))
    if (r.command == statusWord) later.push_back(r.time);
  ASSERT_EQ(later.size(), 2u);
  EXPECT_NEAR(later[1] - later[0], 60.0, 0.01);
}

// A re-check stretched beyond the polling interval spends the polling timer
// outside running; back in running, the cycle is armed again.
TEST_F(PollingTest, PollingResumesAfterItsTimerFiredOutsideRunning) {
  auto& c = h.addController(ucdPlan());
  start();
  ASSERT_TRUE(runUntilState("ucd0", "running"));
  c.chipRail(1).nominalVolts = 1.3;
  ASSERT_TRUE(runUntilState("ucd0", "sanityFailed", 61));
  c.chipRail(1).nominalVolts = 1.0;
  c.ucd->faults().delayRequests(70.0, 1, readVout);
  ASSERT_TRUE(runUntilState("ucd0", "running", 80));
  clearBusLog();
  SimHarness::runFor(61);
  auto cycle = commands(0x34);
  EXPECT_EQ(std::count(cycle.begin(), cycle.end(), statusWord), 1);
}

TEST_F(PollingTest, NoCycleRunsWhilePollingIsDisabled) {
  auto plan = ucdPlan();
  plan.prepare = [](Controller& c) { c.config->pollingEnabledIs(false); };
  h.addController(plan);
  start();
  ASSERT_TRUE(runUntilState("ucd0", "running"));
  clearBusLog();
  SimHarness::runFor(300);
  EXPECT_TRUE(ops().empty());
}

TEST_F(PollingTest, AChangeOfRequestedStateCancelsEverythingUnderWayAndDropsTheRetry) {
  auto& c = h.addController(ucdPlan());
  start();
  ASSERT_TRUE(runUntilState("ucd0", "running"));
  // The next poll's STATUS_WORD fails once and waits for its retry.
  c.ucd->faults().nackRequests(statusWord, 1);
  SimHarness::runFor(60.2);
  ASSERT_TRUE(SimHarness::traced("ucd0: Retrying failed ovra in 1 seconds."));
  clearBusLog();
  c.config->controllerStateIs(ControllerState::unknown);
  EXPECT_TRUE(SimHarness::traced("ucd0: doCleanup"));
  SimHarness::runFor(200);
  // No retry and no further cycle: the controller waits for a known state.
  EXPECT_TRUE(ops().empty());
  EXPECT_FALSE(SimHarness::traced("ucd0: Executing retry of failed ovra."));
  EXPECT_EQ(state("ucd0"), "running");

  c.config->controllerStateIs(ControllerState::powerOn);
  EXPECT_TRUE(runUntilState("ucd0", "running", 20));
}

TEST_F(PollingTest, ARemovedControllerCleansUpOnceAndFallsSilent) {
  h.addController(ucdPlan());
  auto never = ucdPlan("never");
  never.address = 0x35;
  never.configReady = false;
  h.addController(never);
  start();
  ASSERT_TRUE(runUntilState("ucd0", "running"));
  auto before = tracesWith("ucd0: doCleanup").size();  // the start-up decision cleans up too
  h.removeController("ucd0");
  h.removeController("never");
  EXPECT_EQ(tracesWith("ucd0: doCleanup").size(), before + 1);
  EXPECT_EQ(tracesWith("never: doCleanup").size(), 1u);
  clearBusLog();
  SimHarness::runFor(200);
  EXPECT_TRUE(h.busLog().empty());
}

TEST_F(PollingTest, RailsWithoutBusBuffersAreLeftOutOfEveryTransfer) {
  auto plan = ucdPlan();
  plan.rails = {{0, 1.0}, {1, 1.0}, {2, 3.3}};
  auto& c = h.addController(plan);
  start();
  ASSERT_TRUE(runUntilState("ucd0", "running"));
  EXPECT_TRUE(SimHarness::traced("ucd0: rail id 0 has no PMBus page of its own, rail left out"));
  // A rail that joins later has no buffers either.
  auto env = h.envConfig()->newVoltageRail("late");
  env->expectedVoltageIs(1.0);
  auto late = c.config->newVoltageRail(3, Kiv::Name("late"));
  late->voltageRailEnvConfigIs(env);
  auto lateStatus = h.envStatus()->newVoltageRail("late");
  late->voltageRailEnvStatusIs(lateStatus);
  // Nothing read, nothing published: what a rail without buffers shows stays.
  c.rail(0).status->voltageIs(5.0);
  lateStatus->voltageIs(5.0);
  c.ucd->mfrFaultIs(0, "watchdogTimeout");  // the status check reads MFR_STATUS
  auto cycle = oneCycle(0x34);
  EXPECT_TRUE(SimHarness::traced("ucd0: rail 3 has no bus buffers, left out"));
  EXPECT_TRUE(SimHarness::traced("ucd0: rail 3 joined after initialization, its MFR_STATUS is not read"));
  EXPECT_EQ(std::count(cycle.begin(), cycle.end(), readVout), 2);
  EXPECT_EQ(std::count(cycle.begin(), cycle.end(), mfrStatus), 2);
  EXPECT_EQ(c.rail(0).status->voltage(), 5.0);
  EXPECT_EQ(lateStatus->voltage(), 5.0);
  EXPECT_NEAR(c.rail(2).status->voltage(), 3.3, 0.01);
  // Neither is margined: the writes would reach every page or carry a wrong voltage.
  c.rail(0).envConfig->marginLevelPercentIs(1);
  c.rail(0).envConfig->marginHighPercentLimitIs(5);
  c.rail(0).envConfig->marginLevelIs(Environment::Power::MarginLevel::high);
  env->marginLevelIs(Environment::Power::MarginLevel::low);
  SimHarness::runFor(1);
  for (auto const& op : ops()) {
    EXPECT_FALSE(op.command == page && op.data == std::vector<unsigned>{0xFF}) << op;
    EXPECT_NE(op.command, 0x01u) << op;
  }
  EXPECT_EQ(state("ucd0"), "running");
}

// A configuration object replaced by another of the same name: the
// controller follows the new one and keeps what its set-up made.
TEST_F(PollingTest, ARebindingAppliesTheNewConfigurationWithoutANewSetUp) {
  auto next = runningAndItsNextConfiguration();
  next->configReadyIs(true);
  double t = SimHarness::now();
  h.config()->controllerIs("ucd0", next);
  SimHarness::runFor(5);
  EXPECT_TRUE(next->ready());
  EXPECT_TRUE(entered("ucd0", "poweredOff", t));
  EXPECT_EQ(tracesWith("ucd0: handleInitialized").size(), 1u);
  next->controllerStateIs(ControllerState::powerOn);
  EXPECT_TRUE(runUntilState("ucd0", "running", 20));
}

// A re-binding applies the new configuration's operational mode once the
// decision has left the controller in running or later (here powering off).
TEST_F(PollingTest, ARebindingAppliesTheNewConfigurationsOperationalMode) {
  auto next = runningAndItsNextConfiguration();
  next->operationalModeIs(OperationalMode::diagnostics);
  next->configReadyIs(true);
  h.config()->controllerIs("ucd0", next);
  SimHarness::runFor(2);
  EXPECT_EQ(state("ucd0"), "diagsMode");
}

// After a re-binding the controller follows the new configuration's own
// diagnostics mode entry.
TEST_F(PollingTest, ARebindingFollowsTheNewConfigurationsDiagnosticsModeEntry) {
  auto next = runningAndItsNextConfiguration();
  next->controllerStateIs(ControllerState::powerOn);
  auto mode = next->diagModeConfigIs("ucd0");
  next->configReadyIs(true);
  h.config()->controllerIs("ucd0", next);
  ASSERT_TRUE(runUntilState("ucd0", "running", 30));
  mode->operationalModeIs(OperationalMode::diagnostics);
  EXPECT_EQ(state("ucd0"), "diagsMode");
}

// A re-binding to a configuration that already asks for the debug power
// cycle starts it. The cycle's OPERATION write is held on the bus, so its
// 6 s pause is not reached here.
TEST_F(PollingTest, ARebindingStartsTheNewConfigurationsDebugPowerCycle) {
  auto next = runningAndItsNextConfiguration();
  auto& c = h.controller("ucd0");
  next->controllerStateIs(ControllerState::powerOn);
  next->debugPowerOffIs(true);
  next->configReadyIs(true);
  c.ucd->faults().delayRequests(60, 1, 0x01);
  h.config()->controllerIs("ucd0", next);
  SimHarness::runFor(1);
  EXPECT_EQ(c.chipRail(1).onOffConfig, 0x1E);
  EXPECT_TRUE(next->debugPowerOff());
}

// A controller waiting for the decision, re-bound to a configuration that
// already carries it: the controller acts on it at once.
TEST_F(PollingTest, ARebindingWhileWaitingForTheDecisionActsOnTheNewOne) {
  auto plan = ucdPlan();
  plan.controllerState = ControllerState::unknown;
  auto& c = h.addController(plan);
  start();
  ASSERT_TRUE(runUntilState("ucd0", "waitForControllerConfigState", 30));
  SimHarness::runFor(5);
  ASSERT_EQ(state("ucd0"), "waitForControllerConfigState");
  auto next = nextConfiguration(c, ControllerState::powerOn);
  next->configReadyIs(true);
  h.config()->controllerIs("ucd0", next);
  EXPECT_TRUE(runUntilState("ucd0", "running", 30));
}

// A configuration replaced, before it became ready itself, by one already
// marked ready (nothing changes on it afterwards): the controller is set up
// from the new one.
TEST_F(PollingTest, AConfigurationReplacedBeforeItWasReadyIsSetUpFromTheNewOne) {
  start();
  auto plan = ucdPlan("late");
  plan.configReady = false;
  auto& c = h.addController(plan);
  SimHarness::runFor(5);
  ASSERT_TRUE(states("late").empty());
  auto next = nextConfiguration(c, ControllerState::powerOn);
  next->configReadyIs(true);
  next->readyIs(true);
  h.config()->controllerIs("late", next);
  EXPECT_TRUE(runUntilState("late", "running", 30));
}

// A re-binding reads the rails for the new configuration's read-voltage
// request when the controller ends up in a power-off state, where no poll
// would ever answer the client.
TEST_F(PollingTest, ARebindingReadsTheRailsAndAcknowledgesTheNewRequest) {
  auto next = runningAndItsNextConfiguration();
  next->generationIdReadVoltageIs(7);
  next->configReadyIs(true);
  clearBusLog();
  h.config()->controllerIs("ucd0", next);
  SimHarness::runFor(2);
  EXPECT_EQ(state("ucd0"), "poweredOff");
  auto cmds = commands();
  EXPECT_EQ(std::count(cmds.begin(), cmds.end(), readVout), 2);
  EXPECT_EQ(h.controller("ucd0").status->generationIdReadVoltageAck(), 7u);
}

// A configuration re-bound without a bus descriptor: the controller goes on
// with the requests its set-up made, but no fault-record reader can be made.
TEST_F(PollingTest, ARebindingToAConfigurationWithoutABusKeepsTheControllerGoing) {
  auto plan = ucdPlan();
  plan.prepare = [](Controller& c) { c.ucd->faults().delayRequests(3.0, 1, 0xFD); };
  auto& c = h.addController(plan);
  start();
  SimHarness::runFor(1);
  ASSERT_EQ(state("ucd0"), "readFirmwareInfo");
  auto next = nextConfiguration(c, ControllerState::powerOn, false);
  next->configReadyIs(true);
  h.config()->controllerIs("ucd0", next);
  ASSERT_TRUE(runUntilState("ucd0", "running", 20));
  std::string const noBus = "ucd0: configuration names no bus, fault record not read";
  EXPECT_EQ(tracesWith(noBus).size(), 1u);
  // The poll skips the fault-log step and goes on to the clock and the rails.
  auto cycle = oneCycle(0x34);
  EXPECT_EQ(tracesWith(noBus).size(), 2u);
  EXPECT_EQ(std::count(cycle.begin(), cycle.end(), runTimeClock), 1);
  EXPECT_EQ(std::count(cycle.begin(), cycle.end(), readVout), 2);
}

}  // namespace
}  // namespace RailmarshalTest
