// The controller's reactors on its rails, their margin requests and its
// diagnostics mode configurations.
#pragma once

#include "Railmarshal/KivUcdCfg.h"

namespace Hardware::Ucd9012::Railmarshal {

// One rail of the controller: follows the margin level the environment asks for.
class RailmarshalStateMachine::KivUcdCfg::KivRail final : public Kiv::Reactor<RailFace, KivUcdCfg> {
 public:
  using MarginLevel = Environment::Power::MarginLevel;

  // Watches the rail's environment configuration; only its margin level matters.
  class KivVoltageRailEnvConfig : public Kiv::Reactor<Environment::Power::VoltageRailConfig::Notifiee, KivRail> {
   public:
    using Reactor::Reactor;
    void onMarginLevel() override {
      if (live()) owner()->handleMarginRail();
    }

   protected:
    void onBind() override { owner()->handleMarginRail(); }
  };
  KIV_REACTOR_ATTR(KivVoltageRailEnvConfig, Environment::Power::VoltageRailConfig, voltageRailEnvConfig,
                   VoltageRailEnvConfig)

 public:
  KivRail(Kiv::Ptr<VoltageRailConfig const> const& rail, KivUcdCfg* owner);

  Kiv::U8 id() const { return watched() ? watched()->id() : 0; }
  Kiv::U8 fwkKey() const { return id(); }
  Kiv::Name name() const { return watched() ? watched()->name() : Kiv::Name(); }

  Kiv::U8 page() const { return page_; }
  void pageIs(Kiv::U8 p) { page_ = p; }
  Kiv::U16 marginValue() const { return marginValue_; }
  void marginValueIs(Kiv::U16 v) { marginValue_ = v; }
  Kiv::U8 marginPercent() const { return marginPercent_; }
  void marginPercentIs(Kiv::U8 p) override { marginPercent_ = p; }
  Kiv::U8 operationCommand() const { return operationCommand_; }
  void operationCommandIs(Kiv::U8 c) { operationCommand_ = c; }
  Kiv::U8 configCommand() const { return configCommand_; }
  void configCommandIs(Kiv::U8 c) { configCommand_ = c; }

  // The margin level the environment asks for waits to be applied: it was
  // asked for while the controller's rails were off, its writes were given up
  // on the bus, or a power-on took the margined rail back to nominal.
  bool marginHeld() const { return marginHeld_; }
  void marginHeldIs(bool on) { marginHeld_ = on; }

  void handleMarginRail();
  // Queues PAGE, [VOUT_MARGIN_LOW/HIGH], OPERATION on `request` and starts it.
  void doMargin(MarginLevel level, RequestPtr const& request, bool useDefault) override;

  void hasNotificationActiveIs(bool on) override;
  void kivDoZombieReactors(bool on) override;

 private:
  struct Reactors;
  // Write buffers of the margin request: unchanged until it completes.
  Kiv::U8 page_ = 0;
  Kiv::U16 marginValue_ = 0;
  Kiv::U16 marginValueWire_ = 0;  // what the margin write sends of marginValue_
  Kiv::U8 marginPercent_ = 0;
  Kiv::U8 operationCommand_ = 0;
  Kiv::U8 configCommand_ = 0;
  bool marginHeld_ = false;
};

// The completion of one rail's margin request.
class RailmarshalStateMachine::KivUcdCfg::KivMarginVoltReq
    : public Kiv::Reactor<Hardware::OvraRequest::Notifiee, KivUcdCfg> {
 public:
  KivMarginVoltReq(Kiv::Ptr<Hardware::OvraRequest const> const& request, KivUcdCfg* owner, Kiv::U8 id)
      : Reactor(request, owner), id_(id) {}
  Kiv::U8 id() const { return id_; }
  void onStatus() override {
    if (live()) owner()->handleMarginVoltReq(id_);
  }

 protected:
  void onBind() override { owner()->handleMarginVoltReq(id_); }

 private:
  Kiv::U8 id_;
};

// One diagnostics mode configuration of the controller.
class RailmarshalStateMachine::KivUcdCfg::KivFunctionalOpMode
    : public Kiv::Reactor<Ucd9012DiagModeConfig::NotifieeConst, KivUcdCfg> {
 public:
  using Reactor::Reactor;
  Kiv::Name name() const { return watched() ? watched()->name() : Kiv::Name(); }
  Kiv::Name fwkKey() const { return name(); }
  void onOperationalMode() override {
    if (live()) handleOpMode();
  }
  void handleOpMode();

 protected:
  void onBind() override { handleOpMode(); }
};

}  // namespace Hardware::Ucd9012::Railmarshal
