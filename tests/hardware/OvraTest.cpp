#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Hardware/Ovra.h"
#include "Kiv/Clock.h"

namespace {

using Hardware::OvraOp::read;
using Hardware::OvraOp::write;

// Answers reads with a counter byte pattern and records every request.
class FakeBus : public Hardware::SmbusBackend {
 public:
  // A transfer as it reached the bus: its bytes are copied, since the
  // request's own are valid during the call only.
  struct SeenOp {
    Hardware::OvraOp::Opcode op;
    Kiv::U64 command;
    std::vector<Kiv::U8> data;
  };
  struct Seen {
    std::string bus;
    Kiv::U8 address;
    std::vector<SeenOp> ops;
    double time;
  };
  Hardware::SmbusResult execute(std::string const& bus, Kiv::U8 address,
                                std::vector<Hardware::SmbusTransfer>& ops) override {
    auto& s = seen.emplace_back(Seen{bus, address, {}, Kiv::now()});
    for (auto const& o : ops) s.ops.push_back({o.op, o.command, {o.data.begin(), o.data.end()}});
    for (auto& o : ops)
      if (o.op == read)
        for (auto& b : o.data) b = next++;
    return {failNext-- <= 0, secondsPerRequest};
  }
  std::vector<Seen> seen;
  Kiv::U8 next = 0x10;
  int failNext = 0;
  double secondsPerRequest = 0.001;
};

struct Owner {
  std::vector<Kiv::U32> statuses;
  Kiv::Ptr<Hardware::OvraRequest> request;
  void handle() { statuses.push_back(request->status()); }
};
using KivReq = Hardware::RequestReactor<Owner, &Owner::handle>;

class OvraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bus = std::make_shared<FakeBus>();
    Hardware::smbusBackendIs(bus);
    desc = Kiv::make<Hardware::OvraDesc>("ucd1");
    desc->busNameIs("bus0");
    desc->addressIs(0x34);
  }
  void TearDown() override { Hardware::smbusBackendIs(nullptr); }
  Kiv::Ptr<Hardware::OvraRequest> issue(Owner& o, Kiv::U8* buf, std::size_t len) {
    o.request = desc->ovra()->newRequest();
    reactors.push_back(Kiv::makeReactor<KivReq>(o.request, &o));
    o.request->stateIs(2);
    o.request->stateIs(0);
    Kiv::U64 page = 0x00;
    Kiv::U8 pageVal = 3;
    o.request->doMakeOp(write, page, &pageVal, 1, 1, 1, 0);
    Kiv::U64 cmd = 0x8B;
    o.request->doMakeOp(read, cmd, buf, static_cast<Kiv::U32>(len), 1, static_cast<Kiv::U8>(len), 0);
    o.request->stateIs(1);
    return o.request;
  }
  std::shared_ptr<FakeBus> bus;
  Kiv::Ptr<Hardware::OvraDesc> desc;
  std::vector<Kiv::Ptr<KivReq>> reactors;
};

TEST_F(OvraTest, CompletesLaterWithBytesInCallersBuffer) {
  Owner o;
  Kiv::U8 buf[2] = {0, 0};
  issue(o, buf, 2);
  ASSERT_EQ(o.statuses, (std::vector<Kiv::U32>{1}));  // started, not completed inside the call
  EXPECT_EQ(buf[0], 0);
  double t0 = Kiv::now();
  Kiv::eventLoop().runUntilIdle();
  EXPECT_EQ(o.statuses.back(), 3u);
  EXPECT_EQ(buf[0], 0x10);
  EXPECT_EQ(buf[1], 0x11);
  EXPECT_NEAR(Kiv::now() - t0, 0.001, 1e-9);  // the wire time shows on the clock
  ASSERT_EQ(bus->seen.size(), 1u);
  EXPECT_EQ(bus->seen[0].bus, "bus0");
  EXPECT_EQ(bus->seen[0].address, 0x34);
  ASSERT_EQ(bus->seen[0].ops.size(), 2u);
  EXPECT_EQ(bus->seen[0].ops[0].data, (std::vector<Kiv::U8>{3}));  // write bytes taken at doMakeOp
  EXPECT_EQ(bus->seen[0].ops[1].command, 0x8Bu);
}

TEST_F(OvraTest, CancelDeliversNeitherSuccessNorFailure) {
  Owner o;
  Kiv::U8 buf[2] = {0, 0};
  auto r = issue(o, buf, 2);
  r->stateIs(2);
  Kiv::eventLoop().runUntilIdle();
  ASSERT_EQ(o.statuses, (std::vector<Kiv::U32>{1, 4}));
  EXPECT_EQ(buf[0], 0);
  // Cancelled while on the wire: the bytes do not land either.
  issue(o, buf, 2);
  Kiv::eventLoop().runUntil(Kiv::now() + 0.0);  // now on the wire
  o.request->stateIs(2);
  Kiv::eventLoop().runUntilIdle();
  EXPECT_EQ(o.statuses.back(), 4u);
  EXPECT_EQ(buf[0], 0);
}

TEST_F(OvraTest, RestartRunsTheSameOperationsIntoTheSameBuffers) {
  Owner o;
  Kiv::U8 buf[2] = {0, 0};
  bus->failNext = 1;
  auto r = issue(o, buf, 2);
  Kiv::eventLoop().runUntilIdle();
  ASSERT_FALSE(o.statuses.empty());
  EXPECT_EQ(o.statuses.back(), 2u);
  EXPECT_EQ(buf[0], 0);  // a failed read leaves the buffer alone
  r->stateIs(1);
  Kiv::eventLoop().runUntilIdle();
  EXPECT_EQ(o.statuses.back(), 3u);
  ASSERT_EQ(bus->seen.size(), 2u);
  EXPECT_EQ(bus->seen[1].ops.size(), 2u);
  EXPECT_EQ(buf[0], 0x12);
}

// A start while the request waits in the queue or is on the wire is passed
// over: the request runs once and completes once.
TEST_F(OvraTest, AStartWhileUnderWayIsPassedOver) {
  for (bool onWire : {false, true}) {
    SCOPED_TRACE(onWire ? "on the wire" : "queued");
    Owner o;
    Kiv::U8 buf[2] = {0, 0};
    bus->seen.clear();
    auto r = issue(o, buf, 2);
    if (onWire) Kiv::eventLoop().runUntil(Kiv::now() + 0.0);
    r->stateIs(1);
    Kiv::eventLoop().runUntilIdle();
    EXPECT_EQ(bus->seen.size(), 1u);
    EXPECT_EQ(std::count(o.statuses.begin(), o.statuses.end(), 3u), 1);
  }
}

// Reset and built again with other transfers, a request carries only the new
// ones, at their own sizes and bytes; one added while the request is on the
// wire waits for the next run.
TEST_F(OvraTest, ARebuiltRequestCarriesOnlyItsNewTransfers) {
  Owner o;
  Kiv::U8 buf[4] = {0, 0, 0, 0};
  auto r = issue(o, buf, 4);
  Kiv::eventLoop().runUntilIdle();
  ASSERT_EQ(buf[3], 0x13);
  r->stateIs(0);
  Kiv::U8 bytes[2] = {7, 8};
  Kiv::U64 writeCmd = 0x21, readCmd = 0x20;
  r->doMakeOp(write, writeCmd, bytes, 2, 1, 2, 0);
  Kiv::U8 one = 0;
  r->doMakeOp(read, readCmd, &one, 1, 1, 1, 0);
  r->stateIs(1);
  Kiv::eventLoop().runUntil(Kiv::now());  // now on the wire
  Kiv::U8 late = 0x55;
  r->doMakeOp(read, readCmd, &late, 1, 1, 1, 0);
  Kiv::eventLoop().runUntilIdle();
  EXPECT_EQ(o.statuses.back(), 3u);
  ASSERT_EQ(bus->seen.size(), 2u);
  ASSERT_EQ(bus->seen[1].ops.size(), 2u);
  EXPECT_EQ(bus->seen[1].ops[0].data, (std::vector<Kiv::U8>{7, 8}));
  EXPECT_EQ(bus->seen[1].ops[1].data, (std::vector<Kiv::U8>{0}));
  EXPECT_EQ(one, 0x14);
  EXPECT_EQ(late, 0x55);
  EXPECT_EQ(buf[0], 0x10);  // the first run's buffer is left alone
}

TEST_F(OvraTest, RequestsOnOneBusRunOneAfterAnotherInStartOrder) {
  Owner a, b;
  Kiv::U8 ba[2], bb[2];
  issue(a, ba, 2);
  issue(b, bb, 2);
  Kiv::eventLoop().runUntilIdle();
  ASSERT_EQ(bus->seen.size(), 2u);
  EXPECT_NEAR(bus->seen[1].time - bus->seen[0].time, 0.001, 1e-9);
  EXPECT_EQ(ba[0], 0x10);
  EXPECT_EQ(bb[0], 0x12);
}

TEST_F(OvraTest, EmptyRequestSucceedsAndNoBackendFails) {
  Owner o;
  o.request = desc->ovra()->newRequest();
  auto rx = Kiv::makeReactor<KivReq>(o.request, &o);
  o.request->stateIs(1);
  Kiv::eventLoop().runUntilIdle();
  ASSERT_FALSE(o.statuses.empty());
  EXPECT_EQ(o.statuses.back(), 3u);
  Hardware::smbusBackendIs(nullptr);
  o.request->stateIs(1);
  Kiv::eventLoop().runUntilIdle();
  EXPECT_EQ(o.statuses.back(), 2u);
}

TEST_F(OvraTest, DroppedRequestOnTheWireIsForgotten) {
  Owner o;
  Kiv::U8 buf[2] = {0, 0};
  issue(o, buf, 2);
  Kiv::eventLoop().runUntil(Kiv::now());
  reactors.clear();
  o.request = nullptr;  // destroyed while its transfer is on the wire
  Kiv::eventLoop().runUntilIdle();
  EXPECT_EQ(o.statuses, (std::vector<Kiv::U32>{1}));
  EXPECT_EQ(buf[0], 0);
}

TEST_F(OvraTest, OneHandlePerBusAndAddress) {
  auto other = Kiv::make<Hardware::OvraDesc>("again");
  other->busNameIs("bus0");
  other->addressIs(0x34);
  EXPECT_EQ(other->ovra(), desc->ovra());
  other->addressIs(0x35);
  EXPECT_FALSE(other->ovra() == desc->ovra());
}

// A new back-end is a new board: a request under way on the old one neither
// holds the bus nor completes, and the new board's request is served at once.
TEST_F(OvraTest, ANewBackEndStartsWithIdleBuses) {
  bus->secondsPerRequest = 60;
  Owner slow, queued, fresh;
  Kiv::U8 a[2] = {}, b[2] = {}, c[2] = {};
  issue(slow, a, 2);
  issue(queued, b, 2);
  Kiv::eventLoop().runFor(1);  // the first is on the wire, the second waits
  auto board = std::make_shared<FakeBus>();
  board->secondsPerRequest = 100;  // still on the wire when the old turn would have ended
  Hardware::smbusBackendIs(board);
  double t0 = Kiv::now();
  issue(fresh, c, 2);
  Kiv::eventLoop().runFor(99);
  EXPECT_EQ(fresh.statuses, (std::vector<Kiv::U32>{1}));
  Kiv::eventLoop().runFor(2);
  EXPECT_EQ(fresh.statuses.back(), 3u);
  EXPECT_NEAR(board->seen.at(0).time, t0, 1e-9);
  Kiv::eventLoop().runFor(120);
  EXPECT_EQ(slow.statuses, (std::vector<Kiv::U32>{1}));
  EXPECT_EQ(queued.statuses, (std::vector<Kiv::U32>{1}));
  EXPECT_EQ(board->seen.size(), 1u);
  EXPECT_EQ(bus->seen.size(), 1u);
}

// The settings after the byte count are the platform's: a request built with
// others stops at once rather than reaching the bus.
TEST_F(OvraTest, AnOperationWithOtherSettingsIsRefused) {
  Kiv::U8 byte = 0, block[64] = {};
  struct Case {
    Hardware::OvraOp::Opcode op;
    void const* buffer;
    Kiv::U32 length;
    Kiv::U8 fifth, sixth;
    Kiv::U32 seventh;
  } const cases[] = {
      {write, &byte, 1, 0, 1, 0}, {write, &byte, 1, 1, 2, 0}, {write, &byte, 1, 1, 1, 1},
      {write, nullptr, 0, 1, 0, 0}, {read, block, 64, 1, 64, 0}, {read, block, 2, 1, 1, 0},
  };
  for (auto const& k : cases) {
    auto r = desc->ovra()->newRequest();
    EXPECT_DEATH(r->doMakeOp(k.op, 0x01, k.buffer, k.length, k.fifth, k.sixth, k.seventh), "opSettingsValid");
  }
  auto r = desc->ovra()->newRequest();
  r->doMakeOp(write, 0x03, nullptr, 0, 1, 1, 0);
  r->doMakeOp(read, 0x00, block, 64, 1, 1, 0);
  EXPECT_EQ(r->ops(), 2u);
}

}  // namespace
