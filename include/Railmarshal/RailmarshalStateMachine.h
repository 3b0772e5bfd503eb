// The top-level state machine: one controller state machine per configured
// power controller, the agent-wide reload-cause publisher, and the reset-cause
// mounter it leaves behind.
#pragma once

#include "Kiv/Collections.h"
#include "Kiv/Reactor.h"
#include "Railmarshal/RailmarshalFace.h"
#include "Railmarshal/Schema.h"

namespace Hardware::Ucd9012::Railmarshal {

// Owns what the controllers share: two reactor attributes watch the configuration and status
// directories, and a map holds counted entries by configuration name. Directory changes arrive
// through the nested reactors, which have this machine as their owner. Callers holding only a
// RailmarshalFace can look up a controller, reach the publisher and hand over a mounter, but
// cannot change the collection.
class RailmarshalStateMachine : public RailmarshalFace {
 public:
  class KivUcdCfg;

  // Watches the configuration directory and keeps the controller collection in step with it.
  class KivCfg : public Kiv::Reactor<Config::Notifiee, RailmarshalStateMachine> {
   public:
    using Reactor::Reactor;
    // The name comes by value, so it stays valid even if handling it removes the entry it names.
    void onController(Kiv::Name name) override;
    void onControllerkivImmediate() override;

   protected:
    void onBind() override;
  };

  // Watches the status directory: a controller whose status entry appears may start.
  class KivUcd9012Status : public Kiv::Reactor<Status::Notifiee, RailmarshalStateMachine> {
   public:
    using Reactor::Reactor;
    void onController(Kiv::Name name) override;
  };

  static Kiv::Ptr<RailmarshalStateMachine> RailmarshalStateMachineIs(
      Kiv::Ptr<Config> const& cfg, Kiv::Ptr<Status> const& ucd9012Status,
      Kiv::Ptr<Korvel::EntityManager> const& entityManager, Root* root, bool system,
      Kiv::Ptr<Power::SoftwareFuse> const& thermoPowerFuse);
  RailmarshalStateMachine(Kiv::Ptr<Config> const& cfg, Kiv::Ptr<Status> const& ucd9012Status,
                          Kiv::Ptr<Korvel::EntityManager> const& entityManager, Root* root, bool system,
                          Kiv::Ptr<Power::SoftwareFuse> const& thermoPowerFuse);
  ~RailmarshalStateMachine() override;

  Kiv::Ptr<Config> cfg() const override { return cfg_.watched(); }
  Kiv::Ptr<Status> ucd9012Status() const { return ucd9012Status_.watched(); }
  // The deletion mark is read at the time of the call, so a directory attached during teardown is
  // passed on with the mark already set.
  void cfgIs(Kiv::Ptr<Config> const& c) { cfg_.is(this, c, kivMarkedForDeletion()); }
  void ucd9012StatusIs(Kiv::Ptr<Status> const& s) { ucd9012Status_.is(this, s, kivMarkedForDeletion()); }
  // Gives back the directory that was watched, not the reactor that watched it.
  Kiv::Ptr<Config> cfgDel() { return cfg_.del(); }
  Kiv::Ptr<Status> ucd9012StatusDel() { return ucd9012Status_.del(); }
  Kiv::Ptr<Korvel::EntityManager> const& entityManager() const override { return entityManager_; }
  Root* root() const override { return root_; }
  bool system() const { return system_; }
  Kiv::Ptr<Power::SoftwareFuse> const& thermoPowerFuse() const { return thermoPowerFuse_; }
  Kiv::Ptr<ResetCauseSm::ResetCauseMounter> const& resetCauseMounter() const { return resetCauseMounter_; }
  // Part of the face, so code that does not know this class can hand its mounter up to it.
  void resetCauseMounterIs(Kiv::Ptr<ResetCauseSm::ResetCauseMounter> const& m) override;
  double failedStateSanityLogPeriod() const { return failedStateSanityLogPeriod_; }
  // Stores the value and nothing more; no timer is rearmed here.
  void failedStateSanityLogPeriodIs(double p) { failedStateSanityLogPeriod_ = p; }
  bool initialized() const { return initialized_; }
  // Sets the flag alone and does not call handleInitialized().
  void initializedIs(bool on) { initialized_ = on; }

  // The controller collection, keyed by the name of the configuration each entry watches.
  Kiv::HashMap<Kiv::Name, Kiv::Ptr<KivUcdCfg>> const& ucdCfg() const { return ucdCfg_; }
  Kiv::Ptr<KivUcdCfg> ucdCfg(Kiv::Name const& name) const;
  Kiv::Ptr<ControllerFace> controller(Kiv::Name const& name) const override;
  Kiv::Ptr<KivUcdCfg> ucdCfgIs(Kiv::Ptr<ControllerConfig> const& c);
  Kiv::Ptr<KivUcdCfg> newUcdCfg(Kiv::Ptr<ControllerConfig> const& c);
  Kiv::Ptr<ControllerConfig> ucdCfgDel(Kiv::Name const& name);
  void ucdCfgDelAll();
  // Deliberately empty: a change of the collection needs no reaction through this hook.
  void ucdCfgNotify(Kiv::Name const&) {}

  Kiv::Ptr<ReloadCausePublisher> const& reloadCausePublisher() const override { return reloadCausePublisher_; }
  Kiv::Ptr<ReloadCausePublisher> reloadCausePublisherIs(RailmarshalStateMachine* sm);
  Kiv::Ptr<ReloadCausePublisher> newReloadCausePublisher(RailmarshalStateMachine* sm);
  Kiv::Ptr<ReloadCausePublisher> reloadCausePublisherDel();

  void handleInitialized();
  void handleUcd9012Status(Kiv::Name const& name);
  // The zombie hook of one entry: its cleanup.
  void kiv_handleUcdCfg(Kiv::Ptr<KivUcdCfg> const& entry);

  bool hasNotificationActive() const { return hasNotificationActive_; }
  void hasNotificationActiveIs(bool on);
  void kivDoZombieReactors(bool on);

  // The full synchronisation of the controller collection with the configuration.
  void syncControllers();

 private:
  // Can stay private because this class is not a Parts::Holder, a base that names Self::Reactors
  // from outside the class.
  struct Reactors;
  Kiv::ReactorAttr<KivCfg> cfg_;
  Kiv::ReactorAttr<KivUcd9012Status> ucd9012Status_;
  Kiv::Ptr<Korvel::EntityManager> entityManager_;
  // A plain pointer: this machine does not keep the root alive, unlike the counted members around
  // it.
  Root* root_;
  bool system_;
  Kiv::Ptr<Power::SoftwareFuse> thermoPowerFuse_;
  Kiv::Ptr<ResetCauseSm::ResetCauseMounter> resetCauseMounter_;
  Kiv::Ptr<ReloadCausePublisher> reloadCausePublisher_;
  double failedStateSanityLogPeriod_ = 14400.0;
  // Members are destroyed in reverse order, so entries still here are released before the
  // publisher, the fuse and the two directory reactors above.
  Kiv::HashMap<Kiv::Name, Kiv::Ptr<KivUcdCfg>> ucdCfg_;
  bool initialized_ = false;
  bool hasNotificationActive_ = false;
};

// State values count up from unknown = 0 to diagsMode = 17, so a state inserted in the middle
// renumbers those after it.
char const* stateName(RailmarshalStateMachine::State s);
char const* pollingStateName(RailmarshalStateMachine::PollingState s);

}  // namespace Hardware::Ucd9012::Railmarshal
