/*
 * Builds simulated controller setups and turns what the simulation recorded into values that tests
 * can compare. The plan builders start from one basic plan and change fields; the start helpers
 * add a controller to a harness, start it and advance virtual time. The readers work on two
 * sources: the state-change history, which is reached through static calls, and the bus log of one
 * harness, which has to be switched on before its traffic can be read.
 */
#include "ControllerFixture.h"

#include <algorithm>
#include <iomanip>

namespace RailmarshalTest {

std::ostream& operator<<(std::ostream& os, Op const& op) {
  // An Op of 'W', command 0x01 and data {0x00} prints as "W 0x1 [ 00 ]". The width applies to one
  // output only, so it is set again for each byte, while hex sticks until the final std::dec.
  os << op.dir << " 0x" << std::hex << op.command << " [";
  for (auto b : op.data) os << " " << std::setw(2) << std::setfill('0') << b;
  return os << " ]" << std::dec;
}

ControllerPlan ucdPlan(std::string name, std::string model) {
  ControllerPlan s;
  s.name = std::move(name);
  s.chipModel = std::move(model);
  s.rails = {{1, 1.0}, {2, 3.3}};
  return s;
}

ControllerPlan ucd90320Plan(std::string name) {
  ControllerPlan s = ucdPlan(std::move(name), "UCD90320");
  s.kind = ControllerKind::ucd90320;
  return s;
}

ControllerPlan psocPlan(std::string name) {
  ControllerPlan s = ucdPlan(std::move(name));
  s.kind = ControllerKind::psoc;
  s.modelName = "PsocPowerController";
  return s;
}

Controller& startMarginedRail(SimHarness& h, bool powerProgram) {
  // The PSoC plan is given the name "ucd0" so that both variants can be looked up under the same
  // controller name.
  auto plan = powerProgram ? psocPlan("ucd0") : ucdPlan();
  plan.autoStartPowerProgram = powerProgram;
  plan.rails = {{1, 1.0}};
  plan.prepare = [](Controller& c) {
    c.rail(1).envConfig->marginLowPercentLimitIs(5);
    c.rail(1).envConfig->marginHighPercentLimitIs(5);
    c.rail(1).envConfig->marginLevelPercentIs(3);
  };
  auto& c = h.addController(plan);
  h.start();
  SimHarness::runFor(10);
  return c;
}

Controller& startUcd(SimHarness& h) {
  auto& c = h.addController(ucdPlan());
  h.busLogEnabledIs(true);
  h.start();
  h.reachSwitchover();
  SimHarness::runFor(10);
  return c;
}

void ControllerTest::start() {
  h.busLogEnabledIs(true);
  h.start();
  if (h.system()) h.reachSwitchover();
}

namespace {

Controller* oneRailControllerIn(SimHarness& h, RailCheckCase const& k) {
  RailPlan rail(1, 1.0);
  rail.chipVolts = k.chipVolts;
  auto plan = ucdPlan();
  plan.rails = {rail};
  auto& c = h.addController(plan);
  h.busLogEnabledIs(true);
  h.start();
  h.reachSwitchover();
  double end = SimHarness::now() + 30;
  // The emptiness test must come first, as back() on an empty history is undefined. Only the
  // latest state is compared, so the 0.01 s step keeps the stop close to the moment of entry.
  while (SimHarness::stateChanges().empty() || SimHarness::stateChanges().back().state != k.state) {
    if (SimHarness::now() > end) return nullptr;
    SimHarness::runFor(0.01);
  }
  return &c;
}

}  // namespace

void inEachRailCheckState(std::function<void(SimHarness&, Controller&, RailCheckCase const&)> const& body) {
  for (auto const& k : railCheckCases) {
    SCOPED_TRACE(k.state);
    SimHarness h;
    Controller* c = oneRailControllerIn(h, k);
    if (!c) {
      // A non-fatal failure lets the loop go on to the remaining states.
      ADD_FAILURE() << "the controller never entered " << k.state;
      continue;
    }
    h.board().bus("bus0").clearLog();
    body(h, *c, k);
  }
}

std::vector<std::string> ControllerTest::states(std::string const& controller) const {
  std::vector<std::string> out;
  for (auto const& c : SimHarness::stateChanges())
    if (c.controller == controller) out.push_back(c.state);
  return out;
}

std::string ControllerTest::state(std::string const& controller) const {
  auto s = states(controller);
  return s.empty() ? std::string() : s.back();
}

bool ControllerTest::entered(std::string const& controller, std::string const& wanted, double since) const {
  for (auto const& c : SimHarness::stateChanges())
    if (c.controller == controller && c.state == wanted && c.time >= since) return true;
  return false;
}

bool ControllerTest::runUntilState(std::string const& controller, std::string const& wanted, double limit) {
  // Only entries from this moment on count: a controller already in the wanted state has to enter
  // it again. With steps of 0.25 s it may also have moved on by the time this returns true.
  double since = SimHarness::now();
  double end = since + limit;
  while (!entered(controller, wanted, since) && SimHarness::now() < end) SimHarness::runFor(0.25);
  return entered(controller, wanted, since);
}

std::vector<Sim::BusLogRecord> ControllerTest::records(unsigned address, std::string const& bus) const {
  std::vector<Sim::BusLogRecord> out;
  for (auto const& r : h.busLog())
    if (r.address == address && r.bus == bus) out.push_back(r);
  return out;
}

std::vector<Op> ControllerTest::ops(unsigned address, std::string const& bus) const {
  std::vector<Op> out;
  // Bytes are widened to unsigned so that they compare directly with Op literals.
  for (auto const& r : records(address, bus))
    out.push_back(Op{r.dir == Sim::Transfer::Dir::Read ? 'R' : 'W', r.command,
                     std::vector<unsigned>(r.data.begin(), r.data.end())});
  return out;
}

std::vector<unsigned> ControllerTest::commands(unsigned address) const {
  std::vector<unsigned> out;
  for (auto const& op : ops(address)) out.push_back(op.command);
  return out;
}

void ControllerTest::clearBusLog() {
  for (auto const& [name, bus] : h.board().buses()) bus->clearLog();
}

std::size_t ControllerTest::logCount(std::string const& name) const {
  auto names = SimHarness::logNames();
  return static_cast<std::size_t>(std::count(names.begin(), names.end(), name));
}

}  // namespace RailmarshalTest
