// Failed requests: retried after 1, 2, 4 and 8 s; the fifth failure in a row
// logs the communication error and fails the controller.
#include "ControllerFixture.h"

namespace RailmarshalTest {
namespace {

constexpr unsigned deviceId = Sim::Cmd::DeviceId;

class RetryTest : public ControllerTest, public ::testing::WithParamInterface<int> {};

TEST_P(RetryTest, BacksOffThenGivesUpAtTheFifthFailure) {
  int failures = GetParam();
  auto plan = ucdPlan();
  plan.prepare = [failures](Controller& c) { c.ucd->faults().nackRequests(deviceId, failures); };
  h.addController(plan);
  start();
  SimHarness::runFor(30);

  std::vector<double> attempts;
  for (auto const& r : records())
    if (r.command == deviceId) attempts.push_back(r.time);
  int expectedAttempts = std::min(failures + 1, 5);
  ASSERT_EQ(attempts.size(), static_cast<std::size_t>(expectedAttempts));
  for (std::size_t i = 1; i < attempts.size(); ++i)
    EXPECT_NEAR(attempts[i] - attempts[i - 1], double(1u << (i - 1)), 0.01) << "gap " << i;

  bool givenUp = failures >= 5;
  EXPECT_EQ(logCount("HARDWARE_POWERCONTROLLER_COMMUNICATION_ERROR"), givenUp ? 1u : 0u);
  if (givenUp) {
    ASSERT_FALSE(SimHarness::logs().empty());
    EXPECT_EQ(SimHarness::logs().back().text,
              "Communication error with the power controller on ucd0 (handleReadFirmwareInfoRequest).");
    EXPECT_EQ(states("ucd0"), (std::vector<std::string>{"waitForPsocInit", "readFirmwareInfo", "failed"}));
    EXPECT_EQ(h.controller("ucd0").status->powerStatus(), Hardware::PowerController::PowerStatus::failed);
  } else {
    EXPECT_EQ(state("ucd0"), "running");
  }
  EXPECT_EQ(tracesWith("ucd0: Retrying failed ovra in ").size(), static_cast<std::size_t>(std::min(failures, 4)));
}

INSTANTIATE_TEST_SUITE_P(ConsecutiveFailures, RetryTest, ::testing::Range(1, 7));

// Any counted success between two failures sets the count back: a request
// that keeps failing while others succeed waits 1 s each time and is never
// given up; once nothing else succeeds, the back-off grows to the fifth failure.
TEST(RetryCount, ASuccessInBetweenStartsTheBackOffAfresh) {
  constexpr unsigned runTimeClock = Sim::Cmd::RunTimeClock;
  SimHarness h;
  auto& c = h.addController(ucdPlan());
  h.start();
  h.reachSwitchover();
  SimHarness::runFor(10);
  ASSERT_FALSE(SimHarness::stateChanges().empty());
  ASSERT_EQ(SimHarness::stateChanges().back().state, "running");
  c.ucd->faults().nackRequests(runTimeClock, Sim::FaultScript::Forever);
  auto retries = [] { return SimHarness::traceTexts("ucd0: Retrying failed ovra in ").size(); };
  for (unsigned k = 1; k <= 6; ++k) {
    double limit = SimHarness::now() + 70;
    while (retries() < k && SimHarness::now() < limit) SimHarness::runFor(0.05);
    ASSERT_EQ(retries(), k);
    c.config->generationIdReadVoltageIs(k);  // a rail read that succeeds before the retry
  }
  SimHarness::runFor(0.5);
  EXPECT_EQ(c.status->generationIdReadVoltageAck(), 6u);
  EXPECT_EQ(SimHarness::traceTexts("ucd0: Retrying failed ovra in 1 seconds.").size(), 6u);
  EXPECT_TRUE(SimHarness::logNames().empty());

  SimHarness::runFor(20);
  for (char const* delay : {"2", "4", "8"})
    EXPECT_EQ(SimHarness::traceTexts(std::string("ucd0: Retrying failed ovra in ") + delay + " seconds.").size(), 1u)
        << delay;
  ASSERT_EQ(SimHarness::logNames(), std::vector<std::string>{"HARDWARE_POWERCONTROLLER_COMMUNICATION_ERROR"});
  EXPECT_EQ(SimHarness::logs().back().text,
            "Communication error with the power controller on ucd0 (handleWriteRunningTimeRequest).");
  EXPECT_EQ(SimHarness::stateChanges().back().state, "failed");
}

// Two requests failing at once share the one retry slot: the one waiting is
// started again at once, so that neither is lost.
TEST(RetrySlot, ASecondFailureDoesNotDropTheRequestAlreadyWaiting) {
  SimHarness h;
  auto& c = startUcd(h);
  ASSERT_FALSE(SimHarness::stateChanges().empty());
  double running = SimHarness::stateChanges().back().time;
  ASSERT_EQ(SimHarness::stateChanges().back().state, "running");
  SimHarness::runUntil(running + 59.99);
  c.ucd->faults().nackRequests(0x8B, 1);
  c.ucd->faults().nackRequests(0x79, 1);
  c.config->generationIdReadVoltageIs(3);  // the rail read, then the poll's status read
  SimHarness::runFor(20);
  EXPECT_EQ(c.status->generationIdReadVoltageAck(), 3u);
  EXPECT_TRUE(c.ucd->runTimeClock().has_value());  // the poll got through
  EXPECT_EQ(SimHarness::traceTexts("ucd0: Executing retry of failed ovra.").size(), 2u);
  EXPECT_EQ(SimHarness::stateChanges().back().state, "running");
  EXPECT_TRUE(SimHarness::logNames().empty());
}

// A retry that succeeds leaves the slot empty: a later failure in the same
// poll, here of the running-time write, starts nothing but its own retry.
TEST(RetrySlot, ARetryThatSucceedsIsNotStartedAgainByALaterFailure) {
  SimHarness h;
  auto& c = startUcd(h);
  ASSERT_FALSE(SimHarness::stateChanges().empty());
  ASSERT_EQ(SimHarness::stateChanges().back().state, "running");
  c.ucd->faults().nackRequests(Sim::Cmd::StatusWord, 1);
  c.ucd->faults().nackRequests(Sim::Cmd::RunTimeClock, 1);
  h.board().bus("bus0").clearLog();
  SimHarness::runFor(60);  // one poll, with its two retries
  auto const log = h.busLog();
  auto count = [&](unsigned command) {
    return std::count_if(log.begin(), log.end(), [&](auto const& r) { return r.command == command; });
  };
  EXPECT_EQ(count(Sim::Cmd::StatusWord), 2);  // the refused read and its retry
  EXPECT_EQ(count(Sim::Cmd::ClearFaults), 1);
  EXPECT_EQ(count(Sim::Cmd::RunTimeClock), 2);
  EXPECT_EQ(SimHarness::traceTexts("ucd0: Executing retry of failed ovra.").size(), 2u);
  EXPECT_TRUE(c.ucd->runTimeClock().has_value());
}

}  // namespace
}  // namespace RailmarshalTest
