// The standard PMBus status registers as read from a controller. Each register
// is its list of (bit, field name), in the order the traces show the fields;
// fields are read by name, and a name not in the list does not compile.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "Hal/Reg.h"
#include "Kiv/Text.h"
#include "Kiv/Types.h"
#include "Railmarshal/Trace.h"

namespace Hardware::Ucd9012::Railmarshal {

struct RegisterField {
  unsigned bit;
  char const* name;
};

// A raw register whose named bits are `Fields`.
template <class Base, auto const& Fields>
struct StatusRegister : Base {
  using T = typename Base::ValueType;
  static constexpr std::span<RegisterField const> fields{Fields};

  // A field's bit, looked up by name when compiled.
  struct Field {
    unsigned bit;
    consteval Field(char const* name) : bit(bitNamed(name)) {}
  };

  constexpr StatusRegister() = default;
  constexpr explicit StatusRegister(T v) : Base(v) {}
  StatusRegister(Kiv::String8::const_iterator& it, Kiv::String8::const_iterator end)
      : Base(Kiv::readUnsigned<T>(it, end, "value")) {}
  constexpr bool is(Field f) const { return Hal::bits<T>(this->value, f.bit, f.bit) != 0; }

 private:
  static consteval unsigned bitNamed(std::string_view name) {
    for (auto const& f : Fields)
      if (name == f.name) return f.bit;
    throw "no field of this name in the register";
  }
};

// STATUS_WORD; the first byte off the bus is bits 0 to 7.
inline constexpr RegisterField statusWordFields[] = {{0, "noneOfTheAboveStatus"},
                                                     {1, "commsLogicMemStatus"},
                                                     {2, "temperatureStatus"},
                                                     {3, "inputUnderVoltageFault"},
                                                     {4, "outputOverCurrentFault"},
                                                     {5, "outputOverVoltageFault"},
                                                     {6, "deviceOffStatus"},
                                                     {7, "deviceBusyFault"},
                                                     {8, "unknownStatus"},
                                                     {9, "otherStatus"},
                                                     {10, "fanStatus"},
                                                     {11, "powerGoodFault"},
                                                     {12, "manufacturerStatus"},
                                                     {13, "inputStatus"},
                                                     {14, "outputCurrentOrPowerStatus"},
                                                     {15, "outputVoltageStatus"}};
using StatusBase = StatusRegister<Hal::Reg16, statusWordFields>;

inline constexpr RegisterField statusVoutFields[] = {{0, "outputVoltageTrackingError"},
                                                     {1, "outputVoltageTurnOffTimeExceededWarning"},
                                                     {2, "outputVoltageTurnOnTimeExceededFault"},
                                                     {3, "setOutputVoltageFault"},
                                                     {4, "outputUnderVoltageFault"},
                                                     {5, "outputUnderVoltageWarning"},
                                                     {6, "outputOverVoltageWarning"},
                                                     {7, "outputOverVoltageFault"}};
using StatusVoltageOut = StatusRegister<Hal::Reg8, statusVoutFields>;

inline constexpr RegisterField statusIoutFields[] = {{0, "outputOverPowerWarning"},   {1, "outputOverPowerFault"},
                                                     {2, "outputPowerLimitingFault"}, {3, "outputCurrentSharingFault"},
                                                     {4, "outputUnderCurrentFault"},  {5, "outputOverCurrentWarning"},
                                                     {6, "outputOCLVShutdownFault"},  {7, "outputOverCurrentFault"}};
using StatusCurrentOut = StatusRegister<Hal::Reg8, statusIoutFields>;

// STATUS_CML; bit 2 is reserved and has no field, but counts in equality.
inline constexpr RegisterField statusCmlFields[] = {{0, "otherFault"},
                                                    {1, "unknownCommsFault"},
                                                    {3, "processorFault"},
                                                    {4, "memoryFault"},
                                                    {5, "packetErrorCheckFault"},
                                                    {6, "invalidDataReceivedFault"},
                                                    {7, "invalidCommandReceivedFault"}};
using StatusCommsLogicMemory = StatusRegister<Hal::Reg8, statusCmlFields>;

// The trace line "<name>: <prefix><field> is set" from `source` for each field
// set in `value`, in the list's order.
inline void traceSetFields(char const* source, Kiv::Name const& name, char const* prefix, Kiv::U64 value,
                           std::span<RegisterField const> fields) {
  for (auto const& f : fields) {
    if ((value >> f.bit) & 1) RM_TRACE_FROM(source, 6, name << ": " << prefix << f.name << " is set");
  }
}

template <class R>
requires requires { R::fields; }
Kiv::String8 valueToStrep(R const& r) { return Kiv::String8(std::to_string(static_cast<Kiv::U64>(r.value))); }

template <class R>
requires requires { R::fields; }
std::ostream& operator<<(std::ostream& os, R const& r) { return os << valueToStrep(r); }

}  // namespace Hardware::Ucd9012::Railmarshal
