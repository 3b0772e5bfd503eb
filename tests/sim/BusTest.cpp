/*
 * Checks how the simulated bus turns a request, a list of transfers, into wire time, counters, log
 * records and a result. The expected times are all built from bit counts divided by the bus speed,
 * and the parameterized cases at the top establish those counts for single transfers. The fixture
 * puts one UCD chip on a 100 kHz bus, so the later tests can compare what the bus reports with
 * what actually happened to the chip. Read transfers receive their answer in the request's own
 * vector.
 */
#include "Sim/Bus.h"
#include "Sim/Commands.h"
#include "Sim/UcdChip.h"

#include <gtest/gtest.h>

namespace {

using Sim::Transfer;
using Bytes = std::vector<uint8_t>;

struct BitsCase {
  char const* what;
  Transfer transfer;
  uint32_t bits;
};

class TransferBits : public testing::TestWithParam<BitsCase> {};

// A write carries address, command and data: a byte write is 3 bytes, so 1 + 27 + 1 = 29 bits. A
// word read is 1 + 18 + 1 + 9 + 18 + 1 = 48. The timing tests below reuse both numbers.
TEST_P(TransferBits, CountsFramingAndNineBitsAByte) {
  EXPECT_EQ(Sim::Bus::transferBits(GetParam().transfer), GetParam().bits) << GetParam().what;
}

// start + 9 per byte + stop; a read adds a repeated start and the address again.
INSTANTIATE_TEST_SUITE_P(
    Bus, TransferBits,
    testing::Values(BitsCase{"send byte", Transfer::write(Sim::Cmd::ClearFaults), 1 + 18 + 1},
                    BitsCase{"byte write", Transfer::write(Sim::Cmd::Page, {0}), 1 + 27 + 1},
                    BitsCase{"word write", Transfer::write(Sim::Cmd::VoutUvFaultLimit, {0x66, 0x0E}), 1 + 36 + 1},
                    BitsCase{"byte read", Transfer::read(Sim::Cmd::VoutMode, 1), 1 + 18 + 1 + 9 + 9 + 1},
                    BitsCase{"word read", Transfer::read(Sim::Cmd::ReadVout, 2), 1 + 18 + 1 + 9 + 18 + 1},
                    BitsCase{"DEVICE_ID block read", Transfer::read(Sim::Cmd::DeviceId, 33), 1 + 18 + 1 + 9 + 297 + 1},
                    BitsCase{"EEPROM record read", Transfer::read(0, 64), 1 + 18 + 1 + 9 + 576 + 1}));

class BusWithUcd : public testing::Test {
 protected:
  Sim::Bus bus{"bus0", 100000};
  std::shared_ptr<Sim::UcdChip> chip = std::make_shared<Sim::UcdChip>("UCD90120");
  static constexpr uint8_t address = 0x34;

  void SetUp() override {
    // With exponent -12 a volt is 4096 counts: 0.9 * 4096 = 3686.4, cut to 3686 = 0x0E66. Sent low
    // byte first, this is the 66 0E that the tests expect from READ_VOUT.
    chip->rail(0).exponentIs(-12);
    chip->rail(0).nominalVolts = 0.9;
    bus.attach(address, chip);
  }
};

TEST_F(BusWithUcd, RequestTimeIsTheSumOfItsTransfersAtTheBusSpeed) {
  std::vector<Transfer> ops{Transfer::write(Sim::Cmd::Page, {0}), Transfer::read(Sim::Cmd::ReadVout, 2)};
  auto r = bus.execute(address, ops, 5.0);
  ASSERT_TRUE(r.ok);
  // On success failedOp is one past the last transfer, so it can't be mistaken for the index of a
  // real failure.
  EXPECT_EQ(r.failedOp, ops.size());
  EXPECT_DOUBLE_EQ(r.seconds, (29 + 48) / 100000.0);
  EXPECT_EQ(r.extraDelay, 0.0);
  EXPECT_EQ(ops[1].data, (Bytes{0x66, 0x0E}));

  Sim::Bus fast{"fast", 400000};
  fast.attach(address, chip);
  EXPECT_DOUBLE_EQ(fast.execute(address, ops, 0.0).seconds, (29 + 48) / 400000.0);
}

TEST_F(BusWithUcd, CountersAddUpRequestsTransfersBytesAndBusyTime) {
  std::vector<Transfer> ops{Transfer::write(Sim::Cmd::Page, {0}), Transfer::read(Sim::Cmd::ReadVout, 2)};
  bus.execute(address, ops, 0.0);
  std::vector<Transfer> clear{Transfer::write(Sim::Cmd::ClearFaults)};
  bus.execute(address, clear, 1.0);

  auto const& c = bus.counters();
  EXPECT_EQ(c.transactions, 2u);
  EXPECT_EQ(c.transfers, 3u);
  EXPECT_EQ(c.bytes, 3u + 5u + 2u);  // PAGE: addr cmd data; READ_VOUT: addr cmd addr 2 data; CLEAR: addr cmd
  EXPECT_DOUBLE_EQ(c.busySeconds, (29 + 48 + 20) / 100000.0);
  bus.resetCounters();
  EXPECT_EQ(bus.counters().transactions, 0u);
}

TEST_F(BusWithUcd, NoDeviceNacksTheAddressByte) {
  std::vector<Transfer> ops{Transfer::write(Sim::Cmd::Page, {0})};
  auto r = bus.execute(0x35, ops, 0.0);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.failedOp, 0u);
  // Only start, the address byte with its missing acknowledge, and stop are on the wire: 1 + 9 + 1
  // = 11 bits, whatever the transfer would have carried.
  EXPECT_DOUBLE_EQ(r.seconds, 11 / 100000.0);
  EXPECT_EQ(bus.counters().bytes, 1u);
}

TEST_F(BusWithUcd, AFailedTransferEndsTheRequestAfterTheTransfersBeforeIt) {
  std::vector<Transfer> ops{Transfer::write(Sim::Cmd::Page, {1}), Transfer::write(Sim::Cmd::Page, {200}),
                            Transfer::write(Sim::Cmd::Operation, {0x00})};
  auto r = bus.execute(address, ops, 0.0);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.failedOp, 1u);
  // The chip refuses page 200 only after the data byte was sent, so the failed write costs its
  // full 29 bits, unlike an unanswered address. It also counts as a transfer below.
  EXPECT_DOUBLE_EQ(r.seconds, 2 * 29 / 100000.0);
  EXPECT_EQ(chip->page(), 1);       // the first write happened
  EXPECT_TRUE(chip->rail(1).on());  // the third never ran
  EXPECT_EQ(bus.counters().transfers, 2u);
}

TEST_F(BusWithUcd, EmptyRequestSucceedsWithoutWireTime) {
  std::vector<Transfer> ops;
  // Nothing is attached at 0x35, yet the request succeeds: without a transfer no address is sent
  // that could be refused. It still counts as a transaction.
  auto r = bus.execute(0x35, ops, 0.0);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.seconds, 0.0);
  EXPECT_EQ(bus.counters().transactions, 1u);
}

TEST_F(BusWithUcd, LogIsOffByDefaultAndRecordsEveryTransferWhenOn) {
  std::vector<Transfer> ops{Transfer::write(Sim::Cmd::Page, {0}), Transfer::read(Sim::Cmd::ReadVout, 2)};
  bus.execute(address, ops, 12.0);
  EXPECT_TRUE(bus.log().empty());

  bus.logEnabledIs(true);
  bus.execute(address, ops, 12.0);
  std::vector<Transfer> bad{Transfer::read(Sim::Cmd::MfrDate, 17)};  // not a UCD command
  bus.execute(address, bad, 13.0);

  ASSERT_EQ(bus.log().size(), 3u);
  auto const& rec = bus.log()[1];
  // A record carries the start time of its own transfer, not of the request: the read begins after
  // the 29 bits of the PAGE write, 0.00029 s later.
  EXPECT_DOUBLE_EQ(rec.time, 12.0 + 29 / 100000.0);
  EXPECT_EQ(rec.bus, "bus0");
  EXPECT_EQ(rec.address, address);
  EXPECT_EQ(rec.command, Sim::Cmd::ReadVout);
  EXPECT_EQ(rec.dir, Transfer::Dir::Read);
  EXPECT_EQ(rec.data, (Bytes{0x66, 0x0E}));
  EXPECT_TRUE(rec.ok);
  EXPECT_EQ(bus.logLines(),
            (std::vector<std::string>{"  12.000000 bus0 0x34 W 0x00 [00] ok", "  12.000290 bus0 0x34 R 0x8b [66 0e] ok",
                                      "  13.000000 bus0 0x34 R 0x9d [] nack"}));
  bus.clearLog();
  EXPECT_TRUE(bus.log().empty());
}

TEST(Bus, RefusesBadConfiguration) {
  EXPECT_THROW(Sim::Bus("b", 50000), std::invalid_argument);
  Sim::Bus bus{"b", 400000};
  auto chip = std::make_shared<Sim::UcdChip>("UCD9090");
  EXPECT_THROW(bus.attach(0x80, chip), std::invalid_argument);
  EXPECT_NO_THROW(bus.attach(0x7F, std::make_shared<Sim::UcdChip>("UCD9090")));  // the highest 7-bit address
  EXPECT_THROW(bus.attach(0x10, nullptr), std::invalid_argument);
  bus.attach(0x10, chip);
  // An occupied address is refused even for the chip that already sits there; detach has to come
  // first.
  EXPECT_THROW(bus.attach(0x10, chip), std::invalid_argument);
  EXPECT_EQ(bus.device(0x10), chip);
  bus.detach(0x10);
  EXPECT_EQ(bus.device(0x10), nullptr);
}

}  // namespace
