// PMBus number formats. LINEAR16 voltages: volts = mantissa x 2^N, the
// mantissa an unsigned 16-bit word, N from the rail's VOUT_MODE. LINEAR11: a
// 5-bit two's complement exponent over an 11-bit two's complement mantissa.
#pragma once

#include <cmath>
#include <optional>

#include "Kiv/Types.h"

namespace Hardware::Ucd9012::Railmarshal {

// The five-bit two's complement exponent in bits 4:0 of VOUT_MODE; the mode
// bits 7:5 are not looked at.
inline int voutModeExponent(Kiv::U8 voutMode) {
  int n = voutMode & 0x1F;
  return n > 15 ? n - 32 : n;
}

// A voltage limit as a mantissa, rounded to nearest with halves away from
// zero; none for a value that is not finite or does not fit 16 bits unsigned.
inline std::optional<Kiv::U16> encodeLinear16Rounded(double volts, int exponent) {
  double m = std::round(std::ldexp(volts, -exponent));
  if (!std::isfinite(m) || m < 0 || m > 0xFFFF) return std::nullopt;
  return static_cast<Kiv::U16>(m);
}

// A margin voltage as a mantissa: truncated toward zero to a 32-bit signed
// integer whose low 16 bits are sent; none for a value no 32-bit integer holds.
inline std::optional<Kiv::U16> encodeLinear16Truncated(double volts, int exponent) {
  double m = std::trunc(std::ldexp(volts, -exponent));
  if (!std::isfinite(m) || m < -2147483648.0 || m > 2147483647.0) return std::nullopt;
  return static_cast<Kiv::U16>(static_cast<Kiv::S32>(m));
}

inline double decodeLinear16(Kiv::U16 mantissa, int exponent) {
  return std::ldexp(static_cast<double>(mantissa), exponent);
}

inline double decodeLinear11(Kiv::U16 word) {
  int mantissa = word & 0x3FF;
  if (word & 0x400) mantissa -= 1024;
  int exponent = (word >> 11) & 0xF;
  if (word & 0x8000) exponent -= 16;
  return std::ldexp(static_cast<double>(mantissa), exponent);
}

}  // namespace Hardware::Ucd9012::Railmarshal
