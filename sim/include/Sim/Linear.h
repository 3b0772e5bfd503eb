#pragma once

#include <cstdint>

// PMBus LINEAR16 voltages: volts = mantissa x 2^exponent, the exponent from
// VOUT_MODE bits 4:0 as a five-bit two's complement number.
namespace Sim {

int voutModeExponent(uint8_t voutMode);
// VOUT_MODE byte in linear mode for an exponent from -16 to 15.
uint8_t voutModeForExponent(int exponent);
// Nearest unsigned mantissa, saturated to 0..65535.
uint16_t linear16Encode(double volts, int exponent);
double linear16Decode(uint16_t mantissa, int exponent);

}  // namespace Sim
