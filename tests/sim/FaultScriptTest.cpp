/*
 * Checks the fault rules that a test can script on a simulated chip: refused requests, offline
 * periods, late completions and altered read answers. Rules are set through the chip's fault
 * script and take effect when the bus executes a request against that chip. Counted rules are used
 * up only by requests they match, so the tests mix matching and unrelated requests and then
 * confirm that normal behaviour returns.
 */
#include "Sim/Bus.h"
#include "Sim/Commands.h"
#include "Sim/UcdChip.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using Sim::FaultScript;
using Sim::Transfer;
using Bytes = std::vector<uint8_t>;

class FaultInjection : public testing::Test {
 protected:
  static constexpr uint8_t address = 0x60;
  Sim::Bus bus{"bus1", 100000};
  std::shared_ptr<Sim::UcdChip> chip = std::make_shared<Sim::UcdChip>("UCD90124A");

  void SetUp() override {
    chip->deviceIdIs("UCD90124A|2.3.4.0000|110809");
    bus.attach(address, chip);
  }

  // The bus writes read answers into ops, so callers pass a named vector and look at its data
  // afterwards. Time stays at 0 unless a test depends on offline periods.
  Sim::BusResult run(std::vector<Transfer>& ops, double now = 0.0) { return bus.execute(address, ops, now); }

  std::vector<Transfer> railRead() {
    return {Transfer::write(Sim::Cmd::Page, {0}), Transfer::read(Sim::Cmd::ReadVout, 2)};
  }
  // 33 bytes are the block count and up to 32 bytes of text.
  std::vector<Transfer> deviceIdRead() { return {Transfer::read(Sim::Cmd::DeviceId, 33)}; }
};

TEST_F(FaultInjection, NacksTheNextRequestsTouchingACommandAtThatCommand) {
  chip->faults().nackRequests(Sim::Cmd::ReadVout, 2);

  auto unrelated = deviceIdRead();
  EXPECT_TRUE(run(unrelated).ok);  // does not use up the rule

  // The count of 2 is in requests. Each one still performs its PAGE write, fails at index 1 and is
  // charged the full 48 bits of the refused read.
  for (int i = 0; i < 2; ++i) {
    auto ops = railRead();
    auto r = run(ops);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.failedOp, 1u);
    EXPECT_DOUBLE_EQ(r.seconds, (29 + 48) / 100000.0);
  }
  auto ops = railRead();
  EXPECT_TRUE(run(ops).ok);
}

TEST_F(FaultInjection, ANackedWriteDoesNotReachTheChip) {
  chip->faults().nackRequests(Sim::Cmd::Operation, 1);
  // Page 0xFF addresses all rails, so rail 0 would be switched off if the OPERATION write got
  // through.
  std::vector<Transfer> off{Transfer::write(Sim::Cmd::Page, {0xFF}), Transfer::write(Sim::Cmd::Operation, {0x00})};
  EXPECT_FALSE(run(off).ok);
  EXPECT_TRUE(chip->rail(0).on());
  EXPECT_EQ(chip->statusCml(), 0);  // an injected NACK is not the chip refusing data
}

TEST_F(FaultInjection, AnyCommandFailsAtTheFirstTransferButNotAnEmptyRequest) {
  chip->faults().nackRequests(FaultScript::AnyCommand, 1);
  std::vector<Transfer> none;
  // The empty request has no transfer to refuse and leaves the single-use rule in place, which is
  // why the next request still fails.
  EXPECT_TRUE(run(none).ok);
  auto ops = railRead();
  auto r = run(ops);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.failedOp, 0u);
  auto again = railRead();
  EXPECT_TRUE(run(again).ok);
}

TEST_F(FaultInjection, OfflineDeviceNacksItsAddressUntilItComesBack) {
  // The start belongs to the offline period and the end does not: at 10.0 the chip is gone, at
  // 20.0 it answers again.
  chip->faults().offline(10.0, 20.0);
  struct Case {
    double at;
    bool ok;
  };
  for (auto c : {Case{9.999, true}, Case{10.0, false}, Case{19.999, false}, Case{20.0, true}}) {
    auto ops = railRead();
    auto r = run(ops, c.at);
    EXPECT_EQ(r.ok, c.ok) << c.at;
    if (!c.ok) {
      EXPECT_DOUBLE_EQ(r.seconds, 11 / 100000.0) << c.at;
    }
  }
}

TEST_F(FaultInjection, OfflineFromATimeOnLastsForEver) {
  chip->faults().offline(5.0);
  auto ops = railRead();
  EXPECT_FALSE(run(ops, 1e9).ok);
}

TEST_F(FaultInjection, DelaysTheCompletionOfMatchingRequests) {
  // The arguments are delay, count and command. The rail read doesn't match and so doesn't use up
  // the one delay.
  chip->faults().delayRequests(0.5, 1, Sim::Cmd::DeviceId);
  auto rails = railRead();
  EXPECT_EQ(run(rails).extraDelay, 0.0);
  auto id = deviceIdRead();
  auto r = run(id);
  EXPECT_TRUE(r.ok);
  EXPECT_DOUBLE_EQ(r.extraDelay, 0.5);
  EXPECT_DOUBLE_EQ(r.completionSeconds(), r.seconds + 0.5);
  // 29 + 48 + 327 bits make 4.04 ms of busy time; the half second shows up only in the result's
  // completion time.
  EXPECT_DOUBLE_EQ(bus.counters().busySeconds, (29 + 48 + 327 + 0.0) / 100000.0);  // a delay is not wire time
  auto later = deviceIdRead();
  EXPECT_EQ(run(later).extraDelay, 0.0);
}

struct ReadOverrideCase {
  char const* what;
  // A plain function pointer, so the lambdas in the cases can't capture anything.
  void (*script)(FaultScript&);
  Bytes expectedStart;          // the first bytes of the DEVICE_ID read
  std::optional<uint8_t> tail;  // every byte after them; none: as the chip sent it
};

class ReadOverride : public FaultInjection, public testing::WithParamInterface<ReadOverrideCase> {};

TEST_P(ReadOverride, ChangesTheAnswerForItsCountOfReadsOnly) {
  auto const& c = GetParam();
  // The genuine answer must be read before the rule is set; otherwise this read would use up the
  // rule's single count and the comparison would be against altered data.
  auto genuine = deviceIdRead();
  run(genuine);
  c.script(chip->faults());

  auto ops = deviceIdRead();
  ASSERT_TRUE(run(ops).ok) << c.what;
  Bytes const& got = ops[0].data;
  ASSERT_EQ(got.size(), 33u);
  EXPECT_EQ(Bytes(got.begin(), got.begin() + static_cast<long>(c.expectedStart.size())), c.expectedStart) << c.what;
  // With an empty expectedStart the loop starts at 0, so the tail value is checked for all 33
  // bytes.
  for (size_t i = c.expectedStart.size(); i < got.size(); ++i) {
    EXPECT_EQ(got[i], c.tail.value_or(genuine[0].data[i])) << c.what << " byte " << i;
  }

  auto next = deviceIdRead();
  run(next);
  EXPECT_EQ(next[0].data, genuine[0].data) << c.what;
}

// patchRead changes bytes at an offset and keeps the rest of the chip's answer; replaceRead
// discards the answer and fills up to the requested length, with 0xFF unless another filler is
// given. The block count of 40 claims more than the 32 bytes that can follow it.
INSTANTIATE_TEST_SUITE_P(
    FaultInjection, ReadOverride,
    testing::Values(
        ReadOverrideCase{"wrong block count",
                         [](FaultScript& f) { f.patchRead(Sim::Cmd::DeviceId, 0, {40}, 1); },
                         {40, 'U', 'C', 'D'},
                         std::nullopt},
        ReadOverrideCase{"id without separator",
                         [](FaultScript& f) {
                           f.replaceRead(Sim::Cmd::DeviceId, {8, 'U', 'C', 'D', '9', '0', '1', '2', '4'}, 1, 0x00);
                         },
                         {8, 'U', 'C', 'D', '9', '0', '1', '2', '4'},
                         0x00},
        ReadOverrideCase{"all 0xFF", [](FaultScript& f) { f.replaceRead(Sim::Cmd::DeviceId, {}, 1); }, {}, 0xFF},
        ReadOverrideCase{"short answer",
                         [](FaultScript& f) {
                           // The count promises three characters but only two are given, so the
                           // third one a reader takes is the filler 0xFF.
                           f.replaceRead(Sim::Cmd::DeviceId, {3, 'U', 'C'}, 1);
                         },
                         {3, 'U', 'C'},
                         0xFF}));

// A patch that runs past the end of the read lands up to its last byte.
TEST_F(FaultInjection, APatchPastTheEndOfTheReadStopsThere) {
  // Offsets 31 and 32 are the last of the 33 bytes; 0xA3 would fall on 33 and is dropped, and the
  // answer doesn't grow.
  chip->faults().patchRead(Sim::Cmd::DeviceId, 31, {0xA1, 0xA2, 0xA3}, 1);
  auto ops = deviceIdRead();
  ASSERT_TRUE(run(ops).ok);
  ASSERT_EQ(ops[0].data.size(), 33u);
  EXPECT_EQ(ops[0].data[31], 0xA1);
  EXPECT_EQ(ops[0].data[32], 0xA2);
}

TEST_F(FaultInjection, ClearDropsEveryRule) {
  auto genuine = deviceIdRead();
  run(genuine);
  // Any one of the rules set here would spoil the reads below: the first two refuse them, the
  // delay shows in extraDelay, and the last two alter the device id.
  chip->faults().nackRequests(FaultScript::AnyCommand, FaultScript::Forever);
  chip->faults().offline(0.0);
  chip->faults().delayRequests(5.0);
  chip->faults().replaceRead(Sim::Cmd::DeviceId, {1});
  chip->faults().patchRead(Sim::Cmd::DeviceId, 1, {'X'});
  chip->faults().clear();
  auto ops = railRead();
  auto r = run(ops);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.extraDelay, 0.0);
  auto id = deviceIdRead();
  ASSERT_TRUE(run(id).ok);
  EXPECT_EQ(id[0].data, genuine[0].data);
}

TEST(FaultScript, RefusesMeaninglessRules) {
  FaultScript f;
  EXPECT_THROW(f.nackRequests(Sim::Cmd::Page, 0), std::invalid_argument);
  // The end is exclusive, so a period from 5.0 to 5.0 would contain no moment at all.
  EXPECT_THROW(f.offline(5.0, 5.0), std::invalid_argument);
  EXPECT_THROW(f.delayRequests(-1.0), std::invalid_argument);
  // Every rule's count is positive or Forever.
  EXPECT_THROW(f.delayRequests(1.0, 0), std::invalid_argument);
  EXPECT_THROW(f.replaceRead(Sim::Cmd::Page, {1}, 0), std::invalid_argument);
  EXPECT_THROW(f.patchRead(Sim::Cmd::Page, 0, {1}, -2), std::invalid_argument);
}

}  // namespace
