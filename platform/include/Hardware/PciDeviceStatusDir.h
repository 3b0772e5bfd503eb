// The status directory of a cell's PCI devices.
#pragma once

#include "Kiv/Entity.h"

namespace Hardware {

class PciDeviceStatusDir : public Kiv::Entity {
#define HARDWARE_PCI_DEVICE_STATUS_DIR_ATTRS(X)
  KIV_ENTITY(PciDeviceStatusDir, Kiv::Entity, "Hardware::PciDeviceStatusDir", HARDWARE_PCI_DEVICE_STATUS_DIR_ATTRS)
#undef HARDWARE_PCI_DEVICE_STATUS_DIR_ATTRS
 public:
  explicit PciDeviceStatusDir(Kiv::Name const& n) : Kiv::Entity(n) {}
};

}  // namespace Hardware
