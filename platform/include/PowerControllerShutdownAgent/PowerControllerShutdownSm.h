// The platform's shutdown machine of one power controller. This stand-in keeps
// what it was made with and its notification switch, for hosts to inspect.
#pragma once

#include "Hardware/PowerController/ControllerConfig.h"
#include "Kiv/Entity.h"
#include "Power/SoftwareFuse.h"

namespace PowerControllerShutdownAgent {

class PowerControllerShutdownSm : public Kiv::Entity {
#define POWER_CONTROLLER_SHUTDOWN_SM_ATTRS(X)                                                    \
  X(PTR, Hardware::PowerController::ControllerConfig, powerControllerCfg, PowerControllerCfg, 0) \
  X(PTR, Power::SoftwareFuse const, thermoPowerFuse, ThermoPowerFuse, 0)                         \
  X(VALUE, bool, notificationActive, NotificationActive, false)
  KIV_ENTITY(PowerControllerShutdownSm, Kiv::Entity, "PowerControllerShutdownAgent::PowerControllerShutdownSm",
             POWER_CONTROLLER_SHUTDOWN_SM_ATTRS)
#undef POWER_CONTROLLER_SHUTDOWN_SM_ATTRS
 public:
  // Named after its controller; made with its notifications off.
  PowerControllerShutdownSm(Kiv::Name const& name,
                            Kiv::Ptr<Hardware::PowerController::ControllerConfig> const& powerControllerCfg,
                            Kiv::Ptr<Power::SoftwareFuse const> const& thermoPowerFuse);
  static Kiv::Ptr<PowerControllerShutdownSm> PowerControllerShutdownSmIs(
      Kiv::Name const& name, Kiv::Ptr<Hardware::PowerController::ControllerConfig> const& powerControllerCfg,
      Kiv::Ptr<Power::SoftwareFuse const> const& thermoPowerFuse);

  void hasNotificationActiveIs(bool on) { notificationActiveIs(on); }
};

}  // namespace PowerControllerShutdownAgent
