// The rail sanity check: the ±15 % band, the ten re-checks, the log period
// in failed, the recovery, and the read-voltage acknowledgement.
#include <functional>

#include "ControllerFixture.h"

namespace RailmarshalTest {
namespace {

using HwStatus = Environment::Power::HwStatus;

// Runs simulated controllers with rail voltages inside and outside the band and checks the outcome
// through state changes, log records, traces, hardware status and bus transactions. A typical test
// plans the rails, adds the controllers, calls start() and lets simulated time run. Later voltage
// changes are made on the chip itself, so the agent learns of them through a rail read, either its
// own or one that a client asked for. States and logs pile up over a test, so an episode is picked
// out by its time or with the two helpers, which filter the shared history by log name or by
// controller and state.
class SanityTest : public ControllerTest {
 protected:
  std::vector<Kiv::LogRecord> logsNamed(std::string const& name) const {
    std::vector<Kiv::LogRecord> out;
    for (auto const& l : SimHarness::logs())
      if (l.name == name) out.push_back(l);
    return out;
  }
  // The time the controller last entered `state`.
  double enteredAt(std::string const& controller, std::string const& wanted) const {
    // Stays -1 if the controller never entered the state. Later entries overwrite earlier ones, so
    // after a second episode the result belongs to that one.
    double t = -1;
    for (auto const& s : SimHarness::stateChanges())
      if (s.controller == controller && s.state == wanted) t = s.time;
    return t;
  }
};

TEST_F(SanityTest, TheBandIsFifteenPercentEitherSideAndABadRailFailsAfterTenReChecks) {
  struct Case {
    char const* name;
    double expected, chip;
    bool good;
  };
  // The band is 15 % of the expected voltage on either side (not 0.15 V).
  Case const cases[] = {{"high114", 1.0, 1.14, true},  {"low086", 1.0, 0.86, true},   {"high116", 1.0, 1.16, false},
                        {"low084", 1.0, 0.84, false},  {"r379", 3.3, 3.79, true},     {"r380", 3.3, 3.80, false},
                        {"r285", 3.3, 2.85, true},     {"r280", 3.3, 2.80, false},    {"r1025", 12.0, 10.25, true},
                        {"r1015", 12.0, 10.15, false}, {"r1375", 12.0, 13.75, true},  {"r1385", 12.0, 13.85, false},
                        {"zero", 0.0, 0.0, true},      {"zeroHigh", 0.0, 0.01, false}};
  // Counts up from 0x20, so that the fourteen controllers get distinct addresses.
  unsigned address = 0x20;
  for (auto const& k : cases) {
    ControllerPlan plan = ucdPlan(k.name);
    plan.address = address++;
    RailPlan rail(1, k.expected);
    rail.chipVolts = k.chip;
    rail.description = "core";
    plan.rails = {rail};
    h.addController(plan);
  }
  start();
  SimHarness::runFor(30);
  for (auto const& k : cases) {
    auto& c = h.controller(k.name);
    EXPECT_EQ(state(k.name), k.good ? "running" : "failed") << k.name;
    EXPECT_EQ(c.rail(1).status->hwStatus(), k.good ? HwStatus::ok : HwStatus::failed) << k.name;
    // What follows concerns failed controllers; a good rail has no episode to measure.
    if (k.good) continue;
    auto s = states(k.name);
    // Eleven, not ten: the first check fails and so do the ten re-checks, and each of them passes
    // through both sanity and sanityFailed.
    EXPECT_EQ(std::count(s.begin(), s.end(), "sanityFailed"), 11) << k.name;
    EXPECT_EQ(std::count(s.begin(), s.end(), "sanity"), 11) << k.name;
    // Ten re-checks 1 s apart, the eleventh entry goes on to failed at once.
    EXPECT_NEAR(enteredAt(k.name, "failed") - enteredAt(k.name, "waitToCheckOutputVoltages"), 12.0, 0.1) << k.name;
    EXPECT_TRUE(SimHarness::traced(std::string(k.name) + ": readRailsRetry is 11")) << k.name;
  }
  auto bad = logsNamed("HARDWARE_POWERCONTROLLER_BAD_OUTPUT_VOLTAGE");
  // One record for each bad controller, seven here. The re-checks themselves log nothing, or there
  // would be many more.
  ASSERT_EQ(bad.size(), static_cast<std::size_t>(
                            std::count_if(std::begin(cases), std::end(cases), [](Case const& k) { return !k.good; })));
  // The log shows the voltage as read, not as set: 1.16 V in steps of 1/4096 V is 4751.36, which
  // rounds to 4751, and 4751 / 4096 gives 1.159912.
  std::string const high116 =
      "The power controller on high116 detected a bad output voltage of 1.159912 on rail core (Rail1).";
  EXPECT_TRUE(std::any_of(bad.begin(), bad.end(), [&](Kiv::LogRecord const& l) { return l.text == high116; }));
}

// Rail 1 stays bad for three log periods of 14400 s (4 hours), then is put right on the chip. Rail
// 2 is good throughout, so rail 1 alone decides the state.
TEST_F(SanityTest, InFailedABadRailIsLoggedOncePerPeriodAndItsRecoveryReturnsToRunning) {
  RailPlan rail(1, 1.0);
  rail.chipVolts = 1.3;
  auto plan = ucdPlan();
  plan.rails = {rail, {2, 3.3}};
  auto& c = h.addController(plan);
  start();
  ASSERT_TRUE(runUntilState("ucd0", "failed", 60));
  double failedAt = SimHarness::now();
  SimHarness::runFor(3 * 14400.0 + 120);
  std::vector<double> inFailed;
  // The extra second leaves out the record written on the way into failed; what remains are the
  // repeats.
  for (auto const& l : logsNamed("HARDWARE_POWERCONTROLLER_BAD_OUTPUT_VOLTAGE"))
    if (l.time > failedAt + 1) inFailed.push_back(l.time);
  // Two are sure to fit, a third is not: three gaps of up to 14461 s make 43383 s, and the run
  // lasts 43320 s.
  ASSERT_GE(inFailed.size(), 2u);
  EXPECT_GT(inFailed.front(), 14400.0);
  for (std::size_t i = 1; i < inFailed.size(); ++i) {
    EXPECT_GT(inFailed[i] - inFailed[i - 1], 14400.0);
    // The rail is looked at once per 60 s poll, so a repeat that falls due just after a poll waits
    // for the next one. The gap may therefore exceed the period by up to a poll.
    EXPECT_LT(inFailed[i] - inFailed[i - 1], 14400.0 + 61);
  }
  EXPECT_EQ(state("ucd0"), "failed");
  EXPECT_EQ(c.rail(1).status->hwStatus(), HwStatus::failed);

  c.chipRail(1).nominalVolts = 1.0;
  // One poll interval and a second more, so that the controller has read the corrected rail at
  // least once.
  SimHarness::runFor(61);
  ASSERT_EQ(logCount("HARDWARE_POWERCONTROLLER_OUTPUT_VOLTAGE_RECOVERED"), 1u);
  EXPECT_EQ(SimHarness::logs().back().text, "The ucd0 power controller recovered from bad output voltage.");
  EXPECT_EQ(state("ucd0"), "running");
  EXPECT_EQ(c.rail(1).status->hwStatus(), HwStatus::ok);
}

// Covers both ends of the re-check count: a good reading stops the episode early without a log,
// and the next episode must not inherit what had been counted.
TEST_F(SanityTest, AGoodReCheckEndsTheEpisodeWithoutALog) {
  RailPlan rail(1, 1.0);
  rail.chipVolts = 1.3;
  auto& c = h.addController([&] {
    auto s = ucdPlan();
    s.rails = {rail};
    return s;
  }());
  start();
  ASSERT_TRUE(runUntilState("ucd0", "sanityFailed", 30));
  // Stops halfway between two re-checks, after about three have failed. The next one then sees the
  // good voltage, which is why 5 s are enough to reach running.
  SimHarness::runFor(3.5);
  c.chipRail(1).nominalVolts = 1.0;
  ASSERT_TRUE(runUntilState("ucd0", "running", 5));
  EXPECT_EQ(logCount("HARDWARE_POWERCONTROLLER_BAD_OUTPUT_VOLTAGE"), 0u);
  // A later bad episode counts its re-checks from 1 again: it gets all ten
  // before failed, and its first entry counts 1.
  auto firstCounts = [&] {
    auto t = tracesWith("ucd0: readRailsRetry is ");
    // Compares the whole text, because a search for the beginning would also count the traces for
    // 10 and 11.
    return std::count(t.begin(), t.end(), "ucd0: readRailsRetry is 1");
  };
  auto before = firstCounts();
  double later = SimHarness::now();
  c.chipRail(1).nominalVolts = 1.3;
  // Up to 60 s pass before a poll notices the bad rail, and the ten re-checks take about 10 s
  // more; 80 s covers both.
  ASSERT_TRUE(runUntilState("ucd0", "failed", 80));
  EXPECT_EQ(firstCounts(), before + 1);
  std::vector<std::string> after;
  for (auto const& s : SimHarness::stateChanges())
    if (s.controller == "ucd0" && s.time >= later) after.push_back(s.state);
  EXPECT_EQ(std::count(after.begin(), after.end(), "sanityFailed"), 11);
}

// A power-on after an episode that ended in failed counts its re-checks
// afresh: the rail still bad gets ten re-checks again before failed.
TEST_F(SanityTest, APowerCycleAfterFailedGivesABadRailItsTenReChecksAgain) {
  using ControllerState = Hardware::PowerController::ControllerState;
  RailPlan rail(1, 1.0);
  rail.chipVolts = 1.3;
  auto plan = ucdPlan();
  plan.rails = {rail};
  auto& c = h.addController(plan);
  start();
  ASSERT_TRUE(runUntilState("ucd0", "failed", 60));
  c.config->controllerStateIs(ControllerState::powerOff);
  ASSERT_TRUE(runUntilState("ucd0", "poweredOff", 10));
  // Taken while powered off, so the states of the first episode fall before it and are not counted
  // below.
  double again = SimHarness::now();
  c.config->controllerStateIs(ControllerState::powerOn);
  ASSERT_TRUE(runUntilState("ucd0", "failed", 60));
  std::vector<std::string> after;
  for (auto const& s : SimHarness::stateChanges())
    if (s.controller == "ucd0" && s.time >= again) after.push_back(s.state);
  EXPECT_EQ(std::count(after.begin(), after.end(), "sanityFailed"), 11);
  // Both times are those of the last entry, so this measures the second episode. About 2 s go by
  // before the first check and 10 s on the re-checks.
  EXPECT_NEAR(enteredAt("ucd0", "failed") - enteredAt("ucd0", "waitToCheckOutputVoltages"), 12.0, 0.1);
  // One per episode: the 14400 s log period of the first failure does not hold back the log of the
  // second.
  EXPECT_EQ(logCount("HARDWARE_POWERCONTROLLER_BAD_OUTPUT_VOLTAGE"), 2u);
}

// Sends the same request to a polled controller, to one with polling disabled and to one without
// rails, to tell apart what the acknowledgement depends on.
TEST_F(SanityTest, AReadVoltageRequestIsReadAtOnceAndAcknowledged) {
  auto& polled = h.addController(ucdPlan());
  auto quiet = ucdPlan("quiet");
  quiet.address = 0x35;
  quiet.prepare = [](Controller& c) { c.config->pollingEnabledIs(false); };
  auto& unpolled = h.addController(quiet);
  auto bare = ucdPlan("bare");
  bare.address = 0x36;
  bare.rails.clear();
  auto& railless = h.addController(bare);
  start();
  ASSERT_TRUE(runUntilState("ucd0", "running"));
  SimHarness::runFor(5);
  // Five seconds into running the first 60 s poll is still far off, so the log then holds nothing
  // but what the request causes.
  clearBusLog();
  for (auto* c : {&polled, &unpolled, &railless}) c->config->generationIdReadVoltageIs(7);
  SimHarness::runFor(1);
  // Each rail takes a PAGE write of its number less one, then a READ_VOUT with the low byte first:
  // 0x1000 / 4096 is 1.0 V and 0x34CD / 4096 is 3.30005 V.
  EXPECT_EQ(ops(), (std::vector<Op>{
                       {'W', 0x00, {0}}, {'R', 0x8B, {0x00, 0x10}}, {'W', 0x00, {1}}, {'R', 0x8B, {0xCD, 0x34}}}));
  EXPECT_EQ(polled.status->generationIdReadVoltageAck(), 7u);
  // Polling disabled: the voltages are not published, so nothing is acknowledged.
  EXPECT_EQ(unpolled.status->generationIdReadVoltageAck(), 0u);
  EXPECT_EQ(unpolled.rail(1).status->hwStatus(), HwStatus::unknown);
  // Without rails there is nothing to publish, but the request is answered.
  EXPECT_EQ(railless.status->generationIdReadVoltageAck(), 7u);
}

// A read completed in diagnostics mode or powered off moves no state: in
// diagnostics mode only the good rails get their hardware status, powered off
// none does; the voltages and the acknowledgement are published either way.
// Before running a client's read-voltage request starts nothing; the next
// rail read of the controller's own acknowledges the counter current then.
TEST(SanityRequest, AReadVoltageRequestBeforeRunningWaitsForTheNextRailCheck) {
  inEachRailCheckState([](SimHarness& h, Controller& c, RailCheckCase const&) {
    c.config->generationIdReadVoltageIs(5);
    // Short enough to end before the controller's own read is due; anything on the bus by now
    // would have been started by the request.
    SimHarness::runFor(0.5);
    EXPECT_TRUE(h.busLog().empty());
    EXPECT_EQ(c.status->generationIdReadVoltageAck(), 0u);
    SimHarness::runFor(2);
    ASSERT_FALSE(h.busLog().empty());
    EXPECT_EQ(h.busLog().back().command, Sim::Cmd::ReadVout);
    EXPECT_EQ(c.status->generationIdReadVoltageAck(), 5u);
  });
}

// Brings two controllers to running, moves one to each state and then asks both for a read, with
// rail 1 out of band on the chip.
TEST_F(SanityTest, AReadInDiagnosticsModeOrPoweredOffMovesNoState) {
  struct Case {
    char const* name;
    unsigned address;
    std::function<void(Controller&)> enter;
    char const* state;
    double rail1Volts;  // rail 1 reads out of band in both cases
    HwStatus goodRail;  // what rail 2, in band in diagnostics mode, shows afterwards
  };
  Case const cases[] = {
      {"diag", 0x34,
       [](Controller& c) {
         c.config->diagModeConfig("diag")->operationalModeIs(Hardware::Ucd9012::OperationalMode::diagnostics);
       },
       "diagsMode", 1.3, HwStatus::ok},
      {"off", 0x35,
       [](Controller& c) { c.config->controllerStateIs(Hardware::PowerController::ControllerState::powerOff); },
       "poweredOff", 0.0, HwStatus::unknown},
  };
  for (auto const& k : cases) {
    auto plan = ucdPlan(k.name);
    plan.address = k.address;
    h.addController(plan);
  }
  start();
  SimHarness::runFor(10);
  for (auto const& k : cases) ASSERT_EQ(state(k.name), "running") << k.name;
  for (auto const& k : cases) {
    auto& c = h.controller(k.name);
    k.enter(c);
    SimHarness::runFor(2);
    ASSERT_EQ(state(k.name), k.state) << k.name;
    c.chipRail(1).nominalVolts = 1.3;
    // Clears what the checks in running left behind, so a status seen afterwards was written by
    // this read.
    for (unsigned id : {1u, 2u}) c.rail(id).status->hwStatusIs(HwStatus::unknown);
    c.config->generationIdReadVoltageIs(4);
  }
  SimHarness::runFor(1);
  for (auto const& k : cases) {
    auto& c = h.controller(k.name);
    EXPECT_EQ(state(k.name), k.state) << k.name;
    EXPECT_EQ(c.status->generationIdReadVoltageAck(), 4u) << k.name;
    // The powered-off controller reads 0 V although its chip rail is set to 1.3 V, as the output
    // is off. The published voltage shows that the read did complete.
    EXPECT_NEAR(c.rail(1).status->voltage(), k.rail1Volts, 1.0 / 1024) << k.name;
    EXPECT_EQ(c.rail(1).status->hwStatus(), HwStatus::unknown) << k.name;
    EXPECT_EQ(c.rail(2).status->hwStatus(), k.goodRail) << k.name;
    EXPECT_FALSE(SimHarness::traced(std::string(k.name) + ": Sanity check failed")) << k.name;
  }
  EXPECT_EQ(logCount("HARDWARE_POWERCONTROLLER_BAD_OUTPUT_VOLTAGE"), 0u);
}

// The five attempts fall at 0, 1, 3, 7 and 15 s. At 14.5 s the last one is still to come and
// nothing is acknowledged; a second later it has failed too, and a client waiting on the counter
// gets its answer along with the failed state.
TEST_F(SanityTest, AReadGivenUpAfterFiveFailuresIsAcknowledgedAllTheSame) {
  auto& c = h.addController(ucdPlan());
  start();
  ASSERT_TRUE(runUntilState("ucd0", "running"));
  c.ucd->faults().nackRequests(0x8B, 5);
  c.config->generationIdReadVoltageIs(9);
  SimHarness::runFor(14.5);
  EXPECT_EQ(c.status->generationIdReadVoltageAck(), 0u);
  SimHarness::runFor(1);
  EXPECT_EQ(c.status->generationIdReadVoltageAck(), 9u);
  EXPECT_EQ(state("ucd0"), "failed");
  ASSERT_FALSE(SimHarness::logs().empty());
  EXPECT_EQ(SimHarness::logs().back().text,
            "Communication error with the power controller on ucd0 (handleReadRailsRequest).");
}

}  // namespace
}  // namespace RailmarshalTest
