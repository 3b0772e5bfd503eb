// The decoding of UCD fault-log entries and their fault text, on the chips'
// own record bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "../tables/ModelKeyed.h"
#include "Railmarshal/FaultLogEntry.h"
#include "Railmarshal/UcdModels.h"

namespace RM = Hardware::Ucd9012::Railmarshal;

namespace {

// Builds a raw record block from a byte list; byte 0 is the count of the bytes that follow, 0x0A
// for the 11-byte records below and 0x0C for the 13-byte ones. The list must fit the block, since
// each byte is written at its own index.
RM::FaultLogBlock block(std::vector<Kiv::U8> const& bytes) {
  RM::FaultLogBlock b;
  for (std::size_t i = 0; i < bytes.size(); ++i) b.at(i) = bytes[i];
  return b;
}

class FaultText : public ::testing::Test {
 protected:
  // The expected texts hold dates and times in UTC, so the zone is pinned before each test. It is
  // not restored, so it also holds for later tests in the same process.
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
  }
};

TEST_F(FaultText, Ucd9012FamilyRecord) {
  // Bytes 1 to 4 are the milliseconds, high byte first: 0x05DC is 1500. Byte 5, 0x89, gives paged
  // 1, type 1 and the page's upper three bits 001; the top bit of byte 6 completes 0011, and page
  // 3 is reported as 4. The low four bits of byte 6 and the next two bytes are the days, 0x16D or
  // 365. The value comes low byte first, 0x6000.
  auto b = block({0x0A, 0x00, 0x00, 0x05, 0xDC, 0x89, 0x80, 0x01, 0x6D, 0x00, 0x60});
  RM::DecodedFaultLogEntry e = RM::decodeFaultLogRecord(b, RM::FaultRecord::ucd9012);
  EXPECT_EQ(e, (RM::DecodedFaultLogEntry{1, 1, 4, 0x6000, 1500, 365}));
  // The voltage is scaled by the exponent passed in: 0x6000 is 24576, and 24576 / 2^14 is 1.5.
  EXPECT_EQ(RM::faultText(e, "UCD90120A", "", -14),
            "Fault: 1971-01-01 00:00:01.500, paged:Yes, type:1 (VOUT_UV), page: 4 (), val: 1.5000V, ");
}

TEST_F(FaultText, Ucd90320RecordCountsDaysFrom2000) {
  // Here the page is the top five bits of byte 1: 0x18 gives 3, reported as 4, and the low three
  // bits belong to the milliseconds. Days are spread over three bytes: 1 from byte 5, 0x19 from
  // byte 6 and 8 from the top of byte 7, so 8192 + 800 + 8 = 9000.
  auto b = block({0x0C, 0x18, 0x00, 0x03, 0xE8, 0xA9, 0x19, 0x40, 0x00, 0xC8, 0xE8, 0x00, 0x00});
  RM::DecodedFaultLogEntry e = RM::decodeFaultLogRecord(b, RM::FaultRecord::ucd90320);
  EXPECT_EQ(e, (RM::DecodedFaultLogEntry{1, 5, 4, 0xE8C8, 1000, 9000}));
  // A temperature carries its own exponent in the top five bits: 0xE8C8 is 200 with exponent -3,
  // so 25, whatever exponent is passed in.
  EXPECT_EQ(RM::faultText(e, "UCD90320", "", 0),
            "Fault: 2024-08-22 00:00:01.000, paged:Yes, type:5 (TEMPERATURE_OT), page: 4 (), val: 25.0000C, ");
  // Each day bit from its own place: the top three are byte 5's low bits.
  EXPECT_EQ(RM::decodeFaultLogRecord(block({0x0C, 0, 0, 0, 0, 0x07, 0, 0, 0, 0, 0, 0, 0}), RM::FaultRecord::ucd90320)
                .faultDays,
            7u << 13);
  // The other thirteen day bits are all of byte 6 and the top five bits of byte 7.
  EXPECT_EQ(RM::decodeFaultLogRecord(block({0x0C, 0, 0, 0, 0, 0, 0xFF, 0xF8, 0, 0, 0, 0, 0}), RM::FaultRecord::ucd90320)
                .faultDays,
            0x1FFFu);
  // Any other model counts its days from 1970.
  EXPECT_EQ(RM::faultText(e, "UCD90160", "", 0).substr(0, 30), "Fault: 1994-08-23 00:00:01.000");
}

// The time of day comes from the milliseconds field, the date from the days.
TEST_F(FaultText, TimeOfDayFromTheMilliseconds) {
  // The fields run paged, type, page, value, milliseconds, days. 45296789 ms is 12 h, 34 min and
  // 56.789 s, and day 1 is 2 January.
  Kiv::String8 text = RM::faultText({1, 0, 1, 0, 45296789, 1}, "UCD90160", "", 0);
  EXPECT_EQ(text.substr(0, 30), "Fault: 1970-01-02 12:34:56.789") << text;
}

TEST_F(FaultText, ValueAndUnitByTypeAndPage) {
  struct Case {
    char const* model;
    RM::DecodedFaultLogEntry entry;
    char const* rail;
    int exponent;
    char const* tail;  // from "type:" on
  };
  // Types 0 to 2 scale by the rail's exponent: 0x0D00 is 3328, and 3328 / 1024 is 3.25. Types 3 to
  // 5 ignore it: 0xF80A is 10 with exponent -1, so 5. Other paged types print 0 V even for a raw
  // 0x1234, and unpaged faults print 0 with no unit. Only the GPI and FAN types name their page by
  // number; FAN1 does not.
  Case const cases[] = {
      {"UCD90120", {1, 0, 2, 0x0D00, 0, 0}, "VDD 3V3", -10, "type:0 (VOUT_OV), page: 2 (VDD 3V3), val: 3.2500V, "},
      {"UCD90120", {1, 2, 5, 0x0D00, 0, 0}, "", -10, "type:2 (TON_MAX), page: 5 (), val: 3.2500V, "},
      {"UCD90120", {1, 3, 2, 0xF80A, 0, 0}, "", 0, "type:3 (IOUT_OC), page: 2 (), val: 5.0000A, "},
      {"UCD90160", {1, 4, 2, 0xF80A, 0, 0}, "", -10, "type:4 (IOUT_UC), page: 2 (), val: 5.0000A, "},
      {"UCD90160", {1, 5, 2, 0x0019, 0, 0}, "", -10, "type:5 (TEMPERATURE_OT), page: 2 (), val: 25.0000C, "},
      {"UCD90124A", {1, 6, 3, 0x1234, 0, 0}, "", -12, "type:6 (SEQ_ON_TIMEOUT), page: 3 (), val: 0.0000V, "},
      {"UCD90124", {1, 7, 3, 0x1234, 0, 0}, "", -12, "type:7 (RESERVED), page: 3 (), val: 0.0000V, "},
      {"UCD90124A", {1, 9, 3, 0, 0, 0}, "", 0, "type:9 (), page: 3 (), val: 0.0000V, "},
      {"UCD90124A", {0, 9, 3, 0x1234, 0, 0}, "", 0, "type:9 (GPI), page: 3 (GPI3), val: 0.0000, "},
      {"UCD90124", {0, 9, 3, 0x1234, 0, 0}, "", 0, "type:9 (), page: 3 (), val: 0.0000, "},
      {"UCD9090", {0, 8, 2, 0, 0, 0}, "", 0, "type:8 (FAN), page: 2 (Fan2), val: 0.0000, "},
      {"UCD90120", {0, 4, 1, 0, 0, 0}, "", 0, "type:4 (FAN1), page: 1 (), val: 0.0000, "},
      {"UCD90320", {0, 1, 12, 0, 0, 0}, "", 0, "type:1 (SYSTEM_WATCHDOG_TIMEOUT), page:12 (), val: 0.0000, "},
  };
  for (auto const& c : cases) {
    Kiv::String8 text = RM::faultText(c.entry, c.model, c.rail, c.exponent);
    auto at = text.find("type:");
    // Must stop the test here, as substr throws when its start is npos.
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.substr(at), c.tail) << c.model;
    EXPECT_NE(text.find(c.entry.paged ? "paged:Yes," : "paged: No,"), std::string::npos) << text;
  }
}

// The names of fault types 0 to 9, not paged and paged, in both model groups.
// Whether a model names its fault types by the first group, for each model
// of the plug-in's table.
struct NameGroup {
  char const* model;
  bool first;
};
// The A variants belong to the second group although their base models are in the first, so a
// match on the name's beginning would pick the wrong one.
NameGroup const nameGroups[] = {
    {"UCD90120", true},  {"UCD90124", true}, {"UCD90120A", false}, {"UCD90124A", false},
    {"UCD90160", false}, {"UCD9090", false}, {"UCD90910", false},  {"UCD90320", false},
};

// Needs no time zone set-up, because a type name holds no date.
class FaultTypeNames : public testing::TestWithParam<std::string> {};

TEST_P(FaultTypeNames, EveryNameOfTheModelsGroup) {
  NameGroup const* group = RailmarshalTest::expectedRow(nameGroups, GetParam());
  ASSERT_NE(group, nullptr);
  char const* model = group->model;
  bool first = group->first;
  using Row = std::vector<std::string>;
  // Each row is indexed by the fault type and must keep ten entries for the loop below; an empty
  // string stands for a type that has no name in that group.
  Row const firstNotPaged = {"RESERVED", "RESERVED", "RESEQ_ERR", "WATCHDOG_TIMEOUT", "FAN1", "FAN2", "FAN3",
                             "FAN4",     "",         ""};
  Row const firstPaged = {"VOUT_OV",        "VOUT_UV",     "TON_MAX",  "IOUT_OC", "IOUT_UC",
                          "TEMPERATURE_OT", "SEQ_TIMEOUT", "RESERVED", "",        ""};
  Row const secondNotPaged = {"RESERVED",  "SYSTEM_WATCHDOG_TIMEOUT",
                              "RESEQ_ERR", "WATCHDOG_TIMEOUT",
                              "RESERVED",  "RESERVED",
                              "RESERVED",  "RESERVED",
                              "FAN",       "GPI"};
  Row const secondPaged = {"VOUT_OV",        "VOUT_UV",        "TON_MAX",         "IOUT_OC", "IOUT_UC",
                           "TEMPERATURE_OT", "SEQ_ON_TIMEOUT", "SEQ_OFF_TIMEOUT", "",        ""};
  for (Kiv::U32 type = 0; type < 10; ++type) {
    EXPECT_EQ(RM::faultTypeName(model, 0, type), (first ? firstNotPaged : secondNotPaged)[type]) << type;
    EXPECT_EQ(RM::faultTypeName(model, 1, type), (first ? firstPaged : secondPaged)[type]) << type;
  }
}

// Parameters come from the plug-in's own model table, so each of its models is checked against the
// expected groups.
INSTANTIATE_TEST_SUITE_P(Ucd, FaultTypeNames, testing::ValuesIn(RailmarshalTest::modelNames(RM::ucdModels)),
                         RailmarshalTest::modelParamName);

// The type field has four bits, the name tables ten names.
TEST_F(FaultText, TypesBeyondTheNameTablesAreUnknown) {
  for (Kiv::U32 type = 10; type <= 15; ++type)
    for (Kiv::U32 paged = 0; paged <= 1; ++paged)
      for (char const* model : {"UCD90120", "UCD90320"}) {
        // Compares the characters; a plain equality check on C strings would compare addresses.
        EXPECT_STREQ(RM::faultTypeName(model, paged, type), "UNKNOWN");
        Kiv::String8 text = RM::faultText({paged, type, 1, 0xFFFF, 0, 0}, model, "", 0);
        EXPECT_NE(text.find("(UNKNOWN)"), std::string::npos) << text;
      }
}

TEST(FaultLogRecord, LayoutsTakeEveryFieldFromItsBits) {
  // Every field at its largest: the UCD9012 family's 4-bit page, 20-bit days.
  auto e = RM::decodeFaultLogRecord(block({10, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x8F, 0xFF, 0xFF, 0x34, 0x12}),
                                    RM::FaultRecord::ucd9012);
  // Byte 5 and the top bit of byte 6 give page 15, reported as 16, and the low half of 0x8F heads
  // the 20 day bits.
  EXPECT_EQ(e, (RM::DecodedFaultLogEntry{1, 15, 16, 0x1234, 0xFFFFFFFF, 0xFFFFF}));
  EXPECT_EQ(e.faultPage, 1u << RM::layoutOf(RM::FaultRecord::ucd9012).pageBits);
  // The UCD90320: 5-bit page, 27-bit milliseconds, 16-bit days.
  e = RM::decodeFaultLogRecord(block({12, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xF8, 0, 0x34, 0x12, 0, 0}),
                               RM::FaultRecord::ucd90320);
  // Byte 5 is 0x7F, so the paged bit alone is clear while the type and the three day bits beside
  // it are full. Byte 1 gives page 31, reported as 32.
  EXPECT_EQ(e, (RM::DecodedFaultLogEntry{0, 15, 32, 0x1234, 0x7FFFFFF, 0xFFFF}));
  EXPECT_EQ(e.faultPage, 1u << RM::layoutOf(RM::FaultRecord::ucd90320).pageBits);
  // A fault of the whole chip (a GPI) whose neighbouring bytes have their top bit
  // set, and milliseconds that reach their top byte.
  e = RM::decodeFaultLogRecord(block({10, 0x01, 0, 0, 0x80, 0x48, 0x80, 0, 0, 0, 0}), RM::FaultRecord::ucd9012);
  // The 0x80 in byte 6 is the lowest page bit in this layout, so the page is 1, reported as 2, and
  // the days stay 0.
  EXPECT_EQ(e, (RM::DecodedFaultLogEntry{0, 9, 2, 0, 0x01000080, 0}));
  e = RM::decodeFaultLogRecord(block({12, 0x01, 0, 0, 0x80, 0x48, 0x80, 0, 0, 0, 0, 0, 0}), RM::FaultRecord::ucd90320);
  // The same leading bytes read differently here: the page comes from byte 1 and is 0, reported as
  // 1, while the 0x80 in byte 6 is a day bit, 0x80 << 5 = 0x1000.
  EXPECT_EQ(e, (RM::DecodedFaultLogEntry{0, 9, 1, 0, 0x01000080, 0x1000}));
}

}  // namespace
