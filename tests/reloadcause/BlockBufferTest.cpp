// A block read never reaches past its buffer: the length a transfer asks for
// is cut to its command's longest and to the buffer, and the bytes past the
// block's count are cleared within the buffer only.
#include <gtest/gtest.h>

#include "Railmarshal/ReloadCausePass.h"
#include "Railmarshal/RequestOps.h"
#include "Railmarshal/Ucd9012ReloadCauseSm.h"

namespace {

namespace RM = Hardware::Ucd9012::Railmarshal;

TEST(BlockBuffers, ATransferLengthIsCutToItsCommandAndItsBuffer) {
  using Faults = RM::Ucd9012ReloadCauseSm::FaultsBuffer;
  EXPECT_EQ(RM::detail::clampedLength<Faults>(RM::Pmbus::loggedFaults, 14), 14u);
  EXPECT_EQ(RM::detail::clampedLength<Faults>(RM::Pmbus::loggedFaults, 41), Faults::capacity);
  EXPECT_EQ((RM::detail::clampedLength<Kiv::DynArray<Kiv::U8, 5>>(RM::Pmbus::loggedFaults, 41)), 5u);
  EXPECT_EQ(RM::detail::clampedLength<Faults>(RM::Pmbus::loggedFaultDetail, 41), RM::Pmbus::loggedFaultDetail.length);
  EXPECT_EQ(RM::detail::clampedLength<Kiv::U32>(RM::Pmbus::mfrStatus, 7), 4u);
}

TEST(BlockBuffers, BytesBeyondTheCountAreClearedWithinTheBufferOnly) {
  struct Case {
    Kiv::U8 count, expected;
    unsigned kept;  // data bytes left alone
  } const cases[] = {{2, 40, 2}, {200, 40, 4}, {200, 3, 3}, {4, 4, 4}, {0, 40, 0}};
  for (auto const& c : cases) {
    // The buffer sits between two guards that must stay whole.
    struct {
      Kiv::U8 before[8];
      Kiv::DynArray<Kiv::U8, 5> block;
      Kiv::U8 after[8];
    } m;
    std::fill(std::begin(m.before), std::end(m.before), Kiv::U8(0xEE));
    std::fill(std::begin(m.after), std::end(m.after), Kiv::U8(0xEE));
    for (std::size_t i = 0; i < m.block.size(); ++i) m.block.at(i) = 0xAA;
    m.block.at(0) = c.count;
    RM::dropBeyondBlock(m.block, c.expected);
    for (unsigned i = 1; i < m.block.size(); ++i)
      EXPECT_EQ(m.block.at(i), i <= c.kept ? 0xAA : 0) << "count " << unsigned(c.count) << " byte " << i;
    for (auto b : m.after) EXPECT_EQ(b, 0xEE) << "count " << unsigned(c.count);
    for (auto b : m.before) EXPECT_EQ(b, 0xEE) << "count " << unsigned(c.count);
  }
}

}  // namespace
