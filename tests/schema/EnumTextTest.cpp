/*
 * Checks the conversion between enumeration values and their texts, in both directions. Two typed
 * tests run for each enumeration in the type list and walk its named values, then numbers past
 * them; two plain tests pin exact texts and the stream output. Named values must run from zero
 * without gaps, and the counts in the list must change together with the enumerations.
 */
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "Environment/Power.h"
#include "Hardware/PowerController/ControllerConfig.h"
#include "Hardware/Ucd9012/Types.h"

namespace {

using Environment::Power::HwStatus;
using Environment::Power::MarginLevel;
using Hardware::PowerController::ControllerState;
using Hardware::PowerController::PowerStatus;
using Hardware::Ucd9012::CauseType;
using Hardware::Ucd9012::OperationalMode;
using Hardware::Ucd9012::ReloadCauses;
using Hardware::Ucd9012::Ucd9012DiagResult;

// Each enumeration with the number of its named values.
template <class E, Kiv::U32 N>
struct Named {
  using Enum = E;
  // Named values are 0 to count - 1. Too high a count makes the first typed test meet a bare
  // number instead of a name; too low a count makes the second meet a name where it expects a
  // number.
  static constexpr Kiv::U32 count = N;
};

template <class T>
class EnumText : public ::testing::Test {};

using Enums = ::testing::Types<Named<ReloadCauses, 22>, Named<CauseType, 3>, Named<OperationalMode, 2>,
                               Named<Ucd9012DiagResult, 2>, Named<ControllerState, 4>, Named<PowerStatus, 5>,
                               Named<MarginLevel, 3>, Named<HwStatus, 3>>;
TYPED_TEST_SUITE(EnumText, Enums);

TYPED_TEST(EnumText, EveryNamedValueReadsBackFromItsDistinctName) {
  using E = typename TypeParam::Enum;
  std::set<std::string> names;
  for (Kiv::U32 i = 0; i < TypeParam::count; ++i) {
    auto const v = static_cast<E>(i);
    std::string const name = Kiv::toText(v);
    EXPECT_TRUE(names.insert(name).second) << name;
    // A value without a name is written as its decimal number, so a text equal to the index means
    // the name is missing.
    EXPECT_NE(name, std::to_string(i)) << "value " << i << " has no name";
    E back{};
    ASSERT_TRUE(Kiv::fromText(name, back)) << name;
    EXPECT_EQ(back, v);
  }
}

TYPED_TEST(EnumText, UnnamedValuesTravelAsNumbersAndNonsenseIsRefused) {
  using E = typename TypeParam::Enum;
  // For ReloadCauses, with 22 names, the loop tries 22 and 29 and expects the texts "22" and "29".
  E back{};
  // The first value past the named ones, and one further on.
  for (Kiv::U32 n : {TypeParam::count, TypeParam::count + 7}) {
    auto const beyond = static_cast<E>(n);
    std::string const text = Kiv::toText(beyond);
    EXPECT_EQ(text, std::to_string(n));
    ASSERT_TRUE(Kiv::fromText(text, back));
    EXPECT_EQ(back, beyond);
  }
  // A number is accepted even where the value has a name, so "1" and that name read back alike.
  ASSERT_TRUE(Kiv::fromText("1", back));
  EXPECT_EQ(back, static_cast<E>(1));
  EXPECT_FALSE(Kiv::fromText("", back));
  EXPECT_FALSE(Kiv::fromText("noSuchValue", back));
  EXPECT_FALSE(Kiv::fromText("-1", back));
}

// The values whose numbers the agent acts on, and the texts its traces and
// published reload origins show.
TEST(EnumText, NumbersTheAgentActsOnHaveTheirNames) {
  EXPECT_EQ(Kiv::toText(ReloadCauses(1)), "none");
  EXPECT_EQ(Kiv::toText(ReloadCauses(2)), "powerLoss");
  EXPECT_EQ(Kiv::toText(ReloadCauses(12)), "internalRail");
  EXPECT_EQ(Kiv::toText(ReloadCauses(21)), "systemWatchdog");
  EXPECT_EQ(Kiv::toText(CauseType(1)), "gpi");
  EXPECT_EQ(Kiv::toText(CauseType(2)), "rail");
  EXPECT_EQ(Kiv::toText(OperationalMode(1)), "diagnostics");
  EXPECT_EQ(Kiv::toText(Ucd9012DiagResult(1)), "failure");
  EXPECT_EQ(Kiv::toText(ControllerState(1)), "powerOff");
  EXPECT_EQ(Kiv::toText(ControllerState(2)), "powerOn");
  EXPECT_EQ(Kiv::toText(ControllerState(3)), "emergencyShutdown");
  EXPECT_EQ(Kiv::toText(PowerStatus(3)), "running");
  EXPECT_EQ(Kiv::toText(MarginLevel(2)), "high");
  EXPECT_EQ(Kiv::toText(HwStatus(2)), "failed");
}

TEST(EnumText, StreamsAndStringValueWriteTheName) {
  std::ostringstream os;
  // 40 lies past the 22 named causes, so the stream writes the number, just as toText does.
  os << ReloadCauses::overTemp << ' ' << ControllerState::powerOn << ' ' << ReloadCauses(40);
  EXPECT_EQ(os.str(), "overTemp powerOn 40");
  EXPECT_EQ(Hardware::Ucd9012::stringValue(CauseType::rail), "rail");
  EXPECT_EQ(stringValue(ReloadCauses::internalRail), "internalRail");  // found next to the type
}

}  // namespace
