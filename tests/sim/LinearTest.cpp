/*
 * Checks the conversions between volts and 16-bit mantissas with a power-of-two exponent, and
 * between that exponent and the mode byte that carries it. The exponent takes the low five bits of
 * the byte, from -16 to 15. Encoding rounds and clamps, so a decoded voltage can differ from the
 * one put in.
 */
#include "Sim/Linear.h"

#include <gtest/gtest.h>

namespace {

struct ModeCase {
  uint8_t voutMode;
  int exponent;
};

class VoutModeExponent : public testing::TestWithParam<ModeCase> {};

TEST_P(VoutModeExponent, DecodesFiveBitTwosComplementIgnoringModeBits) {
  EXPECT_EQ(Sim::voutModeExponent(GetParam().voutMode), GetParam().exponent);
}

// 0x14 is 20, and five-bit values from 16 up stand for themselves minus 32, so -12. 0x34 has the
// same low five bits and gives the same result.
INSTANTIATE_TEST_SUITE_P(Linear, VoutModeExponent,
                         testing::Values(ModeCase{0x14, -12}, ModeCase{0x17, -9}, ModeCase{0x1F, -1},
                                         ModeCase{0x10, -16}, ModeCase{0x00, 0}, ModeCase{0x0F, 15},
                                         ModeCase{0x34, -12}));

TEST(Linear, VoutModeForExponentRoundTripsAndRefusesOutOfRange) {
  for (int e = -16; e <= 15; ++e) EXPECT_EQ(Sim::voutModeExponent(Sim::voutModeForExponent(e)), e);
  EXPECT_EQ(Sim::voutModeForExponent(-12), 0x14);
  EXPECT_THROW(Sim::voutModeForExponent(16), std::out_of_range);
  EXPECT_THROW(Sim::voutModeForExponent(-17), std::out_of_range);
}

struct EncodeCase {
  double volts;
  int exponent;
  uint16_t mantissa;
};

class Linear16Encode : public testing::TestWithParam<EncodeCase> {};

TEST_P(Linear16Encode, RoundsToNearestAndSaturates) {
  EXPECT_EQ(Sim::linear16Encode(GetParam().volts, GetParam().exponent), GetParam().mantissa);
}

// The mantissa is volts / 2^exponent: 1.5 V at -14 is 1.5 x 16384 = 24576 = 0x6000. 20 V at -12
// would need 81920 and is held at 65535; negative volts give 0.
INSTANTIATE_TEST_SUITE_P(Linear, Linear16Encode,
                         testing::Values(EncodeCase{0.9, -12, 3686},     // 3686.4
                                         EncodeCase{0.9001, -12, 3687},  // 3686.8
                                         EncodeCase{1.2, -12, 4915},     // 4915.2
                                         EncodeCase{1.5, -14, 0x6000}, EncodeCase{12.0, 0, 12}, EncodeCase{0.0, -12, 0},
                                         EncodeCase{-1.0, -12, 0}, EncodeCase{20.0, -12, 65535}));

TEST(Linear, DecodeOfTheReadVoutExample) {
  // 0x0E66 is 3686, and 3686 / 4096 is exact in a double.
  EXPECT_DOUBLE_EQ(Sim::linear16Decode(0x0E66, -12), 0.89990234375);
  EXPECT_DOUBLE_EQ(Sim::linear16Decode(4669, -12), 4669.0 / 4096.0);
}

}  // namespace
