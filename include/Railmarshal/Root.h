// The agent's root entity: the plug-in's entry point.
#pragma once

#include "AgentBase/CAgent.h"
#include "Railmarshal/Schema.h"
#include "Redundancy/StageSmMgr.h"

namespace Hardware::Ucd9012::Railmarshal {

class RailmarshalStateMachine;
// Gathers what one agent instance works with: mode flags, counted pointers to entities, and the
// two machines, one for the controllers and one for the switchover stage. The platform drives it
// through the overridden hooks, and doInit must run before doMountsComplete, which reads the paths
// doInit sets. The root holds the switchover machine by counted pointer, while that machine refers
// back through a raw one, giving createSm its way to the root.
class Root;

// Creates the top-level state machine when the switchover stage is reached.
// No Reactors list: it holds no reactor of its own, the platform's SsoStageSm walks its stage's.
class Ucd9012SsoSm : public Redundancy::StageSmMgr::SsoStageSm {
 public:
  static Kiv::Ptr<Ucd9012SsoSm> Ucd9012SsoSmIs(Kiv::Ptr<Redundancy::RedundancyStatus const> const& redundancyStatus,
                                               Kiv::Ptr<Stage::EventConfig> const& switchoverEventConfig,
                                               Kiv::String8 const& switchoverStageName, Root* root);
  Ucd9012SsoSm(Kiv::Ptr<Redundancy::RedundancyStatus const> const& redundancyStatus,
               Kiv::Ptr<Stage::EventConfig> const& switchoverEventConfig, Kiv::String8 const& switchoverStageName,
               Root* root);
  ~Ucd9012SsoSm() override;

  Root* root() const { return root_; }
  void createSm() override;
  void hasNotificationActiveIs(bool on) override;
  void kivDoZombieReactors(bool on) override;

 private:
  // Raw on purpose of ownership: the root holds this object in ucd9012SsoSm_, and a counted
  // pointer back would form a cycle that keeps both alive. It is valid only while the root lives.
  Root* root_;
};

// No Reactors list: its two machines follow no switch of Root's, each is switched by its xIs and xDel.
class Root : public AgentBase::CAgent {
 public:
  // A class constant, so roots built with different names share it.
  static constexpr char const* ssoAgentName = "BrennickCard";

  explicit Root(Kiv::Name const& name);
  ~Root() override;

  void doPreInit() override;
  void doInit() override;
  void doMountsComplete(Korvel::MountStatus mountStatus, Kiv::Ptr<Korvel::EntityManager> const& mountGroup) override;

  bool system() const { return system_; }
  // The setters defined inline here only store: they compare nothing and call nothing, so a
  // machine already held is not rebuilt when one of them runs.
  void systemIs(bool on) { system_ = on; }
  bool dontDieOnDisconnect() const { return dontDieOnDisconnect_; }
  void dontDieOnDisconnectIs(bool on) { dontDieOnDisconnect_ = on; }
  bool isTollvikPlatform() const { return isTollvikPlatform_; }
  void isTollvikPlatformIs(bool on) { isTollvikPlatform_ = on; }
  Kiv::String8 const& switchoverAgentConfigPath() const { return switchoverAgentConfigPath_; }
  void switchoverAgentConfigPathIs(Kiv::String8 const& p) { switchoverAgentConfigPath_ = p; }
  Kiv::Ptr<Korvel::EntityManager> const& ucd9012Em() const { return ucd9012Em_; }
  void ucd9012EmIs(Kiv::Ptr<Korvel::EntityManager> const& em) { ucd9012Em_ = em; }
  Kiv::Ptr<Config> const& ucd9012Config() const { return ucd9012Config_; }
  void ucd9012ConfigIs(Kiv::Ptr<Config> const& c) { ucd9012Config_ = c; }
  Kiv::Ptr<Status> const& ucd9012Status() const { return ucd9012Status_; }
  void ucd9012StatusIs(Kiv::Ptr<Status> const& s) { ucd9012Status_ = s; }
  Kiv::Ptr<Power::SoftwareFuse> const& thermoPowerFuse() const { return thermoPowerFuse_; }
  void thermoPowerFuseIs(Kiv::Ptr<Power::SoftwareFuse> const& f) { thermoPowerFuse_ = f; }

  // Returns a reference to the member itself, which changes when the member does. A caller that
  // needs the machine across a replacement or deletion must take its own Kiv::Ptr copy.
  Kiv::Ptr<RailmarshalStateMachine> const& ucd9012Sm() const { return ucd9012Sm_; }
  // The inputs arrive as arguments, separate from the root's members of the same types, so a
  // caller must pass the values it wants used.
  Kiv::Ptr<RailmarshalStateMachine> ucd9012SmIs(Kiv::Ptr<Config> const& cfg, Kiv::Ptr<Status> const& ucd9012Status,
                                                Kiv::Ptr<Korvel::EntityManager> const& entityManager, Root* root,
                                                bool system, Kiv::Ptr<Power::SoftwareFuse> const& thermoPowerFuse);
  Kiv::Ptr<RailmarshalStateMachine> newUcd9012Sm(Kiv::Ptr<Config> const& cfg, Kiv::Ptr<Status> const& ucd9012Status,
                                                 Kiv::Ptr<Korvel::EntityManager> const& entityManager, Root* root,
                                                 bool system, Kiv::Ptr<Power::SoftwareFuse> const& thermoPowerFuse);
  Kiv::Ptr<RailmarshalStateMachine> ucd9012SmDel();

  Kiv::Ptr<Ucd9012SsoSm> const& ucd9012SsoSm() const { return ucd9012SsoSm_; }
  Kiv::Ptr<Ucd9012SsoSm> ucd9012SsoSmIs(Kiv::Ptr<Redundancy::RedundancyStatus const> const& redundancyStatus,
                                        Kiv::Ptr<Stage::EventConfig> const& switchoverEventConfig,
                                        Kiv::String8 const& switchoverStageName, Root* root);
  Kiv::Ptr<Ucd9012SsoSm> newUcd9012SsoSm(Kiv::Ptr<Redundancy::RedundancyStatus const> const& redundancyStatus,
                                         Kiv::Ptr<Stage::EventConfig> const& switchoverEventConfig,
                                         Kiv::String8 const& switchoverStageName, Root* root);
  Kiv::Ptr<Ucd9012SsoSm> ucd9012SsoSmDel();

 private:
  bool system_ = false;
  bool dontDieOnDisconnect_ = false;
  // Members are destroyed in reverse order of declaration, so unless released earlier, the entity
  // pointers go first, then the switchover machine, and this one after them. Reordering these
  // fields changes that.
  Kiv::Ptr<RailmarshalStateMachine> ucd9012Sm_;
  Kiv::Ptr<Ucd9012SsoSm> ucd9012SsoSm_;
  Kiv::Ptr<Korvel::EntityManager> ucd9012Em_;
  Kiv::Ptr<Config> ucd9012Config_;
  Kiv::Ptr<Status> ucd9012Status_;
  Kiv::Ptr<Power::SoftwareFuse> thermoPowerFuse_;
  bool isTollvikPlatform_ = false;
  Kiv::String8 switchoverAgentConfigPath_;
  // The controller entities' paths, set by doInit and read by doMountsComplete;
  // each root keeps its own, as a cell and a system instance may share a process.
  Kiv::String8 configPath_;
  Kiv::String8 statusPath_;
};

// The platform creates the root through this exported factory.
Kiv::Ptr<Root> rootFactory(Kiv::Name name);

}  // namespace Hardware::Ucd9012::Railmarshal
