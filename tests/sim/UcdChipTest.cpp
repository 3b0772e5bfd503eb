/*
 * Drives a simulated UCD sequencer with single bus transfers and checks its answers byte by byte
 * against literal blocks. Parameterised tests cover what differs between models, such as block
 * lengths, page counts, fault bit positions and log record layouts; the others use fixed models.
 * State is often set through direct calls and read over the bus, or the other way round, so that
 * one path checks the other. PAGE and the fault log index are selections the chip remembers
 * between transfers, so commands that depend on them must follow the matching write.
 */
#include "Sim/Commands.h"
#include "Sim/UcdChip.h"

#include "SimTestSupport.h"
#include "../tables/ModelKeyed.h"

#include <gtest/gtest.h>

namespace {

using namespace SimTest;
namespace Cmd = Sim::Cmd;
using Sim::UcdChip;

// ---- per-model layout -------------------------------------------------------

struct ModelCase {
  char const* model;
  uint8_t n;         // LOGGED_FAULTS data bytes
  // Index 0 of the block is its count, so the last page's byte falls on index n and n = base +
  // pages - 1: for the UCD90120, 2 + 12 - 1 = 13.
  uint8_t base;      // block index of page 0's byte
  uint8_t detail;    // LOGGED_FAULT_DETAIL record bytes
  uint8_t mfrBytes;  // MFR_STATUS data bytes
  size_t pages;
};

// The expected values of each model the simulation knows.
ModelCase const modelCases[] = {
    {"UCD90120", 13, 2, 10, 2, 12},  {"UCD90120A", 14, 3, 10, 4, 12}, {"UCD90124", 13, 2, 10, 2, 12},
    {"UCD90124A", 15, 4, 10, 4, 12}, {"UCD90160", 18, 3, 10, 4, 16},  {"UCD9090", 12, 3, 10, 4, 10},
    {"UCD90910", 14, 5, 10, 4, 10},  {"UCD90320", 37, 6, 12, 6, 32},
};

class UcdModels : public testing::TestWithParam<std::string> {
 protected:
  // The parameters come from the simulation's own model list, so a model without a row in
  // modelCases stops here. A fatal failure in SetUp keeps the test body from running, which is
  // what lets row() dereference the pointer unchecked.
  void SetUp() override {
    row_ = RailmarshalTest::expectedRow(modelCases, GetParam());
    ASSERT_NE(row_, nullptr);
  }
  ModelCase const& row() const { return *row_; }

 private:
  ModelCase const* row_ = nullptr;
};

TEST_P(UcdModels, BlockLengthsAndPagesFollowTheModel) {
  auto const& m = row();
  UcdChip chip(m.model);
  EXPECT_EQ(chip.pageCount(), m.pages);

  auto faults = read(chip, Cmd::LoggedFaults, m.n + 1u);
  ASSERT_TRUE(faults);
  EXPECT_EQ((*faults)[0], m.n);
  EXPECT_EQ(*faults, Bytes(1, m.n) + Bytes(m.n, 0)) << "nothing logged on a new chip";

  ASSERT_TRUE(write(chip, Cmd::Page, {0}));
  auto mfr = read(chip, Cmd::MfrStatus, m.mfrBytes + 1u);
  ASSERT_TRUE(mfr);
  EXPECT_EQ((*mfr)[0], m.mfrBytes);

  chip.faultLogAdd({true, 0, 0, 0, 0, 0});
  // The two bytes are an entry index and the number of entries. The fault is logged first because
  // an index without an entry behind it is refused.
  ASSERT_TRUE(write(chip, Cmd::LoggedFaultDetailIndex, {0, 1}));
  auto detail = read(chip, Cmd::LoggedFaultDetail, m.detail + 1u);
  ASSERT_TRUE(detail);
  EXPECT_EQ((*detail)[0], m.detail);
}

TEST_P(UcdModels, LastPageFaultByteIsTheLastByteOfTheSummary) {
  auto const& m = row();
  UcdChip chip(m.model);
  chip.pageFaultsIs(0, 0x11);
  chip.pageFaultsIs(static_cast<uint8_t>(m.pages - 1), 0x22);
  auto faults = readAnswered(chip, Cmd::LoggedFaults, m.n + 1u);
  EXPECT_EQ(faults[m.base], 0x11);
  EXPECT_EQ(faults[m.n], 0x22);
  // Bit 0 of byte 1 is the logged flag, raised here by page faults alone.
  EXPECT_EQ(faults[1] & 0x01, 0x01);
}

// A page fault and a log entry are put in first, so that a refused write can be seen to leave the
// logged flag up, and the accepted one to take down the flag, the detail log and its entry count
// together.
TEST_P(UcdModels, ClearWriteIsTheCountThenZerosAndNothingElse) {
  auto const& m = row();
  UcdChip chip(m.model);
  chip.pageFaultsIs(0, 0x01);
  chip.faultLogAdd({true, 1, 0, 0, 0, 0});

  // The length is right here and only the count byte is one too low; the next two have the right
  // count but lack a byte or end in a nonzero one.
  Bytes wrongCount = Bytes(1, static_cast<uint8_t>(m.n - 1)) + Bytes(m.n, 0);
  Bytes tooShort = Bytes(1, m.n) + Bytes(m.n - 1u, 0);
  Bytes notZero = Bytes(1, m.n) + Bytes(m.n, 0);
  notZero.back() = 1;
  for (auto const& bad : {wrongCount, tooShort, notZero}) EXPECT_FALSE(write(chip, Cmd::LoggedFaults, bad));
  EXPECT_TRUE(chip.faultLogged());

  EXPECT_TRUE(write(chip, Cmd::LoggedFaults, Bytes(1, m.n) + Bytes(m.n, 0)));
  EXPECT_FALSE(chip.faultLogged());
  EXPECT_TRUE(chip.faultLog().empty());
  EXPECT_EQ(readAnswered(chip, Cmd::LoggedFaultDetailIndex, 2), (Bytes{0, 0}));
}

INSTANTIATE_TEST_SUITE_P(Ucd, UcdModels, testing::ValuesIn(RailmarshalTest::modelNames(Sim::ucdModels())),
                         RailmarshalTest::modelParamName);
// Names must match exactly: neither another letter case nor a shortened model name is taken.
TEST(UcdChip, UnknownModelNameIsRefused) {
  EXPECT_THROW(UcdChip("ucd90120"), std::invalid_argument);
  EXPECT_THROW(UcdChip("UCD9012"), std::invalid_argument);
}

// ---- identification ----------------------------------------------------------

TEST(UcdChip, DeviceIdIsACountedTextPaddedWithZeros) {
  UcdChip chip("UCD90124A");
  chip.deviceIdIs("UCD90124A|2.3.4.0000|110809");
  auto id = readAnswered(chip, Cmd::DeviceId, 33);
  std::string text = "UCD90124A|2.3.4.0000|110809";
  // The text has 27 characters, so the block is the number 27, the text, and five zeros up to the
  // 33 bytes read.
  Bytes expected = Bytes(1, static_cast<uint8_t>(text.size())) + Bytes(text.begin(), text.end());
  expected.resize(33, 0);
  EXPECT_EQ(id, expected);
  // Finding the text at position 0 tests for a prefix: a new chip already names its own model
  // before any ID is set.
  EXPECT_EQ(UcdChip("UCD9090").deviceId().rfind("UCD9090|", 0), 0u);
  EXPECT_THROW(chip.deviceIdIs(std::string(33, 'x')), std::invalid_argument);
}

// The block is one count byte and 12 characters. A twelve-character serial fills it without
// padding, and a thirteenth character has no place. Over the bus the serial can be read but not
// written.
TEST(UcdChip, SerialIsAThirteenByteBlock) {
  UcdChip chip("UCD90120");
  chip.serialIs("ABC123");
  EXPECT_EQ(readAnswered(chip, Cmd::MfrSerial, 13), (Bytes{6, 'A', 'B', 'C', '1', '2', '3', 0, 0, 0, 0, 0, 0}));
  chip.serialIs("123456789012");
  EXPECT_EQ(readAnswered(chip, Cmd::MfrSerial, 13)[0], 12);
  EXPECT_THROW(chip.serialIs("1234567890123"), std::invalid_argument);
  EXPECT_FALSE(write(chip, Cmd::MfrSerial, {1, 'x'}));
}

// ---- paging, power and voltages --------------------------------------------

class UcdRails : public testing::Test {
 protected:
  UcdChip chip{"UCD90120"};
  void SetUp() override {
    // Each rail gets 1.2 V at 2^-12. 1.2 x 4096 = 4915.2, so an undisturbed rail reads 4915, which
    // is 0x33, 0x13 on the bus.
    for (uint8_t p = 0; p < chip.pageCount(); ++p) {
      chip.rail(p).exponentIs(-12);
      chip.rail(p).nominalVolts = 1.2;
    }
  }
  // Moves PAGE as a side effect, so a test that goes on with another page, or with 0xFF, must
  // write PAGE again. A refused page and a refused read both come back as nothing.
  std::optional<Bytes> readVout(uint8_t page) {
    if (!write(chip, Cmd::Page, {page})) return std::nullopt;
    return read(chip, Cmd::ReadVout, 2);
  }
};

// Pages of this twelve-rail model end at 11. Neither page 12 nor a two-byte write moves the
// selection away from the last good page.
TEST_F(UcdRails, PageSelectsOneRailAndRefusesPagesTheModelLacks) {
  EXPECT_TRUE(write(chip, Cmd::Page, {11}));
  EXPECT_EQ(readAnswered(chip, Cmd::Page, 1), Bytes{11});
  EXPECT_FALSE(write(chip, Cmd::Page, {12}));
  EXPECT_FALSE(write(chip, Cmd::Page, {1, 2}));
  EXPECT_EQ(chip.page(), 11);
  EXPECT_EQ(chip.statusCml() & UcdChip::CmlInvalidData, UcdChip::CmlInvalidData);
}

TEST_F(UcdRails, AllPagesWriteReachesEveryRailButAReadNeedsOnePage) {
  ASSERT_TRUE(write(chip, Cmd::Page, {0xFF}));
  ASSERT_TRUE(write(chip, Cmd::Operation, {0x00}));
  for (uint8_t p = 0; p < chip.pageCount(); ++p) EXPECT_FALSE(chip.rail(p).on()) << int(p);
  EXPECT_FALSE(read(chip, Cmd::ReadVout, 2));
  EXPECT_FALSE(read(chip, Cmd::VoutMode, 1));
  EXPECT_EQ(*readVout(3), (Bytes{0, 0}));

  // readVout(3) has left PAGE at 3; without this write only rail 3 would be switched on again.
  ASSERT_TRUE(write(chip, Cmd::Page, {0xFF}));
  ASSERT_TRUE(write(chip, Cmd::Operation, {0x80}));
  EXPECT_EQ(*readVout(3), (Bytes{0x33, 0x13}));  // 1.2 V at 2^-12: 4915
}

struct MarginCase {
  char const* what;
  Bytes ops;  // the writes after PAGE: command, data..., in groups
  uint16_t readVout;
};

// UcdRails already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class UcdMargins : public UcdRails, public testing::WithParamInterface<MarginCase> {};

// 1.2 V at 5 %: margin low 1.14 V is 4669 (0x123D), margin high 1.26 V 5160 (0x1428).
TEST_P(UcdMargins, ReadVoutFollowsOperationAndTheWrittenMargins) {
  auto const& c = GetParam();
  ASSERT_TRUE(write(chip, Cmd::Page, {2}));
  // Each group is a command and its data: one byte for OPERATION, two for anything else. In the
  // "margin low" case the limit is at i = 0, OPERATION at i = 3, and the loop ends at i = 5. A
  // command with another data length would need its own case in len, or the groups after it would
  // be cut in the wrong place.
  for (size_t i = 0; i < c.ops.size();) {
    uint8_t cmd = c.ops[i];
    size_t len = cmd == Cmd::Operation ? 1 : 2;
    ASSERT_TRUE(write(chip, cmd,
                      Bytes(c.ops.begin() + static_cast<long>(i) + 1, c.ops.begin() + static_cast<long>(i + 1 + len))))
        << c.what;
    i += 1 + len;
  }
  auto v = readAnswered(chip, Cmd::ReadVout, 2);
  EXPECT_EQ(v[0] | (v[1] << 8), c.readVout) << c.what;
  EXPECT_EQ(chip.rail(2).readVout(), c.readVout) << c.what;
  // This moves PAGE to 1, so it has to come after the bus read of page 2.
  EXPECT_EQ(*readVout(1), (Bytes{0x33, 0x13})) << c.what << ": other rails untouched";
}

// A margin that was not written has no level of its own: asking for the low one then still reads
// the nominal 4915, even when the high one has been written.
INSTANTIATE_TEST_SUITE_P(
    Ucd, UcdMargins,
    testing::Values(
        MarginCase{"nominal", {Cmd::Operation, 0x80}, 4915}, MarginCase{"off", {Cmd::Operation, 0x00}, 0},
        MarginCase{"margin low", {Cmd::VoutMarginLow, 0x3D, 0x12, Cmd::Operation, 0x94}, 4669},
        MarginCase{"margin high", {Cmd::VoutMarginHigh, 0x28, 0x14, Cmd::Operation, 0xA7}, 5160},
        MarginCase{"margin low with the held default", {Cmd::Operation, 0x94}, 4915},
        MarginCase{"high written, low asked", {Cmd::VoutMarginHigh, 0x28, 0x14, Cmd::Operation, 0x94}, 4915},
        MarginCase{
            "back to nominal", {Cmd::VoutMarginLow, 0x3D, 0x12, Cmd::Operation, 0x94, Cmd::Operation, 0x80}, 4915}));

// A present voltage wins over both the nominal level and an OPERATION of off. The answer is in
// whole steps: 0.9 x 4096 = 3686.4 becomes 3686, or 0x0E66, and readVoutVolts gives 3686 / 4096
// instead of the 0.9 put in.
TEST_F(UcdRails, PresentVoltageOverridesEverything) {
  chip.rail(4).presentVolts = 0.9;  // out of band for a 1.2 V rail
  chip.rail(4).operation = 0x00;
  EXPECT_EQ(*readVout(4), (Bytes{0x66, 0x0E}));
  EXPECT_DOUBLE_EQ(chip.rail(4).readVoutVolts(), 0.89990234375);
}

TEST_F(UcdRails, VoutModeIsPerPageAndReadOnly) {
  // 0x17 is exponent -9, while the fixture gave the rails -12. The refused write below offers
  // 0x14, which is -12, and must not replace it.
  chip.rail(5).voutMode = 0x17;
  ASSERT_TRUE(write(chip, Cmd::Page, {5}));
  EXPECT_EQ(readAnswered(chip, Cmd::VoutMode, 1), Bytes{0x17});
  EXPECT_FALSE(write(chip, Cmd::VoutMode, {0x14}));
  EXPECT_EQ(chip.rail(5).voutMode, 0x17);
}

TEST_F(UcdRails, VoltageLimitWritesAreKeptPerPage) {
  // One rail's limit writes in the order the agent sends them, 0.9 V at 2^-12.
  ASSERT_TRUE(write(chip, Cmd::Page, {6}));
  for (uint8_t cmd :
       {Cmd::VoutUvFaultLimit, Cmd::VoutUvWarnLimit, Cmd::VoutOvFaultLimit, Cmd::VoutOvWarnLimit, Cmd::PowerGoodOff}) {
    ASSERT_TRUE(write(chip, cmd, {0x66, 0x0E})) << int(cmd);
    EXPECT_EQ(readAnswered(chip, cmd, 2), (Bytes{0x66, 0x0E})) << int(cmd);
    // The short write comes after the good one, so the field checks below also show that a refused
    // write leaves the stored limit alone.
    EXPECT_FALSE(write(chip, cmd, {0x66})) << int(cmd);
  }
  auto const& r = chip.rail(6);
  for (auto field : {r.voutUvFault, r.voutUvWarn, r.voutOvFault, r.voutOvWarn, r.powerGoodOff}) {
    EXPECT_EQ(field, std::optional<uint16_t>(3686));
  }
  // An unwritten limit is an empty optional, so it can be told from a limit of zero.
  EXPECT_FALSE(chip.rail(5).voutUvFault.has_value());
}

TEST_F(UcdRails, OnOffConfigIsKept) {
  ASSERT_TRUE(write(chip, Cmd::Page, {0xFF}));
  ASSERT_TRUE(write(chip, Cmd::OnOffConfig, {0x1E}));
  EXPECT_EQ(chip.rail(0).onOffConfig, 0x1E);
  EXPECT_EQ(chip.rail(11).onOffConfig, 0x1E);
}

// ---- status ----------------------------------------------------------------------

struct StatusCase {
  // This also becomes the name of the test instance, so it has to be unique and made of letters,
  // digits and underscores.
  char const* what;
  // A plain function pointer: the lambdas in the table convert to it only as long as they capture
  // nothing.
  void (*set)(UcdChip&);
  uint16_t word;
};

class UcdStatus : public testing::TestWithParam<StatusCase> {};

// No PAGE is written, and a fault on rail 7 is still expected in the word, which sums up the whole
// chip. The word travels low byte first, so 0x8000 reads as 0x00, 0x80. After CLEAR_FAULTS the
// registers behind the word are checked as well, because a zero word alone would not show that
// they were cleared.
TEST_P(UcdStatus, StatusWordSummarisesTheDetailRegistersAndClearFaultsClearsAll) {
  UcdChip chip("UCD90160");
  GetParam().set(chip);
  EXPECT_EQ(readAnswered(chip, Cmd::StatusWord, 2),
            (Bytes{static_cast<uint8_t>(GetParam().word), static_cast<uint8_t>(GetParam().word >> 8)}))
      << GetParam().what;

  ASSERT_TRUE(write(chip, Cmd::ClearFaults));
  EXPECT_EQ(readAnswered(chip, Cmd::StatusWord, 2), (Bytes{0, 0})) << GetParam().what;
  EXPECT_EQ(chip.rail(7).statusVout | chip.rail(7).statusIout | chip.statusCml(), 0);
  EXPECT_EQ(chip.mfrStatus(7), 0u);
}

INSTANTIATE_TEST_SUITE_P(Ucd, UcdStatus,
                         testing::Values(StatusCase{"clean", [](UcdChip&) {}, 0},
                                         StatusCase{"vout", [](UcdChip& c) { c.rail(7).statusVout = 0x80; }, 0x8000},
                                         StatusCase{"iout", [](UcdChip& c) { c.rail(7).statusIout = 0x01; }, 0x4000},
                                         StatusCase{"cml", [](UcdChip& c) { c.statusCmlIs(0x04); }, 0x0002},
                                         StatusCase{"mfr", [](UcdChip& c) { c.mfrFaultIs(7, "gpi1Fault"); }, 0x1000},
                                         StatusCase{"extra", [](UcdChip& c) { c.statusWordBitsIs(0x0840); }, 0x0840},
                                         StatusCase{"all",
                                                    [](UcdChip& c) {
                                                      // One bit comes from each source: 0x8000 + 0x4000 +
                                                      // 0x1000 + 0x0002 = 0xD002.
                                                      c.rail(7).statusVout = 1;
                                                      c.rail(7).statusIout = 1;
                                                      c.statusCmlIs(1);
                                                      c.mfrFaultIs(7, "systemWatchdogTimeout");
                                                    },
                                                    0xD002}),
                         [](auto const& info) { return std::string(info.param.what); });

TEST(UcdChip, DetailStatusReadsAreOneBytePerPage) {
  UcdChip chip("UCD90160");
  chip.rail(1).statusVout = 0x10;
  chip.rail(1).statusIout = 0x80;
  chip.statusCmlIs(0x40);
  ASSERT_TRUE(write(chip, Cmd::Page, {1}));
  EXPECT_EQ(readAnswered(chip, Cmd::StatusVout, 1), Bytes{0x10});
  EXPECT_EQ(readAnswered(chip, Cmd::StatusIout, 1), Bytes{0x80});
  EXPECT_EQ(readAnswered(chip, Cmd::StatusCml, 1), Bytes{0x40});
  ASSERT_TRUE(write(chip, Cmd::Page, {0}));
  EXPECT_EQ(readAnswered(chip, Cmd::StatusVout, 1), Bytes{0x00});
}

// CML bits add up: two unknown commands leave the same single bit, and CLEAR_FAULTS with a data
// byte adds another. The refused CLEAR_FAULTS clears nothing, or the first bit would be gone.
TEST(UcdChip, UnknownCommandOrBadSendByteIsNackedAndFlaggedInCml) {
  UcdChip chip("UCD90120");
  EXPECT_FALSE(read(chip, Cmd::MfrDate, 17));
  EXPECT_FALSE(read(chip, Cmd::PsocReadRow, 17));
  EXPECT_EQ(chip.statusCml(), UcdChip::CmlInvalidCommand);
  EXPECT_FALSE(write(chip, Cmd::ClearFaults, {0}));
  EXPECT_EQ(chip.statusCml(), UcdChip::CmlInvalidCommand | UcdChip::CmlInvalidData);
  EXPECT_EQ(chip.statusWord(), UcdChip::WordCml);
}

struct MfrCase {
  char const* model;
  std::vector<char const*> fields;
  // The whole answer with its count byte first, so its size is also the length to read.
  Bytes block;
};

class UcdMfrStatus : public testing::TestWithParam<MfrCase> {};

// The fields sit where each model's data sheet puts them.
TEST_P(UcdMfrStatus, BlockCarriesTheNamedFieldsInTheModelsDataBytes) {
  auto const& c = GetParam();
  UcdChip chip(c.model);
  for (auto f : c.fields) chip.mfrFaultIs(1, f);
  ASSERT_TRUE(write(chip, Cmd::Page, {1}));
  EXPECT_EQ(readAnswered(chip, Cmd::MfrStatus, c.block.size()), c.block);
  ASSERT_TRUE(write(chip, Cmd::Page, {0}));
  // The faults went to page 1 only, so page 0 answers the same count followed by zeros.
  Bytes clean(c.block.size(), 0);
  clean[0] = c.block[0];
  EXPECT_EQ(readAnswered(chip, Cmd::MfrStatus, c.block.size()), clean);
}

// On the UCD90320 the GPI faults run from the fourth data byte back to the first, eight to a byte
// with the lowest number in bit 0. GPI 16 is therefore bit 7 of the third byte (0x80), and GPI 17
// and GPI 25 are bit 0 of the second and the first.
INSTANTIATE_TEST_SUITE_P(
    Ucd, UcdMfrStatus,
    testing::Values(
        MfrCase{"UCD90124", {"watchdogTimeout"}, {0x02, 0x01, 0x00}},
        MfrCase{"UCD90124", {"slaveFault", "invalidLogs"}, {0x02, 0x00, 0x81}},
        MfrCase{"UCD9090", {"gpi1Fault"}, {0x04, 0x00, 0x01, 0x00, 0x00}},
        MfrCase{"UCD9090", {"gpi8Fault", "systemWatchdogTimeout", "slaveFault"}, {0x04, 0x00, 0x80, 0x08, 0x01}},
        MfrCase{"UCD90320", {"gpi25Fault"}, {0x06, 0x01, 0, 0, 0, 0, 0}},
        MfrCase{"UCD90320", {"gpi1Fault", "gpi17Fault", "gpi16Fault"}, {0x06, 0, 0x01, 0x80, 0x01, 0, 0}},
        MfrCase{"UCD90320", {"watchdogTimeout", "invalidLogs"}, {0x06, 0, 0, 0, 0, 0x01, 0x80}}));

TEST(UcdChip, MfrStatusRefusesFieldsTheModelDoesNotHaveAndClearsByName) {
  UcdChip small("UCD90120");
  EXPECT_THROW(small.mfrFaultIs(0, "gpi1Fault"), std::invalid_argument);
  EXPECT_THROW(small.mfrFaultIs(0, "sequenceOnTimeout"), std::invalid_argument);
  UcdChip large("UCD90320");
  EXPECT_THROW(large.mfrFaultIs(0, "gpi33Fault"), std::invalid_argument);
  large.mfrFaultIs(31, "invalidLogs");
  large.mfrFaultIs(31, "gpi3Fault");
  large.mfrFaultIs(31, "invalidLogs", false);
  EXPECT_FALSE(large.mfrFault(31, "invalidLogs"));
  EXPECT_TRUE(large.mfrFault(31, "gpi3Fault"));
  // GPI 3 is bit 2 of its byte, 0x04, and is all that remains once invalidLogs is cleared by name.
  // The constant is made 64 bits wide because a 32-bit value cannot be shifted by 32.
  EXPECT_EQ(large.mfrStatus(31), uint64_t{0x04} << 32);
}

// ---- running-time clock ----------------------------------------------------

TEST(UcdChip, RunTimeClockKeepsTheBlockWrite) {
  UcdChip chip("UCD90120A");
  EXPECT_FALSE(chip.runTimeClock());
  // t = 1,700,000,000 s: 80,000 s into day 19,675.
  ASSERT_TRUE(write(chip, Cmd::RunTimeClock, {0x08, 0x04, 0xC4, 0xB4, 0x00, 0x00, 0x00, 0x4C, 0xDB}, 42.0));
  ASSERT_TRUE(chip.runTimeClock());
  // Both numbers travel high byte first behind the count of 8: 0x04C4B400 is 80,000,000 ms and
  // 0x4CDB is 19,675 days. writtenAt is the time handed over with the transfer, here 42.0.
  EXPECT_EQ(chip.runTimeClock()->milliseconds, 80'000'000u);
  EXPECT_EQ(chip.runTimeClock()->days, 19'675u);
  EXPECT_EQ(chip.runTimeClock()->writtenAt, 42.0);

  // The first of these has a wrong count and the second lacks its last byte; the stored clock
  // survives both.
  EXPECT_FALSE(write(chip, Cmd::RunTimeClock, {0x07, 0x04, 0xC4, 0xB4, 0x00, 0x00, 0x00, 0x4C, 0xDB}));
  EXPECT_FALSE(write(chip, Cmd::RunTimeClock, {0x08, 0x04, 0xC4, 0xB4, 0x00, 0x00, 0x00, 0x4C}));
  EXPECT_EQ(chip.runTimeClock()->days, 19'675u);
}

// ---- fault summary and fault log ------------------------------------------------

TEST(UcdChip, SummaryShowsPageFaultsAndTheLoggedBit) {
  UcdChip chip("UCD90120");  // page bytes from block index 2
  chip.pageFaultsIs(2, 0x41);
  auto block = readAnswered(chip, Cmd::LoggedFaults, 14);
  Bytes expected{13, 0x01, 0, 0, 0x41, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(block, expected);

  UcdChip logOnly("UCD90120");
  logOnly.faultLogAdd({true, 0, 0, 0, 0, 0});
  EXPECT_EQ(readAnswered(logOnly, Cmd::LoggedFaults, 14)[1], 0x01);

  UcdChip chipWide("UCD90910");  // bytes 1 to 4 are chip-wide
  chipWide.chipFaultsIs(3, 0x80);
  auto wide = readAnswered(chipWide, Cmd::LoggedFaults, 15);
  EXPECT_EQ(wide[1], 0x01);
  EXPECT_EQ(wide[3], 0x80);
  EXPECT_THROW(chipWide.chipFaultsIs(5, 1), std::out_of_range);  // page 0's byte
  // Index 0 holds the block's count, so no fault byte can go there.
  EXPECT_THROW(chipWide.chipFaultsIs(0, 1), std::out_of_range);
}

struct GoldenCase {
  char const* model;
  Sim::FaultLogEntry entry;
  Bytes block;
};

class UcdFaultLogGolden : public testing::TestWithParam<GoldenCase> {};

// The read sequence the fault-log reader uses: index, then per entry the
// index write and the detail read in one request.
TEST_P(UcdFaultLogGolden, EntriesReadBackInTheModelsRecordLayout) {
  auto const& c = GetParam();
  UcdChip chip(c.model);
  Sim::FaultLogEntry other{false, 9, 2, 7, 1, 0};  // a GPI fault
  chip.faultLogAdd(other);
  // Added second, so it is entry 1: a read that ignored the index would return the other entry.
  chip.faultLogAdd(c.entry);

  EXPECT_EQ(readAnswered(chip, Cmd::LoggedFaultDetailIndex, 2), (Bytes{0, 2}));
  ASSERT_TRUE(write(chip, Cmd::LoggedFaultDetailIndex, {1, 2}));
  EXPECT_EQ(readAnswered(chip, Cmd::LoggedFaultDetail, c.block.size()), c.block);
  // Reading a detail record does not move the index on; the next entry needs its own index write.
  EXPECT_EQ(readAnswered(chip, Cmd::LoggedFaultDetailIndex, 2), (Bytes{1, 2}));
  ASSERT_TRUE(write(chip, Cmd::LoggedFaultDetailIndex, {0, 2}));
  EXPECT_EQ(readAnswered(chip, Cmd::LoggedFaultDetail, c.block.size()), chip.faultDetailBlock(0));
  EXPECT_NE(chip.faultDetailBlock(0), c.block);

  EXPECT_FALSE(write(chip, Cmd::LoggedFaultDetailIndex, {2, 2})) << "no entry 2";
  EXPECT_FALSE(write(chip, Cmd::LoggedFaultDetailIndex, {0}));
  EXPECT_FALSE(write(chip, Cmd::LoggedFaultDetail, c.block));
}

// For the UCD90120A, 1500 ms is 0x000005DC, and 0x8980016D packs the flag in bit 31, the 1 in bits
// 30 to 27, the 3 in bits 26 to 23 and day 365 (0x16D) below. For the UCD90320 the 3 moves to the
// top five bits of the first word, above 1000 ms (0x3E8), and day 9000 (0x2328) sits in bits 26 to
// 11 of the second. The last member follows low byte first, so 0xE8C8 reads as 0xC8, 0xE8.
INSTANTIATE_TEST_SUITE_P(Ucd, UcdFaultLogGolden,
                         testing::Values(GoldenCase{"UCD90120A",
                                                    {true, 1, 3, 1500, 365, 0x6000},
                                                    {0x0A, 0x00, 0x00, 0x05, 0xDC, 0x89, 0x80, 0x01, 0x6D, 0x00, 0x60}},
                                         GoldenCase{"UCD90320",
                                                    {true, 5, 3, 1000, 9000, 0xE8C8},
                                                    {0x0C, 0x18, 0x00, 0x03, 0xE8, 0xA9, 0x19, 0x40, 0x00, 0xC8, 0xE8,
                                                     0x00, 0x00}}),
                         [](auto const& info) { return std::string(info.param.model); });

// The third member does not fit the UCD90160's record from 16 on, while the UCD90320's wider field
// takes 31. Such an entry throws and leaves the log as it was, whereas an entry that merely finds
// the log full makes faultLogAdd return false.
TEST(UcdChip, FaultLogRefusesEntriesTheRecordCannotHold) {
  UcdChip family("UCD90160");
  EXPECT_THROW(family.faultLogAdd({true, 0, 16, 0, 0, 0}), std::invalid_argument);
  EXPECT_TRUE(family.faultLog().empty());
  UcdChip large("UCD90320");
  EXPECT_TRUE(large.faultLogAdd({true, 0, 31, 0, 0, 0}));
  EXPECT_EQ(large.faultLog().size(), 1u);
}

// A full log keeps what it holds and drops new faults, as the chip's does,
// and MFR_STATUS says so on every page until CLEAR_FAULTS.
TEST(UcdChip, AFullFaultLogDropsNewEntriesAndSetsItsFlag) {
  UcdChip chip("UCD90160");
  auto full = [&] {
    for (uint8_t page = 0; page < chip.pageCount(); ++page)
      if (!chip.mfrFault(page, "loggedFaultDetailFull")) return false;
    return true;
  };
  // Counting from 1 leaves one place free, so that the flag can be seen down just before the last
  // entry raises it.
  for (size_t i = 1; i < UcdChip::FaultLogCapacity; ++i) ASSERT_TRUE(chip.faultLogAdd({true, 1, 2, 0, 0, 0}));
  EXPECT_FALSE(chip.mfrFault(0, "loggedFaultDetailFull")) << "room for one more";
  Sim::FaultLogEntry last{true, 3, 4, 5, 6, 7};
  EXPECT_TRUE(chip.faultLogAdd(last));
  EXPECT_TRUE(full());
  EXPECT_FALSE(chip.faultLogAdd({true, 8, 9, 0, 0, 0}));
  EXPECT_EQ(chip.faultLog().size(), UcdChip::FaultLogCapacity);
  EXPECT_EQ(chip.faultLog().back(), last);
  // The second byte is the number of entries, and 255 is the most that one byte can show.
  EXPECT_EQ(readAnswered(chip, Cmd::LoggedFaultDetailIndex, 2), (Bytes{0, 255}));

  ASSERT_TRUE(write(chip, Cmd::ClearFaults));
  EXPECT_FALSE(chip.mfrFault(0, "loggedFaultDetailFull"));
  // CLEAR_FAULTS takes the flag down but leaves the log full, so this entry is dropped and raises
  // the flag again.
  EXPECT_FALSE(chip.faultLogAdd({}));
  EXPECT_TRUE(full()) << "a fault that finds the log full says so again";

  // Emptied, the log takes entries again.
  chip.clearLoggedFaults();
  // The dropped entry above raised the flag, so it is cleared before the last check, which then
  // shows that a first entry in an emptied log does not raise it.
  ASSERT_TRUE(write(chip, Cmd::ClearFaults));
  EXPECT_TRUE(chip.faultLogAdd({}));
  EXPECT_FALSE(chip.mfrFault(0, "loggedFaultDetailFull"));
}

// With nothing logged and no index written the read is still answered, as the count of 10 and ten
// zero bytes instead of a NACK.
TEST(UcdChip, DetailReadWithAnEmptyLogIsAnEmptyRecord) {
  UcdChip chip("UCD9090");
  EXPECT_EQ(readAnswered(chip, Cmd::LoggedFaultDetail, 11), Bytes(1, 10) + Bytes(10, 0));
}

}  // namespace
