/*
 * Checks the simulated EEPROM, first over a bus as the agent reads and erases the 64-byte record,
 * then by direct calls for page wrapping and size rules. The two ways of filling the part differ:
 * bus writes obey write protection and wrap in their page, while the test-side setters throw when
 * out of range.
 */
#include "Sim/Bus.h"
#include "Sim/Eeprom.h"

#include "SimTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace SimTest;
using Sim::Transfer;

class KernelPanicEeprom : public testing::Test {
 protected:
  static constexpr uint8_t address = 0x50;
  Sim::Bus bus{"kpbus", 100000};
  std::shared_ptr<Sim::Eeprom> eeprom = std::make_shared<Sim::Eeprom>();

  void SetUp() override { bus.attach(address, eeprom); }

  Bytes readRecord() {
    std::vector<Transfer> ops{Transfer::read(0, 64)};
    EXPECT_TRUE(bus.execute(address, ops, 0.0).ok);
    return ops[0].data;
  }
  // The erase as the agent sends it: FF FF at every even offset, one request.
  bool erase() {
    std::vector<Transfer> ops;
    // 32 writes of two bytes cover offsets 0 to 63; the protection test relies on this number.
    for (uint8_t off = 0; off < 64; off += 2) ops.push_back(Transfer::write(off, {0xFF, 0xFF}));
    return bus.execute(address, ops, 0.0).ok;
  }
};

TEST_F(KernelPanicEeprom, NewPartIsErased) {
  EXPECT_EQ(readRecord(), Bytes(64, 0xFF));
  EXPECT_EQ(eeprom->word(0), 0xFFFFFFFFu);
}

TEST_F(KernelPanicEeprom, WordsAreLittleEndian) {
  // Words are indexed by four bytes, so word 2 starts at byte 8. Word 0 reads as 67 45 23 81, and
  // word 16 would start at byte 64, past the end.
  eeprom->wordIs(0, 0x81234567);
  eeprom->wordIs(2, 0x8100ABCD);
  Bytes expected(64, 0xFF);
  for (size_t i = 0; i < 4; ++i) {
    expected[i] = static_cast<uint8_t>(0x81234567u >> (8 * i));
    expected[8 + i] = static_cast<uint8_t>(0x8100ABCDu >> (8 * i));
  }
  EXPECT_EQ(readRecord(), expected);
  EXPECT_THROW(eeprom->wordIs(16, 0), std::out_of_range);
}

TEST_F(KernelPanicEeprom, EraseWorksOnlyWithoutWriteProtection) {
  eeprom->wordIs(0, 0x81234567);
  eeprom->writeProtectedIs(true);
  // A successful request therefore doesn't prove an erase; only reading the record back does.
  EXPECT_TRUE(erase()) << "a protected part still acknowledges";
  EXPECT_EQ(eeprom->word(0), 0x81234567u);
  EXPECT_EQ(eeprom->ignoredWrites(), 32u);

  eeprom->writeProtectedIs(false);
  EXPECT_TRUE(erase());
  EXPECT_EQ(readRecord(), Bytes(64, 0xFF));
}

TEST(Eeprom, WritesWrapInTheirPageAndReadsWrapAtTheEnd) {
  Sim::Eeprom e(64, 8);
  // Offsets 6 and 7 take 1 and 2, then the address wraps to the start of the 8-byte page, so 3 and
  // 4 land at 0 and 1. The read from 62 below wraps over the whole part instead and meets them
  // there.
  ASSERT_TRUE(write(e, 6, {1, 2, 3, 4}));
  EXPECT_EQ(Bytes(e.bytes().begin(), e.bytes().begin() + 8), (Bytes{3, 4, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2}));
  e.bytesIs(62, {0xAA, 0xBB});
  EXPECT_EQ(readAnswered(e, 62, 4), (Bytes{0xAA, 0xBB, 3, 4}));
  EXPECT_FALSE(read(e, 64, 1));
  EXPECT_THROW(e.bytesIs(63, {1, 2}), std::out_of_range);
  e.erase();
  EXPECT_EQ(e.bytes(), Bytes(64, 0xFF));
}

// A part must hold the 64-byte record in whole write pages.
TEST(Eeprom, ThePartHoldsTheRecordInWholeWritePages) {
  EXPECT_NO_THROW(Sim::Eeprom(64, 1));
  EXPECT_NO_THROW(Sim::Eeprom(64, 64));
  EXPECT_THROW(Sim::Eeprom(56, 8), std::invalid_argument);
  EXPECT_THROW(Sim::Eeprom(64, 0), std::invalid_argument);
  // 72 bytes would hold the record but make four and a half pages of 16.
  EXPECT_THROW(Sim::Eeprom(72, 16), std::invalid_argument);
}

}  // namespace
