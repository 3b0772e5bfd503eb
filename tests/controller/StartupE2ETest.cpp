// The start-up of each controller model: its state sequence, its firmware
// identification, its rail exponents and the decision on the requested
// controller state.
#include <map>
#include <set>

#include "ControllerFixture.h"

namespace RailmarshalTest {
namespace {

using ControllerState = Hardware::PowerController::ControllerState;
using PowerStatus = Hardware::PowerController::PowerStatus;

// Starts simulated controllers of the three kinds and follows them from waitForPsocInit to running
// or to another resting state. Each chip is prepared before start-up with its identification
// strings, rail modes, faulty bytes or delays, and the outcome is read back from the state
// changes, the published status, the traces and the bus records. The tests built on this fixture
// share its harness h for their whole run, while the tests of the power decision make a new
// harness for each case, so that every case begins with an empty state history.
class StartupTest : public ControllerTest {};

// The part of the road that the models have in common when power-on is requested without
// auto-start. A state added to or removed from it changes the expectation for all three.
std::vector<std::string> const powerOnTail = {"initializing", "updateVoltageLimits", "waitToCheckOutputVoltages",
                                              "sanity", "running"};

// Takes the head by value, so the tail is appended to a copy and the caller's list can be used
// again for the next model.
std::vector<std::string> sequence(std::vector<std::string> head) {
  head.insert(head.end(), powerOnTail.begin(), powerOnTail.end());
  return head;
}

TEST_F(StartupTest, EachModelRunsItsStartUpSequenceToRunning) {
  // The two heads differ in the last step: the UCD kinds pass through checkStatus before
  // initializing, the PSoC does not.
  std::vector<std::string> const ucdHead = {
      "waitForPsocInit", "readFirmwareInfo", "readConfig", "readReloadCause", "waitForControllerConfigState",
      "checkStatus"};
  std::vector<std::string> const psocHead = {"waitForPsocInit", "readFirmwareInfo", "readConfig", "readReloadCause",
                                             "waitForControllerConfigState"};
  h.addController(ucdPlan());
  auto u320 = ucd90320Plan();
  u320.address = 0x35;
  h.addController(u320);
  auto psoc = psocPlan();
  psoc.address = 0x40;
  h.addController(psoc);
  start();
  SimHarness::runFor(30);
  EXPECT_EQ(states("ucd0"), sequence(ucdHead));
  EXPECT_EQ(states("u320"), sequence(ucdHead));
  EXPECT_EQ(states("psoc0"), sequence(psocHead));
  for (auto const* name : {"ucd0", "u320", "psoc0"}) {
    auto& c = h.controller(name);
    EXPECT_EQ(c.status->powerStatus(), PowerStatus::running) << name;
    EXPECT_TRUE(c.status->psocInitDone()) << name;
    EXPECT_EQ(c.rail(1).status->hwStatus(), Environment::Power::HwStatus::ok) << name;
    // The tolerance is one step at exponent -12. 3.3 V is 13516.8 such steps, and the nearest
    // whole number, 13517, reads back as 3.30005 V.
    EXPECT_NEAR(c.rail(2).status->voltage(), 3.3, 1.0 / 4096) << name;
  }
  // Each state change is also a ring-buffer record.
  auto ring = SimHarness::glintlogRecords();
  // Exactly one record, so running was entered once and not left and entered again.
  EXPECT_EQ(std::count_if(ring.begin(), ring.end(),
                          [](Glintlog::Record const& r) { return r.text == "psoc0: state has changed to running"; }),
            1);
  // The record's message is declared once: every state change carries its one id.
  std::set<int> ids;
  // Other records in the ring have ids of their own and must not get into the set.
  for (auto const& r : ring)
    if (r.text.find(": state has changed to ") != std::string::npos) ids.insert(r.msgId);
  EXPECT_EQ(ids.size(), 1u);
  // A PSoC controller settles for 5 s before its first transfer; the others start at once.
  EXPECT_TRUE(SimHarness::traced("psoc0: Wait 5 sec for psoc to settle."));
  // front() on an empty list is undefined, so a controller that never touched the bus has to end
  // the test here.
  for (unsigned address : {0x34u, 0x35u, 0x40u}) ASSERT_FALSE(records(address).empty()) << address;
  EXPECT_GE(records(0x40).front().time - records(0x34).front().time, 5.0);
  EXPECT_NEAR(records(0x34).front().time, records(0x35).front().time, 0.05);
  // The identification reads take their whole blocks, count byte included:
  // DEVICE_ID and MFR_SERIAL of a UCD, MFR_DATE and MFR_SERIAL of a PSoC.
  using Lengths = std::map<unsigned, std::size_t>;
  // Both lengths are one count byte plus the text: 12 characters of serial number make 13, and 32
  // of device id make 33. The PSoC blocks hold 16 characters and so take 17.
  Lengths const ucdReads{{0x9E, 13}, {0xFD, 33}};
  for (auto [address, expected] :
       {std::pair{0x34u, ucdReads}, {0x35u, ucdReads}, {0x40u, Lengths{{0x9D, 17}, {0x9E, 17}}}}) {
    Lengths lengths;
    for (auto const& r : records(address))
      if (r.dir == Sim::Transfer::Dir::Read && (r.command == 0xFD || r.command == 0x9E || r.command == 0x9D))
        lengths.emplace(r.command, r.data.size());
    // The whole map is compared, so a missing read fails as well as a wrong length. emplace keeps
    // the first length seen for a command; a repeated read does not replace it.
    EXPECT_EQ(lengths, expected) << address;
  }
}

// The device id is split at the vertical bars: the first field is the model, the second the
// version, and a third is ignored. Without a bar the whole text is the model and the version is
// empty.
TEST_F(StartupTest, UcdIdentificationTakesModelAndVersionFromTheDeviceIdFields) {
  struct Case {
    char const* name;
    char const* deviceId;
    char const* model;
    char const* version;
  };
  Case const cases[] = {
      {"threeFields", "UCD90124|2.3.4|x", "UCD90124", "2.3.4"},
      {"twoFields", "UCD90160|1.0.0.0001", "UCD90160", "1.0.0.0001"},
      {"noSeparator", "UCD90120", "UCD90120", ""},
      {"emptyModel", "|9.9", "", "9.9"},
      // The whole 32-byte block: the version runs to its last byte.
      {"fullVersion", "UCD90120|1.2.3.45678901234567890", "UCD90120", "1.2.3.45678901234567890"},
  };
  unsigned address = 0x20;
  for (auto const& k : cases) {
    auto plan = ucdPlan(k.name);
    plan.address = address++;
    // Captures the case by value, so the callback does not depend on the loop variable.
    plan.prepare = [k](Controller& c) { c.ucd->deviceIdIs(k.deviceId); };
    h.addController(plan);
  }
  start();
  SimHarness::runFor(30);
  for (auto const& k : cases) {
    auto& c = h.controller(k.name);
    EXPECT_TRUE(SimHarness::traced(std::string(k.name) + ": ucd model name is " + k.model)) << k.name;
    EXPECT_EQ(c.status->firmwareVersion(), k.version) << k.name;
    // The serial number comes from a different command, so the shape of the device id must leave
    // it as it is.
    EXPECT_EQ(c.status->serialNumber(), "SIM000000001") << k.name;
    EXPECT_EQ(state(k.name), "running") << k.name;
  }
}

// Changes just the count byte of a block and leaves the text behind it intact, so each result
// shows how far the agent believes the count. A serial count below 12 shortens the text, 5 giving
// ABCDE and 0 an empty string; 16 and 200 still give the 12 characters that were read.
TEST_F(StartupTest, MalformedBlockCountsAreWarnedOrCutAndNeverOverrunTheBuffers) {
  struct Case {
    char const* name;
    unsigned command;
    unsigned count;
    char const* serial;  // the published serial number
  };
  Case const cases[] = {
      {"idCount40", 0xFD, 40, "ABCDEFGHIJKL"},
      {"idCount33", 0xFD, 33, "ABCDEFGHIJKL"},  // the bound itself: no warning
      {"serialCount5", 0x9E, 5, "ABCDE"},
      {"serialCount16", 0x9E, 16, "ABCDEFGHIJKL"},
      {"serialCount200", 0x9E, 200, "ABCDEFGHIJKL"},
      {"serialCount0", 0x9E, 0, ""},
  };
  unsigned address = 0x20;
  for (auto const& k : cases) {
    auto plan = ucdPlan(k.name);
    plan.address = address++;
    plan.prepare = [k](Controller& c) {
      c.ucd->serialIs("ABCDEFGHIJKL");
      // Offset 0 is the count byte, the first byte of the block.
      c.ucd->faults().patchRead(k.command, 0, {static_cast<std::uint8_t>(k.count)});
    };
    h.addController(plan);
  }
  start();
  SimHarness::runFor(30);
  for (auto const& k : cases) {
    auto& c = h.controller(k.name);
    EXPECT_EQ(c.status->serialNumber(), k.serial) << k.name;
    // Right even with a device id count of 40: the version is still found in the bytes that were
    // read.
    EXPECT_EQ(c.status->firmwareVersion(), "1.0.0.0000") << k.name;
    EXPECT_EQ(state(k.name), "running") << k.name;
  }
  // The limit counts the count byte too, 32 characters and 1, so 33 is accepted and 40 is
  // reported. The warning does not stop the start-up.
  EXPECT_TRUE(SimHarness::traced("idCount40: WARNING: firmware device id count greater than expected: 40 > 33"));
  EXPECT_FALSE(SimHarness::traced("idCount33: WARNING"));
}

// Uses a serial number of 16 characters, which fills the block, and a date of 10, which does not.
// The date's count is raised to 18, one over the 17 bytes read, and the date must still come out
// without anything after it.
TEST_F(StartupTest, PsocIdentificationPublishesDateAndSerialButNoModelOrVersion) {
  auto plan = psocPlan();
  plan.prepare = [](Controller& c) {
    c.psoc->mfrDateIs("2024-05-06");
    c.psoc->serialIs("0123456789ABCDEF");
    c.psoc->faults().patchRead(0x9D, 0, {18});
  };
  auto& c = h.addController(plan);
  start();
  SimHarness::runFor(30);
  EXPECT_EQ(c.status->mfrDate(), "2024-05-06");
  EXPECT_EQ(c.status->serialNumber(), "0123456789ABCDEF");
  EXPECT_EQ(c.status->firmwareVersion(), "");
  EXPECT_FALSE(SimHarness::traced("psoc0: ucd model name is"));
  EXPECT_TRUE(SimHarness::traced("psoc0: WARNING: firmware mfr date count greater than expected: 18 > 17"));
  EXPECT_EQ(state("psoc0"), "running");
}

// The exponent is the low five bits read as a signed number: 0x14 is 20, and 20 - 32 gives -12,
// while 0x0F stays 15. The last rail has a higher bit set, and 0x34 must give the same -12 as
// 0x14.
TEST_F(StartupTest, VoutModeGivesEachRailItsFiveBitExponent) {
  struct Case {
    unsigned rail;
    std::uint8_t voutMode;
    int exponent;
  };
  Case const cases[] = {{1, 0x14, -12}, {2, 0x17, -9}, {3, 0x1F, -1}, {4, 0x10, -16},
                        {5, 0x00, 0},   {6, 0x0F, 15}, {7, 0x34, -12}};
  auto plan = ucdPlan();
  plan.rails.clear();
  for (auto const& k : cases) plan.rails.push_back({k.rail, 0.0});
  plan.prepare = [&cases](Controller& c) {
    for (auto const& k : cases) c.chipRail(k.rail).voutMode = k.voutMode;
  };
  h.addController(plan);
  start();
  // Entering readReloadCause means that readConfig is over, so every rail's mode has been read by
  // then.
  ASSERT_TRUE(runUntilState("ucd0", "readReloadCause"));
  std::vector<std::string> expected;
  for (auto const& k : cases) expected.push_back("ucd0: Linear exponent is " + std::to_string(k.exponent));
  // Compared as a list, so the rails must also be read in the order of the plan, each once.
  EXPECT_EQ(tracesWith("Linear exponent is "), expected);
  // VOUT_MODE is a byte register: one byte read per rail, after its PAGE.
  std::vector<Op> reads, expectedReads;
  auto all = ops();
  // Starts at 1 because each match also takes the operation before it, which has to be the PAGE
  // write that selects the rail.
  for (std::size_t i = 1; i < all.size(); ++i)
    if (all[i].command == 0x20) reads.insert(reads.end(), {all[i - 1], all[i]});
  for (auto const& k : cases)
    expectedReads.insert(expectedReads.end(), {{'W', 0x00, {k.rail - 1}}, {'R', 0x20, {k.voutMode}}});
  EXPECT_EQ(reads, expectedReads);
}

// The requested controller state when start-up reaches the decision.
TEST(ControllerStateDecision, PicksTheFirstStateByRequestModelAndAutoStart) {
  struct Case {
    ControllerState requested;
    bool autoStart;
    ControllerKind kind;
    std::vector<std::string> after;  // states after waitForControllerConfigState
  };
  Case const cases[] = {
      {ControllerState::powerOn, false, ControllerKind::ucd9012, {"checkStatus", "initializing"}},
      {ControllerState::powerOn, false, ControllerKind::psoc, {"initializing", "updateVoltageLimits"}},
      {ControllerState::powerOn, true, ControllerKind::ucd9012, {"updateVoltageLimits", "waitToCheckOutputVoltages"}},
      {ControllerState::powerOn, true, ControllerKind::psoc, {"updateVoltageLimits", "waitToCheckOutputVoltages"}},
      {ControllerState::powerOff, false, ControllerKind::ucd9012, {"powerOff", "poweredOff"}},
      {ControllerState::powerOff, true, ControllerKind::ucd9012, {"poweredOff"}},
      {ControllerState::emergencyShutdown,
       false,
       ControllerKind::ucd90320,
       {"emergencyShutdown", "powerOff", "poweredOff"}},
      {ControllerState::unknown, false, ControllerKind::ucd9012, {}},
  };
  for (auto const& k : cases) {
    SimHarness h;
    auto plan = k.kind == ControllerKind::psoc       ? psocPlan("c")
                : k.kind == ControllerKind::ucd90320 ? ucd90320Plan("c")
                                                     : ucdPlan("c");
    plan.controllerState = k.requested;
    plan.autoStartPowerProgram = k.autoStart;
    h.addController(plan);
    h.start();
    h.reachSwitchover();
    SimHarness::runFor(30);
    std::vector<std::string> seen;
    for (auto const& s : SimHarness::stateChanges()) seen.push_back(s.state);
    auto decided = std::find(seen.begin(), seen.end(), "waitForControllerConfigState");
    // Needed before the next line: stepping past the end of the list would be undefined.
    ASSERT_NE(decided, seen.end());
    std::vector<std::string> after(decided + 1, seen.end());
    // The power-on roads go on to running: compare their first steps. An
    // unknown request must lead nowhere at all.
    if (!k.after.empty()) after.resize(std::min(after.size(), k.after.size()));
    EXPECT_EQ(after, k.after) << "request " << static_cast<int>(k.requested) << " autoStart " << k.autoStart;
  }
}

// A requested state that changes during start-up is not acted on there (the
// read under way goes on); the value current at the decision counts.
TEST(ControllerStateDecision, AChangeDuringStartUpWaitsForTheDecision) {
  struct Case {
    char const* state;
    ControllerKind kind;
    unsigned delayed;  // the command that holds the controller in the state
  };
  Case const cases[] = {
      {"waitForPsocInit", ControllerKind::psoc, 0},    {"readFirmwareInfo", ControllerKind::ucd9012, 0xFD},
      {"readConfig", ControllerKind::ucd9012, 0x20},   {"readReloadCause", ControllerKind::ucd9012, 0xEA},
      {"readReloadCause", ControllerKind::psoc, 0xF6},
  };
  std::vector<std::string> const startUp = {
      "waitForPsocInit", "readFirmwareInfo", "readConfig", "readReloadCause", "waitForControllerConfigState",
      "powerOff",        "poweredOff"};
  for (auto const& k : cases) {
    SCOPED_TRACE(std::string(k.state) + (k.kind == ControllerKind::psoc ? " psoc" : " ucd"));
    SimHarness h;
    auto plan = k.kind == ControllerKind::psoc ? psocPlan("c") : ucdPlan("c");
    plan.prepare = [&k](Controller& c) {
      // Two seconds on one request leave time to change the configuration while the read is still
      // under way.
      if (k.delayed) c.chip().faults().delayRequests(2.0, 1, k.delayed);
    };
    auto& c = h.addController(plan);
    h.start();
    h.reachSwitchover();
    double started = SimHarness::now();
    // Moves in steps of 0.01 s so that the state is caught soon after it is entered. The list is
    // tested for being empty first, as back() needs an element.
    while (SimHarness::stateChanges().empty() || SimHarness::stateChanges().back().state != k.state) {
      ASSERT_LT(SimHarness::now(), started + 10);
      SimHarness::runFor(0.01);
    }
    SimHarness::runFor(0.1);
    // Makes sure that the change below really falls inside the state; if the controller had moved
    // on, the case would prove nothing.
    ASSERT_EQ(SimHarness::stateChanges().back().state, k.state);
    c.config->controllerStateIs(ControllerState::powerOff);
    SimHarness::runFor(20);
    std::vector<std::string> seen;
    for (auto const& s : SimHarness::stateChanges()) seen.push_back(s.state);
    // The full history is compared, so an early jump to powerOff or a repeated state would show.
    // checkStatus is absent because it belongs to the power-on road.
    EXPECT_EQ(seen, startUp);
    EXPECT_EQ(c.status->powerStatus(), PowerStatus::poweredOff);
  }
}

// The stray configuration is ready, has a bus and gets a status entry, so its type is what keeps a
// controller from being made.
TEST_F(StartupTest, AConfigurationOfNoModelIsLeftAloneAndTheAgentStaysUp) {
  h.addController(ucdPlan());
  start();
  auto stray = Kiv::make<Hardware::Ucd9012::ControllerConfig>("stray");
  stray->configReadyIs(true);
  stray->busDescIs(h.controller("ucd0").config->busDesc());
  h.config()->controllerIs("stray", stray);
  h.status()->newController("stray");
  SimHarness::runFor(30);
  EXPECT_TRUE(stray->ready());
  EXPECT_TRUE(
      SimHarness::traced("stray: configuration type Hardware::Ucd9012::ControllerConfig matches no controller model"));
  EXPECT_TRUE(states("stray").empty());
  // The controller that was there before keeps running after the stray one has been turned down.
  EXPECT_EQ(state("ucd0"), "running");
}

// The status entry is there before the configuration, which arrives ready:
// nothing changes afterwards, so the controller sets itself up as it is made.
TEST_F(StartupTest, AReadyConfigurationWhoseStatusEntryCameFirstStartsAtOnce) {
  start();
  // The agent is already running when this entry appears, with no configuration to go with it yet.
  auto status = h.status()->newController("late");
  auto plan = ucdPlan("late");
  // Keeps the harness from making a second status entry; the one made above is handed to the
  // controller on the next line.
  plan.withStatus = false;
  h.addController(plan).status = status;
  ASSERT_TRUE(runUntilState("late", "running", 30));
  // Read through the entry made at the beginning, which shows that the controller publishes into
  // that one.
  EXPECT_EQ(status->powerStatus(), PowerStatus::running);
}

}  // namespace
}  // namespace RailmarshalTest
