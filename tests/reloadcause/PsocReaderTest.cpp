// The PSoC fault-record reader on a simulated board: the fault count, the
// records, the rules that turn the first one into a reload cause, the clear.
#include <algorithm>
#include <cctype>

#include "BoardFixture.h"

namespace RailmarshalTest {
namespace {

using Hardware::Ucd9012::ExternalVoltageRail;
using Hardware::Ucd9012::PsocCause;

constexpr unsigned kAddress = 0x20;
constexpr std::uint32_t kClear = Sim::Cmd::PsocClearFaultRecords;
constexpr std::uint32_t kSelectRow = Sim::Cmd::PsocSelectRow;
constexpr std::uint32_t kReadRow = Sim::Cmd::PsocReadRow;

ControllerPlan psocPlan() {
  ControllerPlan s;
  s.name = "psoc0";
  s.kind = ControllerKind::psoc;
  s.address = kAddress;
  s.rails = {{1, 1.0}, {2, 3.3}};
  return s;
}

class PsocReader : public BoardFixture {
 protected:
  Controller& add(bool main) {
    Controller& c = h.addController(psocPlan());
    c.config->isMainControllerIs(main);
    return c;
  }
};

// The input snapshot's high byte takes part in the rules.
TEST_F(PsocReader, SnapshotHighByteSelectsTheCause) {
  Controller& c = add(true);
  c.config->psocReloadCauseIs(1, PsocCause{ReloadCauses(7), 0x0100, false});
  c.psoc->faultRecordAdd({2, 1, 0x0100});
  h.start();
  SimHarness::runFor(15);
  ASSERT_TRUE(publisher());
  EXPECT_TRUE(SimHarness::traced("psoc0: InputSnapShot: 0x100"));
  EXPECT_EQ(publisher()->reloadCauseString(), ReloadCauses(7));
}

TEST_F(PsocReader, MainControllerPublishesItsFirstRecordDirectly) {
  Controller& c = add(true);
  c.config->psocReloadCauseIs(1, PsocCause{ReloadCauses(7), 0x0010, false});
  c.psoc->faultRecordAdd({2, 1, 0x0011});
  c.psoc->faultRecordAdd({5, 2, 0x0000});
  h.start();
  SimHarness::runFor(15);
  ASSERT_TRUE(publisher());
  EXPECT_TRUE(SimHarness::traced("psoc0: InputSnapShot: 0x11"));
  EXPECT_TRUE(SimHarness::traced("psoc0: FaultRail: 3 FaultType: UV"));
  EXPECT_TRUE(SimHarness::traced("psoc0: Reload Cause Is:jfdSeuError"));
  EXPECT_EQ(SimHarness::traceTexts("FaultRail: ").size(), 1u);  // only the first record is decoded
  EXPECT_EQ(publisher()->reloadOrigin(), "lower");
  EXPECT_EQ(publisher()->reloadCauseString(), ReloadCauses(7));
  EXPECT_TRUE(publisher()->reloadCauseList().empty());
  auto cause = resetCause();
  ASSERT_TRUE(cause);
  EXPECT_EQ(cause->description(), "The system rebooted due to an SEU error on the Jfd on the lower card");
  std::string file = debugFile();
  EXPECT_NE(file.find("jfdSeuError"), std::string::npos);
  // Both rows of the first record, byte by byte: row 0 with the count, rail 2
  // and type 1, row 1 with the count and the input snapshot 0x0011.
  std::string const zeros = "0x0 0x0 0x0 0x0 0x0 0x0 0x0 ";
  std::string const rows = "0x10 " + zeros + "0x2 0x1 " + zeros + "0x10 0x0 " + zeros + "0x11 " + zeros;
  EXPECT_NE(file.find(" " + rows + "\n"), std::string::npos) << file;
  // Two records: one row request with the row selection, one without.
  auto selects = transfers(kAddress, kSelectRow);
  ASSERT_EQ(selects.size(), 2u);
  EXPECT_EQ(selects[0].data, std::vector<std::uint8_t>{0x7D});
  EXPECT_EQ(selects[1].data, std::vector<std::uint8_t>{0x00});
  EXPECT_EQ(transfers(kAddress, kReadRow).size(), 1u + 4u);
  EXPECT_EQ(transfers(kAddress, kClear).size(), 1u);
  EXPECT_TRUE(c.psoc->faultRecords().empty());
  EXPECT_TRUE(reached("psoc0", "waitForControllerConfigState"));
}

struct RuleCase {
  char const* what;
  bool main;
  std::vector<std::pair<Kiv::U32, PsocCause>> causes;
  std::vector<ExternalVoltageRail> externals;
  Sim::PsocFaultRecord record;
  unsigned finalCause;    // the publisher's reloadCauseString
  char const* origin;     // the publisher's reloadOrigin
  char const* info;       // the publisher's reloadInfo
  char const* debugLine;  // a part of the debug file's data line
};

void PrintTo(RuleCase const& r, std::ostream* os) { *os << r.what; }

class PsocRuleCases : public PsocReader, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(PsocRuleCases, FirstRecordAtStartUp) {
  RuleCase const& r = GetParam();
  Controller& c = add(r.main);
  for (auto const& [key, cause] : r.causes) c.config->psocReloadCauseIs(key, cause);
  Kiv::U32 key = 0;
  for (auto const& e : r.externals) c.config->externalVoltageRailIs(++key, e);
  c.psoc->faultRecordAdd(r.record);
  h.start();
  SimHarness::runFor(15);
  ASSERT_TRUE(publisher());
  EXPECT_EQ(publisher()->reloadCauseString(), ReloadCauses(r.finalCause));
  EXPECT_EQ(publisher()->reloadOrigin(), r.origin);
  EXPECT_EQ(publisher()->reloadInfo(), r.info);
  EXPECT_TRUE(publisher()->reloadCauseList().empty());
  EXPECT_NE(debugFile().find(r.debugLine), std::string::npos) << debugFile();
  EXPECT_TRUE(reached("psoc0", "waitForControllerConfigState"));
}

INSTANTIATE_TEST_SUITE_P(
    Rules, PsocRuleCases,
    ::testing::Values(RuleCase{"configured internal rail failure",
                               true,
                               {{1, {ReloadCauses(12), 0x0001, false}}},
                               {},
                               {0, 0, 0x0001},
                               12,
                               "lower",
                               "Rail#0 Fault Type:0x0",
                               "internalRail"},
                      RuleCase{"unlisted rail fault",
                               true,
                               {},
                               {},
                               {3, 16, 0x0000},
                               12,
                               "lower",
                               "Rail#3 Fault Type:0x10",
                               "Rail#3 Fault Type:0x10"},
                      RuleCase{"external rail fault", true, {}, {{3, 1}}, {3, 1, 0x0000}, 0, "", "", "none"},
                      RuleCase{"another fault type of an external rail",
                               true,
                               {},
                               {{3, 1}},
                               {3, 16, 0x0000},
                               12,
                               "lower",
                               "Rail#3 Fault Type:0x10",
                               "Rail#3 Fault Type:0x10"},
                      RuleCase{"no rail, no fault", true, {}, {}, {0, 0, 0x0000}, 0, "", "", "none"},
                      // Only a record with neither is no fault.
                      RuleCase{"rail 0 with a fault type",
                               true,
                               {},
                               {},
                               {0, 16, 0x0000},
                               12,
                               "lower",
                               "Rail#0 Fault Type:0x10",
                               "internalRail"},
                      RuleCase{"a rail without a fault type",
                               true,
                               {},
                               {},
                               {3, 0, 0x0000},
                               12,
                               "lower",
                               "Rail#3 Fault Type:0x0",
                               "internalRail"},
                      RuleCase{"not main, not on the platform",
                               false,
                               {{1, {ReloadCauses(12), 0x0001, false}}},
                               {},
                               {1, 1, 0x0001},
                               0,
                               "",
                               "",
                               "internalRail"},
                      RuleCase{"origin set by a matching cause",
                               false,
                               {{1, {ReloadCauses(6), 0x0000, true}}},
                               {},
                               {0, 0, 0x0004},
                               0,
                               "overTemp",
                               "",
                               "overTemp"}),
    [](auto const& info) {
      std::string n = info.param.what;
      std::replace_if(
          n.begin(), n.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
      return n;
    });

// With a main controller configured, the agent is on the platform whose
// records go through the publisher's list: a main and a second PSoC controller,
// one of them with a record.
struct ListCase {
  char const* what;
  bool onMain;  // the record is the main controller's, else the second's
  std::vector<std::pair<Kiv::U32, PsocCause>> causes;
  Sim::PsocFaultRecord record;
  char const* key;   // the list entry's name; null: no entry
  unsigned listed;   // its reload type
  char const* info;  // the start of its info
  char const* origin;
};

void PrintTo(ListCase const& c, std::ostream* os) { *os << c.what; }

class PsocListCases : public PsocReader, public ::testing::WithParamInterface<ListCase> {};

TEST_P(PsocListCases, FirstRecordAtStartUp) {
  ListCase const& k = GetParam();
  Controller& main = add(true);
  ControllerPlan second = psocPlan();
  second.name = "psoc1";
  second.address = kAddress + 1;
  Controller& other = h.addController(second);
  Controller& c = k.onMain ? main : other;
  for (auto const& [key, cause] : k.causes) c.config->psocReloadCauseIs(key, cause);
  c.psoc->faultRecordAdd(k.record);
  h.start();
  SimHarness::runFor(15);
  ASSERT_TRUE(publisher());
  EXPECT_EQ(publisher()->reloadOrigin(), k.origin);
  auto const& list = publisher()->reloadCauseList();
  if (!k.key) {
    EXPECT_TRUE(list.empty());
  } else {
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.begin()->first, RM::ReloadCauseListKey(1, k.key));
    EXPECT_EQ(list.begin()->second.reloadType, ReloadCauses(k.listed));
    EXPECT_EQ(list.begin()->second.info.rfind(k.info, 0), 0u) << list.begin()->second.info;
  }
  // The other controller adds no entry of its own, so the list never holds one
  // per controller and no final cause is chosen from it.
  EXPECT_EQ(publisher()->reloadCauseString(), ReloadCauses(0));
}

INSTANTIATE_TEST_SUITE_P(
    OnThePlatform, PsocListCases,
    ::testing::Values(ListCase{"second controller, internal rail failure",
                               false,
                               {},
                               {3, 16, 0x0000},
                               "upper",
                               12,
                               "Rail#3 Fault Type:0x10",
                               ""},
                      ListCase{"second controller, configured cause",
                               false,
                               {{1, {ReloadCauses(6), 0x0004, false}}},
                               {0, 0, 0x0004},
                               "upper",
                               6,
                               "0x",
                               ""},
                      ListCase{"main controller, origin set by its cause",
                               true,
                               {{1, {ReloadCauses(7), 0x0004, true}}},
                               {0, 0, 0x0004},
                               "lower",
                               7,
                               "0x",
                               "jfdSeuError"},
                      ListCase{"main controller, no cause", true, {}, {0, 0, 0x0000}, nullptr, 0, "", ""}),
    [](auto const& info) {
      std::string n = info.param.what;
      std::replace_if(
          n.begin(), n.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
      return n;
    });

// The count is bytes 1 to 4 of its row, little-endian, cut to 48 records;
// an erased row reads 0xFF throughout. One row request per record, only the
// first with a row selection.
TEST(PsocFaultCount, CountRowIsALittleEndianWordCutTo48) {
  struct Case {
    char const* what;
    std::vector<std::uint8_t> row;  // empty: erased
    unsigned records;
  };
  Case const cases[] = {
      {"erased", {}, 48},
      {"49", {16, 0x31, 0, 0, 0}, 48},
      {"2", {16, 2, 0, 0, 0}, 2},
      {"256", {16, 0, 1, 0, 0}, 48},
      {"65536", {16, 0, 0, 1, 0}, 48},
      {"2 to the 24th", {16, 0, 0, 0, 1}, 48},
      {"2 to the 31st", {16, 0, 0, 0, 0x80}, 48},
  };
  for (auto const& k : cases) {
    SCOPED_TRACE(k.what);
    SimHarness h{AgentPlan::cell(1)};
    h.busLogEnabledIs(true);
    Controller& c = h.addController(psocPlan());
    c.psoc->rowOverrideIs(0x7D, k.row);
    h.start();
    SimHarness::runFor(30);
    std::size_t selects = 0, reads = 0, clears = 0;
    for (auto const& r : h.busLog()) {
      if (r.address != kAddress) continue;
      selects += r.command == kSelectRow;
      reads += r.command == kReadRow;
      clears += r.command == kClear;
    }
    EXPECT_TRUE(SimHarness::traced("psoc0: Fault Count " + std::to_string(k.records)));
    // The row is dumped byte by byte, from byte 0.
    auto dump = SimHarness::traceTexts("psoc0: psocEepromFaultCountBuffer(");
    ASSERT_EQ(dump.size(), 17u);
    EXPECT_EQ(dump.front(), k.row.empty() ? "psoc0: psocEepromFaultCountBuffer(0): 0xff"
                                          : "psoc0: psocEepromFaultCountBuffer(0): 0x10");
    EXPECT_EQ(selects, 2u);
    EXPECT_EQ(reads, 1u + 2u * k.records);
    EXPECT_EQ(clears, 1u);
    EXPECT_TRUE(SimHarness::traced("psoc0: state has changed to waitForControllerConfigState"));
  }
}

// Four failures in a row are retried; a fifth gives the controller up. Each
// successful request of the reader starts the count again, so four failures
// of a request and four of the next one still end in running.
TEST(PsocReaderBusFailures, EachSuccessStartsTheCountAgain) {
  constexpr std::uint32_t kOperation = Sim::Cmd::Operation;
  struct Case {
    char const* what;
    std::uint32_t first, next;
  };
  for (Case const& k : {Case{"the count read, then the clear", kReadRow, kClear},
                        Case{"the clear, then switching the outputs on", kClear, kOperation}}) {
    SCOPED_TRACE(k.what);
    SimHarness h{AgentPlan::cell(1)};
    Controller& c = h.addController(psocPlan());
    c.chip().faults().nackRequests(k.first, 4);
    c.chip().faults().nackRequests(k.next, 4);
    h.start();
    SimHarness::runFor(120);
    EXPECT_TRUE(SimHarness::traced("psoc0: state has changed to running"));
    EXPECT_FALSE(SimHarness::traced("psoc0: state has changed to failed"));
    auto names = SimHarness::logNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "HARDWARE_POWERCONTROLLER_COMMUNICATION_ERROR"), 0);
  }
}

// The record's row read starts the count again too: four failures of the
// count read, four of the row read and four of the clear still end in running.
// Each rule is armed once the request before has succeeded, in steps shorter
// than a transfer.
TEST(PsocReaderBusFailures, TheRowReadsSuccessStartsTheCountAgain) {
  SimHarness h{AgentPlan::cell(1)};
  Controller& c = h.addController(psocPlan());
  c.psoc->faultRecordAdd({2, 1, 0x0000});
  h.busLogEnabledIs(true);
  auto reads = [&] {
    std::size_t n = 0;
    for (auto const& r : h.busLog()) n += r.command == kReadRow && r.ok;
    return n;
  };
  auto runUntilReads = [&](std::size_t n) {
    for (int step = 0; step < 600000 && reads() < n; ++step) SimHarness::runFor(0.0001);
    return reads() >= n;
  };
  c.chip().faults().nackRequests(kReadRow, 4);
  h.start();
  ASSERT_TRUE(runUntilReads(1));  // the count read
  c.chip().faults().nackRequests(kReadRow, 4);
  ASSERT_TRUE(runUntilReads(3));  // the record's two rows
  c.chip().faults().nackRequests(kClear, 4);
  SimHarness::runFor(120);
  EXPECT_TRUE(c.psoc->faultRecords().empty());
  EXPECT_TRUE(SimHarness::traced("psoc0: state has changed to running"));
  EXPECT_FALSE(SimHarness::traced("psoc0: state has changed to failed"));
}

// Every pass reads from the first record, wherever the last one ended.
TEST_F(PsocReader, EachPassReadsFromTheFirstRecord) {
  Controller& c = add(true);
  c.psoc->faultRecordAdd({0, 0, 0x0000});
  h.start();
  SimHarness::runFor(30);
  ASSERT_TRUE(reached("psoc0", "running"));
  ASSERT_TRUE(c.psoc->faultRecords().empty());
  c.psoc->faultRecordAdd({1, 2, 0x0001});
  SimHarness::runFor(60);
  EXPECT_TRUE(SimHarness::traced("psoc0: FaultRail: 2 FaultType: OV"));
}

TEST_F(PsocReader, PollingPassTracesTheRecordButPublishesNothing) {
  Controller& c = add(true);
  c.config->psocReloadCauseIs(1, PsocCause{ReloadCauses(7), 0x0001, false});
  h.start();
  SimHarness::runFor(30);
  ASSERT_TRUE(reached("psoc0", "running"));
  auto clearsBefore = transfers(kAddress, kClear).size();
  c.psoc->faultRecordAdd({1, 2, 0x0001});
  SimHarness::runFor(60);
  EXPECT_TRUE(SimHarness::traced("psoc0: FaultRail: 2 FaultType: OV"));
  EXPECT_EQ(publisher()->reloadCauseString(), ReloadCauses(0));
  EXPECT_FALSE(std::filesystem::exists(debugPath));
  EXPECT_GT(transfers(kAddress, kClear).size(), clearsBefore);
  EXPECT_TRUE(c.psoc->faultRecords().empty());
}

}  // namespace
}  // namespace RailmarshalTest
