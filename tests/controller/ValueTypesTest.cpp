// The value types' own rules: register fields and equality, bounded indexes,
// and the text forms that must read back what they write.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <set>
#include <span>
#include <sstream>

#include "Railmarshal/BaseHelper.h"
#include "Railmarshal/MfrStatus.h"
#include "Railmarshal/StateText.h"
#include "Railmarshal/StatusRegisters.h"

namespace Hardware::Ucd9012::Railmarshal {
namespace {

// Builds a value through its constructor from a pair of text iterators. Whether the text was read
// to its end is not checked here.
template <class T>
T parse(std::string const& text) {
  Kiv::String8 s(text);
  auto it = s.cbegin();
  return T(it, s.cend());
}

// Turns the refusal into its message, so that a text wrongly accepted shows up as "no exception"
// in the comparison. Exceptions of another type pass through and fail the test.
template <class T>
std::string rangeError(std::string const& text) {
  try {
    parse<T>(text);
  } catch (Kiv::RangeException const& e) {
    return e.what();
  }
  return "no exception";
}

// The bit of a field by its name; none for a name the register does not have.
std::optional<unsigned> bitOf(std::span<RegisterField const> fields, std::string const& name) {
  for (auto const& f : fields)
    if (f.name == name) return f.bit;
  return std::nullopt;
}

// Bit 2 has no name to trace, yet two registers that differ only there must compare unequal, so
// equality has to look at the whole value and not at the named fields.
TEST(StatusRegisters, ReservedCmlBitHasNoFieldButCountsInEquality) {
  for (auto const& f : StatusCommsLogicMemory::fields) EXPECT_NE(f.bit, 2u) << f.name;
  EXPECT_NE(StatusCommsLogicMemory(0x04), StatusCommsLogicMemory(0));
  EXPECT_EQ(StatusCommsLogicMemory(0x04), StatusCommsLogicMemory(0x04));
}

TEST(StatusRegisters, StatusWordTakesTheFirstBusByteAsItsLowByte) {
  unsigned char const bus[2] = {0x02, 0x80};
  StatusBase word;
  // Copies the bytes in as a bus read would leave them, without going through a constructor. They
  // stand for 0x8002, bits 1 and 15; swapped, they would be 0x0280 and set bits 7 and 9 instead.
  std::memcpy(&word.value, bus, 2);
  EXPECT_TRUE(word.is("commsLogicMemStatus"));
  EXPECT_TRUE(word.is("outputVoltageStatus"));
  EXPECT_FALSE(word.is("noneOfTheAboveStatus") || word.is("manufacturerStatus") ||
               word.is("outputCurrentOrPowerStatus") || word.is("powerGoodFault") || word.is("deviceOffStatus"));
  // The text form is the decimal number: 0x8002 is 32768 + 2.
  EXPECT_EQ(valueToStrep(word), "32770");
  EXPECT_EQ(parse<StatusBase>(valueToStrep(word)), word);
  std::ostringstream os;
  os << word;
  EXPECT_EQ(os.str(), "32770");
}

// Each list names every field once, at a bit of its own inside the register
// (the UCD blocks' count byte, bits 0 to 7, holds no field).
TEST(StatusRegisters, EveryFieldHasItsOwnBitInsideTheRegister) {
  struct Layout {
    char const* name;
    std::span<RegisterField const> fields;
    // A half-open range: endBit is the first bit past the register. MFR_STATUS 6 has a count byte
    // and 6 data bytes, so its fields lie in bits 8 to 55.
    unsigned firstBit, endBit;
  } const layouts[] = {
      {"STATUS_WORD", StatusBase::fields, 0, 16},        {"STATUS_VOUT", StatusVoltageOut::fields, 0, 8},
      {"STATUS_IOUT", StatusCurrentOut::fields, 0, 8},   {"STATUS_CML", StatusCommsLogicMemory::fields, 0, 8},
      {"STATUS_MFR_SPECIFIC", MfrStatus1::fields, 0, 8}, {"MFR_STATUS 2", MfrStatus2::fields, 8, 24},
      {"MFR_STATUS 4", MfrStatus4::fields, 8, 40},       {"MFR_STATUS 6", MfrStatus6::fields, 8, 56},
  };
  for (auto const& l : layouts) {
    std::set<unsigned> bits;
    std::set<std::string> names;
    for (auto const& f : l.fields) {
      EXPECT_TRUE(f.bit >= l.firstBit && f.bit < l.endBit) << l.name << " " << f.name << " at " << f.bit;
      // insert() reports false in `second` when the bit is already there, which catches two fields
      // sharing one.
      EXPECT_TRUE(bits.insert(f.bit).second) << l.name << " bit " << f.bit << " twice";
      EXPECT_TRUE(names.insert(f.name).second) << l.name << " " << f.name << " twice";
    }
  }
  // Sixteen fields at different bits below 16 leave no bit of STATUS_WORD without a name.
  EXPECT_EQ(StatusBase::fields.size(), 16u);
  EXPECT_TRUE(StatusVoltageOut(0x80).is("outputOverVoltageFault"));
  // Sets every bit except 7, so a field looked up at a wrong bit would show here.
  EXPECT_FALSE(StatusVoltageOut(0x7F).is("outputOverVoltageFault"));
  EXPECT_TRUE(StatusCurrentOut(0x40).is("outputOCLVShutdownFault"));
}

// Most types are tried at their largest value and at the one after it. The message names the type,
// so a bound checked under another type's name would fail too.
TEST(BoundedTypes, TextReadsUpToTheBoundAndRefusesBeyond) {
  EXPECT_EQ(parse<RunningTimeArrayIndex>("8").value, 8);
  EXPECT_EQ(rangeError<RunningTimeArrayIndex>("9"),
            "RunningTimeArrayIndex::value < RunningTimeArrayIndex::min or > RunningTimeArrayIndex::max not allowed");
  EXPECT_EQ(parse<EepromSavedLen>("63").value, 63u);
  EXPECT_EQ(rangeError<EepromSavedLen>("64"),
            "EepromSavedLen::value < EepromSavedLen::min or > EepromSavedLen::max not allowed");
  EXPECT_EQ(parse<FirmwareMfrSerialLen>("17").value, 17u);
  EXPECT_EQ(rangeError<FirmwareMfrSerialLen>("18"),
            "FirmwareMfrSerialLen::value < FirmwareMfrSerialLen::min or > FirmwareMfrSerialLen::max not allowed");
  EXPECT_EQ(parse<FirmwareDeviceIdLen>("33").value, 33u);
  EXPECT_EQ(rangeError<FirmwareDeviceIdLen>("34"),
            "FirmwareDeviceIdLen::value < FirmwareDeviceIdLen::min or > FirmwareDeviceIdLen::max not allowed");
  EXPECT_EQ(rangeError<FirmwareMfrDateLen>("18"),
            "FirmwareMfrDateLen::value < FirmwareMfrDateLen::min or > FirmwareMfrDateLen::max not allowed");
  EXPECT_EQ(rangeError<MfrStatusArrayIndex>("5"),
            "MfrStatusArrayIndex::value < MfrStatusArrayIndex::min or > MfrStatusArrayIndex::max not allowed");
  // The constructor from a number keeps the same bound as the one from text.
  EXPECT_THROW(FirmwareDeviceIdLen(34), Kiv::RangeException);
}

TEST(BoundedTypes, TextFormsReadBackForEveryValue) {
  // The bound itself is included. With a U8 counter this ends only because max is below 255; it is
  // 8 here.
  for (Kiv::U8 v = 0; v <= RunningTimeArrayIndex::max; ++v) {
    RunningTimeArrayIndex i(v);
    EXPECT_EQ(parse<RunningTimeArrayIndex>(valueToStrep(i)), i);
  }
  for (Kiv::U32 v = 0; v <= EepromSavedLen::max; ++v) {
    EepromSavedLen i(v);
    EXPECT_EQ(parse<EepromSavedLen>(valueToStrep(i)), i);
  }
}

// The bound holds when a value is built from a number or text, not for sums: 60 + 10 gives 70
// although EepromSavedLen refuses 64. Code that uses a sum as a length has to check it itself.
TEST(BoundedTypes, LengthSumsAreUncheckedAndPlusLeavesItsOperand) {
  EepromSavedLen a(60), b(10);
  EXPECT_EQ((a + b).value, 70u);
  EXPECT_EQ(a.value, 60u);
  a += b;
  EXPECT_EQ(a.value, 70u);
  FirmwareMfrSerialLen s(17);
  // Twice the largest length, to show that the second type does not check its sums either.
  EXPECT_EQ((s + FirmwareMfrSerialLen(17)).value, 34u);
}

TEST(MfrStatus, Ucd90320GpiInputsMapToTheirBlockBytes) {
  struct Case {
    unsigned gpi, bit;
  };
  // The inputs come in groups of eight, the highest group in the lowest data byte, while the bits
  // inside a byte ascend. Inputs 25 to 32 take bits 8 to 15, and 1 to 8 take bits 32 to 39. For
  // input 9, the second group, that gives bit 24.
  for (auto c : {Case{25, 8}, Case{32, 15}, Case{17, 16}, Case{9, 24}, Case{1, 32}, Case{8, 39}}) {
    // A name missing from the list yields an empty optional, which equals no bit and so fails.
    EXPECT_EQ(bitOf(MfrStatus6::fields, "gpi" + std::to_string(c.gpi) + "Fault"), c.bit) << "gpi" << c.gpi;
  }
  // The U64 cast is needed: shifting a plain int by 32 or more is undefined.
  EXPECT_TRUE(MfrStatus6(Kiv::U64(1) << 48).is("slaveFault"));
  EXPECT_TRUE(MfrStatus6(Kiv::U64(1) << 40).is("watchdogTimeout"));
  // The same input name sits at bit 16 here but at bit 32 in MfrStatus6, so a bit number is valid
  // for its own layout only.
  EXPECT_TRUE(MfrStatus4(Kiv::U64(1) << 16).is("gpi1Fault"));
  // The low byte is the count, 2; the fault is bit 8, the first bit after it.
  EXPECT_TRUE(MfrStatus2(0x102).is("watchdogTimeout"));
  EXPECT_TRUE(MfrStatus1(0x80).is("smbusTimeout"));
  // Bit 32 is set, so a text form cut to 32 bits would not read back as the same value.
  EXPECT_EQ(parse<MfrStatus4>(valueToStrep(MfrStatus4(0x0100000004ull))), MfrStatus4(0x0100000004ull));
}

// Bytes as the bus carries them, low byte first, whatever the CPU's order.
TEST(WireOrder, ValuesAreBuiltFromAndSplitIntoTheirBytesLowFirst) {
  unsigned char const landed[8] = {0x06, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
  Kiv::U64 raw;
  std::memcpy(&raw, landed, sizeof raw);
  EXPECT_EQ(fromWire(raw), 0x0706050403020106ull);
  Kiv::U16 word;
  // Starts at an odd offset; memcpy needs no alignment, where a cast pointer would.
  std::memcpy(&word, landed + 1, sizeof word);
  EXPECT_EQ(fromWire(word), 0x0201);
  Kiv::U16 image = toWire(Kiv::U16(0x123D));
  unsigned char sent[2];
  std::memcpy(sent, &image, sizeof sent);
  EXPECT_EQ(sent[0], 0x3D);
  EXPECT_EQ(sent[1], 0x12);
  int exponent;
  std::memcpy(&exponent, landed + 2, sizeof exponent);
  // Only the lowest byte is compared, so the check does not depend on the size of int.
  EXPECT_EQ(fromWire(exponent) & 0xFF, 0x02);
}

TEST(StateText, NamesNumbersAndQuotedFormsReadBackAndRefuseTheRest) {
  using SM = RailmarshalStateMachine;
  EXPECT_EQ(stateInstance(Kiv::String8("running")), SM::running);
  EXPECT_EQ(stateInstance(12), SM::running);
  // valueToStrep() puts the name in quotes, while stringValue() and the stream operator give it
  // bare.
  EXPECT_EQ(valueToStrep(SM::running), "'running'");
  // 18 is one past diagsMode, the last state; the number is kept in the text instead of failing.
  EXPECT_EQ(stringValue(static_cast<SM::State>(18)), "RailmarshalStateMachine::State(18)");
  auto error = [](auto&& fn) {
    try {
      fn();
    } catch (Kiv::RangeException const& e) {
      return std::string(e.what());
    }
    return std::string("no exception");
  };
  // Names are case-sensitive. A refused name reports only "State", a refused number the qualified
  // type, so the two errors can be told apart.
  EXPECT_EQ(error([] { stateInstance(Kiv::String8("Running")); }), "State");
  EXPECT_EQ(stateInstance(17), SM::diagsMode);
  EXPECT_EQ(error([] { stateInstance(18); }), "RailmarshalStateMachine::State");
  EXPECT_EQ(pollingStateInstance(Kiv::String8("pollingReadVoltage")), SM::pollingReadVoltage);
  // 5 is the last polling state, hence the refusal of 6 below.
  EXPECT_EQ(pollingStateInstance(5), SM::pollingReadVoltage);
  EXPECT_EQ(error([] { pollingStateInstance(6); }), "RailmarshalStateMachine::PollingState");
  EXPECT_EQ(error([] { pollingStateInstance(Kiv::String8("")); }), "PollingState");
  EXPECT_EQ(stringValue(static_cast<SM::PollingState>(6)), "RailmarshalStateMachine::PollingState(6)");
  EXPECT_EQ(valueToStrep(SM::pollingWaiting), "'pollingWaiting'");
  // The trace names' own guard, at the first value past each list.
  EXPECT_STREQ(stateName(static_cast<SM::State>(18)), "invalid");
  EXPECT_STREQ(pollingStateName(static_cast<SM::PollingState>(6)), "invalid");
  // Covers every state from 0 to 17, so a name misspelled or swapped in only one direction of the
  // conversion is found.
  for (Kiv::U32 v = 0; v <= SM::diagsMode; ++v)
    EXPECT_EQ(stateInstance(stringValue(static_cast<SM::State>(v))), static_cast<SM::State>(v));
  std::ostringstream os;
  os << SM::sanityFailed << " " << SM::pollingCheckFaultLog;
  EXPECT_EQ(os.str(), "sanityFailed pollingCheckFaultLog");
}

}  // namespace
}  // namespace Hardware::Ucd9012::Railmarshal
