// The status check: STATUS_WORD and the detail registers it points to, each
// model's manufacturer status, and CLEAR_FAULTS at the end.
#include "ControllerFixture.h"

namespace RailmarshalTest {
namespace {

constexpr unsigned statusWord = Sim::Cmd::StatusWord, statusVout = Sim::Cmd::StatusVout,
                   statusIout = Sim::Cmd::StatusIout, statusCml = Sim::Cmd::StatusCml;
constexpr unsigned clearFaults = Sim::Cmd::ClearFaults, page = Sim::Cmd::Page, mfrStatus = Sim::Cmd::MfrStatus,
                   statusMfrSpecific = Sim::Cmd::StatusMfrSpecific;

// Checks each start-up or polling check from two sides: the text it traces and the transfers it
// puts on the bus. The tests compare both as whole lists, so a missing, extra or reordered entry
// fails as well as a wrong value.
class StatusTest : public ControllerTest {
 protected:
  // The status-check traces of one controller ("<name>: " taken off).
  std::vector<std::string> statusTraces(std::string const& name) const {
    std::vector<std::string> out;
    std::string prefix = name + ": ";
    // The kept texts stay in trace order, and no listed part is the beginning of another, so a
    // text is taken at most once. Matching is case-sensitive: "No " does not take the "no
    // MFR_STATUS" line, which needs its own part.
    for (auto const& t : SimHarness::traceTexts(prefix)) {
      if (t.rfind(prefix, 0) != 0) continue;
      std::string text = t.substr(prefix.size());
      for (char const* part : {"The status", "[STATUS", "Details of page", "No ", "no MFR_STATUS"})
        if (text.rfind(part, 0) == 0) out.push_back(text);
    }
    return out;
  }
  // The transfers of the start-up status check: from STATUS_WORD to CLEAR_FAULTS.
  std::vector<Op> statusCheckOps(unsigned address) const {
    // Only the first check in the log is returned, both ends included, so a test that wants a
    // later check must call clearBusLog() first. Without a STATUS_WORD, or without a CLEAR_FAULTS
    // after it, the result is empty.
    auto all = ops(address);
    auto first = std::find_if(all.begin(), all.end(), [](Op const& o) { return o.command == statusWord; });
    auto last = std::find_if(first, all.end(), [](Op const& o) { return o.command == clearFaults; });
    return last == all.end() ? std::vector<Op>() : std::vector<Op>(first, last + 1);
  }
};

struct StatusCase {
  // Serves as controller name, trace prefix and failure label, so it must be unique within the
  // table.
  char const* name;
  std::function<void(Controller&)> setUp;
  std::vector<Op> ops;
  std::vector<std::string> traces;
};

// Runs all cases side by side as separate controllers in one simulation, then compares each one's
// start-up check with its row.
TEST_F(StatusTest, EachSetBitIsTracedAndOnlyTheRegistersItPointsToAreRead) {
  Op const word{'R', statusWord, {}};
  Op const clear{'W', clearFaults, {}};
  // Pages count from 0 and the rails of these plans from 1, so page 0 is rail 1.
  auto page0 = Op{'W', page, {0}}, page1 = Op{'W', page, {1}};
  std::vector<StatusCase> const cases = {
      {"zero",
       [](Controller&) {},
       {{'R', statusWord, {0, 0}}, clear},
       {"The status word is: 0x0", "No STATUS_CML, STATUS_IOUT, or STATUS_VOUT details to read",
        "No MFR_STATUS details to read"}},
      {"cmlReserved",
       [](Controller& c) { c.chip().statusCmlIs(0x04); },
       {{'R', statusWord, {0x02, 0}}, {'R', statusCml, {0x04}}, clear},
       {"The status word is: 0x2", "[STATUS WORD] commsLogicMemStatus is set", "The status cml is: 0x4",
        "No MFR_STATUS details to read"}},
      {"voutOnRail2",
       [](Controller& c) { c.chipRail(2).statusVout = 0x90; },
       {{'R', statusWord, {0, 0x80}}, page0, {'R', statusVout, {0}}, page1, {'R', statusVout, {0x90}}, clear},
       {"The status word is: 0x8000", "[STATUS WORD] outputVoltageStatus is set", "Details of page:0 rail:1",
        "The status voltage out is: 0x0", "Details of page:1 rail:2", "The status voltage out is: 0x90",
        "[STATUS DETAIL] outputUnderVoltageFault is set", "[STATUS DETAIL] outputOverVoltageFault is set",
        "No MFR_STATUS details to read"}},
      {"allDetails",
       [](Controller& c) {
         // Sets bits 0 and 7. The expected traces name the lower bit first, as they do for the
         // other STATUS registers here.
         c.chip().statusCmlIs(0x81);
         c.chipRail(1).statusIout = 0x41;
         c.chipRail(2).statusVout = 0x01;
         // These are bits 0, 6 and 11, which point to no detail register. The three registers set
         // above add 0x0002, 0x4000 and 0x8000, so the word is 0xC843 and travels as 0x43, 0xC8.
         // STATUS_IOUT and STATUS_VOUT are then read on both pages, since the word does not tell
         // which rail is meant.
         c.chip().statusWordBitsIs(0x0841);
       },
       {{'R', statusWord, {0x43, 0xC8}},
        {'R', statusCml, {0x81}},
        page0,
        {'R', statusIout, {0x41}},
        {'R', statusVout, {0}},
        page1,
        {'R', statusIout, {0}},
        {'R', statusVout, {0x01}},
        clear},
       {"The status word is: 0xc843",
        "[STATUS WORD] noneOfTheAboveStatus is set",
        "[STATUS WORD] commsLogicMemStatus is set",
        "[STATUS WORD] deviceOffStatus is set",
        "[STATUS WORD] powerGoodFault is set",
        "[STATUS WORD] outputCurrentOrPowerStatus is set",
        "[STATUS WORD] outputVoltageStatus is set",
        "The status cml is: 0x81",
        "[STATUS DETAIL] otherFault is set",
        "[STATUS DETAIL] invalidCommandReceivedFault is set",
        "Details of page:0 rail:1",
        "The status current out is: 0x41",
        "[STATUS DETAIL] outputOverPowerWarning is set",
        "[STATUS DETAIL] outputOCLVShutdownFault is set",
        "The status voltage out is: 0x0",
        "Details of page:1 rail:2",
        "The status current out is: 0x0",
        "The status voltage out is: 0x1",
        "[STATUS DETAIL] outputVoltageTrackingError is set",
        "No MFR_STATUS details to read"}},
  };
  unsigned address = 0x20;
  for (auto const& k : cases) {
    auto plan = ucdPlan(k.name);
    // Addresses follow the order of the table; the checking loop below counts up from 0x20 again
    // and must walk the cases in the same order.
    plan.address = address++;
    plan.prepare = k.setUp;
    h.addController(plan);
  }
  start();
  // Long enough to reach running, but short of a 60 s polling interval: statusTraces() collects
  // everything since the start, so a second check would add its lines to the expected ones.
  SimHarness::runFor(30);
  address = 0x20;
  for (auto const& k : cases) {
    EXPECT_EQ(statusCheckOps(address++), k.ops) << k.name;
    EXPECT_EQ(statusTraces(k.name), k.traces) << k.name;
    // Status bits alone are traced and cleared; they do not take the controller out of running.
    EXPECT_EQ(state(k.name), "running") << k.name;
  }
}

// Each poll that finds the details flagged again reads them once more, and
// only them: nothing of an earlier check is carried along.
TEST_F(StatusTest, EachPollReadsTheFlaggedDetailsAfresh) {
  h.addController(ucdPlan());
  start();
  ASSERT_TRUE(runUntilState("ucd0", "running"));
  // The word is 0x8002: bit 1 asks for STATUS_CML and bit 15 for STATUS_VOUT on each page. Bit 14
  // is clear, so no STATUS_IOUT read may appear.
  std::vector<Op> const expected = {{'R', statusWord, {0x02, 0x80}}, {'R', statusCml, {0x04}}, {'W', page, {0}},
                                    {'R', statusVout, {0}},          {'W', page, {1}},         {'R', statusVout, {0x90}},
                                    {'W', clearFaults, {}}};
  // One round would not show leftovers; a register still queued from an earlier check would turn
  // up as an extra read in the second or third.
  for (int poll = 1; poll <= 3; ++poll) {
    SCOPED_TRACE(poll);
    // Both faults have to be set anew in each round, because the CLEAR_FAULTS that ends a check
    // wipes them.
    h.controller("ucd0").chip().statusCmlIs(0x04);
    h.controller("ucd0").chipRail(2).statusVout = 0x90;
    // Drops the previous check, which statusCheckOps() would otherwise return again.
    clearBusLog();
    SimHarness::runFor(60);
    EXPECT_EQ(statusCheckOps(0x34), expected);
  }
}

// Follows each model through two checks: the first after the start, compared by transfers and
// traces, and a later polled one, compared by transfers only.
TEST_F(StatusTest, EachModelDecodesItsOwnManufacturerStatus) {
  // Builds the expected block read: `bytes` is the whole length, the count byte in front is one
  // less, and missing data is filled with zeros. For example, mfrRead(3, {0x01, 0x00}) gives 2, 1,
  // 0 and mfrRead(5, {}) gives 4, 0, 0, 0, 0.
  auto mfrRead = [](unsigned bytes, std::vector<unsigned> data) {
    data.insert(data.begin(), bytes - 1);
    data.resize(bytes);
    return Op{'R', mfrStatus, data};
  };
  Op const page0{'W', page, {0}}, page1{'W', page, {1}};
  struct Case {
    char const* name;
    ControllerPlan plan;
    // Runs twice, as the plan's prepare step and again before the polled check, so it must be
    // repeatable.
    std::function<void(Controller&)> setUp;
    std::vector<Op> mfrOps;  // between the STATUS_WORD read and CLEAR_FAULTS
    std::vector<std::string> traces;
  };
  std::vector<Case> const cases = {
      {"ucd90124",
       ucdPlan("ucd90124", "UCD90124"),
       [](Controller& c) { c.ucd->mfrFaultIs(0, "watchdogTimeout"); },
       {page0, mfrRead(3, {0x01, 0x00}), page1, mfrRead(3, {})},
       {"Details of page:0 rail:1", "The status mfr 2 is: 0x102", "[STATUS DETAIL] watchdogTimeout is set",
        "Details of page:1 rail:2", "The status mfr 2 is: 0x2"}},
      {"ucd9090",
       ucdPlan("ucd9090", "UCD9090"),
       [](Controller& c) {
         // The data lands as 4, 0, 1, 0, 1 and reads low byte first as 0x100010004: the count,
         // gpi1Fault at bit 16 and slaveFault at bit 32. The traces come in the other order than
         // the faults are set here.
         c.ucd->mfrFaultIs(0, "gpi1Fault");
         c.ucd->mfrFaultIs(0, "slaveFault");
       },
       {page0, mfrRead(5, {0x00, 0x01, 0x00, 0x01}), page1, mfrRead(5, {})},
       {"Details of page:0 rail:1", "The status mfr 4 is: 0x100010004", "[STATUS DETAIL] slaveFault is set",
        "[STATUS DETAIL] gpi1Fault is set", "Details of page:1 rail:2", "The status mfr 4 is: 0x4"}},
      // The chip sends 6 data bytes, and the read asks for the count and those 6.
      {"u320",
       ucd90320Plan("u320"),
       [](Controller& c) {
         // Index 1 is rail 2. Its bytes 6, 1, 0, 0, 1, 1, 0 hold gpi25Fault in byte 1, gpi1Fault
         // in byte 4 and watchdogTimeout in byte 5, which makes 0x10100000106.
         for (auto f : {"gpi25Fault", "gpi1Fault", "watchdogTimeout"}) c.ucd->mfrFaultIs(1, f);
       },
       {page0, Op{'R', mfrStatus, {6, 0, 0, 0, 0, 0, 0}}, page1, Op{'R', mfrStatus, {6, 1, 0, 0, 1, 1, 0}}},
       {"Details of page:0 rail:1", "The status mfr 6 is: 0x6", "Details of page:1 rail:2",
        "The status mfr 6 is: 0x10100000106", "[STATUS DETAIL] watchdogTimeout is set",
        "[STATUS DETAIL] gpi1Fault is set", "[STATUS DETAIL] gpi25Fault is set"}},
      {"psoc",
       psocPlan("psoc"),
       [](Controller& c) {
         // A single byte without a count in front: bit 0 and bit 7 give 0x81, so the traced value
         // is the register itself.
         c.psoc->mfrFaultIs(0, "controlPin1");
         c.psoc->mfrFaultIs(0, "smbusTimeout");
       },
       {page0, Op{'R', statusMfrSpecific, {0x81}}, page1, Op{'R', statusMfrSpecific, {0}}},
       {"Details of page:0 rail:1", "The status mfr 1 is: 0x81", "[STATUS DETAIL] controlPin1 is set",
        "[STATUS DETAIL] smbusTimeout is set", "Details of page:1 rail:2", "The status mfr 1 is: 0x0"}},
      // A model without a known layout reads nothing but still clears the faults.
      {"unknownModel",
       ucdPlan("unknownModel"),
       [](Controller& c) {
         // The part before the bar is what the trace reports as the model. The fault is set all
         // the same, so the missing layout is what keeps the pages from being selected and read.
         c.ucd->deviceIdIs("ucd90120|1.0");
         c.ucd->mfrFaultIs(0, "watchdogTimeout");
       },
       {},
       {"no MFR_STATUS layout for model \"ucd90120\"", "Details of page:0 rail:1", "Details of page:1 rail:2"}},
  };
  unsigned address = 0x20;
  for (auto const& k : cases) {
    auto plan = k.plan;
    plan.address = address++;
    plan.prepare = k.setUp;
    h.addController(plan);
  }
  start();
  SimHarness::runFor(80);  // a PSoC controller checks its status first when polled
  address = 0x20;
  for (auto const& k : cases) {
    auto check = statusCheckOps(address++);
    // The comparison below cuts off the first and last transfer, which needs at least two; an
    // empty check would put the iterators out of range.
    ASSERT_GE(check.size(), 2u) << k.name;
    EXPECT_EQ(std::vector<Op>(check.begin() + 1, check.end() - 1), k.mfrOps) << k.name;
    auto traces = statusTraces(k.name);
    std::vector<std::string> mfrTraces;
    // "No " drops the lines for absent details but keeps the lower-case "no MFR_STATUS layout"
    // line that the unknown model must trace.
    for (auto const& t : traces)
      if (t.rfind("The status word", 0) != 0 && t.rfind("[STATUS WORD]", 0) != 0 && t.rfind("No ", 0) != 0)
        mfrTraces.push_back(t);  // the polling check found nothing left: CLEAR_FAULTS cleared it
    EXPECT_EQ(mfrTraces, k.traces) << k.name;
    EXPECT_EQ(state(k.name), "running") << k.name;
  }

  // The faults back at the next polling check: the same registers are read
  // again, once each.
  for (auto const& k : cases) k.setUp(h.controller(k.name));
  // The log still holds the earlier checks, and statusCheckOps() returns the first one it finds.
  clearBusLog();
  SimHarness::runFor(60);
  address = 0x20;
  for (auto const& k : cases) {
    auto check = statusCheckOps(address++);
    ASSERT_GE(check.size(), 2u) << k.name;
    // For the unknown model the list is empty: STATUS_WORD is followed directly by CLEAR_FAULTS.
    EXPECT_EQ(std::vector<Op>(check.begin() + 1, check.end() - 1), k.mfrOps) << k.name << ", polled";
  }
}

}  // namespace
}  // namespace RailmarshalTest
