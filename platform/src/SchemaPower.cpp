/*
 * Registers the software fuse entity and constructs PowerControllerShutdownSm objects from a
 * controller configuration and a fuse.
 */
#include "Power/SoftwareFuse.h"
#include "PowerControllerShutdownAgent/PowerControllerShutdownSm.h"

namespace Power {

KIV_REGISTER_ENTITY(SoftwareFuse);

}  // namespace Power

namespace PowerControllerShutdownAgent {

PowerControllerShutdownSm::PowerControllerShutdownSm(
    Kiv::Name const& name, Kiv::Ptr<Hardware::PowerController::ControllerConfig> const& powerControllerCfg,
    Kiv::Ptr<Power::SoftwareFuse const> const& thermoPowerFuse)
    : Kiv::Entity(name) {
  powerControllerCfgIs(powerControllerCfg);
  thermoPowerFuseIs(thermoPowerFuse);
}

Kiv::Ptr<PowerControllerShutdownSm> PowerControllerShutdownSm::PowerControllerShutdownSmIs(
    Kiv::Name const& name, Kiv::Ptr<Hardware::PowerController::ControllerConfig> const& powerControllerCfg,
    Kiv::Ptr<Power::SoftwareFuse const> const& thermoPowerFuse) {
  // Every call makes a new object without looking for one of the same name, so two calls with one
  // name give two separate objects, each owned through its returned pointer.
  return Kiv::make<PowerControllerShutdownSm>(name, powerControllerCfg, thermoPowerFuse);
}

}  // namespace PowerControllerShutdownAgent
