// Runs a soak board (SoakBoard.h) through the harness and judges it: after
// the quiet hour every controller is in the state its configuration asks
// for, every rail's published margin and voltage agree with the simulated
// chip; at no time is a voltage published that the chip could not have
// reported; and what the process holds stays level over the run.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "SoakBoard.h"

namespace RailmarshalTest {

// What the process held at the end of a simulated day (or of the quiet hour).
struct SoakSample {
  double time = 0;
  long objects = 0;        // framework objects alive
  std::size_t events = 0;  // pending in the event loop
  long rssKb = 0;
  // Log records and trace lines of failures (level 0) since the sample before.
  std::size_t logs = 0;
  std::size_t traces = 0;
};

struct SoakOutcome {
  std::vector<std::string> findings;  // one line for each fault found; none when the run is sound
  std::vector<SoakSample> samples;
};

// `name` stands for the board file in messages.
SoakOutcome runSoak(SoakBoard const& soak, std::string const& name);

}  // namespace RailmarshalTest
