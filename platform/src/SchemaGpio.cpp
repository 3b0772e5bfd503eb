/*
 * Makes a pin status follow the value of a pin configuration through a reactor, and registers the
 * pin and output types.
 */
#include "Fru/Gpo.h"
#include "Hardware/Gpio/Pin.h"
#include "Kiv/Reactor.h"

namespace Hardware::Gpio {

// Copies the followed configuration's level to its pin status.
class PinStatus::Follower : public Kiv::Reactor<PinConfig::NotifieeConst, PinStatus> {
 public:
  using Reactor::Reactor;
  void onValue() override { follow(); }
  void follow() {
    // A held status keeps its own level; configuration changes are not copied meanwhile.
    if (live() && !owner()->held()) owner()->valueIs(watched()->value());
  }
};

PinStatus::PinStatus(Kiv::Name const& n) : Kiv::Entity(n) {}

PinStatus::~PinStatus() {
  if (follower_) follower_->ownerIs(nullptr);
}

Kiv::Ptr<PinConfig> PinStatus::pinConfig() const { return follower_ ? follower_->watched() : Kiv::Ptr<PinConfig>(); }

void PinStatus::pinConfigIs(Kiv::Ptr<PinConfig const> const& config) {
  if (pinConfig() == config) return;
  // Detaches the old follower first, so that it can no longer write to this status.
  if (follower_) follower_->ownerIs(nullptr);
  follower_ = config ? Kiv::makeReactor<Follower>(config, this) : nullptr;
  // Copies the present level at once instead of waiting for the next change.
  if (follower_) follower_->follow();
}

KIV_REGISTER_ENTITY(PinConfig);
KIV_REGISTER_ENTITY(PinStatus);

}  // namespace Hardware::Gpio

namespace Fru {

KIV_REGISTER_ENTITY(Gpo);

}  // namespace Fru
