/*
 * Starts the agent against an in-memory database and checks what it mounts, when it creates its
 * top-level machine, and how that machine keeps its controllers in step with the configuration
 * directory. Each test arranges names, environment variables or directory entries first, because
 * start() reads them, then inspects the returned root. Besides object state, the tests count trace
 * lines, which show how often a step ran. Those lines accumulate until traceLinesClear(), so a
 * test that counts the effect of one action clears them just before it. The last test needs no
 * agent and compares the log message catalogue with its expected texts.
 */
#include <dlfcn.h>

#include <algorithm>

#include "AgentFixture.h"
#include "Hardware/Ucd9012/Config.h"
#include "Hardware/Ucd9012/ControllerStatus.h"
#include "Railmarshal/LogCatalogue.h"
#include "Railmarshal/ReloadCausePublisher.h"
#include "SmbusClient/SmbusDir.h"

namespace Railtest {
namespace {

using Hardware::Ucd9012::Config;
using Hardware::Ucd9012::ControllerStatus;
using Hardware::Ucd9012::Status;
using Hardware::Ucd9012::Ucd9012ControllerConfig;

// The part of a mount that the tests compare. How the mount is closed is left out, since mounts()
// checks that itself for each mount.
struct MountRow {
  std::string path, type, mode;
};

// Every mount the agent makes is closed asynchronously: a synchronous close
// would hold the event loop until the database answered.
std::vector<MountRow> mounts() {
  std::vector<MountRow> out;
  for (auto const& r : Korvel::database().mounts()) {
    // This has to be EXPECT: ASSERT returns without a value, which a function returning a vector
    // cannot do. A failure is reported with its path and the row is still collected.
    EXPECT_FALSE(r.syncClose) << r.mount.path;
    out.push_back({r.mount.path, r.mount.typeName, r.mount.mode});
  }
  return out;
}

// Lets EXPECT_EQ compare whole vectors of rows. Vectors compare position by position, so a mount
// made out of order fails just as a missing one does.
bool operator==(MountRow const& a, MountRow const& b) {
  return a.path == b.path && a.type == b.type && a.mode == b.mode;
}
// gtest finds this by argument-dependent lookup, so it must stay in the namespace of MountRow.
// Without it a failed comparison would print the rows as raw bytes.
void PrintTo(MountRow const& r, std::ostream* os) { *os << r.path << " " << r.type << " " << r.mode; }

class InstanceTest : public AgentFixture {};

// The name has no "system" in it, which makes this a cell instance. The number 3 comes back in
// four of the nine paths: controller configuration, controller status, stage configuration and PCI
// device status.
TEST_F(InstanceTest, CellInstanceMountsNineInOrder) {
  RM::Root* root = start("Railmarshal-cell", 3);
  ASSERT_NE(root, nullptr);
  EXPECT_FALSE(root->system());
  std::vector<MountRow> expected = {
      {"hardware/cell/3/powercontroller/config/ucd90120", "Hardware::Ucd9012::Config", "fw"},
      {"hardware/cell/3/powercontroller/status/ucd90120", "Hardware::Ucd9012::Status", "fw"},
      {"hardware/gpio/config", "Kiv::Dir", "wi"},
      {"environment/power/config", "Environment::Power::Config", "r"},
      {"environment/power/status", "Environment::Power::Status", "fw"},
      {"power/fuse/thermoPowerCtrl", "Power::SoftwareFuse", "r"},
      {"cell/3/stage/switchover/config/inputDir/BrennickCard", "Stage::AgentConfig", "wcf"},
      {"cell/3/hardware/pciDeviceStatusDir", "Hardware::PciDeviceStatusDir", "r"},
      {"hardware/entmib", "EntityMib::Status", "r"},
  };
  EXPECT_EQ(mounts(), expected);
  // A cell instance starts its state machine at once, with the fuse.
  ASSERT_TRUE(root->ucd9012Sm());
  EXPECT_TRUE(root->ucd9012Sm()->thermoPowerFuse());
  EXPECT_FALSE(root->ucd9012Sm()->system());
  EXPECT_EQ(traces("Railmarshal: doMountsComplete").size(), 1u);
}

// Compared with a cell instance, the fuse and the PCI device status directory are missing, hence
// seven mounts instead of nine. The controller paths carry no cell number; only the stage path
// still does (cell/5). Until the stage is reached, the switchover machine exists alone.
TEST_F(InstanceTest, SystemInstanceMountsSevenAndWaitsForTheStage) {
  RM::Root* root = start("Railmarshal-system", 5);
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(root->system());
  std::vector<MountRow> expected = {
      {"hardware/powercontroller/config/ucd90120", "Hardware::Ucd9012::Config", "w"},
      {"hardware/powercontroller/status/ucd90120", "Hardware::Ucd9012::Status", "w"},
      {"hardware/gpio/config", "Kiv::Dir", "wi"},
      {"environment/power/config", "Environment::Power::Config", "r"},
      {"environment/power/status", "Environment::Power::Status", "w"},
      {"cell/5/stage/switchover/config/inputDir/BrennickCard", "Stage::AgentConfig", "wcf"},
      {"hardware/entmib", "EntityMib::Status", "r"},
  };
  EXPECT_EQ(mounts(), expected);
  EXPECT_FALSE(root->ucd9012Sm());
  EXPECT_TRUE(root->ucd9012SsoSm());

  // The loop runs before the test looks, so it does not matter whether the machine is made inside
  // reach() or by an event that follows it.
  Stage::reach("CardPowerAgents");
  Kiv::eventLoop().runFor(0.1);
  ASSERT_TRUE(root->ucd9012Sm());
  // Holding this pointer keeps the first machine alive, so the equality after the second reach()
  // means the same object and not a new one at a reused address.
  auto first = root->ucd9012Sm();
  EXPECT_TRUE(first->system());
  EXPECT_FALSE(first->thermoPowerFuse());
  EXPECT_EQ(traces("virtual void Hardware::Ucd9012::Railmarshal::Ucd9012SsoSm::createSm()").size(), 1u);

  Stage::reach("CardPowerAgents");  // reached again: the machine stays
  Kiv::eventLoop().runFor(0.1);
  EXPECT_EQ(root->ucd9012Sm(), first);

  // The switchover machine too is kept for equal values and replaced for others.
  auto sso = root->ucd9012SsoSm();
  ASSERT_TRUE(sso);
  EXPECT_EQ(root->ucd9012SsoSmIs(sso->redundancyStatus(), sso->eventConfig(), "CardPowerAgents", root), sso);
  EXPECT_EQ(root->ucd9012SsoSm(), sso);
  // Only the stage name differs from the call before, so this one value is enough to have the
  // switchover machine replaced.
  auto other = root->ucd9012SsoSmIs(sso->redundancyStatus(), sso->eventConfig(), "OtherStage", root);
  EXPECT_FALSE(other == sso);
  EXPECT_EQ(root->ucd9012SsoSm(), other);
}

// An instance name and whether the agent should take it for a system instance.
struct NameCase {
  char const* korvelName;
  bool system;
};

class SystemNameTest : public AgentFixture, public ::testing::WithParamInterface<NameCase> {};

// The mount count is checked along with the flag, because the same decision selects the mount
// list: seven for a system instance, nine for a cell.
TEST_P(SystemNameTest, SystemWhenTheNameContainsSystem) {
  RM::Root* root = start(GetParam().korvelName);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->system(), GetParam().system);
  EXPECT_EQ(mounts().size(), GetParam().system ? 7u : 9u);
}

// The true cases put "system" alone, at the start, in the middle and at the end of the name.
// "System" and "RailSystem" show that case matters, and "syst" that a part of the word is not
// enough.
INSTANTIATE_TEST_SUITE_P(Names, SystemNameTest,
                         ::testing::Values(NameCase{"system", true}, NameCase{"systemRail", true},
                                           NameCase{"railsystemagent", true}, NameCase{"Railmarshal-system", true},
                                           NameCase{"System", false}, NameCase{"RailSystem", false},
                                           NameCase{"syst", false}, NameCase{"Railmarshal", false}));

class SettingsTest : public AgentFixture {};

// The presence of the dontDieOnDisconnect key decides, not its value: "false" and an empty string
// both turn dieOnDisconnect off, while an unrelated key leaves it on.
TEST_F(SettingsTest, SmbusClientFollowsTheAgent) {
  struct Case {
    std::map<Kiv::String8, Kiv::String8> extra;
    bool dieOnDisconnect;
  };
  for (auto const& c : {Case{{}, true}, Case{{{"dontDieOnDisconnect", "false"}}, false},
                        Case{{{"dontDieOnDisconnect", ""}}, false}, Case{{{"other", "1"}}, true}}) {
    // gtest has run SetUp once before the body; it is run again so that each case begins with a
    // fresh fixture. The host.reset() at the end of the pass removes this case's agent before the
    // next one starts.
    SetUp();
    start("Railmarshal-cell", 1, c.extra);
    auto smbus = Kiv::singletonFind<SmbusClient::SmbusDir>();
    ASSERT_TRUE(smbus);
    EXPECT_EQ(smbus->dieOnDisconnect(), c.dieOnDisconnect);
    EXPECT_EQ(smbus->clientBaseName(), "Railmarshal-cell");
    EXPECT_EQ(smbus->sysname(), "sysdb");
    host.reset();
  }
}

// Three agents run one after another, since the environment has to be in place before start(). By
// default the file name has a %d in it; with GLINTLOGDIR set, the name is fixed.
TEST_F(SettingsTest, GlintlogFileFollowsTheEnvironment) {
  start("cell");
  ASSERT_NE(Glintlog::theTraceFile, nullptr);
  EXPECT_EQ(Glintlog::theTraceFile->fileName(), "Railmarshal-%d.glg");
  for (auto entries : Glintlog::theTraceFile->sizes().entries) EXPECT_EQ(entries, 8u);
  EXPECT_EQ(Glintlog::theTraceFile->logDir(), "");
  EXPECT_EQ(Glintlog::theTraceFile->flags(), 0);
  EXPECT_EQ(Glintlog::theTraceFile->lineWidth(), 80);
  host.reset();

  SetUp();
  setenv("GLINTLOGDIR", "/tmp", 1);
  start("cell");
  ASSERT_NE(Glintlog::theTraceFile, nullptr);
  EXPECT_EQ(Glintlog::theTraceFile->fileName(), "Railmarshal.glg");
  host.reset();

  SetUp();
  setenv("GLINTLOG_DISABLE", "", 1);  // set, even empty, disables tracing
  start("cell");
  EXPECT_EQ(Glintlog::theTraceFile, nullptr);
  // The environment belongs to the whole process, so a variable left set would also disable
  // tracing for later tests run in the same process.
  unsetenv("GLINTLOG_DISABLE");
}

TEST_F(SettingsTest, ExportedSettingsHaveTheirDefaults) {
  start("cell");
  // dlsym looks the variables up by their plain names, so they must stay exported under exactly
  // these names. It returns the address of the variable, not its value, which is why the result is
  // a char** and is dereferenced once below.
  auto** ksym = static_cast<char**>(dlsym(RTLD_DEFAULT, "procKsymlookup"));
  auto** debug = static_cast<char**>(dlsym(RTLD_DEFAULT, "reloadCauseDebugFile"));
  ASSERT_NE(ksym, nullptr);
  ASSERT_NE(debug, nullptr);
  EXPECT_STREQ(*ksym, "/proc/ksymlookup");
  EXPECT_STREQ(*debug, "/var/tmp/reloadCauseDebugFile");
}

// The root's own name, not the library's, names its trace lines and trace file.
TEST_F(SettingsTest, RootNamePrefixesItsTracesAndNamesTheTraceFile) {
  // Set before start(), and different from the instance name "cell", so the checks can tell which
  // of the two names ends up in the traces and the file name.
  rootName = "PowerAgent7";
  start("cell");
  EXPECT_EQ(traces("PowerAgent7: doMountsComplete").size(), 1u);
  EXPECT_TRUE(traces("Railmarshal: doMountsComplete").empty());
  ASSERT_NE(Glintlog::theTraceFile, nullptr);
  EXPECT_EQ(Glintlog::theTraceFile->fileName(), "PowerAgent7-%d.glg");
}

class MountFailureTest : public AgentFixture {};

TEST_F(MountFailureTest, FailedMountStartsNothingAndSaysWhy) {
  // This is the last of a cell instance's nine mounts, so one refusal is enough to keep the
  // machine from being made even when the other paths are not refused. The root itself still comes
  // up.
  Korvel::database().pathRefusedIs("hardware/entmib", true);
  RM::Root* root = start("cell");
  ASSERT_NE(root, nullptr);
  EXPECT_FALSE(root->ucd9012Sm());
  EXPECT_EQ(traces("controllers not started").size(), 1u);
}

// A machine that lacks one of its directories starts nothing, says which, and goes cleanly.
TEST_F(MountFailureTest, MachineWithoutADirectoryStartsNothingAndGoesCleanly) {
  struct Case {
    bool config, status;
    char const* said;
  } const cases[] = {
      {false, true, "no configuration directory: controllers not started"},
      {true, false, "no status directory: controllers not started"},
      {false, false, "no configuration directory: controllers not started"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.said);
    // Two cases expect the same text, so without clearing, the third would count the line of the
    // first as well.
    Kiv::traceLinesClear();
    auto cfg = c.config ? Kiv::make<Config>(Kiv::Name("config")) : Kiv::Ptr<Config>();
    // One controller is configured, so the case with only the status directory missing has
    // something that could have been started.
    if (cfg) cfg->newController<Ucd9012ControllerConfig>(Kiv::Name("ucd1"));
    auto status = c.status ? Kiv::make<Status>(Kiv::Name("status")) : Kiv::Ptr<Status>();
    auto sm = RM::RailmarshalStateMachine::RailmarshalStateMachineIs(cfg, status, nullptr, nullptr, false, nullptr);
    EXPECT_FALSE(sm->reloadCausePublisher());
    EXPECT_EQ(traces(c.said).size(), 1u);
    EXPECT_TRUE(traces("handleInitialized").empty());
    // Releases the machine while its directories still exist, making the destruction of a machine
    // that never started part of the case.
    sm = nullptr;
  }
}

// The top-level machine keeps one controller object per configured controller.
class ControllerCollectionTest : public AgentFixture {
 protected:
  // The directories must exist before a test calls start(), so that controllers added up to then
  // are there when the agent mounts them. The tests start the agent without a cell number, so the
  // 3 here has to agree with the default cell.
  void SetUp() override {
    AgentFixture::SetUp();
    cfg = Korvel::database().newEntity<Config>(cellConfigPath(3));
    status = Korvel::database().newEntity<Status>(cellStatusPath(3));
  }
  // Works both before and after start(): earlier controllers are picked up when the machine
  // starts, later ones through the directory's notification.
  Kiv::Ptr<Ucd9012ControllerConfig> add(std::string const& name) {
    return cfg->newController<Ucd9012ControllerConfig>(Kiv::Name(name));
  }
  // Dereferences without a check, so a test must first assert that both root and its machine
  // exist.
  RM::RailmarshalStateMachine& sm() { return *root->ucd9012Sm(); }
  Kiv::Ptr<Config> cfg;
  Kiv::Ptr<Status> status;
  RM::Root* root = nullptr;
};

TEST_F(ControllerCollectionTest, OneEntryPerControllerThroughChanges) {
  add("ucd1");
  add("ucd2");
  root = start("cell");
  ASSERT_TRUE(root && root->ucd9012Sm());
  EXPECT_EQ(sm().ucdCfg().size(), 2u);
  EXPECT_TRUE(sm().reloadCausePublisher());
  EXPECT_EQ(traces("In the top level handleInitialized").size(), 1u);

  // No event loop runs between this and the next check, so the machine must take up the new
  // controller within the call itself.
  add("ucd3");
  EXPECT_EQ(sm().ucdCfg().size(), 3u);

  // A same-named object re-binds the entry: same controller, new configuration.
  auto before = sm().ucdCfg(Kiv::Name("ucd1"));
  auto replacement = add("ucd1");
  EXPECT_EQ(sm().ucdCfg(Kiv::Name("ucd1")), before);
  EXPECT_EQ(before->ucdCfg(), replacement);

  Kiv::traceLinesClear();
  // Holding the entry keeps it alive after the machine drops it, so its deletion mark can still be
  // read.
  auto gone = sm().ucdCfg(Kiv::Name("ucd2"));
  cfg->controllerDel(Kiv::Name("ucd2"));
  EXPECT_EQ(sm().ucdCfg().size(), 2u);
  EXPECT_FALSE(sm().ucdCfg(Kiv::Name("ucd2")));
  EXPECT_TRUE(gone->kivMarkedForDeletion());
  EXPECT_EQ(traces("ucd2: doCleanup").size(), 1u);
  EXPECT_EQ(traces("ucd1: doCleanup").size(), 0u);
}

// Removing every controller at once cleans each one once and leaves it a
// zombie that no longer points at the machine; the configuration stays.
TEST_F(ControllerCollectionTest, RemovingAllCleansEachControllerOnce) {
  add("ucd1");
  add("ucd2");
  root = start("cell");
  ASSERT_TRUE(root && root->ucd9012Sm());
  // Copied out beforehand because the machine's collection is empty after ucdCfgDelAll(), and the
  // entries would otherwise be gone before they could be examined.
  std::vector<Kiv::Ptr<RM::RailmarshalStateMachine::KivUcdCfg>> entries;
  for (auto const& [name, entry] : sm().ucdCfg()) entries.push_back(entry);
  Kiv::traceLinesClear();
  sm().ucdCfgDelAll();
  EXPECT_TRUE(sm().ucdCfg().empty());
  for (auto const& entry : entries) {
    SCOPED_TRACE(entry->name());
    EXPECT_TRUE(entry->kivMarkedForDeletion());
    EXPECT_FALSE(entry->railmarshalStateMachine());
  }
  EXPECT_EQ(traces("ucd1: doCleanup").size(), 1u);
  EXPECT_EQ(traces("ucd2: doCleanup").size(), 1u);
  EXPECT_EQ(cfg->controller().size(), 2u);
}

TEST_F(ControllerCollectionTest, StatusEntryCreatedLateReachesItsController) {
  add("ucd1");
  root = start("cell");
  ASSERT_TRUE(root && root->ucd9012Sm());
  Kiv::traceLinesClear();
  status->newController<ControllerStatus>(Kiv::Name("ucd1"));
  // No controller of this name is configured, yet its status entry is traced too: the handler runs
  // for status entries whether or not a controller matches.
  status->newController<ControllerStatus>(Kiv::Name("stranger"));
  EXPECT_EQ(traces("ucd1: handleUcd9012Status").size(), 1u);
  EXPECT_EQ(traces("stranger: handleUcd9012Status").size(), 1u);
}

TEST_F(ControllerCollectionTest, MainControllerMarksThePlatformAtStartOnly) {
  add("ucd1")->isMainControllerIs(true);
  root = start("cell");
  ASSERT_TRUE(root);
  EXPECT_TRUE(root->isTollvikPlatform());
  // Removing the main controller does not take the mark back; once set at start, it stays.
  cfg->controllerDel(Kiv::Name("ucd1"));
  EXPECT_TRUE(root->isTollvikPlatform());
}

TEST_F(ControllerCollectionTest, MainControllerAddedLaterDoesNotMarkThePlatform) {
  add("ucd1");
  root = start("cell");
  ASSERT_TRUE(root && root->ucd9012Sm());
  // Built by hand instead of with add(), so that the main-controller flag is already set when the
  // machine hears of the object. Otherwise the platform could stay unmarked merely because the
  // flag came later.
  auto late = Kiv::make<Ucd9012ControllerConfig>(Kiv::Name("late"));
  late->isMainControllerIs(true);
  cfg->controllerIs(Kiv::Name("late"), late);
  ASSERT_TRUE(sm().ucdCfg(Kiv::Name("late")));
  EXPECT_FALSE(root->isTollvikPlatform());
}

// Switched off and on, the machine takes its publisher and every controller along.
TEST_F(ControllerCollectionTest, NotificationSwitchReachesEveryEntry) {
  add("ucd1");
  add("ucd2");
  add("ucd3");
  root = start("cell");
  ASSERT_TRUE(root && root->ucd9012Sm());
  ASSERT_EQ(sm().ucdCfg().size(), 3u);
  ASSERT_TRUE(sm().reloadCausePublisher());
  // Off comes first because the machine is listening after start, so both passes are real changes
  // and the last leaves it listening again.
  for (bool on : {false, true}) {
    SCOPED_TRACE(on);
    sm().hasNotificationActiveIs(on);
    EXPECT_EQ(sm().reloadCausePublisher()->hasNotificationActive(), on);
    for (auto const& [name, entry] : sm().ucdCfg()) EXPECT_EQ(entry->hasNotificationActive(), on) << name;
  }
}

// Changes made while the machine was not listening are caught up by the
// directory's whole-collection notification: new controllers come, gone ones go.
TEST_F(ControllerCollectionTest, WholeCollectionNotificationResynchronises) {
  add("ucd1");
  add("ucd2");
  root = start("cell");
  ASSERT_TRUE(root && root->ucd9012Sm());
  sm().hasNotificationActiveIs(false);
  add("ucd3");
  cfg->controllerDel(Kiv::Name("ucd1"));
  sm().hasNotificationActiveIs(true);
  // These two assertions show that switching notifications on does not catch up by itself: ucd1 is
  // still held and ucd3 still unknown until controllerNotifyAll().
  ASSERT_TRUE(sm().ucdCfg(Kiv::Name("ucd1")));
  ASSERT_FALSE(sm().ucdCfg(Kiv::Name("ucd3")));
  Kiv::traceLinesClear();
  cfg->controllerNotifyAll();
  std::vector<std::string> names;
  for (auto const& [name, entry] : sm().ucdCfg()) names.push_back(name);
  // Sorted so that the comparison does not depend on the order in which the collection is walked.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"ucd2", "ucd3"}));
  EXPECT_EQ(traces("ucd1: doCleanup").size(), 1u);
  EXPECT_EQ(traces("ucd2: doCleanup").size(), 0u);
}

TEST_F(ControllerCollectionTest, ShutDownCleansEachControllerOnceBeforeDestroyingIt) {
  add("ucd1");
  add("ucd2");
  add("ucd3");
  root = start("cell");
  ASSERT_TRUE(root && root->ucd9012Sm());
  Kiv::traceLinesClear();
  host->stop();
  // The total covers every controller's cleanup line, so three here plus one per name below rules
  // out both a repeat and a cleanup of anything else.
  EXPECT_EQ(traces(": doCleanup").size(), 3u);
  for (char const* n : {"ucd1", "ucd2", "ucd3"}) EXPECT_EQ(traces(std::string(n) + ": doCleanup").size(), 1u);
}

TEST_F(ControllerCollectionTest, NullControllerIsRefusedWithTheFrameworkText) {
  root = start("cell");
  ASSERT_TRUE(root && root->ucd9012Sm());
  try {
    sm().ucdCfgIs(Kiv::Ptr<Hardware::Ucd9012::ControllerConfig>());
    // Reached only when nothing was thrown. An exception of another type is not caught here and
    // fails the test as well.
    FAIL();
  } catch (Kiv::RangeException const& e) {
    EXPECT_STREQ(e.what(),
                 "null _ucdCfg parameter to mutator for "
                 "Hardware::Ucd9012::Railmarshal::RailmarshalStateMachine::ucdCfg not allowed\"");
  }
  EXPECT_TRUE(sm().ucdCfg().empty());
}

// The six values a machine is made with, in the order of the call that makes it.
struct MachineValues {
  Kiv::Ptr<Config> cfg;
  Kiv::Ptr<Status> status;
  Kiv::Ptr<Korvel::EntityManager> entityManager;
  RM::Root* root;
  bool system;
  Kiv::Ptr<Power::SoftwareFuse> fuse;
};

// Passes the values on in order. v.root is the root the machine is given, separate from the root
// the call is made on, so it can be null while the call still works.
Kiv::Ptr<RM::RailmarshalStateMachine> machineFor(RM::Root& root, MachineValues const& v) {
  return root.ucd9012SmIs(v.cfg, v.status, v.entityManager, v.root, v.system, v.fuse);
}

TEST_F(ControllerCollectionTest, TheMachineIsKeptForTheSameValuesAndRebuiltWhenAnyOneChanges) {
  root = start("cell");
  ASSERT_TRUE(root && root->ucd9012Sm());
  MachineValues const made{root->ucd9012Config(), root->ucd9012Status(),  root->ucd9012Em(), root,
                           root->system(),        root->thermoPowerFuse()};
  // The rows below change these four by setting them to null, so each must be non-null here or its
  // row would change nothing.
  ASSERT_TRUE(made.cfg && made.status && made.entityManager && made.fuse);
  struct Row {
    char const* value;
    void (*change)(MachineValues&);
  };
  Row const rows[] = {
      {"cfg", [](MachineValues& v) { v.cfg = nullptr; }},
      {"ucd9012Status", [](MachineValues& v) { v.status = nullptr; }},
      {"entityManager", [](MachineValues& v) { v.entityManager = nullptr; }},
      {"root", [](MachineValues& v) { v.root = nullptr; }},
      {"system", [](MachineValues& v) { v.system = !v.system; }},
      {"thermoPowerFuse", [](MachineValues& v) { v.fuse = nullptr; }},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.value);
    // Every row has to ask for this again, because the row before left root holding a machine made
    // with a changed value.
    auto const first = machineFor(*root, made);
    EXPECT_EQ(machineFor(*root, made), first);
    EXPECT_EQ(root->ucd9012Sm(), first);
    // A fresh copy per row, so exactly one of the six values differs from those of the first
    // machine.
    auto changed = made;
    row.change(changed);
    auto const rebuilt = machineFor(*root, changed);
    EXPECT_FALSE(rebuilt == first);
    EXPECT_EQ(root->ucd9012Sm(), rebuilt);
  }
}

struct CatalogueRow {
  char const* name;
  int severity;
  char const* format;
  char const* explanation;
  char const* action;
};

TEST(LogCatalogue, EightMessagesWithTheirTexts) {
  // The rows keep plain pointers into this string, so it must be declared before them and outlive
  // them.
  std::string const callSupport = Kiv::CallSupportIfPersists;
  CatalogueRow const rows[] = {
      {"HARDWARE_POWERCONTROLLER_BAD_OUTPUT_VOLTAGE", 3,
       "The power controller on %s detected a bad output voltage of %f on rail %s (Rail%u).",
       "Software detected that the power controller is not supplying the correct voltage on one or more of its "
       "rails.",
       callSupport.c_str()},
      {"HARDWARE_POWERCONTROLLER_COMMUNICATION_ERROR", 3, "Communication error with the power controller on %s (%s).",
       "An error occurred while giving commands over SMBus to a power controller.", callSupport.c_str()},
      {"HARDWARE_CARD_BAD_INPUT_VOLTAGE", 3, "%s supply voltage is incorrect (voltage is %s)",
       "Software detected that the card has a power supply problem", callSupport.c_str()},
      {"HARDWARE_WATCHDOG_ERROR", 4, "Reboot due to system watchdog", "The system rebooted due to a watchdog timeout.",
       "Harmless if seen infrequently, but may indicate a serious hardware or software problem if seen often."},
      {"SYS_KERNEL_PANIC", 3, "Reboot due to kernel panic", "The system rebooted due to a kernel panic.",
       "This may indicate a serious hardware or software problem. Contact your customer support representative."},
      {"HARDWARE_POWERCONTROLLER_BAD_STATUS", 4,
       "The %s power controller reports a status that indicates an error (status is %x)",
       "Software detected that the there is a power controller problem. By itself this message does not indicate a "
       "problem, but will help diagnose a more serious power controller issue.",
       callSupport.c_str()},
      {"HARDWARE_POWERCONTROLLER_OUTPUT_VOLTAGE_RECOVERED", 3,
       "The %s power controller recovered from bad output voltage.",
       "Software detected that the power controller has recovered from not supplying the correct voltage on one or "
       "more of its rails.",
       callSupport.c_str()},
      {"HARDWARE_KERNEL_PANIC_EEPROM_RW_FAIL", 6, "Failed to %s kernel panic eeprom ",
       "Software encountered failure in eeprom read/write operation", callSupport.c_str()},
  };
  for (auto const& r : rows) {
    // Looked up by name, so a message that is missing from the catalogue or registered under
    // another name stops the test here, before the null handle is used.
    auto const* h = Kiv::logHandle(r.name);
    ASSERT_NE(h, nullptr) << r.name;
    EXPECT_EQ(h->severity(), r.severity) << r.name;
    EXPECT_EQ(h->format(), r.format) << r.name;
    EXPECT_EQ(h->explanation(), r.explanation) << r.name;
    EXPECT_EQ(h->recommendedAction(), r.action) << r.name;
    EXPECT_EQ(h->rateLimitArgs(), 0) << r.name;
  }
  Kiv::logRecordsClear();
  // Sends one message through its handle to show that the argument is filled in: "read" replaces
  // %s, and the space at the end of the format is kept in the record.
  Kiv::logMessage(RM::Logs::HARDWARE_KERNEL_PANIC_EEPROM_RW_FAIL, "read");
  ASSERT_EQ(Kiv::logRecords().size(), 1u);
  EXPECT_EQ(Kiv::logRecords()[0].text, "Failed to read kernel panic eeprom ");
}

}  // namespace
}  // namespace Railtest
