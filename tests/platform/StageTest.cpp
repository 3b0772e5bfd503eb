#include <gtest/gtest.h>

#include "Redundancy/StageSmMgr.h"
#include "Stage/AgentConfig.h"
#include "Stage/Stage.h"

namespace {

// Built as the system builds its stage machine: initialized from its constructor.
class CountingSso : public Redundancy::StageSmMgr::SsoStageSm {
 public:
  CountingSso(Kiv::Ptr<Stage::EventConfig> event, Kiv::String8 stage, bool initialize = true)
      : SsoStageSm(Kiv::make<Redundancy::RedundancyStatus>(Kiv::Name("rs")), std::move(event), std::move(stage)) {
    // Called from this constructor because `created` is set by now and the call to createSm lands
    // in this class; from the base constructor it would not.
    if (initialize) handleInitialized();
  }
  void createSm() override { ++created; }
  int created = 0;
};

class StageFixture : public ::testing::Test {
 protected:
  StageFixture() { Stage::reset(); }
  ~StageFixture() override { Stage::reset(); }

  // Must stay ahead of `event`, whose initializer calls it.
  Kiv::Ptr<Stage::AgentConfig> agentConfig = Kiv::make<Stage::AgentConfig>(Kiv::Name("BrennickCard"));
  Kiv::Ptr<Stage::EventConfig> event = agentConfig->eventIs(Kiv::Name("CardPowerAgents"), Kiv::String8("BrennickCard"));
};

TEST_F(StageFixture, ReachedAfterCreationCreatesOnceAndCompletesTheEvent) {
  auto sso = Kiv::makeReactor<CountingSso>(event, "CardPowerAgents");
  auto other = Kiv::makeReactor<CountingSso>(nullptr, "OtherStage");
  EXPECT_EQ(sso->created, 0);
  Stage::reach("SomeEarlierStage");
  EXPECT_EQ(sso->created, 0);
  EXPECT_FALSE(event->complete());

  Stage::reach("CardPowerAgents");
  EXPECT_EQ(sso->created, 1);
  EXPECT_TRUE(sso->smCreated());
  EXPECT_TRUE(event->complete());
  EXPECT_EQ(other->created, 0);

  Stage::reach("CardPowerAgents");
  EXPECT_EQ(sso->created, 1);
}

TEST_F(StageFixture, ReachedBeforeCreationCreatesWhenInitialized) {
  Stage::reach("CardPowerAgents");
  auto sso = Kiv::makeReactor<CountingSso>(event, "CardPowerAgents");
  EXPECT_EQ(sso->created, 1);
  EXPECT_TRUE(event->complete());

  auto late = Kiv::makeReactor<CountingSso>(nullptr, "CardPowerAgents", false);
  Stage::reach("CardPowerAgents");
  EXPECT_EQ(late->created, 0);
  late->handleInitialized();
  EXPECT_EQ(late->created, 1);
}

TEST_F(StageFixture, EveryLiveMachineOfTheStageHearsIt) {
  auto first = Kiv::makeReactor<CountingSso>(nullptr, "CardPowerAgents");
  auto silenced = Kiv::makeReactor<CountingSso>(nullptr, "CardPowerAgents");
  auto zombie = Kiv::makeReactor<CountingSso>(nullptr, "CardPowerAgents");
  auto second = Kiv::makeReactor<CountingSso>(nullptr, "CardPowerAgents");
  auto gone = Kiv::makeReactor<CountingSso>(nullptr, "CardPowerAgents");
  silenced->hasNotificationActiveIs(false);
  zombie->kivDoZombieReactors(true);
  gone = nullptr;

  Stage::reach("CardPowerAgents");
  EXPECT_EQ(first->created, 1);
  EXPECT_EQ(second->created, 1);
  EXPECT_EQ(silenced->created, 0);
  EXPECT_EQ(zombie->created, 0);

  silenced->hasNotificationActiveIs(true);
  Stage::reach("CardPowerAgents");
  EXPECT_EQ(silenced->created, 1);
}

// A machine made a zombie before it is initialized creates nothing when it
// is, although its stage was reached.
TEST_F(StageFixture, AZombieCreatesNothingWhenInitializedLater) {
  Stage::reach("CardPowerAgents");
  auto late = Kiv::makeReactor<CountingSso>(nullptr, "CardPowerAgents", false);
  late->kivDoZombieReactors(true);
  EXPECT_TRUE(late->kivMarkedForDeletion());
  late->handleInitialized();
  EXPECT_EQ(late->created, 0);
}

TEST_F(StageFixture, ResetForgetsTheStage) {
  Stage::reach("CardPowerAgents");
  Stage::reset();
  EXPECT_FALSE(Stage::reached("CardPowerAgents"));
  auto sso = Kiv::makeReactor<CountingSso>(nullptr, "CardPowerAgents");
  EXPECT_EQ(sso->created, 0);
  Stage::reach("CardPowerAgents");
  EXPECT_EQ(sso->created, 1);
}

TEST_F(StageFixture, EventIsCreatesOrGetsTheStageEventOfItsAgent) {
  EXPECT_EQ(agentConfig->eventIs(Kiv::Name("CardPowerAgents"), Kiv::String8("BrennickCard")), event);
  EXPECT_EQ(event->name(), "CardPowerAgents");
  EXPECT_EQ(event->agent(), "BrennickCard");
  // The name alone identifies an event, so asking for it with another agent is refused. The
  // refused call adds nothing: the size of 2 is the fixture's event plus LaterStage.
  EXPECT_THROW(agentConfig->eventIs(Kiv::Name("CardPowerAgents"), Kiv::String8("Other")), Kiv::NameInUseException);
  auto second = agentConfig->eventIs(Kiv::Name("LaterStage"), Kiv::String8("BrennickCard"));
  EXPECT_NE(second, event);
  EXPECT_EQ(agentConfig->eventSize(), 2u);
}

// The machine holds the values it was made with: its maker compares them to
// decide whether to keep it.
TEST_F(StageFixture, TheMachineHoldsTheValuesItWasMadeWith) {
  auto sso = Kiv::makeReactor<CountingSso>(event, "CardPowerAgents", false);
  ASSERT_TRUE(sso->redundancyStatus());
  EXPECT_EQ(sso->redundancyStatus()->name(), "rs");
  EXPECT_EQ(sso->eventConfig(), event);
  EXPECT_EQ(sso->stageName(), "CardPowerAgents");
}

// Each redundancy mode reads back from its name; another name is refused.
TEST(RedundancyMode, EachNameReadsBackToItsMode) {
  for (auto m : {Redundancy::redundancyModeUnknown, Redundancy::redundancyModeActive, Redundancy::redundancyModeStandby,
                 Redundancy::redundancyModeDisabled}) {
    Redundancy::RedundancyMode read = Redundancy::redundancyModeUnknown;
    ASSERT_TRUE(Redundancy::kivEnumFromName(Redundancy::kivEnumName(m), read)) << Redundancy::kivEnumName(m);
    EXPECT_EQ(read, m) << Redundancy::kivEnumName(m);
  }
  Redundancy::RedundancyMode read = Redundancy::redundancyModeActive;
  EXPECT_FALSE(Redundancy::kivEnumFromName("passive", read));
  EXPECT_EQ(read, Redundancy::redundancyModeActive);
}

}  // namespace
