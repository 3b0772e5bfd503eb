// The PMBus number formats at their boundaries: the VOUT_MODE exponent's sign,
// the limit and margin encodings' rounding, truncation and range, the decodings.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "Railmarshal/Linear.h"

namespace Hardware::Ucd9012::Railmarshal {
namespace {

// The low five bits are read as two's complement, so values from 0x10 up have 32 subtracted: 0x17
// is 23, giving -9. The upper three bits must not affect the result: 0xE0 still gives 0, and 0xF4
// keeps only 0x14, giving -12.
TEST(Linear, VoutModeExponentIsTheSignedLowFiveBits) {
  struct Case {
    Kiv::U8 voutMode;
    int exponent;
  } const cases[] = {{0x00, 0}, {0x0F, 15}, {0x10, -16}, {0x1F, -1}, {0x17, -9}, {0xE0, 0}, {0xF4, -12}, {0xFF, -1}};
  for (auto c : cases) EXPECT_EQ(voutModeExponent(c.voutMode), c.exponent) << std::hex << unsigned(c.voutMode);
}

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// An empty optional means the encoder must refuse the value; zero is a valid mantissa and not a
// refusal.
struct EncodeCase {
  char const* what;
  double volts;
  int exponent;
  std::optional<Kiv::U16> rounded, truncated;
};

TEST(Linear, EncodingsRoundOrTruncateAndRefuseWhatDoesNotFit) {
  // One mantissa count at exponent -12. Being a power of two, it scales without rounding error, so
  // 2.5 and 65535.5 counts stay exact halves.
  double const step = std::ldexp(1.0, -12);
  // The rounded form checks its 0 to 65535 range after rounding, so -0.4 counts passes as 0 while
  // 65535.5 becomes 65536 and is refused. The truncated form drops the fraction, needs a result
  // that fits a signed 32-bit integer, then keeps the low 16 bits: -1.5 becomes -1, sent as
  // 0xFFFF.
  EncodeCase const cases[] = {
      {"exact", 1.0, -12, 4096, 4096},
      {"just under a half", 4096.49 * step, -12, 4096, 4096},
      {"half rounds away from zero", 2.5 * step, -12, 3, 2},
      {"most of a step", 4096.9 * step, -12, 4097, 4096},
      {"positive exponent", 9.0, 2, 2, 2},
      {"largest mantissa", 65535 * step, -12, 65535, 65535},
      {"rounds past 16 bits", 65535.5 * step, -12, std::nullopt, 65535},
      {"past 16 bits: margins send the low bits", 65536.0, 0, std::nullopt, 0},
      {"small negative rounds to zero", -0.4 * step, -12, 0, 0},
      {"negative: margins send two's complement", -1.5, 0, std::nullopt, 0xFFFF},
      {"largest 32-bit margin", 2147483647.9, 0, std::nullopt, 0xFFFF},
      {"past 32 bits", 2147483648.0, 0, std::nullopt, std::nullopt},
      {"smallest 32-bit margin", -2147483648.0, 0, std::nullopt, 0},
      {"below 32 bits", -2147483649.0, 0, std::nullopt, std::nullopt},
      {"not a number", nan, -12, std::nullopt, std::nullopt},
      {"infinite", inf, -12, std::nullopt, std::nullopt},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(encodeLinear16Rounded(c.volts, c.exponent), c.rounded) << c.what;
    EXPECT_EQ(encodeLinear16Truncated(c.volts, c.exponent), c.truncated) << c.what;
  }
}

// The top bit is magnitude, not sign: 0x8000 at exponent 0 is 32768. Exact comparison holds
// because a 16-bit integer times these powers of two fits a double.
TEST(Linear, Linear16DecodesAnUnsignedMantissa) {
  struct Case {
    Kiv::U16 mantissa;
    int exponent;
    double volts;
  } const cases[] = {
      {4096, -12, 1.0}, {0xFFFF, -16, 65535.0 / 65536.0}, {1, 15, 32768.0}, {0x8000, 0, 32768.0}, {0, -5, 0.0}};
  for (auto c : cases) EXPECT_EQ(decodeLinear16(c.mantissa, c.exponent), c.volts) << c.mantissa << " " << c.exponent;
}

// The top five bits are the exponent and the low eleven the mantissa, each in two's complement:
// 0xE8C8 splits into 29, meaning -3, and 0x0C8, which is 200.
TEST(Linear, Linear11SignsMantissaAndExponent) {
  struct Case {
    Kiv::U16 word;
    double value;
  } const cases[] = {
      {0xE8C8, 25.0},               // 200 x 2^-3
      {0x0001, 1.0},                // 1 x 2^0
      {0x03FF, 1023.0},             // largest mantissa
      {0x0400, -1024.0},            // smallest mantissa
      {0x07FF, -1.0},               // mantissa -1
      {0x0BFF, 2046.0},             // 1023 x 2^1
      {0x7BFF, 1023.0 * 32768.0},   // largest exponent, 15
      {0x8400, -1024.0 / 65536.0},  // -1024 x 2^-16
      {0xF801, 0.5},                // exponent -1
  };
  for (auto c : cases) EXPECT_EQ(decodeLinear11(c.word), c.value) << std::hex << c.word;
}

}  // namespace
}  // namespace Hardware::Ucd9012::Railmarshal
