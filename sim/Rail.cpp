/*
 * Works out a rail's margin state and output reading from its register values.
 */
#include "Sim/Rail.h"

#include "Sim/Linear.h"

namespace Sim {

// OPERATION 0x98 gives 1, Low; 0xA8 gives 2, High; 3 counts as None.
Rail::Margin Rail::margin() const {
  switch ((operation >> 4) & 0x3) {
    case 0x1:
      return Margin::Low;
    case 0x2:
      return Margin::High;
    default:
      return Margin::None;
  }
}

int Rail::exponent() const { return voutModeExponent(voutMode); }

void Rail::exponentIs(int exp) { voutMode = voutModeForExponent(exp); }

// presentVolts wins even when the rail is off. Margin values are already mantissas and return
// unencoded; an unset one falls back to nominalVolts.
uint16_t Rail::readVout() const {
  if (presentVolts) return linear16Encode(*presentVolts, exponent());
  if (!on()) return 0;
  auto const& marginValue = margin() == Margin::Low ? marginLow : marginHigh;
  if (margin() != Margin::None && marginValue) return *marginValue;
  return linear16Encode(nominalVolts, exponent());
}

double Rail::readVoutVolts() const { return linear16Decode(readVout(), exponent()); }

}  // namespace Sim
