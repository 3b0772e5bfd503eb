// The UCD fault-log reader on a simulated board: LOGGED_FAULTS, the fault-log
// entries, what reaches the publisher and the debug file, and the clear.
#include <algorithm>

#include "../tables/ModelKeyed.h"
#include "BoardFixture.h"
#include "Railmarshal/UcdModels.h"
#include "Railmarshal/KivUcdCfg.h"

namespace RailmarshalTest {
namespace {

using Hardware::Ucd9012::CauseType;
using Hardware::Ucd9012::PageFaultCause;
using Hardware::Ucd9012::UcdCause;
using RM::ReloadCauseListKey;
using RM::ReloadTypeAndInfo;

constexpr unsigned kAddress = 0x34;
constexpr std::uint32_t kLoggedFaults = Sim::Cmd::LoggedFaults;
constexpr std::uint32_t kFaultDetailIndex = Sim::Cmd::LoggedFaultDetailIndex;
constexpr std::uint32_t kFaultDetail = Sim::Cmd::LoggedFaultDetail;

ControllerPlan ucdPlan(std::string const& model) {
  ControllerPlan s;
  s.name = "ucd0";
  s.chipModel = model;
  s.address = kAddress;
  RailPlan rail4;
  rail4.id = 4;
  rail4.expectedVoltage = 1.5;
  rail4.description = "VCC 1V5";
  rail4.exponent = -14;
  s.rails = {{1, 1.0}, {2, 1.8}, {3, 3.3}, rail4};
  return s;
}

Sim::FaultLogEntry railFault(std::uint8_t type, std::uint8_t page) {
  Sim::FaultLogEntry e;
  e.paged = true;
  e.faultType = type;
  e.page = page;
  e.milliseconds = 1500;
  e.days = 365;
  e.value = 0x6000;
  return e;
}

std::size_t count(std::string const& text, std::string const& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class UcdReader : public BoardFixture {
 protected:
  Controller& add(std::string const& model = "UCD90120") {
    Controller& c = h.addController(ucdPlan(model));
    c.config->locationIs("lower");
    c.config->reloadCauseSortKeyIs(3);
    return c;
  }
  ReloadTypeAndInfo entry() const { return publisher()->reloadCauseList(ReloadCauseListKey(3, "lower")); }
  Kiv::Ptr<RM::RailmarshalStateMachine::KivUcdCfg> controller() const {
    return Kiv::ptr_cast<RM::Root>(h.agent())->ucd9012Sm()->ucdCfg("ucd0");
  }
};

TEST_F(UcdReader, NoFaultLoggedReportsNoCauseAndLeavesTheChipAlone) {
  add();
  h.start();
  SimHarness::runFor(10);
  ASSERT_TRUE(publisher());
  EXPECT_EQ(entry(), ReloadTypeAndInfo(ReloadCauses::none, ""));
  // The only controller reported: the choice is made, and "none" publishes nothing.
  EXPECT_EQ(publisher()->reloadCauseString(), ReloadCauses::none);
  EXPECT_FALSE(resetCause());
  auto faults = transfers(kAddress, kLoggedFaults);
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_EQ(faults[0].dir, Sim::Transfer::Dir::Read);
  EXPECT_EQ(faults[0].data.size(), 14u);
  EXPECT_TRUE(transfers(kAddress, kFaultDetailIndex).empty());
  EXPECT_FALSE(std::filesystem::exists(debugPath));
  EXPECT_TRUE(reached("ucd0", "waitForControllerConfigState"));
}

TEST_F(UcdReader, LoggedPageFaultIsPublishedOnTheMainControllerAndCleared) {
  Controller& c = add();
  c.config->isMainControllerIs(true);
  c.config->pageFaultCauseIs(1, PageFaultCause{ReloadCauses(6), 2, 0x40});
  c.ucd->pageFaultsIs(2, 0x41);
  h.start();
  SimHarness::runFor(10);
  ASSERT_TRUE(publisher());
  EXPECT_EQ(entry(), ReloadTypeAndInfo(ReloadCauses(6), "Logged fault on rail#3"));
  EXPECT_EQ(publisher()->reloadOrigin(), "lower");
  auto cause = resetCause();
  ASSERT_TRUE(cause);
  EXPECT_EQ(cause->name(), "overTemp");
  EXPECT_EQ(cause->description(), "Software shut down the system due to critical system temperature on the lower card");
  // Mounted through the agent's own connection to the state database.
  auto const& em = h.agent()->entityManager();
  ASSERT_TRUE(em);
  EXPECT_EQ(Kiv::ptr_cast<RM::Root>(h.agent())->ucd9012Sm()->resetCauseMounter()->entityManager(), em);
  std::string file = debugFile();
  EXPECT_EQ(file.rfind("Card", 0), 0u);
  EXPECT_NE(file.find("ucd0"), std::string::npos);
  EXPECT_NE(file.find("Logged fault on rail#3"), std::string::npos);
  EXPECT_NE(file.find("Fault 0x41"), std::string::npos);
  // Straight to the clear: the block count and N zero bytes.
  EXPECT_TRUE(transfers(kAddress, kFaultDetailIndex).empty());
  auto faults = transfers(kAddress, kLoggedFaults);
  ASSERT_EQ(faults.size(), 2u);
  EXPECT_EQ(faults[1].dir, Sim::Transfer::Dir::Write);
  std::vector<std::uint8_t> clear(14, 0);
  clear[0] = 13;
  EXPECT_EQ(faults[1].data, clear);
  EXPECT_FALSE(c.ucd->faultLogged());
  EXPECT_TRUE(reached("ucd0", "waitForControllerConfigState"));
}

// The page fault's text reaches the description: the info is in place before
// the cause is published.
TEST_F(UcdReader, InternalRailCauseDescribesTheLoggedRail) {
  Controller& c = add();
  c.config->pageFaultCauseIs(1, PageFaultCause{ReloadCauses(12), 2, 0x40});
  c.ucd->pageFaultsIs(2, 0x41);
  h.start();
  SimHarness::runFor(10);
  auto cause = resetCause();
  ASSERT_TRUE(cause);
  EXPECT_EQ(cause->name(), "internalRail");
  EXPECT_EQ(cause->description(), "The system rebooted due to an internal rail failure on Logged fault on rail#3");
}

// Each model's LOGGED_FAULTS length N, first page byte B and record length D,
// in one start-up pass: a page fault on the model's last page (byte N) that
// names no cause, so the pass goes on to the fault log, then the clear.
// One run for each model of the plug-in's table; the fault time shows its epoch.
struct Layout {
  char const* model;
  ControllerKind kind;
  unsigned n, b, d;
  char const* faultTime;  // of railFault(), 365 days and 1.5 s after the model's epoch
};
Layout const layouts[] = {
    {"UCD90120", ControllerKind::ucd9012, 13, 2, 10, "1971-01-01 00:00:01.500"},
    {"UCD90120A", ControllerKind::ucd9012, 14, 3, 10, "1971-01-01 00:00:01.500"},
    {"UCD90124", ControllerKind::ucd9012, 13, 2, 10, "1971-01-01 00:00:01.500"},
    {"UCD90124A", ControllerKind::ucd9012, 15, 4, 10, "1971-01-01 00:00:01.500"},
    {"UCD90160", ControllerKind::ucd9012, 18, 3, 10, "1971-01-01 00:00:01.500"},
    {"UCD9090", ControllerKind::ucd9012, 12, 3, 10, "1971-01-01 00:00:01.500"},
    {"UCD90910", ControllerKind::ucd9012, 14, 5, 10, "1971-01-01 00:00:01.500"},
    {"UCD90320", ControllerKind::ucd90320, 37, 6, 12, "2000-12-31 00:00:01.500"},
};

class UcdReaderModels : public testing::TestWithParam<std::string> {};

TEST_P(UcdReaderModels, EachModelReadsItsOwnLayout) {
  Layout const* layout = expectedRow(layouts, GetParam());
  ASSERT_NE(layout, nullptr);
  Layout const& l = *layout;
  setenv("TZ", "UTC", 1);
  tzset();
  SimHarness h{AgentPlan::cell(1)};
  h.busLogEnabledIs(true);
  ControllerPlan plan = ucdPlan(l.model);
  plan.kind = l.kind;
  Controller& c = h.addController(plan);
  auto lastPage = static_cast<Kiv::U32>(l.n - l.b);
  c.config->pageFaultCauseIs(1, PageFaultCause{ReloadCauses::none, lastPage, 0x80});
  c.ucd->pageFaultsIs(static_cast<std::uint8_t>(lastPage), 0x80);
  c.ucd->faultLogAdd(railFault(1, 3));
  h.start();
  SimHarness::runFor(10);

  std::vector<Sim::BusLogRecord> faults, entries;
  for (auto const& r : h.busLog()) {
    if (r.address == kAddress && r.command == kLoggedFaults) faults.push_back(r);
    if (r.address == kAddress && r.command == kFaultDetail) entries.push_back(r);
  }
  ASSERT_EQ(faults.size(), 2u);
  EXPECT_EQ(faults[0].dir, Sim::Transfer::Dir::Read);
  EXPECT_EQ(faults[0].data.size(), l.n + 1);
  // Every byte read is dumped, the count byte first.
  auto dump = SimHarness::traceTexts("ucd0: [HANDLE] faultsBuffer(");
  ASSERT_EQ(dump.size(), l.n + 1);
  EXPECT_EQ(dump.front(), "ucd0: [HANDLE] faultsBuffer(0):" + std::to_string(l.n));
  EXPECT_EQ(dump.back(), "ucd0: [HANDLE] faultsBuffer(" + std::to_string(l.n) + "):128");
  std::vector<std::uint8_t> clear(l.n + 1, 0);
  clear[0] = static_cast<std::uint8_t>(l.n);
  EXPECT_EQ(faults[1].dir, Sim::Transfer::Dir::Write);
  EXPECT_EQ(faults[1].data, clear);
  std::string file = readFile(h.sandboxFile("reloadCauseDebugFile"));
  EXPECT_NE(file.find("Logged fault on rail#" + std::to_string(lastPage + 1) + " "), std::string::npos) << file;
  EXPECT_NE(file.find("Fault 0x80"), std::string::npos) << file;
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].data.size(), l.d + 1);
  EXPECT_TRUE(SimHarness::traced(std::string("Fault: ") + l.faultTime +
                                 ", paged:Yes, type:1 (VOUT_UV), page: 4 (VCC 1V5), val: 1.5000V, "));
  EXPECT_TRUE(c.ucd->faultLog().empty());
}

INSTANTIATE_TEST_SUITE_P(Ucd, UcdReaderModels, testing::ValuesIn(modelNames(RM::ucdModels)), modelParamName);

TEST_F(UcdReader, FirstEntryOfTheStartUpLogDecidesTheCause) {
  Controller& c = add("UCD90120A");
  c.config->reloadCauseIs(1, UcdCause{ReloadCauses(12), CauseType::rail, 4, false});
  c.ucd->faultLogAdd(railFault(1, 3));  // VOUT_UV of rail 4
  c.ucd->faultLogAdd(railFault(2, 0));  // TON_MAX of rail 1
  c.ucd->faultLogAdd(railFault(0, 1));  // VOUT_OV of rail 2
  h.start();
  SimHarness::runFor(10);
  ASSERT_TRUE(publisher());
  // Every entry is read in turn and traced; only the first one is reported.
  auto index = transfers(kAddress, kFaultDetailIndex);
  std::vector<std::uint8_t> written;
  for (auto const& t : index)
    if (t.dir == Sim::Transfer::Dir::Write) written.push_back(t.data.at(0));
  EXPECT_EQ(written, (std::vector<std::uint8_t>{0, 1, 2}));
  EXPECT_EQ(SimHarness::traceTexts("ucd0: Fault: ").size(), 3u);
  // The index bytes are dumped as read, and again with each entry.
  EXPECT_EQ(SimHarness::traceTexts("ucd0: faultLogIndexBuffer(").size(), 2u + 2u * 3u);
  EXPECT_TRUE(SimHarness::traced(
      "ucd0: Fault: 1971-01-01 00:00:01.500, paged:Yes, type:1 (VOUT_UV), page: 4 (VCC 1V5), val: 1.5000V, "));
  EXPECT_TRUE(SimHarness::traced("ucd0: Found reload cause: internalRail"));
  std::string file = debugFile();
  EXPECT_EQ(count(file, "\n"), 2u);  // the header and one line
  EXPECT_NE(file.find("Rail Type:rail Rail#4"), std::string::npos);
  EXPECT_NE(file.find("0x0a 0x00 0x00 0x05 0xdc 0x89 0x80 0x01 0x6d 0x00 0x60 "), std::string::npos);
  EXPECT_EQ(c.status->resetInfo(), "Reset on rail 4");
  // A fault-log cause is reported with an empty text.
  EXPECT_EQ(entry(), ReloadTypeAndInfo(ReloadCauses(12), ""));
  EXPECT_EQ(publisher()->reloadCauseString(), ReloadCauses(12));
  // Not the main controller: the origin stays as it was.
  EXPECT_EQ(publisher()->reloadOrigin(), "");
  EXPECT_TRUE(c.ucd->faultLog().empty());
}

// On the main controller a fault-log cause sets the reload origin: the
// controller's location, or the cause's own name when the cause says so; a
// fault that matches no cause leaves it alone.
TEST(UcdReaderOrigin, TheMainControllersCauseSetsTheOrigin) {
  struct Case {
    char const* what;
    std::vector<std::pair<Kiv::U32, UcdCause>> causes;
    char const* origin;
    unsigned cause;  // the published reload cause
  };
  Case const cases[] = {
      {"the location", {{1, UcdCause{ReloadCauses(12), CauseType::rail, 4, false}}}, "lower", 12},
      {"the cause's name", {{1, UcdCause{ReloadCauses(12), CauseType::rail, 4, true}}}, "internalRail", 12},
      {"no cause matches", {{1, UcdCause{ReloadCauses(12), CauseType::rail, 2, false}}}, "", 1},
      // Every configured cause is walked in key order: the last match decides
      // the cause and whether it names the origin.
      {"two causes match",
       {{1, UcdCause{ReloadCauses(12), CauseType::rail, 4, true}},
        {2, UcdCause{ReloadCauses(6), CauseType::rail, 4, false}}},
       "lower",
       6},
  };
  for (Case const& k : cases) {
    SCOPED_TRACE(k.what);
    SimHarness board{AgentPlan::cell(1)};
    Controller& c = board.addController(ucdPlan("UCD90120A"));
    c.config->locationIs("lower");
    c.config->isMainControllerIs(true);
    for (auto const& [key, cause] : k.causes) c.config->reloadCauseIs(key, cause);
    c.ucd->faultLogAdd(railFault(1, 3));  // VOUT_UV of rail 4
    board.start();
    SimHarness::runFor(10);
    auto root = Kiv::ptr_cast<RM::Root>(board.agent());
    ASSERT_TRUE(root && root->ucd9012Sm() && root->ucd9012Sm()->reloadCausePublisher());
    auto const& publisher = root->ucd9012Sm()->reloadCausePublisher();
    EXPECT_EQ(publisher->reloadOrigin(), k.origin);
    EXPECT_EQ(publisher->reloadCauseList(ReloadCauseListKey(0, "lower")), ReloadTypeAndInfo(ReloadCauses(k.cause), ""));
  }
}

// A cause whose mask has several bits names the page's fault when any of them
// is set; bits outside the mask name nothing, and the pass reads the log.
TEST(UcdReaderPageFaults, ACauseMatchesAnyBitOfItsMask) {
  for (std::uint8_t bits : {0x02, 0x04, 0x06, 0x09}) {
    SCOPED_TRACE(int(bits));
    bool matches = bits & 0x06;
    SimHarness board{AgentPlan::cell(1)};
    board.busLogEnabledIs(true);
    Controller& c = board.addController(ucdPlan("UCD90120"));
    c.config->pageFaultCauseIs(1, PageFaultCause{ReloadCauses(6), 2, 0x06});
    c.ucd->pageFaultsIs(2, bits);
    board.start();
    SimHarness::runFor(10);
    auto root = Kiv::ptr_cast<RM::Root>(board.agent());
    ASSERT_TRUE(root && root->ucd9012Sm() && root->ucd9012Sm()->reloadCausePublisher());
    auto const& publisher = root->ucd9012Sm()->reloadCausePublisher();
    EXPECT_EQ(publisher->reloadCauseString(), matches ? ReloadCauses(6) : ReloadCauses(0));
    std::size_t indexReads = 0;
    for (auto const& r : board.busLog()) indexReads += r.command == kFaultDetailIndex;
    EXPECT_EQ(indexReads > 0, !matches);
  }
}

// The chip's index may point past the first entry (a read left it there):
// the log is read from its first entry all the same, once, two bytes.
TEST_F(UcdReader, TheLogIsReadFromItsFirstEntryWhereverTheChipsIndexStands) {
  Controller& c = add();
  c.ucd->faultLogAdd(railFault(1, 3));
  c.ucd->faultLogAdd(railFault(2, 0));
  c.ucd->faults().patchRead(kFaultDetailIndex, 0, {1}, 1);
  h.start();
  SimHarness::runFor(10);
  std::vector<std::uint8_t> written;
  std::vector<std::size_t> readSizes;
  for (auto const& t : transfers(kAddress, kFaultDetailIndex)) {
    if (t.dir == Sim::Transfer::Dir::Write)
      written.push_back(t.data.at(0));
    else
      readSizes.push_back(t.data.size());
  }
  EXPECT_EQ(written, (std::vector<std::uint8_t>{0, 1}));
  EXPECT_EQ(readSizes, std::vector<std::size_t>{2});
  EXPECT_TRUE(SimHarness::traced("ucd0: Fault: 1971-01-01 00:00:01.500, paged:Yes, type:1 (VOUT_UV), page: 4"));
  EXPECT_TRUE(c.ucd->faultLog().empty());
  // The polling passes reuse the reader: each of their index reads is one
  // read of its own, never stacked on the one before.
  c.ucd->faultLogAdd(railFault(0, 1));
  SimHarness::runFor(200);
  auto index = transfers(kAddress, kFaultDetailIndex);
  ASSERT_GT(index.size(), 3u);
  for (std::size_t i = 1; i < index.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(index[i].dir == Sim::Transfer::Dir::Read && index[i - 1].dir == Sim::Transfer::Dir::Read);
  }
  EXPECT_TRUE(c.ucd->faultLog().empty());
}

// A TON_MAX fault names neither a rail nor a GPI: a fresh reader matches
// nothing, even a cause configured for that rail.
TEST_F(UcdReader, TonMaxFirstEntryMatchesNoCause) {
  Controller& c = add();
  c.config->reloadCauseIs(1, UcdCause{ReloadCauses(12), CauseType::rail, 2, false});
  c.ucd->faultLogAdd(railFault(2, 1));
  h.start();
  SimHarness::runFor(10);
  ASSERT_TRUE(publisher());
  EXPECT_TRUE(SimHarness::traced("ucd0: Found reload cause: none"));
  EXPECT_NE(debugFile().find("Rail Type:none Rail#0"), std::string::npos) << debugFile();
  EXPECT_EQ(c.status->resetInfo(), "");
  EXPECT_EQ(entry(), ReloadTypeAndInfo(ReloadCauses::none, ""));
}

// A GPI fault of the whole chip names its GPI as the cause's page, GPI 1 as any other.
TEST_F(UcdReader, GpiFaultOfTheStartUpLogDecidesTheCause) {
  Controller& c = add("UCD90124A");
  c.config->reloadCauseIs(1, UcdCause{ReloadCauses(13), CauseType::gpi, 1, false});
  c.config->reloadCauseIs(2, UcdCause{ReloadCauses(6), CauseType::rail, 1, false});
  Sim::FaultLogEntry gpi = railFault(9, 0);
  gpi.paged = false;
  c.ucd->faultLogAdd(gpi);
  h.start();
  SimHarness::runFor(10);
  ASSERT_TRUE(publisher());
  EXPECT_TRUE(SimHarness::traced("ucd0: Fault: 1971-01-01 00:00:01.500, paged: No, type:9 (GPI), page: 1 (GPI1), "));
  EXPECT_NE(debugFile().find("Rail Type:gpi Rail#1"), std::string::npos) << debugFile();
  EXPECT_EQ(c.status->resetInfo(), "Reset on rail 1");
  EXPECT_EQ(entry(), ReloadTypeAndInfo(ReloadCauses(13), ""));
}

// The UCD90320's 12-byte record, from the chip's fault log to the fault text
// and the debug file's dump.
TEST_F(UcdReader, Ucd90320RecordReadsInItsOwnLayout) {
  Controller& c = add("UCD90320");
  Sim::FaultLogEntry e;
  e.paged = true;
  e.faultType = 5;
  e.page = 3;
  e.milliseconds = 1000;
  e.days = 9000;
  e.value = 0xE8C8;
  c.ucd->faultLogAdd(e);
  h.start();
  SimHarness::runFor(10);
  EXPECT_TRUE(SimHarness::traced(
      "ucd0: Fault: 2024-08-22 00:00:01.000, paged:Yes, type:5 (TEMPERATURE_OT), page: 4 (VCC 1V5), val: 25.0000C, "));
  EXPECT_NE(debugFile().find("0x0c 0x18 0x00 0x03 0xe8 0xa9 0x19 0x40 0x00 0xc8 0xe8 0x00 0x00 \n"), std::string::npos)
      << debugFile();
  // A temperature fault names no rail cause: nothing is matched and resetInfo stays unwritten.
  EXPECT_EQ(c.status->resetInfo(), "");
  EXPECT_EQ(entry(), ReloadTypeAndInfo(ReloadCauses::none, ""));
  auto clears = transfers(kAddress, kLoggedFaults);
  ASSERT_EQ(clears.size(), 2u);
  ASSERT_EQ(clears[1].data.size(), 38u);
  EXPECT_EQ(clears[1].data[0], 37);
}

TEST_F(UcdReader, PollingKeepsAChangedLogForOneMoreCycle) {
  Controller& c = add();
  h.start();
  SimHarness::runFor(30);
  ASSERT_TRUE(reached("ucd0", "running"));
  c.ucd->faultLogAdd(railFault(1, 0));
  c.ucd->faultLogAdd(railFault(0, 1));
  SimHarness::runFor(60);
  EXPECT_EQ(SimHarness::traceTexts("ucd0: Fault: ").size(), 2u);
  EXPECT_EQ(c.ucd->faultLog().size(), 2u);
  EXPECT_EQ(controller()->numFaultsPrevious(), 2u);
  SimHarness::runFor(60);
  EXPECT_TRUE(c.ucd->faultLog().empty());
  EXPECT_EQ(controller()->numFaultsPrevious(), 0u);
  // Polling passes report no entry of the log: the start-up report stands.
  EXPECT_EQ(entry(), ReloadTypeAndInfo(ReloadCauses::none, ""));
  EXPECT_FALSE(std::filesystem::exists(debugPath));
}

// A configured page beyond the block, and bytes past a short block's count,
// name no fault; the pass goes on.
TEST_F(UcdReader, PageFaultsOutsideTheBlockAreIgnored) {
  Controller& c = add();
  c.config->pageFaultCauseIs(1, PageFaultCause{ReloadCauses(6), 40, 0xFF});
  c.config->pageFaultCauseIs(2, PageFaultCause{ReloadCauses(7), 2, 0x01});
  c.ucd->pageFaultsIs(2, 0x01);
  c.ucd->faults().patchRead(kLoggedFaults, 0, {3}, 1);  // the block ends before page 2's byte
  h.start();
  SimHarness::runFor(10);
  ASSERT_TRUE(publisher());
  EXPECT_TRUE(SimHarness::traced("ucd0: pageFaultCause 1: faultByte 40 lies outside the LOGGED_FAULTS block"));
  EXPECT_FALSE(std::filesystem::exists(debugPath));
  EXPECT_NE(publisher()->reloadCauseString(), ReloadCauses(7));
  EXPECT_FALSE(transfers(kAddress, kFaultDetailIndex).empty());
  EXPECT_TRUE(reached("ucd0", "waitForControllerConfigState"));
}

// An entry whose block count is short: the bytes past the count are not the
// record's, so they read 0 (no days, no value), in the trace and the dump.
TEST_F(UcdReader, BytesPastAShortEntryBlockReadZero) {
  Controller& c = add();
  c.ucd->faultLogAdd(railFault(1, 3));
  c.ucd->faults().patchRead(kFaultDetail, 0, {6}, 1);
  h.start();
  SimHarness::runFor(10);
  EXPECT_TRUE(SimHarness::traced(
      "ucd0: Fault: 1970-01-01 00:00:01.500, paged:Yes, type:1 (VOUT_UV), page: 4 (VCC 1V5), val: 0.0000V, "));
  EXPECT_NE(debugFile().find("0x06 0x00 0x00 0x05 0xdc 0x89 0x80 0x00 0x00 0x00 0x00 "), std::string::npos)
      << debugFile();
}

// A failed read goes to the controller's retry with back-off; the retried
// read continues the pass, and the fifth failure in a row gives it up.
TEST(UcdReaderBusFailures, RetriedThenGivenUp) {
  struct Case {
    int failures;
    bool published;
  };
  for (Case const& k : {Case{2, true}, Case{Sim::FaultScript::Forever, false}}) {
    SCOPED_TRACE(k.failures);
    SimHarness board{AgentPlan::cell(1)};
    Controller& c = board.addController(ucdPlan("UCD90120"));
    c.config->locationIs("lower");
    c.ucd->faults().nackRequests(kLoggedFaults, k.failures);
    board.start();
    SimHarness::runFor(30);
    auto root = Kiv::ptr_cast<RM::Root>(board.agent());
    auto* p = root->ucd9012Sm()->reloadCausePublisher().ptr();
    EXPECT_EQ(p->reloadCauseList().size(), k.published ? 1u : 0u);
    auto names = SimHarness::logNames();
    bool givenUp = std::count(names.begin(), names.end(), "HARDWARE_POWERCONTROLLER_COMMUNICATION_ERROR") > 0;
    EXPECT_EQ(givenUp, !k.published);
    if (givenUp)
      EXPECT_TRUE(SimHarness::traced("ucd0: state has changed to failed"));
    else
      EXPECT_TRUE(SimHarness::traced("ucd0: state has changed to waitForControllerConfigState"));
  }
}

// Each successful request of the reader starts the failure count again, so
// four failures of a request and four of the next one still end in running.
// The next one's failures are armed once the first has been tried, so that
// the clear (a write of the summary's command) fails, not the summary read.
TEST(UcdReaderBusFailures, EachSuccessStartsTheCountAgain) {
  struct Case {
    char const* what;
    std::uint32_t first, next;
  };
  for (Case const& k : {Case{"the fault summary, then the index", kLoggedFaults, kFaultDetailIndex},
                        Case{"the index, then the entry", kFaultDetailIndex, kFaultDetail},
                        Case{"the entry, then the clear", kFaultDetail, kLoggedFaults}}) {
    SCOPED_TRACE(k.what);
    SimHarness board{AgentPlan::cell(1)};
    Controller& c = board.addController(ucdPlan("UCD90120"));
    c.ucd->faultLogAdd(railFault(1, 3));
    c.ucd->faults().nackRequests(k.first, 4);
    board.busLogEnabledIs(true);
    board.start();
    auto tried = [&] {
      auto const& log = board.busLog();
      return std::any_of(log.begin(), log.end(), [&](auto const& r) { return r.command == k.first; });
    };
    for (int step = 0; step < 300 && !tried(); ++step) SimHarness::runFor(0.1);
    ASSERT_TRUE(tried());
    c.ucd->faults().nackRequests(k.next, 4);
    SimHarness::runFor(120);
    EXPECT_TRUE(c.ucd->faultLog().empty());
    EXPECT_TRUE(SimHarness::traced("ucd0: state has changed to running"));
    EXPECT_FALSE(SimHarness::traced("ucd0: state has changed to failed"));
    auto names = SimHarness::logNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "HARDWARE_POWERCONTROLLER_COMMUNICATION_ERROR"), 0);
  }
}

// A fault summary that names no logged fault ends the pass without starting
// the count again: four failures of it and one of the status read after it
// are five in a row, and the controller is given up.
TEST(UcdReaderBusFailures, ASummaryThatEndsThePassLeavesTheCount) {
  SimHarness board{AgentPlan::cell(1)};
  Controller& c = board.addController(ucdPlan("UCD90120"));
  c.ucd->faults().nackRequests(kLoggedFaults, 4);
  c.ucd->faults().nackRequests(Sim::Cmd::StatusWord, 1);
  board.start();
  SimHarness::runFor(60);
  EXPECT_TRUE(SimHarness::traced("ucd0: state has changed to waitForControllerConfigState"));
  EXPECT_TRUE(SimHarness::traced("ucd0: state has changed to failed"));
  auto names = SimHarness::logNames();
  EXPECT_EQ(std::count(names.begin(), names.end(), "HARDWARE_POWERCONTROLLER_COMMUNICATION_ERROR"), 1);
}

// The clear's success starts the count again too, from 0: four failures of
// the clear and four of the request after it still end in running.
TEST(UcdReaderBusFailures, TheClearsSuccessStartsTheCountAgain) {
  SimHarness board{AgentPlan::cell(1)};
  Controller& c = board.addController(ucdPlan("UCD90120"));
  c.ucd->faultLogAdd(railFault(1, 3));
  board.busLogEnabledIs(true);
  board.start();
  auto seen = [&](std::uint32_t command, Sim::Transfer::Dir dir) {
    auto const& log = board.busLog();
    return std::any_of(log.begin(), log.end(),
                       [&](auto const& r) { return r.command == command && r.dir == dir && r.ok; });
  };
  // Steps shorter than a transfer, so each rule is armed before the request it is for.
  auto runUntilSeen = [&](std::uint32_t command, Sim::Transfer::Dir dir) {
    for (int step = 0; step < 200000 && !seen(command, dir); ++step) SimHarness::runFor(0.0001);
    return seen(command, dir);
  };
  ASSERT_TRUE(runUntilSeen(kFaultDetail, Sim::Transfer::Dir::Read));
  c.ucd->faults().nackRequests(kLoggedFaults, 4);
  ASSERT_TRUE(runUntilSeen(kLoggedFaults, Sim::Transfer::Dir::Write));
  c.ucd->faults().nackRequests(Sim::FaultScript::AnyCommand, 4);
  SimHarness::runFor(120);
  EXPECT_TRUE(c.ucd->faultLog().empty());
  EXPECT_TRUE(SimHarness::traced("ucd0: state has changed to running"));
  EXPECT_FALSE(SimHarness::traced("ucd0: state has changed to failed"));
}

// A pass that clears the log ends with the clear's completion, not before:
// at start-up the decision waits for it, and a polling pass that clears a new
// fault goes on with the cycle.
TEST_F(UcdReader, APassThatClearsEndsWithTheClear) {
  Controller& c = add();
  c.ucd->faultLogAdd(railFault(1, 3));
  h.start();
  SimHarness::runFor(10);
  auto writes = [&] {
    std::vector<double> out;
    for (auto const& r : transfers(kAddress, kLoggedFaults))
      if (r.dir == Sim::Transfer::Dir::Write) out.push_back(r.time);
    return out;
  };
  ASSERT_EQ(writes().size(), 1u);
  double decision = -1;
  for (auto const& s : SimHarness::stateChanges())
    if (s.controller == "ucd0" && s.state == "waitForControllerConfigState") decision = s.time;
  EXPECT_GT(decision, writes()[0]);
  for (int i = 0; i < 60 && !reached("ucd0", "running"); ++i) SimHarness::runFor(1);
  ASSERT_TRUE(reached("ucd0", "running"));
  c.ucd->faultLogAdd(railFault(1, 2));
  SimHarness::runFor(121);  // a changed log is kept for one more cycle
  ASSERT_EQ(writes().size(), 2u);
  auto after = [&](std::uint32_t command) {
    auto t = transfers(kAddress, command);
    return std::count_if(t.begin(), t.end(), [&](auto const& r) { return r.time > writes()[1]; });
  };
  EXPECT_GE(after(Sim::Cmd::RunTimeClock), 1);
  EXPECT_GE(after(Sim::Cmd::ReadVout), 1);
}

TEST_F(UcdReader, FaultTypesWithoutANameAreTracedAsUnknown) {
  Controller& c = add("UCD90320");
  c.ucd->faultLogAdd(railFault(12, 2));
  h.start();
  SimHarness::runFor(10);
  EXPECT_TRUE(SimHarness::traced("type:12 (UNKNOWN), page: 3"));
  EXPECT_TRUE(SimHarness::traced("ucd0: Found reload cause: none"));
  EXPECT_TRUE(reached("ucd0", "waitForControllerConfigState"));
}

}  // namespace
}  // namespace RailmarshalTest
