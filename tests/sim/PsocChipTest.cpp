/*
 * Checks the simulated PSoC controller from both sides: tests set its state through direct calls,
 * send it single bus transfers and compare the answered bytes. Page-bound commands act on the page
 * last written, so a PAGE write comes before them. Fault records are read through a row selection
 * that the chip keeps and moves on with each row read, so the order of reads matters there.
 * Refused transfers show as false or as a missing answer, bad setter arguments as exceptions.
 */
#include "Sim/Commands.h"
#include "Sim/PsocChip.h"

#include "SimTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace SimTest;
namespace Cmd = Sim::Cmd;
using Sim::PsocChip;

// Decodes the record count from bytes 1 to 4 of a row, low byte first; byte 0 is the block length.
// The top byte is widened to unsigned before the shift, since an erased row holds 0xFF there and
// 0xFF << 24 does not fit a signed int.
uint32_t countOf(Bytes const& row) { return row[1] | (row[2] << 8) | (row[3] << 16) | (uint32_t{row[4]} << 24); }

TEST(PsocChip, DateAndSerialAreSeventeenByteBlocks) {
  PsocChip chip(4);
  chip.mfrDateIs("2023-11-05");
  chip.serialIs("PSOC0123456789AB");
  auto date = readAnswered(chip, Cmd::MfrDate, 17);
  EXPECT_EQ(date[0], 10);
  EXPECT_EQ(std::string(date.begin() + 1, date.begin() + 11), "2023-11-05");
  EXPECT_EQ(Bytes(date.begin() + 11, date.end()), Bytes(6, 0));
  auto serial = readAnswered(chip, Cmd::MfrSerial, 17);
  EXPECT_EQ(serial[0], 16);
  EXPECT_EQ(std::string(serial.begin() + 1, serial.end()), "PSOC0123456789AB");
  EXPECT_THROW(chip.serialIs(std::string(17, 'x')), std::invalid_argument);
}

TEST(PsocChip, StatusMfrSpecificIsOnePlainBytePerPage) {
  PsocChip chip(3);
  chip.mfrFaultIs(1, "controlPin1");
  chip.mfrFaultIs(1, "smbusTimeout");
  EXPECT_TRUE(chip.mfrFault(1, "smbusTimeout"));
  EXPECT_FALSE(chip.mfrFault(1, "controlPin2"));
  EXPECT_THROW(chip.mfrFaultIs(1, "gpi1Fault"), std::invalid_argument);
  EXPECT_EQ(chip.statusWord(), PsocChip::WordMfr);
  ASSERT_TRUE(write(chip, Cmd::Page, {0}));
  EXPECT_EQ(readAnswered(chip, Cmd::StatusMfrSpecific, 1), Bytes{0x00});
  ASSERT_TRUE(write(chip, Cmd::Page, {1}));
  EXPECT_EQ(readAnswered(chip, Cmd::StatusMfrSpecific, 1), Bytes{0x81});
  ASSERT_TRUE(write(chip, Cmd::ClearFaults));
  EXPECT_EQ(chip.statusMfrSpecific(1), 0);
  EXPECT_EQ(chip.statusWord(), 0);
}

TEST(PsocChip, StandardRailCommandsWork) {
  PsocChip chip(2);
  chip.rail(1).exponentIs(-9);
  chip.rail(1).nominalVolts = 3.3;
  ASSERT_TRUE(write(chip, Cmd::Page, {1}));
  // -9 as a five-bit two's complement number is 32 - 9 = 23, or 0x17.
  EXPECT_EQ(readAnswered(chip, Cmd::VoutMode, 1), Bytes{0x17});
  EXPECT_EQ(readAnswered(chip, Cmd::ReadVout, 2), (Bytes{0x9A, 0x06}));  // 3.3 V x 512 = 1689.6 -> 1690
  EXPECT_FALSE(write(chip, Cmd::Page, {2}));
}

class PsocCommandsNotAnswered : public testing::TestWithParam<uint8_t> {};

TEST_P(PsocCommandsNotAnswered, UcdOnlyCommandsAreNacked) {
  PsocChip chip(2);
  EXPECT_FALSE(read(chip, GetParam(), 2));
  EXPECT_EQ(chip.statusCml(), PsocChip::CmlInvalidCommand);
}

INSTANTIATE_TEST_SUITE_P(Psoc, PsocCommandsNotAnswered,
                         testing::Values(Cmd::DeviceId, Cmd::LoggedFaults, Cmd::LoggedFaultDetailIndex,
                                         Cmd::LoggedFaultDetail, Cmd::MfrStatus, Cmd::RunTimeClock));

class PsocEeprom : public testing::Test {
 protected:
  PsocChip chip{4};

  Bytes readRow() { return readAnswered(chip, Cmd::PsocReadRow, 17); }
  // Leaves the selection past the count row, so a caller that wants record rows must select again.
  // EXPECT is used because ASSERT needs a function that returns void.
  uint32_t readCount() {
    EXPECT_TRUE(write(chip, Cmd::PsocSelectRow, {PsocChip::CountRow}));
    return countOf(readRow());
  }
};

// The reader's pass: count row, then record rows from row 0 without a new
// selection between records, then the clear.
TEST_F(PsocEeprom, RecordsReadAsConsecutiveRowPairs) {
  chip.faultRecordAdd({2, 1, 0x1234});
  chip.faultRecordAdd({0, 16, 0x0001});
  EXPECT_EQ(readCount(), 2u);

  ASSERT_TRUE(write(chip, Cmd::PsocSelectRow, {0x00}));
  Bytes first = Bytes{16, 0, 0, 0, 0, 0, 0, 0, 2, 1} + Bytes(7, 0);
  // A record fills two rows of 16 bytes, each behind a length byte. The 16-bit third member goes
  // into the second row low byte first, so 0x1234 reads as 0x34, 0x12.
  Bytes second = Bytes{16, 0, 0, 0, 0, 0, 0, 0, 0, 0x34, 0x12} + Bytes(6, 0);
  EXPECT_EQ(readRow(), first);
  EXPECT_EQ(readRow(), second);
  // Each readRow call moves the selection, so these two checks look at rows 2 and 3, and the
  // erased row 4 leaves the selection at 5.
  EXPECT_EQ(readRow()[8], 0);  // record 1: rail 0
  EXPECT_EQ(readRow()[9], 0x01);
  EXPECT_EQ(readRow(), Bytes(17, 0xFF)) << "rows past the records are erased";
  EXPECT_EQ(chip.selectedRow(), 5);

  ASSERT_TRUE(write(chip, Cmd::PsocClearFaultRecords));
  EXPECT_TRUE(chip.faultRecords().empty());
  EXPECT_EQ(readCount(), 0u);
}

TEST_F(PsocEeprom, RowOverrideStandsUntilTheClear) {
  chip.rowOverrideIs(PsocChip::CountRow, {});  // an erased count row
  EXPECT_EQ(readCount(), 0xFFFFFFFFu);
  // Bytes the override leaves out read 0xFF, so the count bytes here are 0x31, 0xFF, 0xFF, 0xFF.
  chip.rowOverrideIs(PsocChip::CountRow, {0x10, 0x31});
  EXPECT_EQ(readCount(), 0xFFFFFF31u);
  ASSERT_TRUE(write(chip, Cmd::PsocClearFaultRecords));
  EXPECT_EQ(readCount(), 0u);
  EXPECT_THROW(chip.rowOverrideIs(0, Bytes(18, 0)), std::invalid_argument);
}

TEST_F(PsocEeprom, SelectionIsSevenBitsAndWraps) {
  EXPECT_FALSE(write(chip, Cmd::PsocSelectRow, {0x80}));
  EXPECT_FALSE(write(chip, Cmd::PsocSelectRow, {}));
  EXPECT_FALSE(write(chip, Cmd::PsocClearFaultRecords, {0}));
  ASSERT_TRUE(write(chip, Cmd::PsocSelectRow, {0x7F}));
  // Read only to step the selection from 127 round to 0.
  readRow();
  EXPECT_EQ(chip.selectedRow(), 0);
}

// A full EEPROM keeps its records and drops new ones.
TEST_F(PsocEeprom, CapacityIsTheRowsBelowTheCountRow) {
  for (size_t i = 0; i < PsocChip::RecordCapacity; ++i)
    ASSERT_TRUE(chip.faultRecordAdd({static_cast<uint8_t>(i), 1, 0}));
  EXPECT_FALSE(chip.faultRecordAdd({9, 2, 0}));
  EXPECT_EQ(readCount(), 62u);
  // Record 61, the last of 62, starts at row 122; its first member is the loop's i.
  EXPECT_EQ(chip.row(2 * 61)[8], 61);
}

// A chip has at least one page and fewer than 255: page 0xFF selects them all.
// A page beyond the chip is refused, through a const chip too.
TEST(PsocChip, PagesRunFromOneTo254) {
  EXPECT_THROW(PsocChip(0), std::invalid_argument);
  EXPECT_THROW(PsocChip(255), std::invalid_argument);
  PsocChip const chip(254);
  EXPECT_EQ(chip.pageCount(), 254u);
  EXPECT_NO_THROW(chip.rail(253));
  EXPECT_THROW(chip.rail(254), std::out_of_range);
}

}  // namespace
