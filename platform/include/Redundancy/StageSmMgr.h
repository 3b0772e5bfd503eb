// The base of an agent's switchover-stage state machine: it waits for its
// stage and then calls createSm, once.
//
// The derived constructor calls handleInitialized() when it is ready. From
// then on createSm runs when the stage is reached, or at once when the stage
// had already been reached (an agent that starts after the switchover still
// does its part). After createSm the machine marks its event complete. Later
// reaches of the stage do nothing: the state machine exists. A machine whose
// notifications are off or that is a zombie ignores the stage; notifications
// are on from construction.
#pragma once

#include "Kiv/Reactor.h"
#include "Redundancy/RedundancyStatus.h"
#include "Stage/AgentConfig.h"
#include "Stage/Stage.h"

namespace Redundancy::StageSmMgr {

class SsoStageSm : public Kiv::Entity {
#define SSO_STAGE_SM_ATTRS(X)                                                       \
  X(VALUE, Kiv::String8, stageName, StageName, "")                                  \
  X(PTR, Redundancy::RedundancyStatus const, redundancyStatus, RedundancyStatus, 0) \
  X(PTR, Stage::EventConfig, eventConfig, EventConfig, 0)                           \
  X(VALUE, bool, initialized, Initialized, false)                                   \
  X(VALUE, bool, smCreated, SmCreated, false)
  KIV_ENTITY(SsoStageSm, Kiv::Entity, "Redundancy::StageSmMgr::SsoStageSm", SSO_STAGE_SM_ATTRS)
#undef SSO_STAGE_SM_ATTRS
 public:
  SsoStageSm(Kiv::Ptr<RedundancyStatus const> redundancyStatus, Kiv::Ptr<Stage::EventConfig> eventConfig,
             Kiv::String8 stageName);
  ~SsoStageSm() override;

  // Builds the agent's state machine; called when the stage is reached.
  virtual void createSm() = 0;
  // Marks the machine initialized and catches up with a stage already reached.
  virtual void handleInitialized();

  bool hasNotificationActive() const { return notificationActive_; }
  virtual void hasNotificationActiveIs(bool on);
  virtual void kivDoZombieReactors(bool on);

  Kiv::Ptr<RedundancyStatus const> redundancyStatusDel();

 private:
  class KivStageStatus : public Kiv::Reactor<Stage::StageStatus::NotifieeConst, SsoStageSm> {
   public:
    using Reactor::Reactor;
    void onReached(Kiv::Name stage) override {
      if (live()) owner()->handleStageReached(stage);
    }
  };

  void handleStageReached(Kiv::Name const& stage);
  void doCreateSm();

  Kiv::Ptr<KivStageStatus> stageStatusReactor_;
  bool notificationActive_ = false;
};

}  // namespace Redundancy::StageSmMgr
