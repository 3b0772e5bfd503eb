/*
 * Pins the byte layout of two fault-log record formats, one of 10 bytes and one of 12, by
 * comparing encoded entries with written-out bytes. Both pack their number fields with the high
 * bits first and then store the value low byte first. An entry with a field too wide for its bits
 * is refused with an exception, so it can't spill into its neighbour.
 */
#include "Sim/FaultLogRecord.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;

TEST(FaultLogRecord, Ucd9012FamilyGoldenRecord) {
  // VOUT_UV on rail 4 (page 3), 1.5 s into day 365, value 0x6000.
  Sim::FaultLogEntry entry{true, 1, 3, 1500, 365, 0x6000};
  // 05 DC is 1500 ms. The next 32 bits are the flag, type 1 in four bits, page 3 in four bits,
  // three zero bits and the day in twenty: 1 0001 0011 000 and 0x0016D give 89 80 01 6D.
  EXPECT_EQ(Sim::encodeUcd9012Record(entry), (Bytes{0x00, 0x00, 0x05, 0xDC, 0x89, 0x80, 0x01, 0x6D, 0x00, 0x60}));
}

TEST(FaultLogRecord, Ucd90320GoldenRecord) {
  // TEMPERATURE_OT on rail 4 (page 3), 1 s into day 9000, LINEAR11 200 x 2^-3.
  Sim::FaultLogEntry entry{true, 5, 3, 1000, 9000, 0xE8C8};
  // Page 3 in five bits and 1000 ms in 27 give 18 00 03 E8. The flag, type 5 in four bits and day
  // 9000 (0x2328) in sixteen follow: 1 0101 0010001100101000, padded with zeros, gives A9 19 40
  // 00.
  EXPECT_EQ(Sim::encodeUcd90320Record(entry),
            (Bytes{0x18, 0x00, 0x03, 0xE8, 0xA9, 0x19, 0x40, 0x00, 0xC8, 0xE8, 0x00, 0x00}));
}

TEST(FaultLogRecord, FieldsAtTheirWidestLandInTheirBitsOnly) {
  // Every field at its maximum, one at a time, shows exactly which bits it owns.
  EXPECT_EQ(Sim::encodeUcd9012Record({false, 0, 15, 0, 0, 0}), (Bytes{0, 0, 0, 0, 0x07, 0x80, 0, 0, 0, 0}));
  EXPECT_EQ(Sim::encodeUcd9012Record({false, 0, 0, 0, 0xFFFFF, 0}), (Bytes{0, 0, 0, 0, 0x00, 0x0F, 0xFF, 0xFF, 0, 0}));
  EXPECT_EQ(Sim::encodeUcd9012Record({true, 15, 0, 0xFFFFFFFF, 0, 0}),
            (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xF8, 0x00, 0, 0, 0, 0}));
  EXPECT_EQ(Sim::encodeUcd90320Record({false, 0, 31, 0, 0, 0}), (Bytes{0xF8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Sim::encodeUcd90320Record({false, 0, 0, 0x7FFFFFF, 0, 0}),
            (Bytes{0x07, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Sim::encodeUcd90320Record({true, 15, 0, 0, 0xFFFF, 0}),
            (Bytes{0, 0, 0, 0, 0xFF, 0xFF, 0xF8, 0, 0, 0, 0, 0}));
}

struct TooWide {
  char const* what;
  Sim::FaultLogEntry entry;
  bool large;
};

class FaultLogRecordTooWide : public testing::TestWithParam<TooWide> {};

TEST_P(FaultLogRecordTooWide, IsRefused) {
  auto const& c = GetParam();
  if (c.large) {
    EXPECT_THROW(Sim::encodeUcd90320Record(c.entry), std::invalid_argument) << c.what;
  } else {
    EXPECT_THROW(Sim::encodeUcd9012Record(c.entry), std::invalid_argument) << c.what;
  }
}

// Each entry is one above the largest value its field can hold, such as 16 for a four-bit type.
// Milliseconds have no case for the 10-byte record, where they own a full 32 bits.
INSTANTIATE_TEST_SUITE_P(FaultLogRecord, FaultLogRecordTooWide,
                         testing::Values(TooWide{"9012 type", {true, 16, 0, 0, 0, 0}, false},
                                         TooWide{"9012 page", {true, 0, 16, 0, 0, 0}, false},
                                         TooWide{"9012 days", {true, 0, 0, 0, 1u << 20, 0}, false},
                                         TooWide{"90320 type", {true, 16, 0, 0, 0, 0}, true},
                                         TooWide{"90320 page", {true, 0, 32, 0, 0, 0}, true},
                                         TooWide{"90320 ms", {true, 0, 0, 1u << 27, 0, 0}, true},
                                         TooWide{"90320 days", {true, 0, 0, 0, 1u << 16, 0}, true}));

}  // namespace
