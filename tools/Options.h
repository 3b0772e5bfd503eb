// The command line of railmarshal-sim.
#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "BoardFile.h"

namespace RailmarshalSim {

// A command line that cannot be used; the message says what is wrong.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Options {
  std::string boardFile;
  double duration = 600.0;  // virtual seconds
  bool realtime = false;
  std::string statusJson;  // empty: none
  std::string busLog;
  std::string timelineJson;
  std::string traceFile;
  std::string filesDir;  // empty: a new directory of the run's own
  std::optional<int> traceLevel;
  std::string plugin;                           // empty: the build's plug-in
  std::map<std::string, std::string> settings;  // the plug-in's exported settings
  bool help = false;
};

// Throws UsageError.
Options parseOptions(std::vector<std::string> const& args);
inline constexpr double maxDuration = RailmarshalTest::longestRun;
// "90", "90s", "10m", "2h", "1.5m": seconds, up to maxDuration; throws UsageError.
double parseDuration(std::string const& text);
std::string usage();

}  // namespace RailmarshalSim
