// The PSoC rules that depend on the configuration alone: the cause of an input
// snapshot, and the names of the fault types.
#include <gtest/gtest.h>

#include "Railmarshal/PsocReloadCauseSm.h"

namespace RM = Hardware::Ucd9012::Railmarshal;
using Hardware::Ucd9012::PsocCause;
using Hardware::Ucd9012::ReloadCauses;

namespace {

// One table row: the causes enter the configuration under their keys in the order listed, and the
// snapshot is then classified against them.
struct SnapshotCase {
  char const* what;
  std::vector<std::pair<Kiv::U32, PsocCause>> causes;
  Kiv::U16 snapshot;
  PsocCause expected;
};

PsocCause const kNone{ReloadCauses::none, 0, false};

TEST(PsocRules, CauseOfTheInputSnapshot) {
  // A mask matches when all its bits are in the snapshot: 0x0010 & 0x0011 gives 0x0010, not the
  // mask, so that row yields kNone, while 0x8002 contains 0x0002 and its extra top bit does not
  // matter. A zero snapshot is the exception, since it would otherwise pass an empty mask. In the
  // lower-key row both masks match, and key 2 wins although it is inserted after key 5.
  SnapshotCase const cases[] = {
      {"no causes configured", {}, 0x1234, kNone},
      {"a zero snapshot matches nothing", {{1, {ReloadCauses(6), 0, true}}}, 0, kNone},
      {"an empty mask matches any other", {{1, {ReloadCauses(6), 0, true}}}, 0x0001, {ReloadCauses(6), 0, true}},
      {"every mask bit must be set", {{1, {ReloadCauses(7), 0x0011, false}}}, 0x0010, kNone},
      {"the lower key wins",
       {{5, {ReloadCauses(8), 0x0010, false}}, {2, {ReloadCauses(9), 0x0001, true}}},
       0x0011,
       {ReloadCauses(9), 0x0001, true}},
      {"a match further on",
       {{1, {ReloadCauses(8), 0x0100, false}}, {2, {ReloadCauses(13), 0x0002, false}}},
       0x8002,
       {ReloadCauses(13), 0x0002, false}},
  };
  for (auto const& c : cases) {
    auto cfg = Kiv::make<Hardware::Ucd9012::PsocControllerConfig>(Kiv::Name("psoc0"));
    for (auto const& [key, cause] : c.causes) cfg->psocReloadCauseIs(key, cause);
    // Only the configuration is real; the calculation runs without an owner or requests.
    auto reader = RM::PsocReloadCauseSm::PsocReloadCauseSmIs(nullptr, cfg, nullptr, nullptr, nullptr);
    EXPECT_EQ(reader->doCalculatePsocReloadCause(c.snapshot), c.expected) << c.what;
  }
}

TEST(PsocRules, FaultTypeNames) {
  std::pair<Kiv::U8, char const*> const names[] = {
      {0, "None"},        {1, "UV"},       {2, "OV"},   {3, "Unknown (3)"},   {4, "TONMAX"},
      {5, "Control pin"}, {8, "Watchdog"}, {16, "SEU"}, {17, "Unknown (17)"}, {255, "Unknown (255)"}};
  for (auto const& [code, text] : names) EXPECT_EQ(RM::psocFaultTypeToString(code), text);
}

}  // namespace
