// Board files: one agent instance on a simulated board, as JSON (the format
// is described in docs/board-file.md). Reading checks the whole file, the
// timeline included, before anything is built, so that a bad file is refused
// before the agent runs.
#pragma once

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "SimHarness.h"

namespace RailmarshalTest {

// A board file that cannot be used. The message names the file, the field
// (as a path such as controllers[1].chip.address) and what was expected.
class BoardFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The longest run, and so the latest time of an event: 30 days.
inline constexpr double longestRun = 720 * 3600.0;

// One timeline event, checked when the file was read.
struct BoardEvent {
  double at = 0.0;         // virtual seconds from the agent's start, up to longestRun
  std::string kind;        // the event's name in the file
  std::string controller;  // the controller it concerns; empty for the board
  std::string text;        // what it does, for the timeline
  // Carries the event out; returns a note when it could not (else empty).
  std::function<std::string(SimHarness&)> apply;
};

struct BoardFile {
  std::string path;
  AgentPlan agent;
  std::vector<ControllerPlan> controllers;  // each carries its set-up in prepare
  std::vector<BoardEvent> timeline;         // in time order; equal times keep file order
  std::map<std::string, unsigned> busSpeedsKHz;  // the buses named; the others run at 100 kHz

  // A timeline that reaches the switchover stage itself.
  bool reachesSwitchover() const;
};

// Reads and checks a board file; throws BoardFileError.
BoardFile readBoardFile(std::string const& path);
// The same for a text, `name` standing for the file in messages. A host that
// runs longer than the tool can (the soak) gives its own latest event time.
BoardFile parseBoardFile(std::string const& text, std::string const& name, double latest = longestRun);

// Adds the board's controllers (configurations, chips, status entries) to the harness.
void buildBoard(BoardFile const& board, SimHarness& harness);

}  // namespace RailmarshalTest
