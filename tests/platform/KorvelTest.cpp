#include <gtest/gtest.h>

#include <vector>

#include "Kiv/Clock.h"
#include "Korvel/Database.h"
#include "Korvel/EntityManager.h"
#include "Redundancy/RedundancyStatus.h"
#include "SmbusClient/SmbusDir.h"
#include "Stage/AgentConfig.h"

namespace {

// One call to doMountsComplete. The manager is a plain pointer, used for comparison, and does not
// keep the object alive.
struct Completion {
  Korvel::MountStatus status;
  Korvel::EntityManager* manager;
  double time;
};

// Keeps each completion with its time, so that tests can check that there was exactly one and when
// it came.
class RecordingMounter : public Korvel::Mounter {
 public:
  using Mounter::Mounter;
  void doMountsComplete(Korvel::MountStatus status, Kiv::Ptr<Korvel::EntityManager> const& em) override {
    completions.push_back({status, em.ptr(), Kiv::now()});
  }
  std::vector<Completion> completions;
};

class KorvelDb : public ::testing::Test {
 protected:
  // Members are built before this body runs, so em and mounter exist by the time the database is
  // cleared.
  KorvelDb() { Korvel::database().clear(); }
  ~KorvelDb() override { Korvel::database().clear(); }

  void runLoop() { Kiv::eventLoop().runUntilIdle(); }

  Kiv::Ptr<Korvel::EntityManager> em = Kiv::make<Korvel::EntityManager>(Kiv::Name("sysdb"));
  Kiv::Ptr<RecordingMounter> mounter = Kiv::make<RecordingMounter>(Kiv::Name("agent"));
};

TEST_F(KorvelDb, MountsCompleteLaterInOrderWithTheirModes) {
  auto group = em->getMountGroup(mounter.ptr());
  ASSERT_TRUE(group);
  group->doMount({"cell/3/stage/inputDir/Agent", "Stage::AgentConfig", "wcf"});
  group->doMount({"smbus/dir", "SmbusClient::SmbusDir", "fw"});
  group->doMount({"redundancy/status", "Redundancy::RedundancyStatus", "r"});
  // The exact comparison with closedAt + 5.0 below needs a clock that stands still between this
  // read and doClose, and that then stands at exactly the due time when the completion runs.
  double closedAt = Kiv::now();
  group->doClose(false, "", 5.0);

  // Before the loop runs there is no completion and no entity, and the mounts already count as in
  // progress.
  EXPECT_TRUE(mounter->completions.empty());
  EXPECT_FALSE(Korvel::database().entity("smbus/dir"));
  EXPECT_EQ(group->mounts().front().status, Korvel::mountStatusInProgress);

  runLoop();
  ASSERT_EQ(mounter->completions.size(), 1u);
  EXPECT_EQ(mounter->completions[0].status, Korvel::mountSuccess());
  EXPECT_EQ(mounter->completions[0].manager, em.ptr());
  EXPECT_EQ(mounter->completions[0].time, closedAt + 5.0);
  EXPECT_EQ(group->status(), Korvel::mountStatusSuccess);

  // The database lists mounts in the order they were asked for, with the mode text unchanged and
  // the name of the mounter.
  auto mounts = Korvel::database().mounts();
  ASSERT_EQ(mounts.size(), 3u);
  std::vector<std::string> seen;
  for (auto const& m : mounts) {
    EXPECT_EQ(m.mounter, "agent");
    EXPECT_EQ(m.status, Korvel::mountStatusSuccess);
    seen.push_back(m.mount.path + " " + m.mount.typeName + " " + m.mount.mode);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"cell/3/stage/inputDir/Agent Stage::AgentConfig wcf",
                                            "smbus/dir SmbusClient::SmbusDir fw",
                                            "redundancy/status Redundancy::RedundancyStatus r"}));

  auto config = em->getEntity<Stage::AgentConfig>("cell/3/stage/inputDir/Agent");
  ASSERT_TRUE(config);
  // An entity made by a mount takes its name from the last part of the path.
  EXPECT_EQ(config->name(), "Agent");
  EXPECT_TRUE(em->getEntity<SmbusClient::SmbusDir>("smbus/dir"));
}

TEST_F(KorvelDb, LookupsByPathAndType) {
  auto dir = Korvel::database().newEntity<SmbusClient::SmbusDir>("a/b/dir");
  EXPECT_EQ(em->getEntity("a/b/dir"), dir);
  EXPECT_EQ(em->getEntity<SmbusClient::SmbusDir>("a/b/dir"), dir);
  // A typed lookup that finds another type gives null, just as a missing path does, so a caller
  // cannot tell the two apart by the result.
  EXPECT_EQ(em->getEntity<Stage::AgentConfig>("a/b/dir"), nullptr);
  // The leading part of an entity's path is not an entity in its own right.
  EXPECT_EQ(em->getEntity("a/b"), nullptr);
  EXPECT_EQ(em->getEntity<SmbusClient::SmbusDir>("nowhere"), nullptr);
  EXPECT_EQ(em->getEntity(""), nullptr);
  EXPECT_EQ(Korvel::database().pathOf(dir.ptr()), "a/b/dir");
  // Setting null removes the entry from the database; the entity itself lives on through `dir`.
  Korvel::database().entityIs("a/b/dir", nullptr);
  EXPECT_EQ(em->getEntity("a/b/dir"), nullptr);
}

TEST_F(KorvelDb, PrePopulatedEntityOfTheMountedTypeIsKept) {
  auto dir = Korvel::database().newEntity<SmbusClient::SmbusDir>("smbus/dir");
  // Marks the entity, so that the checks below can tell a kept object from a fresh one at the same
  // path.
  dir->sysnameIs("kept");
  auto group = em->getMountGroup(mounter.ptr());
  group->doMount({"smbus/dir", "SmbusClient::SmbusDir", "w"});
  group->doClose(false, "", 0.0);
  runLoop();
  EXPECT_EQ(mounter->completions.at(0).status, Korvel::mountSuccess());
  EXPECT_EQ(em->getEntity("smbus/dir"), dir);
  EXPECT_EQ(dir->sysname(), "kept");
}

// Each case mounts a good path, then the failing one, then another good one:
// the group reports the failing mount's status, and the good mounts still
// make their entities.
struct FailureCase {
  // Becomes the last part of the test's name, so it must be unique among the cases and use only
  // characters that gtest allows there.
  char const* what;
  Korvel::Mount mount;
  Korvel::MountStatus expected;
};

class KorvelFailure : public KorvelDb, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(KorvelFailure, GroupReportsTheFailingMount) {
  // Prepares a refused path and a path occupied by another type. Both are set up for each case,
  // though a case uses at most one of them.
  Korvel::database().pathRefusedIs("refused/path", true);
  Korvel::database().newEntity<Stage::AgentConfig>("occupied/path");
  auto group = em->getMountGroup(mounter.ptr());
  group->doMount({"good/first", "SmbusClient::SmbusDir", "r"});
  group->doMount(GetParam().mount);
  group->doMount({"good/last", "Redundancy::RedundancyStatus", "r"});
  group->doClose(false, "", 0.0);
  runLoop();

  ASSERT_EQ(mounter->completions.size(), 1u);
  EXPECT_EQ(mounter->completions[0].status, GetParam().expected);
  auto mounts = group->mounts();
  // Mounts keep the order of the doMount calls, so index 1 is the failing one and index 2 the good
  // one after it.
  EXPECT_EQ(mounts.at(1).status, GetParam().expected);
  EXPECT_EQ(mounts.at(2).status, Korvel::mountSuccess());
  EXPECT_TRUE(em->getEntity<SmbusClient::SmbusDir>("good/first"));
  EXPECT_TRUE(em->getEntity<Redundancy::RedundancyStatus>("good/last"));
  // This holds for the occupied path too: whatever is there is not a SmbusDir.
  EXPECT_EQ(em->getEntity<SmbusClient::SmbusDir>(GetParam().mount.path), nullptr);
}

// An empty path counts as permission denied. An unknown type and an existing entity of another
// type both give a type mismatch.
INSTANTIATE_TEST_SUITE_P(
    Mounts, KorvelFailure,
    ::testing::Values(
        FailureCase{"refused", {"refused/path", "SmbusClient::SmbusDir", "w"}, Korvel::mountStatusPermissionDenied},
        FailureCase{"emptyPath", {"", "SmbusClient::SmbusDir", "w"}, Korvel::mountStatusPermissionDenied},
        FailureCase{"unknownType", {"some/path", "No::SuchType", "r"}, Korvel::mountStatusTypeMismatch},
        FailureCase{"otherType", {"occupied/path", "SmbusClient::SmbusDir", "r"}, Korvel::mountStatusTypeMismatch}),
    [](auto const& info) { return std::string(info.param.what); });

// A path refused and then allowed again, or refused before the database was
// cleared, mounts like any other.
TEST_F(KorvelDb, APathAllowedAgainMounts) {
  Korvel::database().pathRefusedIs("once/refused", true);
  Korvel::database().pathRefusedIs("once/refused", false);
  Korvel::database().pathRefusedIs("good/first", true);
  Korvel::database().clear();
  auto group = em->getMountGroup(mounter.ptr());
  group->doMount({"once/refused", "SmbusClient::SmbusDir", "w"});
  group->doMount({"good/first", "SmbusClient::SmbusDir", "w"});
  group->doClose(false, "", 0.0);
  runLoop();
  ASSERT_EQ(mounter->completions.size(), 1u);
  EXPECT_EQ(mounter->completions[0].status, Korvel::mountSuccess());
  EXPECT_TRUE(em->getEntity<SmbusClient::SmbusDir>("once/refused"));
}

// Each mount status reads back from its name; another name is refused.
TEST(MountStatus, EachNameReadsBackToItsStatus) {
  for (auto s : {Korvel::mountStatusUnknown, Korvel::mountStatusInProgress, Korvel::mountStatusPermissionDenied,
                 Korvel::mountStatusTypeMismatch, Korvel::mountStatusSuccess}) {
    Korvel::MountStatus read = Korvel::mountStatusUnknown;
    ASSERT_TRUE(Korvel::kivEnumFromName(Korvel::kivEnumName(s), read)) << Korvel::kivEnumName(s);
    EXPECT_EQ(read, s) << Korvel::kivEnumName(s);
  }
  Korvel::MountStatus read = Korvel::mountStatusSuccess;
  EXPECT_FALSE(Korvel::kivEnumFromName("mountStatusDone", read));
  EXPECT_EQ(read, Korvel::mountStatusSuccess);
}

TEST_F(KorvelDb, OneOpenGroupPerMounterAndNoMountsAfterClose) {
  EXPECT_EQ(em->getMountGroup(nullptr), nullptr);
  auto group = em->getMountGroup(mounter.ptr());
  // Until it is closed, the same group is handed out again; after closing, the mounter gets a new
  // one.
  EXPECT_EQ(em->getMountGroup(mounter.ptr()), group);
  group->doMount({"smbus/dir", "SmbusClient::SmbusDir", "w"});
  group->doClose(false, "", 0.0);
  // Closing twice has no further effect: there is one completion, not two.
  group->doClose(false, "", 0.0);
  // A mount after closing does not join the group, whose size stays 1, but the database still
  // records it as denied. That makes two mounts there, and no entity at the late path.
  group->doMount({"late/dir", "SmbusClient::SmbusDir", "w"});
  EXPECT_NE(em->getMountGroup(mounter.ptr()), group);
  runLoop();

  ASSERT_EQ(mounter->completions.size(), 1u);
  EXPECT_EQ(group->mounts().size(), 1u);
  auto mounts = Korvel::database().mounts();
  ASSERT_EQ(mounts.size(), 2u);
  EXPECT_EQ(mounts[1].mount.path, "late/dir");
  EXPECT_EQ(mounts[1].status, Korvel::mountStatusPermissionDenied);
  EXPECT_FALSE(em->getEntity("late/dir"));
}

// A mounter that tells what it hears to a list that outlives it.
class ReportingMounter : public Korvel::Mounter {
 public:
  ReportingMounter(Kiv::Name name, std::vector<Korvel::MountStatus>& heard) : Mounter(name), heard_(heard) {}
  void doMountsComplete(Korvel::MountStatus status, Kiv::Ptr<Korvel::EntityManager> const&) override {
    heard_.push_back(status);
  }

 private:
  std::vector<Korvel::MountStatus>& heard_;
};

TEST_F(KorvelDb, MounterGoneBeforeCompletionHearsNothing) {
  std::vector<Korvel::MountStatus> heard;
  auto gone = Kiv::make<ReportingMounter>(Kiv::Name("gone"), heard);
  auto group = em->getMountGroup(gone.ptr());
  group->doMount({"smbus/dir", "SmbusClient::SmbusDir", "w"});
  group->doClose(false, "", 0.0);
  // Counted after doClose, when the completion is already pending. A drop of exactly one then
  // shows that neither the group nor the pending work keeps the mounter alive.
  long before = Kiv::PtrInterface::kivLiveObjects();
  gone = nullptr;
  EXPECT_EQ(Kiv::PtrInterface::kivLiveObjects(), before - 1);  // nothing else held it
  // The group's link to its mounter turns null when the mounter goes, so the completion finds
  // nobody to call.
  EXPECT_EQ(group->mounter(), nullptr);
  runLoop();
  EXPECT_TRUE(heard.empty());
  // The mount itself still completes.
  EXPECT_TRUE(em->getEntity<SmbusClient::SmbusDir>("smbus/dir"));
}

}  // namespace
