/*
 * Checks how a pin status follows a pin configuration, and how an output reports being set and
 * cleared. Recorders log the levels that listeners see, so the tests cover both the current value
 * and which changes were announced.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Fru/Gpo.h"
#include "Hardware/Gpio/Pin.h"

namespace {

using Hardware::Gpio::PinConfig;
using Hardware::Gpio::PinStatus;

// Records the levels a pin status reports, as the reset-pin reactor sees them.
class ReadBack : public PinStatus::NotifieeConst {
 public:
  explicit ReadBack(Kiv::Ptr<PinStatus const> const& s) {
    notifierIs(s);
    isRegisteredNotifieeIs(true);
  }
  // The callback carries no level, so it is read from the notifier at the time of the call.
  void onValue() override { levels.push_back(notifier()->value()); }
  std::vector<int> levels;
};

class ResetPin : public ::testing::Test {
 protected:
  // Members are initialised in declaration order, so readBack must stay after the status it
  // attaches to.
  Kiv::Ptr<PinConfig> config = Kiv::make<PinConfig>(Kiv::Name("reset"));
  Kiv::Ptr<PinStatus> status = Kiv::make<PinStatus>(Kiv::Name("reset"));
  Kiv::Ptr<ReadBack> readBack = Kiv::make<ReadBack>(status);
};

TEST_F(ResetPin, ReadsBackWhatItIsDrivenToAtOnce) {
  EXPECT_EQ(status->value(), 1);  // undriven pins read high
  config->valueIs(5);
  EXPECT_EQ(status->value(), 1);  // not followed yet
  // Attaching copies the configuration's current level at once, so 5 is the first level recorded.
  status->pinConfigIs(config);
  EXPECT_EQ(status->pinConfig(), config);
  EXPECT_EQ(status->value(), 5);
  config->valueIs(0);
  EXPECT_EQ(status->value(), 0);
  EXPECT_EQ(readBack->levels, (std::vector<int>{5, 0}));
}

TEST_F(ResetPin, AHeldPinKeepsItsLevelUntilTheNextChangeAfterRelease) {
  status->pinConfigIs(config);
  status->heldIs(true);
  config->valueIs(0);
  EXPECT_EQ(status->value(), 1);
  status->valueIs(3);  // a test may still set what the stuck pin reads
  // Releasing does not catch up: the configuration is at 0, yet the pin stays at 3 until the next
  // change, to 1.
  status->heldIs(false);
  EXPECT_EQ(status->value(), 3);
  config->valueIs(1);
  EXPECT_EQ(status->value(), 1);
  EXPECT_EQ(readBack->levels, (std::vector<int>{3, 1}));
}

TEST_F(ResetPin, FollowsOnlyTheConfigurationItIsGiven) {
  auto other = Kiv::make<PinConfig>(Kiv::Name("other"));
  other->valueIs(0);
  status->pinConfigIs(config);
  // Switching adopts the new configuration's 0 and stops following the old one, so the later 7 is
  // ignored.
  status->pinConfigIs(other);
  EXPECT_EQ(status->value(), 0);
  config->valueIs(7);
  EXPECT_EQ(status->value(), 0);
  // Null detaches the pin, which keeps its last level instead of going back to 1.
  status->pinConfigIs(nullptr);
  EXPECT_FALSE(status->pinConfig());
  other->valueIs(9);
  EXPECT_EQ(status->value(), 0);
}

TEST_F(ResetPin, AConfigurationOutlivesTheStatusThatFollowedIt) {
  status->pinConfigIs(config);
  // Drops the listener and then the status, so the following write finds a configuration whose
  // follower is gone.
  readBack = nullptr;
  status = nullptr;
  config->valueIs(0);
  EXPECT_EQ(config->value(), 0);
}

class Level : public Fru::Gpo::NotifieeConst {
 public:
  explicit Level(Kiv::Ptr<Fru::Gpo const> const& g) {
    notifierIs(g);
    isRegisteredNotifieeIs(true);
  }
  void onAsserted() override { levels.push_back(notifier()->asserted()); }
  std::vector<bool> levels;
};

TEST(WriteProtect, ClearedForAnEraseAndSetAgain) {
  auto wp = Kiv::make<Fru::Gpo>(Kiv::Name("kernelPanicEepromWp"));
  auto level = Kiv::make<Level>(wp);
  EXPECT_TRUE(wp->asserted());
  wp->impl()->doClear();
  EXPECT_FALSE(wp->asserted());
  wp->impl()->doSet();
  // Setting an output that is already set announces nothing, so the log holds just false and true.
  wp->impl()->doSet();
  EXPECT_EQ(level->levels, (std::vector<bool>{false, true}));
}

}  // namespace
