// What a run writes besides its timeline: the agent's files and the tool's
// output files, checked before the run starts.
#pragma once

#include <string>

#include "Options.h"

namespace RailmarshalSim {

// The directory of the agent's files: `given`, made when absent, or a new
// directory "railmarshal-sim-XXXXXX" under TMPDIR (or /tmp), kept after the
// run. Throws UsageError for a `given` that cannot serve, std::runtime_error
// when no new directory can be made.
std::string filesDirectory(std::string const& given);

}  // namespace RailmarshalSim
