#pragma once

#include <cstdint>
#include <optional>

namespace Sim {

// One page (output rail) of a PMBus power controller. Plain data: tests and
// board loaders set and read the fields directly; the chip's commands work
// on the same fields.
struct Rail {
  enum class Margin { None, Low, High };

  double nominalVolts = 0.0;           // what the rail delivers when on and not margined
  std::optional<double> presentVolts;  // a measured voltage that overrides everything else
  uint8_t voutMode = 0;                // bits 4:0: LINEAR16 exponent
  uint8_t operation = 0x80;            // OPERATION as last written; bit 7 on
  uint8_t onOffConfig = 0;
  // Word registers as last written (mantissas in the rail's exponent); empty
  // until written.
  std::optional<uint16_t> marginHigh;
  std::optional<uint16_t> marginLow;
  std::optional<uint16_t> voutOvFault;
  std::optional<uint16_t> voutOvWarn;
  std::optional<uint16_t> voutUvWarn;
  std::optional<uint16_t> voutUvFault;
  std::optional<uint16_t> powerGoodOff;
  uint8_t statusVout = 0;
  uint8_t statusIout = 0;

  bool on() const { return operation & 0x80; }
  // OPERATION bits 5:4: 01 margin low, 10 margin high.
  Margin margin() const;
  int exponent() const;
  void exponentIs(int exponent);
  // The mantissa READ_VOUT answers: the present voltage when set; 0 when
  // off; the written margin value when margined; else the nominal voltage.
  uint16_t readVout() const;
  double readVoutVolts() const;
};

}  // namespace Sim
