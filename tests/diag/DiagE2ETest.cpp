// The voltage diagnostics end to end: a client puts the controller into
// diagnostics mode, writes a command, its parameters and a new epoch, and
// reads the result, the report text and the acknowledged epoch.
#include <algorithm>
#include <optional>

#include "ControllerFixture.h"
#include "Railmarshal/KivUcdCfg.h"
#include "Railmarshal/Root.h"

namespace RailmarshalTest {
namespace {

using Hardware::Ucd9012::OperationalMode;
using Hardware::Ucd9012::Ucd9012DiagConfig;
using Hardware::Ucd9012::Ucd9012DiagResult;
using Hardware::Ucd9012::Ucd9012DiagStatus;

constexpr Kiv::U32 marginLow = 1, marginHigh = 2, nominal = 3, readVoltages = 5;

// The order in which the agent writes the status entry.
class StatusWrites : public Ucd9012DiagStatus::NotifieeConst {
 public:
  explicit StatusWrites(Kiv::Ptr<Ucd9012DiagStatus const> const& s) {
    notifierIs(s);
    isRegisteredNotifieeIs(true);
  }
  void onResult() override { writes.push_back("result"); }
  void onData() override { writes.push_back("data"); }
  void onEpoch() override { writes.push_back("epoch " + std::to_string(status()->epoch())); }
  Ucd9012DiagStatus const* status() const { return dynamic_cast<Ucd9012DiagStatus const*>(kivNotifier().ptr()); }
  std::vector<std::string> writes;
};

class DiagTest : public ControllerTest {
 protected:
  // Rail 1: 1.2 V, 5 % low and 10 % high allowed. Rail 2: 3.3 V, with limits
  // wide enough that a percent cut to its low byte would pass them.
  static ControllerPlan twoRails() {
    auto plan = ucdPlan();
    plan.rails = {{1, 1.2}, {2, 3.3}};
    plan.prepare = [](Controller& c) {
      c.rail(1).envConfig->marginLowPercentLimitIs(5);
      c.rail(1).envConfig->marginHighPercentLimitIs(10);
      c.rail(2).envConfig->marginLowPercentLimitIs(50);
      c.rail(2).envConfig->marginHighPercentLimitIs(255);
    };
    return plan;
  }

  Controller& startRunning(ControllerPlan const& plan = twoRails()) {
    c = &h.addController(plan);
    start();
    EXPECT_TRUE(runUntilState("ucd0", "running"));
    return *c;
  }
  void modeIs(OperationalMode m) { c->config->diagModeConfig("ucd0")->operationalModeIs(m); }
  void enterDiags() {
    modeIs(OperationalMode::diagnostics);
    ASSERT_EQ(state("ucd0"), "diagsMode");
    clearBusLog();
  }
  Kiv::Ptr<Ucd9012DiagConfig> command() const { return c->config->diagModeConfig("ucd0")->diagCommandConfig(); }
  Kiv::Ptr<Ucd9012DiagStatus> status() const { return c->status->diagStatus("ucd0"); }

  // As a client writes a command: code and parameters first, the epoch last.
  void send(Kiv::U32 code, std::vector<std::string> const& parameters = {}) {
    auto cmd = command();
    // Keys copied first: the platform's parameterDelAll reads an erased key.
    std::vector<Kiv::U32> old;
    for (auto const& [index, text] : cmd->parameter()) old.push_back(index);
    for (auto index : old) cmd->parameterDel(index);
    for (std::size_t i = 0; i < parameters.size(); ++i) cmd->parameterIs(static_cast<Kiv::U32>(i), parameters[i]);
    cmd->commandIs(code);
    cmd->epochIs(++epoch);
  }
  bool acknowledged() const { return status()->epoch() == epoch; }

  Controller* c = nullptr;
  Kiv::U32 epoch = 0;
};

struct CommandCase {
  char const* what;
  Kiv::U32 code;
  std::vector<std::string> parameters;
  std::vector<Op> ops;
  std::optional<Ucd9012DiagResult> result;  // none: the epoch stays unacknowledged
  std::optional<std::string> data;          // none: the earlier text stays
};

// 1.2 V with exponent -12: 5 % low is 1.14 V (4669, 0x123D), 10 % high 1.32 V
// (5406, 0x151E). 3.3 V less 44 % is 1.848 V (7569, 0x1D91), plus 255 % 11.715 V
// (47984, 0xBB70). The chip delivers
// 4915 (0x1333) and 13517 (0x34CD) on the unmargined rails.
TEST_F(DiagTest, EachCommandPutsItsTransfersOnTheBusAndIsAnswered) {
  auto const ok = Ucd9012DiagResult::success;
  auto const failed = Ucd9012DiagResult::failure;
  CommandCase const cases[] = {
      {"read voltages",
       readVoltages,
       {},
       {{'W', 0x00, {0}}, {'R', 0x8B, {0x33, 0x13}}, {'W', 0x00, {1}}, {'R', 0x8B, {0xCD, 0x34}}},
       ok,
       "\nRail:1 Value:1.19995\nRail:2 Value:3.30005"},
      {"margin low at the limit",
       marginLow,
       {"5", "1"},
       {{'W', 0x00, {0}}, {'W', 0x26, {0x3D, 0x12}}, {'W', 0x01, {0x94}}},
       ok,
       ""},
      {"margin low above the limit", marginLow, {"6", "1"}, {}, failed, std::nullopt},
      {"margin low 0 %: the chip's own margin voltage",
       marginLow,
       {"0", "1"},
       {{'W', 0x00, {0}}, {'W', 0x01, {0x94}}},
       ok,
       ""},
      {"empty percent text reads 0", marginLow, {"", "1"}, {{'W', 0x00, {0}}, {'W', 0x01, {0x94}}}, ok, ""},
      {"margin high is held to the high limit",
       marginHigh,
       {"10", "1"},
       {{'W', 0x00, {0}}, {'W', 0x25, {0x1E, 0x15}}, {'W', 0x01, {0xA7}}},
       ok,
       ""},
      {"margin high above the high limit", marginHigh, {"11", "1"}, {}, failed, std::nullopt},
      {"a leading zero is still decimal: 010 is 10 %",
       marginHigh,
       {"010", "1"},
       {{'W', 0x00, {0}}, {'W', 0x25, {0x1E, 0x15}}, {'W', 0x01, {0xA7}}},
       ok,
       ""},
      {"margin low within a wide limit",
       marginLow,
       {"44", "2"},
       {{'W', 0x00, {1}}, {'W', 0x26, {0x91, 0x1D}}, {'W', 0x01, {0x94}}},
       ok,
       ""},
      {"percent 255, the largest byte, is taken",
       marginHigh,
       {"255", "2"},
       {{'W', 0x00, {1}}, {'W', 0x25, {0x70, 0xBB}}, {'W', 0x01, {0xA7}}},
       ok,
       ""},
      {"percent 300 is refused, not cut to 44", marginLow, {"300", "2"}, {}, failed, std::nullopt},
      {"percent 256 is refused, not cut to 0 %", marginLow, {"256", "1"}, {}, failed, std::nullopt},
      {"percent -1 is refused, not read as 255", marginHigh, {"-1", "2"}, {}, failed, std::nullopt},
      {"rail 257 is refused, not read as rail 1", marginLow, {"5", "257"}, {}, failed, std::nullopt},
      {"an unconfigured rail", marginLow, {"5", "3"}, {}, failed, std::nullopt},
      {"no rail parameter names rail 0, which has none", marginLow, {"5"}, {}, failed, std::nullopt},
      {"nominal", nominal, {"2"}, {{'W', 0x00, {1}}, {'W', 0x01, {0x80}}}, ok, ""},
      {"text after the digits is ignored", nominal, {" 1V"}, {{'W', 0x00, {0}}, {'W', 0x01, {0x80}}}, ok, ""},
      {"nominal on an unconfigured rail", nominal, {"9"}, {}, failed, std::nullopt},
      {"nominal rail 257 is refused", nominal, {"257"}, {}, failed, std::nullopt},
      {"command 0 does nothing", 0, {"5", "1"}, {}, std::nullopt, std::nullopt},
      {"command 4 does nothing", 4, {"5", "1"}, {}, std::nullopt, std::nullopt},
      {"an unknown command", 7, {"5", "1"}, {}, failed, std::nullopt},
  };
  startRunning();
  enterDiags();
  for (auto const& k : cases) {
    SCOPED_TRACE(k.what);
    // The previous answer, as a client would find it.
    status()->dataIs("earlier");
    status()->resultIs(k.result == ok ? failed : ok);
    Kiv::U32 before = status()->epoch();
    clearBusLog();
    send(k.code, k.parameters);
    SimHarness::runFor(0.5);
    EXPECT_EQ(ops(), k.ops);
    if (k.result) {
      EXPECT_TRUE(acknowledged());
      EXPECT_EQ(status()->result(), *k.result);
    } else {
      EXPECT_EQ(status()->epoch(), before);
    }
    EXPECT_EQ(status()->data(), k.data.value_or("earlier"));
  }
  EXPECT_EQ(state("ucd0"), "diagsMode");
}

// A client that brings a fresh command entry for its next session: the
// second entry into diagnostics mode serves the new entry, once.
TEST_F(DiagTest, ASecondEntryServesANewCommandEntry) {
  startRunning();
  enterDiags();
  send(readVoltages);
  SimHarness::runFor(0.5);
  ASSERT_TRUE(acknowledged());
  modeIs(OperationalMode::normal);
  ASSERT_TRUE(runUntilState("ucd0", "running", 30));
  c->config->diagModeConfig("ucd0")->diagCommandConfigIs(Kiv::make<Ucd9012DiagConfig>(Kiv::Name("ucd0")));
  enterDiags();
  send(readVoltages);
  SimHarness::runFor(0.5);
  EXPECT_TRUE(acknowledged());
  EXPECT_EQ(status()->result(), Ucd9012DiagResult::success);
  EXPECT_EQ(ops(), (std::vector<Op>{
                       {'W', 0x00, {0}}, {'R', 0x8B, {0x33, 0x13}}, {'W', 0x00, {1}}, {'R', 0x8B, {0xCD, 0x34}}}));
}

// A rail of the controller that the environment has no entry for has no
// margin limits: it is refused, and the agent carries on.
TEST_F(DiagTest, ARailWithoutItsEnvironmentEntryIsNotMargined) {
  startRunning();
  enterDiags();
  c->config->newVoltageRail(4, Kiv::Name("ucd0-rail4"));
  for (Kiv::U32 code : {marginLow, marginHigh}) {
    SCOPED_TRACE(code);
    clearBusLog();
    send(code, {"5", "4"});
    SimHarness::runFor(0.5);
    EXPECT_TRUE(acknowledged());
    EXPECT_EQ(status()->result(), Ucd9012DiagResult::failure);
    EXPECT_EQ(ops(), std::vector<Op>{});
  }
  send(marginLow, {"5", "1"});
  SimHarness::runFor(0.5);
  EXPECT_EQ(status()->result(), Ucd9012DiagResult::success);
  EXPECT_EQ(state("ucd0"), "diagsMode");
}

TEST_F(DiagTest, AMarginedRailReadsItsMarginVoltage) {
  auto& c = startRunning();
  enterDiags();
  send(marginLow, {"5", "1"});
  SimHarness::runFor(0.5);
  EXPECT_EQ(c.chipRail(1).margin(), Sim::Rail::Margin::Low);
  send(readVoltages);
  SimHarness::runFor(0.5);
  EXPECT_EQ(status()->data(), "\nRail:1 Value:1.13989\nRail:2 Value:3.30005");
  send(nominal, {"1"});
  SimHarness::runFor(0.5);
  EXPECT_EQ(c.chipRail(1).margin(), Sim::Rail::Margin::None);
}

// Rail 0 has no page of its own and is never read; the others give the
// number forms of the report.
TEST_F(DiagTest, TheReportHasOneRecordPerRailAndTheEpochIsWrittenLast) {
  auto plan = ucdPlan();
  plan.rails = {{0, 1.0}, {1, 3.25}, {2, 1.75}, {3, 845.0 / 256}, {4, 12.0}, {5, 1.0 / 65536}};
  plan.rails[1].exponent = plan.rails[2].exponent = -7;
  plan.rails[3].exponent = plan.rails[4].exponent = -8;
  plan.rails[5].exponent = -16;
  startRunning(plan);
  enterDiags();
  // The result changes value both times, so its write is seen before the epoch's.
  status()->resultIs(Ucd9012DiagResult::failure);
  auto writes = Kiv::make<StatusWrites>(status());
  send(readVoltages);
  SimHarness::runFor(0.5);
  EXPECT_EQ(status()->data(),
            "\nRail:0 Value:0\nRail:1 Value:3.25\nRail:2 Value:1.75\nRail:3 Value:3.30078\nRail:4 Value:12"
            "\nRail:5 Value:1.52588e-05");
  EXPECT_EQ(status()->result(), Ucd9012DiagResult::success);
  // The report is written rail by rail, then the result, then the epoch.
  auto& w = writes->writes;
  w.erase(std::unique(w.begin(), w.end()), w.end());
  EXPECT_EQ(w, (std::vector<std::string>{"data", "result", "epoch 1"}));
  w.clear();
  send(marginLow, {"99", "1"});  // refused at once
  EXPECT_EQ(status()->result(), Ucd9012DiagResult::failure);
  EXPECT_EQ(w, (std::vector<std::string>{"result", "epoch 2"}));
}

TEST_F(DiagTest, FailedReadsAreReportedAndNeitherCountedNorRetried) {
  auto& c = startRunning();
  enterDiags();
  send(readVoltages);
  SimHarness::runFor(0.5);
  std::string report = status()->data();
  ASSERT_EQ(report, "\nRail:1 Value:1.19995\nRail:2 Value:3.30005");

  // More failures in a row than the controller takes before it gives up.
  c.chip().faults().nackRequests(0x8B, 6);
  for (int i = 0; i < 6; ++i) {
    send(readVoltages);
    SimHarness::runFor(0.5);
    EXPECT_TRUE(acknowledged()) << i;
    EXPECT_EQ(status()->result(), Ucd9012DiagResult::failure) << i;
    EXPECT_EQ(status()->data(), report) << i;
  }
  clearBusLog();
  SimHarness::runFor(20);
  EXPECT_EQ(ops(), std::vector<Op>{});
  EXPECT_EQ(state("ucd0"), "diagsMode");
  EXPECT_EQ(logCount("HARDWARE_POWERCONTROLLER_COMMUNICATION_ERROR"), 0u);

  send(readVoltages);
  SimHarness::runFor(0.5);
  EXPECT_EQ(status()->result(), Ucd9012DiagResult::success);
  EXPECT_EQ(status()->data(), report);
}

TEST_F(DiagTest, ACommandWrittenBeforeDiagnosticsModeRunsOnEntry) {
  startRunning();
  send(nominal, {"1"});
  SimHarness::runFor(0.5);
  EXPECT_FALSE(acknowledged());
  clearBusLog();
  modeIs(OperationalMode::diagnostics);
  SimHarness::runFor(0.5);
  EXPECT_TRUE(acknowledged());
  EXPECT_EQ(status()->result(), Ucd9012DiagResult::success);
  EXPECT_EQ(ops(), (std::vector<Op>{{'W', 0x00, {0}}, {'W', 0x01, {0x80}}}));
}

TEST_F(DiagTest, AnAcknowledgedEpochIsNotRunAgainOnEntry) {
  startRunning();
  send(marginLow, {"5", "1"});
  status()->epochIs(epoch);
  auto writes = Kiv::make<StatusWrites>(status());
  clearBusLog();
  modeIs(OperationalMode::diagnostics);
  SimHarness::runFor(0.5);
  EXPECT_EQ(state("ucd0"), "diagsMode");
  for (auto const& op : ops()) EXPECT_NE(op.command, 0x26u) << op;
  EXPECT_TRUE(writes->writes.empty());
}

// Outside diagnostics mode the machine goes on serving, but the controller
// margins nothing up to its status check and reads nothing while it switches
// the outputs on: such a command is answered with a failure at once.
TEST_F(DiagTest, ACommandTheControllerCannotStartIsAnsweredWithAFailure) {
  struct Case {
    char const* state;
    Kiv::U32 heldCommand;  // the controller's transfer held on the wire
    Kiv::U32 code;
    std::vector<std::string> parameters;
  };
  Case const cases[] = {
      {"checkStatus", 0x79, marginLow, {"5", "1"}},
      {"initializing", 0x01, readVoltages, {}},
  };
  for (auto const& k : cases) {
    SCOPED_TRACE(k.state);
    if (!c) startRunning();
    enterDiags();
    c->chip().faults().delayRequests(3.0, 1, k.heldCommand);
    modeIs(OperationalMode::normal);
    ASSERT_TRUE(runUntilState("ucd0", k.state, 2));
    clearBusLog();
    send(k.code, k.parameters);
    EXPECT_TRUE(acknowledged());
    EXPECT_EQ(status()->result(), Ucd9012DiagResult::failure);
    SimHarness::runFor(0.2);
    for (auto const& op : ops()) EXPECT_TRUE(op.command != 0x26 && op.command != 0x8B) << op;
    ASSERT_TRUE(runUntilState("ucd0", "running", 30));
  }
  send(readVoltages);
  SimHarness::runFor(0.5);
  EXPECT_TRUE(acknowledged());
  EXPECT_EQ(status()->result(), Ucd9012DiagResult::success);
  EXPECT_EQ(status()->data(), "\nRail:1 Value:1.19995\nRail:2 Value:3.30005");
}

// A new epoch while the request of the last one is still on the wire: the
// transfers already made stand, but only the last command is answered.
TEST_F(DiagTest, OnlyTheLastCommandIsAnswered) {
  struct Case {
    char const* what;
    Kiv::U32 firstCode;
    std::vector<std::string> firstParameters;
    Kiv::U32 secondCode;
    std::vector<std::string> secondParameters;
    Ucd9012DiagResult result;
    std::string data;
  };
  std::string const report = "\nRail:1 Value:1.19995\nRail:2 Value:3.30005";
  Case const cases[] = {
      {"a read replaces a margin",
       marginLow,
       {"5", "1"},
       readVoltages,
       {},
       Ucd9012DiagResult::success,
       "\nRail:1 Value:1.13989\nRail:2 Value:3.30005"},
      {"a refusal is not overwritten by the read before it",
       readVoltages,
       {},
       marginLow,
       {"6", "1"},
       Ucd9012DiagResult::failure,
       "earlier"},
      {"a command that does nothing leaves the read to answer",
       readVoltages,
       {},
       0,
       {},
       Ucd9012DiagResult::success,
       report},
  };
  startRunning();
  enterDiags();
  for (auto const& k : cases) {
    SCOPED_TRACE(k.what);
    send(nominal, {"1"});
    SimHarness::runFor(0.5);
    status()->dataIs("earlier");
    auto writes = Kiv::make<StatusWrites>(status());
    c->chip().faults().delayRequests(2.0, 1);
    send(k.firstCode, k.firstParameters);
    SimHarness::runFor(0.1);
    send(k.secondCode, k.secondParameters);
    SimHarness::runFor(5);
    EXPECT_TRUE(acknowledged());
    EXPECT_EQ(status()->result(), k.result);
    EXPECT_EQ(status()->data(), k.data);
    auto epochs = std::count_if(writes->writes.begin(), writes->writes.end(),
                                [](std::string const& w) { return w.rfind("epoch", 0) == 0; });
    EXPECT_EQ(epochs, 1);
  }
}

// A client that removed the command entry or the status entry gets nothing
// run; the controller stays in diagnostics mode and the agent carries on.
TEST_F(DiagTest, WithoutItsCommandOrStatusEntryNothingIsRun) {
  startRunning();
  auto mode = c->config->diagModeConfig("ucd0");
  mode->diagCommandConfigIs(Kiv::Ptr<Ucd9012DiagConfig>());
  Kiv::traceLinesClear();
  enterDiags();
  SimHarness::runFor(0.5);
  EXPECT_EQ(tracesWith("ucd0: no diagnostics command or status entry, command not run").size(), 1u);
  EXPECT_EQ(ops(), std::vector<Op>{});
  modeIs(OperationalMode::normal);
  ASSERT_TRUE(runUntilState("ucd0", "running", 30));

  auto gone = status();
  c->status->diagStatusDel(Kiv::Name("ucd0"));
  mode->diagCommandConfigIs(Kiv::Name("ucd0"));
  enterDiags();
  Kiv::traceLinesClear();
  send(marginLow, {"5", "1"});
  SimHarness::runFor(0.5);
  EXPECT_EQ(tracesWith("ucd0: no diagnostics command or status entry, command not run").size(), 1u);
  EXPECT_EQ(ops(), std::vector<Op>{});
  EXPECT_NE(gone->epoch(), epoch);
  EXPECT_EQ(state("ucd0"), "diagsMode");
}

TEST_F(DiagTest, AControllerRemovedWithADiagnosticsRequestOnTheWireGoesCleanly) {
  auto& c = startRunning();
  enterDiags();
  c.chip().faults().delayRequests(2.0, 1);
  send(readVoltages);
  SimHarness::runFor(0.1);
  auto gone = status();
  auto writes = Kiv::make<StatusWrites>(gone);
  h.removeController("ucd0");
  SimHarness::runFor(5);
  // The read on the wire answers nobody, and the agent carries on without the controller.
  EXPECT_TRUE(writes->writes.empty());
  EXPECT_NE(gone->epoch(), epoch);
  auto root = Kiv::ptr_cast<Hardware::Ucd9012::Railmarshal::Root>(h.agent());
  ASSERT_TRUE(root && root->ucd9012Sm());
  EXPECT_FALSE(root->ucd9012Sm()->ucdCfg(Kiv::Name("ucd0")));
}

}  // namespace
}  // namespace RailmarshalTest
