// Smoke tests of the harness: the agent loads on the simulated board, mounts
// the directories the harness published, and waits for or skips the
// switchover stage as its instance asks.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "Korvel/Database.h"
#include "SimHarness.h"
#include "Stage/AgentConfig.h"
#include "Stage/Stage.h"

namespace RailmarshalTest {
namespace {

// The tests build on this plan: rail 1 at 1.0 V and rail 2 at 3.3 V, plus a reset pin and an
// EEPROM at 0x50. It sets no bus address and no rail names, so the checks for 0x34, "ucd0-rail1"
// and "ucd0-rail2" rest on what the harness fills in.
ControllerPlan ucdPlan() {
  ControllerPlan s;
  s.name = "ucd0";
  s.chipModel = "UCD90120";
  s.rails = {{1, 1.0}, {2, 3.3}};
  s.resetPin = true;
  s.kernelPanicEepromAddress = 0x50;
  return s;
}

// An empty mount table counts as failure; otherwise an agent that mounted nothing would pass,
// since the loop would find no bad entry.
bool allMountsSucceeded() {
  auto mounts = Korvel::database().mounts();
  for (auto const& m : mounts)
    if (m.status != Korvel::mountStatusSuccess) return false;
  return !mounts.empty();
}

TEST(SimHarness, SystemInstanceMountsThePublishedDirectoriesAndWaitsForTheStage) {
  SimHarness h;
  auto& c = h.addController(ucdPlan());
  h.start();
  ASSERT_TRUE(h.started());
  EXPECT_TRUE(allMountsSucceeded());
  // The agent mounted what the harness had published, not a fresh entity.
  EXPECT_EQ(Korvel::database().entity(h.configPath()), h.config());
  EXPECT_EQ(h.config()->controller("ucd0"), c.config);
  auto agentConfig = Korvel::database().entity("cell/1/stage/switchover/config/inputDir/BrennickCard");
  ASSERT_TRUE(agentConfig);
  // The event is fetched before the switchover and held, so the same object is seen incomplete
  // here and complete after the run.
  auto event = Kiv::ptr_cast<Stage::AgentConfig>(agentConfig)->event(switchoverStage);
  ASSERT_TRUE(event);
  EXPECT_FALSE(event->complete());

  // Logging goes on before the run, because the check at the end needs at least one successful
  // transfer to 0x34 in the log.
  h.busLogEnabledIs(true);
  h.reachSwitchover();
  h.runFor(30.0);
  EXPECT_TRUE(event->complete());
  EXPECT_GE(h.now(), 30.0);
  // The controller's bus descriptor leads to its simulated chip.
  auto log = h.busLog();
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](auto const& r) { return r.address == 0x34 && r.ok; }));
}

TEST(SimHarness, AControllerAddedToARunningAgentStartsOnceItsStatusEntryExists) {
  SimHarness h(AgentPlan::cell(2));
  h.start();
  h.runFor(5.0);
  auto plan = ucdPlan();
  plan.name = "late";
  // Only the configuration side is published at first, which lets the first 30 second run show
  // that configuration alone causes no state change.
  plan.withStatus = false;
  auto& c = h.addController(plan);
  h.runFor(30.0);
  auto changes = SimHarness::stateChanges();
  EXPECT_TRUE(std::none_of(changes.begin(), changes.end(), [](auto const& s) { return s.controller == "late"; }));

  double statusAt = h.now();
  h.addStatus("late");
  h.runFor(30.0);
  // The earlier result is a local copy, so it must be fetched again. The assertion after it guards
  // back() and front(), which are undefined on an empty container.
  changes = SimHarness::stateChanges();
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes.back().controller, "late");
  EXPECT_EQ(changes.back().state, "running");
  // The oldest recorded change is compared, so a start at any time before the status entry was
  // added would fail here.
  EXPECT_GE(changes.front().time, statusAt);
  EXPECT_EQ(c.rail(2).status->hwStatus(), Environment::Power::HwStatus::ok);
}

TEST(SimHarness, SettingsReachTheLoadedLibraryUntilTheAgentStops) {
  SimHarness h;
  EXPECT_THROW(
      {
        h.settingIs("noSuchSetting", "x");
        h.start();
      },
      std::invalid_argument);
  // This harness stays in scope to the end of the test, so it is stopped explicitly before the
  // second one is built.
  h.stop();
  SimHarness g;
  std::string chosen = g.sandboxFile("chosen");
  g.settingIs("reloadCauseDebugFile", chosen);
  g.start();
  // Holding the library keeps it mapped after the agent stops.
  void* library = dlopen(defaultPluginPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
  // RTLD_NOLOAD yields a handle only if the library is already loaded, so null means the agent did
  // not load it from this path.
  ASSERT_TRUE(library);
  // dlsym gives the address of the exported char* variable, hence the char**. Each call reads it
  // afresh, so the same lambda shows the values before and after the stop. A missing symbol gives
  // a text that fails the comparison.
  auto setting = [&](char const* name) {
    auto** variable = static_cast<char**>(dlsym(library, name));
    return variable ? std::string(*variable) : std::string("(not exported)");
  };
  EXPECT_EQ(setting("reloadCauseDebugFile"), chosen);
  // The other file settings default into the harness's own directory.
  EXPECT_EQ(setting("kernelPanicBackTraceFile"), g.sandboxFile("kernelPanicBackTraceFile"));
  EXPECT_EQ(setting("procKsymlookup"), g.sandboxFile("procKsymlookup"));
  g.stop();
  EXPECT_EQ(setting("reloadCauseDebugFile"), "/var/tmp/reloadCauseDebugFile");
  EXPECT_EQ(setting("kernelPanicBackTraceFile"), "/var/tmp/kernelPanicBackTrace");
  EXPECT_EQ(setting("procKsymlookup"), "/proc/ksymlookup");
  // Drops the reference taken by dlopen, after the last read through it.
  dlclose(library);
}

TEST(SimHarness, CellInstanceMountsTheCellPaths) {
  SimHarness h(AgentPlan::cell(3));
  EXPECT_EQ(h.configPath(), "hardware/cell/3/powercontroller/config/ucd90120");
  EXPECT_EQ(h.statusPath(), "hardware/cell/3/powercontroller/status/ucd90120");
  h.addController(ucdPlan());
  h.start();
  h.runFor(10.0);
  EXPECT_TRUE(allMountsSucceeded());
  EXPECT_EQ(Korvel::database().entity(h.statusPath()), h.status());
  EXPECT_TRUE(Korvel::database().entity("power/fuse/thermoPowerCtrl"));
}

TEST(SimHarness, BuildsTheBoardItIsAskedFor) {
  SimHarness h;
  auto plan = ucdPlan();
  plan.withStatus = false;
  auto& c = h.addController(plan);
  EXPECT_FALSE(c.status);
  EXPECT_EQ(c.config->modelName(), "UCD90120");
  EXPECT_TRUE(c.config->configReady());
  ASSERT_TRUE(c.config->busDesc());
  EXPECT_EQ(c.config->busDesc()->busName(), "bus0");
  EXPECT_EQ(h.board().bus("bus0").device(0x34), c.ucd);
  EXPECT_NEAR(c.chipRail(2).readVoutVolts(), 3.3, 1.0 / 4096);
  EXPECT_EQ(c.rail(2).config->voltageRailEnvStatus(), h.envStatus()->voltageRail("ucd0-rail2"));
  // The board wires the EEPROM's write protection to its Gpo, and the reset pin reads back its level.
  c.eepromWriteProtect->doClear();
  EXPECT_FALSE(c.eeprom->writeProtected());
  c.resetPinConfig->valueIs(0);
  EXPECT_EQ(c.resetPinStatus->value(), 0);
  h.addStatus("ucd0");
  EXPECT_EQ(h.status()->controller("ucd0"), c.status);
  EXPECT_THROW(h.addController(plan), std::invalid_argument);
  // A refused controller leaves nothing behind: the same plan under a free name and address goes in.
  auto clash = plan;
  clash.name = "ucd1";
  clash.rails[1].name = "ucd0-rail1";
  EXPECT_THROW(h.addController(clash), std::invalid_argument);
  clash.rails[1].name.clear();
  EXPECT_THROW(h.addController(clash), std::invalid_argument) << "bus address 0x34 is taken";
  clash.address = 0x35;
  clash.kernelPanicEepromAddress = 0x51;
  EXPECT_NO_THROW(h.addController(clash));

  h.removeController("ucd0");
  EXPECT_FALSE(h.config()->controller("ucd0"));
  EXPECT_FALSE(h.status()->controller("ucd0"));
  EXPECT_FALSE(h.board().bus("bus0").device(0x34));
  EXPECT_FALSE(h.board().bus("bus0").device(0x50));
  EXPECT_FALSE(h.envConfig()->voltageRail("ucd0-rail1"));
  EXPECT_FALSE(h.envStatus()->voltageRail("ucd0-rail1"));
  EXPECT_FALSE(h.gpioDir()->entry("ucd0-resetPin"));
  EXPECT_FALSE(h.gpioDir()->entry("ucd0-resetPinStatus"));
}

// As the platform publishes a controller: in the configuration's collection
// of all controllers and in its kind's own, and taken out of both.
TEST(SimHarness, EachKindIsPublishedInItsOwnCollectionToo) {
  SimHarness h;
  ControllerPlan plans[3] = {ucdPlan(), ucdPlan(), ucdPlan()};
  plans[1].name = "u320";
  plans[1].kind = ControllerKind::ucd90320;
  plans[1].chipModel = "UCD90320";
  plans[1].address = 0x35;
  plans[1].kernelPanicEepromAddress = 0x51;
  plans[2].name = "psoc0";
  plans[2].kind = ControllerKind::psoc;
  plans[2].chipModel.clear();
  plans[2].address = 0x36;
  plans[2].kernelPanicEepromAddress = 0x52;
  for (auto const& p : plans) h.addController(p);
  auto const& cfg = *h.config();
  auto published = [&](Kiv::Name const& n) {
    return std::vector<bool>{bool(cfg.realUcd9012Controller(n)), bool(cfg.realUcd9032Controller(n)),
                             bool(cfg.realPsocController(n))};
  };
  EXPECT_EQ(cfg.realUcd9012Controller("ucd0"), cfg.controller("ucd0"));
  EXPECT_EQ(cfg.realUcd9032Controller("u320"), cfg.controller("u320"));
  EXPECT_EQ(cfg.realPsocController("psoc0"), cfg.controller("psoc0"));
  EXPECT_EQ(published("ucd0"), (std::vector<bool>{true, false, false}));
  EXPECT_EQ(published("u320"), (std::vector<bool>{false, true, false}));
  EXPECT_EQ(published("psoc0"), (std::vector<bool>{false, false, true}));
  for (auto const& p : plans) {
    h.removeController(p.name);
    EXPECT_EQ(published(p.name), (std::vector<bool>{false, false, false})) << p.name;
  }
}

// A plan the harness refuses is refused before anything is built: no chip on
// the bus, no configuration, and the rails of the controller already there
// untouched; the plan put right then goes in at the same address.
TEST(SimHarness, ARefusedPlanLeavesNothingBehind) {
  struct Case {
    char const* what;
    void (*spoil)(ControllerPlan&);
  };
  Case const cases[] = {
      {"a rail name in use", [](ControllerPlan& p) { p.rails[1].name = "ucd0-rail1"; }},
      {"two rails of one name", [](ControllerPlan& p) { p.rails[0].name = p.rails[1].name = "shared"; }},
      {"a repeated rail id", [](ControllerPlan& p) { p.rails[1].id = p.rails[0].id; }},
      {"a rail id beyond a byte", [](ControllerPlan& p) { p.rails[1].id = 256; }},
      {"the EEPROM at the chip's address", [](ControllerPlan& p) { p.kernelPanicEepromAddress = p.address; }},
      {"an address beyond 7 bits", [](ControllerPlan& p) { p.kernelPanicEepromAddress = 0x80; }},
      {"an unknown chip model", [](ControllerPlan& p) { p.chipModel = "UCD1"; }},
  };
  for (auto const& k : cases) {
    SCOPED_TRACE(k.what);
    SimHarness h;
    auto& first = h.addController(ucdPlan());
    auto firstRail = h.envConfig()->voltageRail("ucd0-rail1");
    auto plan = ucdPlan();
    plan.name = "ucd1";
    plan.address = 0x35;
    plan.kernelPanicEepromAddress = 0x51;
    auto good = plan;
    k.spoil(plan);
    EXPECT_ANY_THROW(h.addController(plan));
    EXPECT_FALSE(h.config()->controller("ucd1"));
    EXPECT_FALSE(h.board().bus("bus0").device(0x35));
    EXPECT_FALSE(h.board().bus("bus0").device(0x51));
    EXPECT_EQ(h.envConfig()->voltageRail("ucd0-rail1"), firstRail);
    EXPECT_EQ(first.rail(1).config->voltageRailEnvConfig(), firstRail);
    EXPECT_NO_THROW(h.addController(good));
  }
}

// A rail configured past the chip's last page is built without a chip rail
// (the agent leaves it out of every transfer); the chip keeps its pages.
TEST(SimHarness, ARailPastTheChipsLastPageHasNoChipRail) {
  SimHarness h;
  auto plan = ucdPlan();
  auto& c = h.addController(plan);
  std::size_t pages = c.chip().pageCount();
  auto beyond = ucdPlan();
  beyond.name = "ucd1";
  beyond.address = 0x35;
  beyond.kernelPanicEepromAddress.reset();
  beyond.rails = {RailPlan(static_cast<unsigned>(pages), 1.2), RailPlan(static_cast<unsigned>(pages + 1), 1.2)};
  auto& d = h.addController(beyond);
  EXPECT_EQ(d.rails.size(), 2u);
  EXPECT_EQ(d.chip().pageCount(), pages);
  EXPECT_NEAR(d.chip().rail(static_cast<std::uint8_t>(pages - 1)).nominalVolts, 1.2, 1e-9);
}

// The bus log of a board of several buses is one log in time order.
TEST(SimHarness, TheBusLogMergesTheBusesInTimeOrder) {
  SimHarness h{AgentPlan::cell(1)};
  auto a = ucdPlan();
  a.kernelPanicEepromAddress.reset();
  auto b = a;
  b.name = "ucd1";
  b.bus = "bus1";
  h.addController(a);
  h.addController(b);
  h.busLogEnabledIs(true);
  h.start();
  SimHarness::runFor(10);
  auto log = h.busLog();
  std::set<std::string> buses;
  for (auto const& r : log) buses.insert(r.bus);
  EXPECT_EQ(buses, (std::set<std::string>{"bus0", "bus1"}));
  EXPECT_TRUE(std::is_sorted(log.begin(), log.end(), [](auto const& x, auto const& y) { return x.time < y.time; }));
}

// The highest 7-bit address and the highest rail id are the plan's to use.
TEST(SimHarness, ThePlanMayUseTheHighestAddressAndRailId) {
  SimHarness h;
  auto plan = ucdPlan();
  plan.address = 0x7F;
  plan.kernelPanicEepromAddress = 0x7E;
  plan.rails = {{1, 1.0}, {255, 1.0}};
  auto& c = h.addController(plan);
  EXPECT_EQ(h.board().bus("bus0").device(0x7F), c.ucd);
  EXPECT_TRUE(h.board().bus("bus0").device(0x7E));
  EXPECT_TRUE(c.config->voltageRail(255));
}

TEST(SimHarness, EachHarnessStartsFromAnEmptyProcessState) {
  {
    // The inner scope destroys this harness before the next is built, after it has left mounts and
    // a reached stage to clean up.
    SimHarness h;
    h.addController(ucdPlan());
    h.start();
    h.reachSwitchover();
    h.runFor(5.0);
  }
  // This one is never started, so anything found below would be left over from the first.
  SimHarness h;
  EXPECT_TRUE(Korvel::database().mounts().empty());
  EXPECT_TRUE(SimHarness::traces().empty());
  EXPECT_TRUE(SimHarness::logs().empty());
  EXPECT_FALSE(Stage::reached(switchoverStage));
  EXPECT_TRUE(h.controllers().empty());
}

// A policy or observer an earlier test left set would hide the new harness's
// messages or send them elsewhere.
TEST(SimHarness, EachHarnessForgetsTheLogPolicyAndObserverLeftSet) {
  Kiv::LogHandle message("TEST_HARNESS_MESSAGE", 3, "%s", "", "", 0.0, 1.0, 0);
  int observed = 0;
  Kiv::logPolicyIs([](Kiv::LogHandle const&, std::uint64_t) { return false; });
  Kiv::logObserverIs([&](Kiv::LogRecord const&) { ++observed; });
  SimHarness h;
  Kiv::logMessage(message, "now");
  ASSERT_EQ(SimHarness::logs().size(), 1u);
  EXPECT_EQ(SimHarness::logs()[0].text, "now");
  EXPECT_EQ(observed, 0);
}

}  // namespace
}  // namespace RailmarshalTest
