// Shared set-up of the controller end-to-end tests: a harness with the agent
// started, and readers of what the agent did (states, bus traffic, traces).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Sim/Commands.h"
#include "SimHarness.h"

namespace RailmarshalTest {

// One transfer as the tests compare it: direction, command and bytes.
struct Op {
  char dir;  // 'R' or 'W'
  unsigned command;
  std::vector<unsigned> data;
  bool operator==(Op const&) const = default;
};
std::ostream& operator<<(std::ostream& os, Op const& op);

ControllerPlan ucdPlan(std::string name = "ucd0", std::string model = "UCD90120");
ControllerPlan ucd90320Plan(std::string name = "u320");
ControllerPlan psocPlan(std::string name = "psoc0");
// One controller "ucd0" of one 1 V rail that margins by 3 % within 5 % limits
// (a UCD90120, or with the power program a PSoC), in a cell instance, run to
// running (asserted by the caller).
Controller& startMarginedRail(SimHarness& h, bool powerProgram);
// One UCD90120 "ucd0" in the system instance, bus log on, started, past the
// switchover stage and run for 10 s (running, asserted by the caller).
Controller& startUcd(SimHarness& h);

// A rail-check state before running, and what the chip's one 1 V rail
// delivers to get there: good for the first check, bad for the re-checks.
struct RailCheckCase {
  char const* state;
  double chipVolts;
};
inline constexpr RailCheckCase railCheckCases[] = {{"waitToCheckOutputVoltages", 1.0}, {"sanityFailed", 1.3}};
// For each of those states, in a fresh harness: starts the agent with one UCD
// controller of that one rail, bus log on, runs until the controller first
// enters the state (at most 30 s), clears the bus log and runs `body`.
void inEachRailCheckState(std::function<void(SimHarness&, Controller&, RailCheckCase const&)> const& body);

class ControllerTest : public ::testing::Test {
 protected:
  // Starts the agent and, in the system instance, reaches the switchover stage.
  void start();
  // The states one controller went through, in order.
  std::vector<std::string> states(std::string const& controller) const;
  std::string state(std::string const& controller) const;
  // Whether the controller entered `state` at or after `since`.
  bool entered(std::string const& controller, std::string const& state, double since = 0) const;
  // Runs until the controller enters `state` or `limit` virtual seconds pass.
  bool runUntilState(std::string const& controller, std::string const& state, double limit = 120);
  // The transfers of the device at `address` on `bus` since the bus log was
  // last cleared (the log is on from the fixture's start).
  std::vector<Op> ops(unsigned address = 0x34, std::string const& bus = "bus0") const;
  std::vector<Sim::BusLogRecord> records(unsigned address = 0x34, std::string const& bus = "bus0") const;
  void clearBusLog();
  // Commands of the transfers, in order.
  std::vector<unsigned> commands(unsigned address = 0x34) const;
  std::vector<std::string> tracesWith(std::string const& part) const { return SimHarness::traceTexts(part); }
  std::size_t logCount(std::string const& name) const;

  SimHarness h;
};

}  // namespace RailmarshalTest
