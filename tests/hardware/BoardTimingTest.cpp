// Requests over the simulated board: the event loop's clock advances by the
// bus occupancy of the requests, served one after another on their bus.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Hardware/Ovra.h"
#include "Kiv/Clock.h"
#include "Sim/Board.h"
#include "Sim/Commands.h"
#include "Sim/UcdChip.h"

namespace {

struct Owner {
  std::vector<double> completedAt;
  Kiv::Ptr<Hardware::OvraRequest> request;
  void handle() {
    if (request->status() == Kiv::Request::statusSuccess) completedAt.push_back(Kiv::now());
  }
};
using KivReq = Hardware::RequestReactor<Owner, &Owner::handle>;

class BoardTiming : public ::testing::Test {
 protected:
  void SetUp() override {
    board = std::make_shared<Sim::Board>();
    for (Kiv::U8 address : {0x34, 0x35})
      board->bus("bus0", 100000).attach(address, std::make_shared<Sim::UcdChip>("UCD90120"));
    board->bus("bus0").logEnabledIs(true);
    Hardware::smbusBackendIs(board);
  }
  void TearDown() override { Hardware::smbusBackendIs(nullptr); }

  // PAGE 0 then READ_VOUT: 29 + 48 bit times.
  void start(Owner& o, Kiv::U8 address) {
    auto desc = Kiv::make<Hardware::OvraDesc>("ucd");
    desc->busNameIs("bus0");
    desc->addressIs(address);
    o.request = desc->ovra()->newRequest();
    reactors.push_back(Kiv::makeReactor<KivReq>(o.request, &o));
    // In OvraTest state 2 cancels a request, 0 clears its transfers and 1 starts it. The clearing
    // must come before the two doMakeOp calls, or it would drop the transfers they add.
    o.request->stateIs(2);
    o.request->stateIs(0);
    o.request->doMakeOp(Hardware::OvraOp::write, Sim::Cmd::Page, &page, 1, 1, 1, 0);
    // Read bytes land in vout when the request completes, after start() has returned, so the
    // buffer is a fixture member. Both requests share it, and no test looks at its contents.
    o.request->doMakeOp(Hardware::OvraOp::read, Sim::Cmd::ReadVout, vout, 2, 1, 2, 0);
    o.request->stateIs(1);
  }

  std::shared_ptr<Sim::Board> board;
  std::vector<Kiv::Ptr<KivReq>> reactors;
  Kiv::U8 page = 0;
  Kiv::U8 vout[2] = {};
};

// At 100000 bits a second, 77 bit times take 0.00077 s. With nine bits to a byte, the three-byte
// write takes 27 plus start and stop, 29; the five-byte read takes 45 plus start, repeated start
// and stop, 48.
constexpr double kRequestSeconds = (29 + 48) / 100000.0;

TEST_F(BoardTiming, TheClockShowsTheBusOccupancyOfRequestsServedInTurn) {
  Owner first, second;
  double t0 = Kiv::now();
  start(first, 0x34);
  start(second, 0x35);
  Kiv::eventLoop().runUntilIdle();
  ASSERT_EQ(first.completedAt.size(), 1u);
  ASSERT_EQ(second.completedAt.size(), 1u);
  EXPECT_NEAR(first.completedAt[0] - t0, kRequestSeconds, 1e-12);
  // Both requests start at t0, yet the second ends at 0.00154 s, since its 0.00077 s begin when
  // the first leaves the bus.
  EXPECT_NEAR(second.completedAt[0] - t0, 2 * kRequestSeconds, 1e-12) << "the second waits for the wire";
  auto const& c = board->bus("bus0").counters();
  EXPECT_EQ(c.transactions, 2u);
  EXPECT_EQ(c.bytes, 2u * (3 + 5));
  EXPECT_NEAR(c.busySeconds, Kiv::now() - t0, 1e-12);
  // One request's transfers stay together on the wire.
  auto const& log = board->bus("bus0").log();
  // The log has an entry for each transfer, the transactions counter one for each request: two
  // requests of two transfers give 4 and 2. Entry 2 therefore opens the second request.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].address, 0x34);
  EXPECT_EQ(log[1].address, 0x34);
  EXPECT_NEAR(log[2].time - t0, kRequestSeconds, 1e-12);
}

TEST_F(BoardTiming, ADelayedCompletionArrivesAfterTheWireTimeAndTheDelay) {
  board->bus("bus0").device(0x34)->faults().delayRequests(0.5, 1);
  Owner o;
  double t0 = Kiv::now();
  start(o, 0x34);
  Kiv::eventLoop().runUntilIdle();
  ASSERT_EQ(o.completedAt.size(), 1u);
  // 0.00077 s on the wire plus the delay of 0.5 s gives 0.50077 s.
  EXPECT_NEAR(o.completedAt[0] - t0, kRequestSeconds + 0.5, 1e-12);
  EXPECT_NEAR(board->bus("bus0").counters().busySeconds, kRequestSeconds, 1e-12) << "the delay is no wire time";
}

// A bus nobody built carries no device: a request to it fails.
TEST_F(BoardTiming, ARequestToABusNobodyBuiltFails) {
  Kiv::U8 byte = 0;
  std::vector<Hardware::SmbusTransfer> ops{{Hardware::OvraOp::read, Sim::Cmd::ReadVout, std::span<Kiv::U8>(&byte, 1)}};
  auto result = board->execute("nobus", 0x34, ops);
  EXPECT_FALSE(result.ok);
  // A failed request still reports a time above zero.
  EXPECT_GT(result.seconds, 0.0);
}

}  // namespace
