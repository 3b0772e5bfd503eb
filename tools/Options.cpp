/*
 * Turns the argument list into an Options value in one left-to-right pass, or throws a UsageError
 * whose message says which option or text was wrong. Flags set a field, options with a value take
 * the argument after them, and what is neither becomes the board file. Nothing here opens a file
 * or looks at a path.
 */
#include "Options.h"

#include <cmath>
#include <cstdlib>

namespace RailmarshalSim {

// strtod takes the number and whatever follows it is the unit: "10m" gives 10 and "m", so 10 * 60
// = 600 seconds. No unit means seconds.
double parseDuration(std::string const& text) {
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  std::string unit(end);
  double scale = unit.empty() || unit == "s" ? 1.0 : unit == "m" ? 60.0 : unit == "h" ? 3600.0 : 0.0;
  // A scale of 0 marks an unknown unit, as in "5d" or "10 m". strtod also reads "inf" and "nan",
  // which isfinite turns away; a duration of zero passes.
  if (text.empty() || end == text.c_str() || scale == 0.0 || !std::isfinite(v) || v < 0 || v * scale > maxDuration)
    throw UsageError("--for: expected a duration such as 90, 90s, 10m or 2h, up to 720h, got \"" + text + "\"");
  return v * scale;
}

namespace {

int parseTraceLevel(std::string const& text) {
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  // The whole text must be a number: "5x" leaves end on the "x" and is refused. A number too big
  // for long comes back as LONG_MAX and fails the range check.
  if (text.empty() || *end != '\0' || v < 0 || v > 8)
    throw UsageError("--trace-level: expected a level from 0 to 8, got \"" + text + "\"");
  return static_cast<int>(v);
}

// Splits at the first '=', so "a=b=c" sets a to "b=c". An empty value is kept, and a name given
// twice keeps its last value.
void setting(Options& o, std::string const& text) {
  auto eq = text.find('=');
  if (eq == 0 || eq == std::string::npos) throw UsageError("--setting: expected NAME=VALUE, got \"" + text + "\"");
  o.settings[text.substr(0, eq)] = text.substr(eq + 1);
}

}  // namespace

Options parseOptions(std::vector<std::string> const& args) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string const& a = args[i];
    // Steps the loop index onto the next argument and hands it over whatever it looks like, so
    // "--trace-file -" gets its "-".
    auto value = [&]() -> std::string const& {
      if (i + 1 >= args.size()) throw UsageError(a + ": missing value");
      return args[++i];
    };
    if (a == "--help" || a == "-h")
      o.help = true;
    else if (a == "--for")
      o.duration = parseDuration(value());
    else if (a == "--realtime")
      o.realtime = true;
    else if (a == "--status-json")
      o.statusJson = value();
    else if (a == "--bus-log")
      o.busLog = value();
    else if (a == "--trace-file")
      o.traceFile = value();
    else if (a == "--trace-level")
      o.traceLevel = parseTraceLevel(value());
    else if (a == "--plugin")
      o.plugin = value();
    else if (a == "--setting")
      setting(o, value());
    else if (a.size() > 1 && a[0] == '-')
      throw UsageError("unknown option " + a + " (see --help)");
    else if (o.boardFile.empty())
      o.boardFile = a;
    else
      throw UsageError("more than one board file: " + o.boardFile + " and " + a);
  }
  // Checked after the loop because the board file may come anywhere among the options; --help
  // works without one.
  if (!o.help && o.boardFile.empty()) throw UsageError("no board file given (see --help)");
  return o;
}

std::string usage() {
  return "usage: railmarshal-sim BOARD.json [options]\n"
         "\n"
         "Runs the Railmarshal agent plug-in on the simulated board that BOARD.json\n"
         "describes (see docs/board-file.md), in virtual time, and prints a timeline of\n"
         "what happened and a table of every controller and rail at the end.\n"
         "\n"
         "options:\n"
         "  --for DURATION       how long to run: 90, 90s, 10m, 2h (default 10m, at most 720h)\n"
         "  --realtime           run on the wall clock instead of in virtual time\n"
         "  --status-json FILE   write the state database as JSON at the end\n"
         "  --bus-log FILE       write every SMBus transfer\n"
         "  --trace-level N      debug trace level 0 to 8 for --trace-file (default 5)\n"
         "                       0 faults, 1 PSoC inputs, 3 values, 5 states, 6 calls, 7 requests, 8 bytes\n"
         "  --trace-file FILE    write the debug trace lines (\"-\": standard error)\n"
         "  --plugin PATH        the libRailmarshal.so to load (default: this build's)\n"
         "  --setting NAME=VALUE sets an exported setting of the plug-in, e.g.\n"
         "                       reloadCauseDebugFile=/tmp/reloadCauseDebugFile\n"
         "  --help               this text\n"
         "\n"
         "exit status: 0 done, 1 the run failed, 2 bad command line or board file\n";
}

}  // namespace RailmarshalSim
