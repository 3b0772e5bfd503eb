/*
 * Converts voltages to and from LINEAR16, a 16-bit mantissa times a power of two.
 */
#include "Sim/Linear.h"

#include <cmath>
#include <stdexcept>

namespace Sim {

int voutModeExponent(uint8_t voutMode) {
  int field = voutMode & 0x1F;
  // The field is 5-bit two's complement, so 0x14 is 20 - 32 = -12.
  return field < 16 ? field : field - 32;
}

uint8_t voutModeForExponent(int exponent) {
  if (exponent < -16 || exponent > 15) throw std::out_of_range("LINEAR16 exponent outside -16..15");
  return static_cast<uint8_t>(exponent & 0x1F);
}

uint16_t linear16Encode(double volts, int exponent) {
  double mantissa = std::round(std::ldexp(volts, -exponent));
  // Also catches NaN and negative voltages; 1.0 V at exponent -12 gives 4096.
  if (!(mantissa > 0.0)) return 0;
  return mantissa >= 65535.0 ? 65535 : static_cast<uint16_t>(mantissa);
}

double linear16Decode(uint16_t mantissa, int exponent) { return std::ldexp(static_cast<double>(mantissa), exponent); }

}  // namespace Sim
