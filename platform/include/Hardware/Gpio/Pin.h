// General-purpose pins: the level the board drives a pin to (PinConfig) and
// the level read back from it (PinStatus).
#pragma once

#include "Kiv/Entity.h"

namespace Hardware::Gpio {

class PinConfig : public Kiv::Entity {
#define GPIO_PIN_CONFIG_ATTRS(X) X(VALUE, Kiv::U8, value, Value, 1)
  KIV_ENTITY(PinConfig, Kiv::Entity, "Hardware::Gpio::PinConfig", GPIO_PIN_CONFIG_ATTRS)
#undef GPIO_PIN_CONFIG_ATTRS
 public:
  explicit PinConfig(Kiv::Name const& n) : Kiv::Entity(n) {}
};

// With a followed PinConfig, the pin reads back the level it is driven to, at
// once; while held it keeps what it was given, as a stuck pin does (it takes
// the driven level again at the next change after it is released).
class PinStatus : public Kiv::Entity {
#define GPIO_PIN_STATUS_ATTRS(X)     \
  X(VALUE, Kiv::U8, value, Value, 1) \
  X(VALUE, bool, held, Held, false)
  KIV_ENTITY(PinStatus, Kiv::Entity, "Hardware::Gpio::PinStatus", GPIO_PIN_STATUS_ATTRS)
#undef GPIO_PIN_STATUS_ATTRS
 public:
  explicit PinStatus(Kiv::Name const& n);
  ~PinStatus() override;

  Kiv::Ptr<PinConfig> pinConfig() const;
  // Follows the given pin configuration, taking its level now; null follows none.
  void pinConfigIs(Kiv::Ptr<PinConfig const> const& config);

 private:
  class Follower;
  Kiv::Ptr<Follower> follower_;
};

}  // namespace Hardware::Gpio
