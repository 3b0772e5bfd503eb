/*
 * Translates redundancy modes to and from text, and runs a stage's state machine at most once. Its
 * creation can be triggered from two sides, by the end of initialization and by news that the
 * stage was reached, because either may come first. Both lead to doCreateSm, which checks the
 * conditions, calls createSm and then marks the agent's event complete.
 */
#include "Redundancy/RedundancyStatus.h"
#include "Redundancy/StageSmMgr.h"

namespace Redundancy {

namespace {
struct ModeName {
  RedundancyMode mode;
  char const* name;
};
constexpr ModeName modeNames[] = {
    {redundancyModeUnknown, "unknown"},
    {redundancyModeActive, "active"},
    {redundancyModeStandby, "standby"},
    {redundancyModeDisabled, "disabled"},
};
}  // namespace

char const* kivEnumName(RedundancyMode m) {
  for (auto const& n : modeNames)
    if (n.mode == m) return n.name;
  return "unknown";
}

// Leaves m untouched when the name is unknown.
bool kivEnumFromName(std::string const& name, RedundancyMode& m) {
  for (auto const& n : modeNames) {
    if (name == n.name) {
      m = n.mode;
      return true;
    }
  }
  return false;
}

namespace StageSmMgr {

SsoStageSm::SsoStageSm(Kiv::Ptr<RedundancyStatus const> redundancyStatus, Kiv::Ptr<Stage::EventConfig> eventConfig,
                       Kiv::String8 stageName)
    : Kiv::Entity(Kiv::Name(stageName.stdString())) {
  stageNameIs(stageName);
  redundancyStatusIs(redundancyStatus);
  eventConfigIs(eventConfig);
  // Switched off until the agent's factory switches the machine on.
  stageStatusReactor_ = Kiv::make<KivStageStatus>(Stage::stageStatus(), this);
}

SsoStageSm::~SsoStageSm() {
  SsoStageSm::kivDoZombieReactors(true);
  // Takes away the reactor's way back to this machine, in case the reactor is still held
  // elsewhere.
  stageStatusReactor_->ownerIs(nullptr);
}

void SsoStageSm::handleInitialized() {
  initializedIs(true);
  // The stage may have been reached before initialization ended, when doCreateSm would have turned
  // the news away.
  if (Stage::reached(Kiv::Name(stageName().stdString()))) doCreateSm();
}

void SsoStageSm::hasNotificationActiveIs(bool on) {
  notificationActive_ = on;
  stageStatusReactor_->hasNotificationActiveIs(on);
}

void SsoStageSm::kivDoZombieReactors(bool on) {
  if (kivMarkedForDeletion() == on) return;
  stageStatusReactor_->kivDoZombieReactors(on);
  kivMarkedForDeletionIs(on);
}

Kiv::Ptr<RedundancyStatus const> SsoStageSm::redundancyStatusDel() {
  // The copy keeps the object alive for the caller once the attribute is cleared.
  auto old = redundancyStatus();
  redundancyStatusIs(nullptr);
  return old;
}

void SsoStageSm::handleStageReached(Kiv::Name const& stage) {
  if (stage == stageName() && Stage::reached(stage)) doCreateSm();
}

void SsoStageSm::doCreateSm() {
  if (!initialized() || smCreated() || kivMarkedForDeletion()) return;
  // Set first: createSm may reach the stage again.
  smCreatedIs(true);
  createSm();
  // Marked only after createSm returns, so an exception there leaves the event incomplete. A
  // machine without an event is allowed.
  if (eventConfig()) eventConfig()->completeIs(true);
}

}  // namespace StageSmMgr
}  // namespace Redundancy

KIV_REGISTER_ENTITY(Redundancy::RedundancyStatus);
