// Every manufacturer status field of every model, set alone on its own rail of
// the simulated chip by name, is decoded at its own bit and traced by its own
// name: one table per register layout, run on every model that has it.
#include "../tables/ModelKeyed.h"
#include "ControllerFixture.h"
#include "Railmarshal/UcdModels.h"

namespace RailmarshalTest {
namespace {

// The name is a bare pointer, so its characters must live as long as the table. Bits count from
// the least significant end: behind a count byte, the first data byte starts at bit 8, the second
// at bit 16.
struct FieldBit {
  char const* name;
  unsigned bit;  // in the register as traced, the block's count byte in bits 0-7
};

std::vector<FieldBit> const mfrStatus2 = {
    {"watchdogTimeout", 8},    {"storeDefaultAllDone", 9},    {"storeDefaultAllError", 10}, {"slaveFault", 16},
    {"sequencingTimeout", 17}, {"hardcodedParms", 18},        {"pkgidMismtach", 19},        {"resequenceError", 20},
    {"configInvalid", 21},     {"loggedFaultDetailFull", 22}, {"invalidLogs", 23},
};

// Bits 8-15, the first data byte, have no entry here; the GPI faults fill the second byte, and the
// other two hold the named ones.
std::vector<FieldBit> const mfrStatus4 = [] {
  std::vector<FieldBit> f = {
      {"watchdogTimeout", 24},
      {"storeDefaultAllDone", 25},
      {"storeDefaultAllError", 26},
      {"systemWatchdogTimeout", 27},
      {"slaveFault", 32},
      {"sequenceOnTimeout", 33},
      {"sequenceOffTimeout", 34},
      {"hardcodedParms", 35},
      {"pkgidMismtach", 36},
      {"resequenceError", 37},
      {"loggedFaultDetailFull", 38},
      {"invalidLogs", 39},
  };
  static char const* const gpi[] = {"gpi1Fault", "gpi2Fault", "gpi3Fault", "gpi4Fault",
                                    "gpi5Fault", "gpi6Fault", "gpi7Fault", "gpi8Fault"};
  // GPI 1 lands on bit 16 and GPI 8 on bit 23.
  for (unsigned n = 0; n < 8; ++n) f.push_back({gpi[n], 16 + n});
  return f;
}();

// The UCD90320 sends 6 data bytes: GPI 25-32, 17-24, 9-16, 1-8, then the
// watchdog byte and the sequencing byte.
std::vector<FieldBit> const mfrStatus6 = [] {
  // FieldBit keeps only c_str() pointers, so the strings are static and the vector is complete
  // before a pointer is taken. Growing it later could move the strings and leave the table
  // dangling.
  static std::vector<std::string> const names = [] {
    std::vector<std::string> n;
    for (unsigned i = 1; i <= 32; ++i) n.push_back("gpi" + std::to_string(i) + "Fault");
    return n;
  }();
  std::vector<FieldBit> f = {
      {"watchdogTimeout", 40},
      {"storeDefaultAllDone", 41},
      {"storeDefaultAllError", 42},
      {"systemWatchdogTimeout", 43},
      {"slaveFault", 48},
      {"sequenceOnTimeout", 49},
      {"sequenceOffTimeout", 50},
      {"hardcodedParms", 51},
      {"pkgidMismtach", 52},
      {"resequenceError", 53},
      {"loggedFaultDetailFull", 54},
      {"invalidLogs", 55},
  };
  // The count byte and the byte order place them: GPI 25-32 come first, at bits 8-15, and GPI 1-8
  // come fourth, at bits 32-39.
  unsigned const firstBit[] = {32, 24, 16, 8};  // of GPI 1, 9, 17, 25
  // The block of eight picks the base and the remainder the bit: GPI 17 gives firstBit[2] + 0 =
  // 16, GPI 32 gives firstBit[3] + 7 = 15.
  for (unsigned n = 1; n <= 32; ++n) f.push_back({names[n - 1].c_str(), firstBit[(n - 1) / 8] + (n - 1) % 8});
  return f;
}();

// This register is a single byte without a count in front, so its bits start at 0; bit 6 has no
// entry.
std::vector<FieldBit> const mfrStatus1 = {
    {"controlPin1", 0}, {"controlPin2", 1}, {"controlPin3", 2},  {"controlPin4", 3},
    {"controlPin5", 4}, {"controlPin6", 5}, {"smbusTimeout", 7},
};

struct Model {
  char const* model;
  ControllerKind kind;
  char const* which;  // the "The status mfr <which> is:" register
  unsigned count;     // the block count the chip sends (none for the PSoC)
  // Also the most fields one simulated controller can take, as each field gets a page of its own.
  unsigned pages;
  std::vector<FieldBit> const* fields;
};

// Each UCD model of the plug-in's table, and the PSoC.
Model const models[] = {
    {"UCD90120", ControllerKind::ucd9012, "2", 2, 12, &mfrStatus2},
    {"UCD90124", ControllerKind::ucd9012, "2", 2, 12, &mfrStatus2},
    {"UCD90120A", ControllerKind::ucd9012, "4", 4, 12, &mfrStatus4},
    {"UCD90124A", ControllerKind::ucd9012, "4", 4, 12, &mfrStatus4},
    {"UCD90160", ControllerKind::ucd9012, "4", 4, 16, &mfrStatus4},
    {"UCD9090", ControllerKind::ucd9012, "4", 4, 10, &mfrStatus4},
    {"UCD90910", ControllerKind::ucd9012, "4", 4, 10, &mfrStatus4},
    {"UCD90320", ControllerKind::ucd90320, "6", 6, 32, &mfrStatus6},
    {"Psoc", ControllerKind::psoc, "1", 0, 8, &mfrStatus1},
};

class MfrStatusTable : public ControllerTest {
 protected:
  // The traces of each rail's manufacturer status, by "Details of page:" line.
  std::map<std::string, std::vector<std::string>> railTraces(std::string const& controller) const {
    // Traces are read in order: a "Details of page:" line opens a rail, the status lines after it
    // are filed under it, and a doClearFaultsRequest line closes it. Status lines outside such a
    // span are dropped. A rail reported twice collects both sets, which the exact comparison in
    // the test would reject.
    std::map<std::string, std::vector<std::string>> out;
    std::string prefix = controller + ": ", current;
    for (auto const& t : SimHarness::traceTexts(prefix)) {
      if (t.rfind(prefix, 0) != 0) continue;
      std::string text = t.substr(prefix.size());
      if (text.rfind("Details of page:", 0) == 0)
        current = text;
      else if (!current.empty() && (text.rfind("The status mfr", 0) == 0 || text.rfind("[STATUS DETAIL]", 0) == 0))
        out[current].push_back(text);
      else if (text.rfind("doClearFaultsRequest", 0) == 0)
        current.clear();
    }
    return out;
  }
};

// All controllers are set up first and run together in one simulation; the placed list remembers
// which field sits on which rail, so that the traces can be checked afterwards.
TEST_F(MfrStatusTable, EachFieldOfEachModelIsDecodedAtItsBit) {
  struct Placed {
    std::string controller;
    unsigned rail;
    Model const* model;
    FieldBit field;
  };
  std::vector<Placed> placed;
  unsigned address = 0x10;
  // The PSoC is added by hand because the other names come from the UCD model table.
  std::vector<Model const*> run = {expectedRow(models, "Psoc")};
  for (auto const& name : modelNames(Hardware::Ucd9012::Railmarshal::ucdModels))
    if (auto const* m = expectedRow(models, name)) run.push_back(m);
  for (auto const* model : run) {
    auto const& m = *model;
    auto const& fields = *m.fields;
    // A layout with more fields than the model has pages is spread over several controllers: 20
    // fields on 10 pages make two of ten, 44 fields on 32 pages make one of 32 and one of 12.
    for (std::size_t first = 0; first < fields.size(); first += m.pages) {
      ControllerPlan plan;
      // The suffix keeps names unique; the name is both the prefix that railTraces filters on and
      // the key of its cached result.
      plan.name = std::string(m.model) + "_" + std::to_string(first / m.pages);
      plan.kind = m.kind;
      if (m.kind == ControllerKind::psoc)
        plan.modelName = "PsocPowerController";
      else
        plan.chipModel = m.model;
      plan.address = address++;
      // The last slice may be short: 20 fields on 12 pages leave 8 for the second controller.
      std::vector<FieldBit> mine(fields.begin() + first, fields.begin() + std::min(fields.size(), first + m.pages));
      for (unsigned r = 1; r <= mine.size(); ++r) {
        plan.rails.push_back({r, 1.0});
        placed.push_back({plan.name, r, &m, mine[r - 1]});
      }
      // The slice is captured by value, so the callback does not depend on a local that ends with
      // this loop pass.
      plan.prepare = [mine](Controller& c) {
        // Rails count from 1, while chip pages and the slice count from 0, hence r - 1 for both.
        for (unsigned r = 1; r <= mine.size(); ++r) {
          if (c.ucd)
            c.ucd->mfrFaultIs(static_cast<std::uint8_t>(r - 1), mine[r - 1].name);
          else
            c.psoc->mfrFaultIs(static_cast<std::uint8_t>(r - 1), mine[r - 1].name);
        }
      };
      h.addController(plan);
    }
  }
  start();
  SimHarness::runFor(80);  // a PSoC controller checks its status first when polled
  std::map<std::string, std::map<std::string, std::vector<std::string>>> traces;
  for (auto const& p : placed) {
    if (!traces.count(p.controller)) traces[p.controller] = railTraces(p.controller);
    std::ostringstream hex;
    // The one must be 64 bits wide, since bits go up to 55. The count fills the low byte:
    // slaveFault on a UCD90120 is 2 | 1 << 16 = 0x10002, and gpi1Fault on a UCD90320 is
    // 0x100000006. The PSoC's count of 0 adds nothing.
    hex << std::hex << (p.model->count | (std::uint64_t{1} << p.field.bit));
    std::string details = "Details of page:" + std::to_string(p.rail - 1) + " rail:" + std::to_string(p.rail);
    std::vector<std::string> const want = {"The status mfr " + std::string(p.model->which) + " is: 0x" + hex.str(),
                                           "[STATUS DETAIL] " + std::string(p.field.name) + " is set"};
    // Equality of the whole list also proves that no second field was decoded from the same value.
    // A rail without traces yields an empty list here and so fails the comparison.
    EXPECT_EQ(traces[p.controller][details], want) << p.model->model << " " << p.field.name;
  }
}

}  // namespace
}  // namespace RailmarshalTest
