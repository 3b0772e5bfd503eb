/*
 * Starts and stops agent plug-ins through AgentHost and checks what the agent, the Korvel database
 * and the SmbusDir singleton show afterwards. The plug-in's root reports through its attributes,
 * which ValueReader collects as text, so the tests need none of the plug-in's types. Starting runs
 * the first two hooks at once, and the mount result arrives when the event loop runs, so a test
 * that checks it must run the loop first. Loop, database and singleton are process-wide, and the
 * fixture resets them around each test.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <map>

#include "AgentBase/AgentHost.h"
#include "Kiv/Clock.h"
#include "Kiv/Singleton.h"
#include "Korvel/Database.h"
#include "SmbusClient/SmbusDir.h"
#include "Stage/AgentConfig.h"

namespace {

// Value attributes of an entity as text, by name.
class ValueReader : public Kiv::AttrVisitor {
 public:
  void value(char const* attr, std::string const& text, Kiv::TextKind) override { values[attr] = text; }
  void reference(char const*, Kiv::Entity const*) override {}
  void element(char const*, std::string const&, Kiv::Entity const*) override {}
  void elementValue(char const*, std::string const&, std::string const&, Kiv::TextKind) override {}
  std::map<std::string, std::string> values;
};

// Returns a copy, which stays valid after the entity is gone. Reading a name the entity lacks with
// [] gives an empty string, so a missing attribute shows up as a failed comparison.
std::map<std::string, std::string> valuesOf(Kiv::Entity const& e) {
  ValueReader r;
  e.kivVisit(r);
  return r.values;
}

std::string address(void const* p) { return std::to_string(reinterpret_cast<std::uintptr_t>(p)); }

class AgentHostFixture : public ::testing::Test {
 protected:
  AgentHostFixture() { reset(); }
  ~AgentHostFixture() override { reset(); }
  static void reset() {
    // Events still queued run first, while the entities and the directory they may use are there;
    // clearing first would let them run against an emptied database.
    Kiv::eventLoop().runUntilIdle();
    Korvel::database().clear();
    Kiv::singletonDel(SmbusClient::SmbusDir::kivStaticTypeName());
  }

  static AgentBase::AgentOptions cellAgent() {
    AgentBase::AgentOptions o;
    o.name = "Railmarshal-test";
    o.agentKorvelName = "cell-railmarshal";
    o.cellId = 3;
    o.extraArgs = {{"dontDieOnDisconnect", "false"}};
    return o;
  }
  // The 3 in this path is the cellId that cellAgent() sets, so the two must change together.
  static constexpr char const* agentConfigPath = "cell/3/stage/switchover/config/inputDir/TestAgent";
};

TEST_F(AgentHostFixture, LoadsThePlugInAndDrivesItsHooksInOrder) {
  AgentBase::AgentHost host(TEST_AGENT_PLUGIN);
  auto agent = host.start(cellAgent());
  ASSERT_TRUE(agent);
  EXPECT_STREQ(agent->kivTypeName(), "Test::Root");
  EXPECT_EQ(agent->name(), "Railmarshal-test");
  // The loop has not run yet, so doMountsComplete is still missing here.
  EXPECT_EQ(valuesOf(*agent)["hooks"], "doPreInit doInit");

  Kiv::eventLoop().runUntilIdle();
  auto seen = valuesOf(*agent);
  EXPECT_EQ(seen["hooks"], "doPreInit doInit doMountsComplete");
  EXPECT_EQ(seen["mountStatus"], "mountStatusSuccess");
  EXPECT_EQ(seen["agentConfigFound"], "true");
  EXPECT_EQ(seen["cellId"], "3");
  // The plug-in and the test share the platform's process-wide objects.
  EXPECT_EQ(seen["activityManager"], address(Kiv::activityManager()));
  EXPECT_EQ(seen["database"], address(&Korvel::database()));
  auto smbus = Kiv::singletonFind<SmbusClient::SmbusDir>();
  ASSERT_TRUE(smbus);
  EXPECT_EQ(smbus->sysname(), "sysdb");
  EXPECT_EQ(smbus->clientBaseName(), "cell-railmarshal");
  EXPECT_FALSE(smbus->dieOnDisconnect());
  EXPECT_TRUE(Korvel::database().entity(agentConfigPath));

  auto mounts = Korvel::database().mounts();
  // The entries are checked by position: the agent's own config, mounted "wcf", comes before the
  // read-only mount.
  ASSERT_EQ(mounts.size(), 2u);
  EXPECT_EQ(mounts[0].mounter, "Railmarshal-test");
  EXPECT_EQ(mounts[0].mount.path, agentConfigPath);
  EXPECT_EQ(mounts[0].mount.mode, "wcf");
  EXPECT_EQ(mounts[1].mount.mode, "r");
}

TEST_F(AgentHostFixture, FailedMountReachesTheAgent) {
  // The path is refused before the agent starts, so the refusal is in place when its mount is
  // asked for.
  Korvel::database().pathRefusedIs(agentConfigPath, true);
  AgentBase::AgentHost host(TEST_AGENT_PLUGIN);
  host.start(cellAgent());
  Kiv::eventLoop().runUntilIdle();
  auto seen = valuesOf(*host.agent());
  // A refused mount does not hold back doMountsComplete: the hook runs as usual, and the agent has
  // to look at the status to tell the cases apart.
  EXPECT_EQ(seen["hooks"], "doPreInit doInit doMountsComplete");
  EXPECT_EQ(seen["mountStatus"], "mountStatusPermissionDenied");
  EXPECT_EQ(seen["agentConfigFound"], "false");
}

TEST_F(AgentHostFixture, ShutDownReleasesTheRootBeforeUnloading) {
  {
    AgentBase::AgentHost host(TEST_AGENT_PLUGIN);
    host.start(cellAgent());
    // A host runs one agent at a time, so a second start throws until stop() has been called.
    EXPECT_THROW(host.start(cellAgent()), std::logic_error);
    Kiv::eventLoop().runUntilIdle();
  }
  // The root's destructor, plug-in code, left this behind.
  auto mark = Korvel::database().entity("test/rootDestroyed");
  ASSERT_TRUE(mark);
  EXPECT_EQ(valuesOf(*mark)["clientBaseName"], "Railmarshal-test");
}

TEST_F(AgentHostFixture, RootHeldElsewhereKeepsItsCodeLoaded) {
  // Declared outside the inner scope so that it outlives the host and becomes the last pointer to
  // the root.
  Kiv::Ptr<AgentBase::CAgent> kept;
  {
    AgentBase::AgentHost host(TEST_AGENT_PLUGIN);
    kept = host.start(cellAgent());
    Kiv::eventLoop().runUntilIdle();
  }
  // This visit runs plug-in code after the host has gone, and so does the destructor when kept is
  // cleared below. Both would jump into unmapped memory had the host's end unloaded the library.
  EXPECT_EQ(valuesOf(*kept)["hooks"], "doPreInit doInit doMountsComplete");
  kept = nullptr;
  EXPECT_TRUE(Korvel::database().entity("test/rootDestroyed"));
}

TEST_F(AgentHostFixture, StoppedAgentCanStartAgain) {
  AgentBase::AgentHost host(TEST_AGENT_PLUGIN);
  host.start(cellAgent());
  host.stop();
  EXPECT_FALSE(host.agent());
  // stop() destroys the root at once, with no turn of the event loop, even though its mounts have
  // not been reported yet.
  EXPECT_TRUE(Korvel::database().entity("test/rootDestroyed"));
  auto options = cellAgent();
  options.agentKorvelName = "second";
  host.start(options);
  Kiv::eventLoop().runUntilIdle();
  // The list holds each hook once, so it belongs to a new root and not to the stopped one carried
  // on.
  EXPECT_EQ(valuesOf(*host.agent())["hooks"], "doPreInit doInit doMountsComplete");
  EXPECT_EQ(Kiv::singletonFind<SmbusClient::SmbusDir>()->clientBaseName(), "second");
}

TEST_F(AgentHostFixture, FactoryThatMakesNoAgentIsRefused) {
  // The library loads and has a factory, so the constructor succeeds. What the factory makes is
  // judged in start(), and after the refusal the host holds no agent.
  AgentBase::AgentHost host(TEST_NOTANAGENT_PLUGIN);
  EXPECT_THROW(host.start(cellAgent()), AgentBase::AgentLoadError);
  EXPECT_FALSE(host.agent());
}

// what becomes the test's name, so it must be unique and made of letters, digits or underscores;
// mentions is a fragment the error text must contain besides the path.
struct LoadErrorCase {
  char const* what;
  char const* path;
  char const* mentions;
};

class AgentLoadErrors : public ::testing::TestWithParam<LoadErrorCase> {};

TEST_P(AgentLoadErrors, NameTheLibraryAndTheLoadersReason) {
  // The message is checked as well as the type, hence a catch block in place of EXPECT_THROW.
  try {
    AgentBase::AgentHost host(GetParam().path);
    FAIL() << "loaded " << GetParam().path;
  } catch (AgentBase::AgentLoadError const& e) {
    std::string text = e.what();
    EXPECT_NE(text.find(GetParam().path), std::string::npos) << text;
    EXPECT_NE(text.find(GetParam().mentions), std::string::npos) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Host, AgentLoadErrors,
    ::testing::Values(LoadErrorCase{"missingLibrary", "/nonexistent/libNoAgent.so", "No such file"},
                      LoadErrorCase{"notALibrary", __FILE__, "cannot load agent library"},
                      LoadErrorCase{"missingFactory", TEST_NOFACTORY_PLUGIN, "is not an agent plug-in"}),
    [](auto const& info) { return std::string(info.param.what); });

// A library refused for want of its factory is not left loaded.
TEST(AgentHostUnload, ALibraryWithoutAFactoryIsUnloadedAgain) {
  EXPECT_THROW(AgentBase::AgentHost host(TEST_NOFACTORY_PLUGIN), AgentBase::AgentLoadError);
  // With RTLD_NOLOAD dlopen loads nothing and returns a handle only for a library already in the
  // process, so null shows that the refused one is gone.
  EXPECT_EQ(dlopen(TEST_NOFACTORY_PLUGIN, RTLD_NOW | RTLD_NOLOAD), nullptr);
}

}  // namespace
