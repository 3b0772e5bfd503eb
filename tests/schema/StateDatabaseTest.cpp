/*
 * Mounts entities into one shared database and checks what appears there, under which path, name
 * and type. Lookups go through the fixture's entity manager, which the agent's mount group and the
 * reset-cause mounters also work on. Mounting by group needs its order kept: add the mounts, close
 * the group, run the event loop, then read the status. A reset cause stays at its path for as long
 * as its mounter is held.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EntityMib/Status.h"
#include "Environment/Power.h"
#include "Hardware/PciDeviceStatusDir.h"
#include "Hardware/Ucd9012/Config.h"
#include "Jfd/Jfd.h"
#include "Kiv/Clock.h"
#include "Kiv/Dir.h"
#include "Korvel/Database.h"
#include "Korvel/EntityManager.h"
#include "Power/SoftwareFuse.h"
#include "ResetCauseSm/ResetCauseMounter.h"

namespace {

class StateDatabase : public ::testing::Test {
 protected:
  // The database is reached through a free function and is not owned by the fixture, so entities
  // left by one test would be found by the next. It is emptied on both sides for that reason. The
  // destructor's body runs before `em` is released.
  StateDatabase() { Korvel::database().clear(); }
  ~StateDatabase() override { Korvel::database().clear(); }

  Kiv::Ptr<Korvel::EntityManager> em = Kiv::make<Korvel::EntityManager>(Kiv::Name("sysdb"));
};

class Agent : public Korvel::Mounter {
 public:
  using Mounter::Mounter;
  void doMountsComplete(Korvel::MountStatus s, Kiv::Ptr<Korvel::EntityManager> const&) override { status = s; }
  // Holds whatever the last doMountsComplete() call passed, and keeps this start value if no call
  // came.
  Korvel::MountStatus status = Korvel::mountStatusUnknown;
};

// What a power-controller agent mounts, each made by its type name.
TEST_F(StateDatabase, EveryTypeThePowerControllerAgentMountsIsMadeThere) {
  std::vector<Korvel::Mount> const mounts = {
      {"hardware/cell/3/powercontroller/config/ucd90120", "Hardware::Ucd9012::Config", "fw"},
      {"hardware/cell/3/powercontroller/status/ucd90120", "Hardware::Ucd9012::Status", "fw"},
      {"hardware/gpio/config", "Kiv::Dir", "wi"},
      {"environment/power/config", "Environment::Power::Config", "r"},
      {"environment/power/status", "Environment::Power::Status", "fw"},
      {"power/fuse/thermoPowerCtrl", "Power::SoftwareFuse", "r"},
      {"cell/3/hardware/pciDeviceStatusDir", "Hardware::PciDeviceStatusDir", "r"},
      {"hardware/entmib", "EntityMib::Status", "r"},
  };
  auto agent = Kiv::make<Agent>(Kiv::Name("agent"));
  auto group = em->getMountGroup(agent.ptr());
  for (auto const& m : mounts) group->doMount(m);
  group->doClose(false, "", 0.0);
  Kiv::eventLoop().runUntilIdle();
  EXPECT_EQ(agent->status, Korvel::mountSuccess());
  for (auto const& m : mounts) {
    auto e = em->getEntity(m.path);
    ASSERT_TRUE(e) << m.path;
    EXPECT_EQ(e->kivTypeName(), m.typeName) << m.path;
    EXPECT_EQ(e->name(), Korvel::Database::leafName(m.path));
  }
  // Indexes 0, 4 and 2 pick the Config, Status and Dir rows of the table, so reordering `mounts`
  // breaks these typed lookups.
  EXPECT_TRUE(em->getEntity<Hardware::Ucd9012::Config>(mounts[0].path));
  EXPECT_TRUE(em->getEntity<Environment::Power::Status>(mounts[4].path));
  EXPECT_TRUE(em->getEntity<Kiv::Dir>(mounts[2].path));
}

TEST_F(StateDatabase, BoardEntitiesAreMadeByTypeName) {
  for (char const* type : {"Hardware::Ucd9012::Ucd9012ControllerConfig", "Hardware::Ucd9012::Ucd9032ControllerConfig",
                           "Hardware::Ucd9012::PsocControllerConfig", "Hardware::Ucd9012::ControllerStatus",
                           "Hardware::Ucd9012::VoltageRailConfig", "Hardware::Ucd9012::Ucd9012DiagStatus",
                           "Environment::Power::VoltageRailConfig", "Environment::Power::VoltageRailStatus",
                           "Hardware::Gpio::PinConfig", "Hardware::Gpio::PinStatus", "Fru::Gpo"}) {
    auto factory = Kiv::entityFactory(type);
    ASSERT_TRUE(factory) << type;
    auto e = factory(Kiv::Name("x"));
    // Compared as text, since comparing two char pointers would compare addresses.
    EXPECT_STREQ(e->kivTypeName(), type);
  }
}

TEST_F(StateDatabase, AMounterPublishesItsCauseWhileItLives) {
  auto mounter = Kiv::make<ResetCauseSm::ResetCauseMounter>(
      Kiv::Name("powerLoss"), Kiv::String8("The system rebooted due to a Power Loss on the upper card"), 1.7e9,
      Kiv::String8(""), Kiv::String8("No action necessary."), em);
  std::string const path = "hardware/resetcause/powerLoss";
  EXPECT_FALSE(em->getEntity(path));
  mounter->doMount();
  auto cause = em->getEntity<ResetCauseSm::ResetCause>(path);
  ASSERT_TRUE(cause);
  EXPECT_EQ(cause->name(), "powerLoss");
  EXPECT_EQ(cause->description(), "The system rebooted due to a Power Loss on the upper card");
  EXPECT_EQ(cause->time(), 1.7e9);
  EXPECT_EQ(cause->recommendedAction(), "No action necessary.");
  EXPECT_EQ(mounter->entityManager(), em);
  // Dropping the test's reference to the mounter takes the entity off its path, even though
  // `cause` is still in scope here.
  mounter = nullptr;
  EXPECT_FALSE(em->getEntity(path));
}

TEST_F(StateDatabase, ReleasingAReplacedMounterLeavesItsSuccessor) {
  // Returns the mounter because the caller has to hold it: letting it go would unmount the cause
  // at once.
  auto make = [&](char const* description) {
    auto m = Kiv::make<ResetCauseSm::ResetCauseMounter>(Kiv::Name("overTemp"), Kiv::String8(description), 0.0,
                                                        Kiv::String8(""), Kiv::String8(""), em);
    m->doMount();
    return m;
  };
  auto first = make("first");
  auto second = make("second");
  // `second` has by now taken over the same path. Releasing `first` must remove just its own
  // entity, or the lookup below would find nothing.
  first = nullptr;
  auto cause = em->getEntity<ResetCauseSm::ResetCause>(ResetCauseSm::ResetCauseMounter::pathOf(Kiv::Name("overTemp")));
  ASSERT_TRUE(cause);
  EXPECT_EQ(cause->description(), "second");
}

TEST_F(StateDatabase, TheWatchdogCauseRecordsItsFlagAndCard) {
  struct Case {
    bool flag;
    char const* card;
    char const* description;
  };
  // An empty card name gives the plain sentence, while "lower" adds " on the lower card"; the flag
  // ends up as the text "true" or "false" in detail().
  for (auto const& c : {Case{true, "", "The system rebooted due to a watchdog timeout"},
                        Case{false, "lower", "The system rebooted due to a watchdog timeout on the lower card"}}) {
    // The mounter is local to the loop body, so the first case's entity is gone before the second
    // case mounts at the same path.
    auto mounter = Jfd::setWatchdogResetCause(c.flag, em, Kiv::String8(c.card));
    ASSERT_TRUE(mounter && mounter->mounted());
    auto cause = em->getEntity<ResetCauseSm::ResetCause>("hardware/resetcause/watchdog");
    ASSERT_TRUE(cause);
    EXPECT_EQ(cause, mounter->resetCause());
    EXPECT_EQ(cause->description(), c.description);
    EXPECT_EQ(cause->detail(), c.flag ? "true" : "false");
    EXPECT_EQ(cause->time(), Kiv::utcNow());
  }
}

}  // namespace
