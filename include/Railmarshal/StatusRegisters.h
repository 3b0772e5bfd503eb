// The standard PMBus status registers as read from a controller, with one
// read-only field per named bit.
#pragma once

#include <ostream>
#include <string>

#include "Hal/Reg.h"
#include "Kiv/Text.h"
#include "Kiv/Types.h"

namespace Hardware::Ucd9012::Railmarshal {

// A raw register; bit fields read the bits of the raw value.
template <class Base>
struct StatusRegister : Base {
  using T = typename Base::ValueType;
  constexpr StatusRegister() = default;
  constexpr explicit StatusRegister(T v) : Base(v) {}
  StatusRegister(Kiv::String8::const_iterator& it, Kiv::String8::const_iterator end)
      : Base(Kiv::readUnsigned<T>(it, end, "value")) {}
  constexpr bool bit(unsigned n) const { return Hal::bits<T>(this->value, n, n) != 0; }
};

#define RM_STATUS_BIT(field, n) \
  constexpr bool field() const { return bit(n); }

// STATUS_WORD; the first byte off the bus is bits 0 to 7.
struct StatusBase : StatusRegister<Hal::Reg16> {
  using StatusRegister::StatusRegister;
  RM_STATUS_BIT(noneOfTheAboveStatus, 0)
  RM_STATUS_BIT(commsLogicMemStatus, 1)
  RM_STATUS_BIT(temperatureStatus, 2)
  RM_STATUS_BIT(inputUnderVoltageFault, 3)
  RM_STATUS_BIT(outputOverCurrentFault, 4)
  RM_STATUS_BIT(outputOverVoltageFault, 5)
  RM_STATUS_BIT(deviceOffStatus, 6)
  RM_STATUS_BIT(deviceBusyFault, 7)
  RM_STATUS_BIT(unknownStatus, 8)
  RM_STATUS_BIT(otherStatus, 9)
  RM_STATUS_BIT(fanStatus, 10)
  RM_STATUS_BIT(powerGoodFault, 11)
  RM_STATUS_BIT(manufacturerStatus, 12)
  RM_STATUS_BIT(inputStatus, 13)
  RM_STATUS_BIT(outputCurrentOrPowerStatus, 14)
  RM_STATUS_BIT(outputVoltageStatus, 15)
};

// STATUS_VOUT
struct StatusVoltageOut : StatusRegister<Hal::Reg8> {
  using StatusRegister::StatusRegister;
  RM_STATUS_BIT(outputVoltageTrackingError, 0)
  RM_STATUS_BIT(outputVoltageTurnOffTimeExceededWarning, 1)
  RM_STATUS_BIT(outputVoltageTurnOnTimeExceededFault, 2)
  RM_STATUS_BIT(setOutputVoltageFault, 3)
  RM_STATUS_BIT(outputUnderVoltageFault, 4)
  RM_STATUS_BIT(outputUnderVoltageWarning, 5)
  RM_STATUS_BIT(outputOverVoltageWarning, 6)
  RM_STATUS_BIT(outputOverVoltageFault, 7)
};

// STATUS_IOUT
struct StatusCurrentOut : StatusRegister<Hal::Reg8> {
  using StatusRegister::StatusRegister;
  RM_STATUS_BIT(outputOverPowerWarning, 0)
  RM_STATUS_BIT(outputOverPowerFault, 1)
  RM_STATUS_BIT(outputPowerLimitingFault, 2)
  RM_STATUS_BIT(outputCurrentSharingFault, 3)
  RM_STATUS_BIT(outputUnderCurrentFault, 4)
  RM_STATUS_BIT(outputOverCurrentWarning, 5)
  RM_STATUS_BIT(outputOCLVShutdownFault, 6)
  RM_STATUS_BIT(outputOverCurrentFault, 7)
};

// STATUS_CML; bit 2 is reserved and has no field, but counts in equality.
struct StatusCommsLogicMemory : StatusRegister<Hal::Reg8> {
  using StatusRegister::StatusRegister;
  RM_STATUS_BIT(otherFault, 0)
  RM_STATUS_BIT(unknownCommsFault, 1)
  RM_STATUS_BIT(processorFault, 3)
  RM_STATUS_BIT(memoryFault, 4)
  RM_STATUS_BIT(packetErrorCheckFault, 5)
  RM_STATUS_BIT(invalidDataReceivedFault, 6)
  RM_STATUS_BIT(invalidCommandReceivedFault, 7)
};

#undef RM_STATUS_BIT

template <class R>
  requires requires(R r) { r.bit(0u); }
Kiv::String8 valueToStrep(R const& r) {
  return Kiv::String8(std::to_string(static_cast<Kiv::U64>(r.value)));
}

template <class R>
  requires requires(R r) { r.bit(0u); }
std::ostream& operator<<(std::ostream& os, R const& r) {
  return os << valueToStrep(r);
}

}  // namespace Hardware::Ucd9012::Railmarshal
