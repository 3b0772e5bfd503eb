#include "Options.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

namespace RailmarshalSim {

double parseDuration(std::string const& text) {
  // Plain decimals only: strtod would also take a sign, spaces, hexadecimal and exponents.
  auto unitAt = std::min(text.find_first_not_of("0123456789."), text.size());
  std::string number = text.substr(0, unitAt), unit = text.substr(unitAt);
  bool plain = std::count(number.begin(), number.end(), '.') <= 1 && number.find_first_not_of('.') != std::string::npos;
  double v = plain ? std::strtod(number.c_str(), nullptr) : 0.0;
  double scale = unit.empty() || unit == "s" ? 1.0 : unit == "m" ? 60.0 : unit == "h" ? 3600.0 : 0.0;
  if (!plain || scale == 0.0 || v * scale > maxDuration)
    throw UsageError("--for: expected a duration such as 90, 90s, 10m or 2h, up to 720h, got \"" + text + "\"");
  return v * scale;
}

namespace {

int parseTraceLevel(std::string const& text) {
  int v = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || text[0] == '-' || error != std::errc() || end != text.data() + text.size() || v > 8)
    throw UsageError("--trace-level: expected a level from 0 to 8, got \"" + text + "\"");
  return v;
}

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
    auto value = [&]() -> std::string const& {
      if (i + 1 >= args.size()) throw UsageError(a + ": missing value");
      return args[++i];
    };
    // An empty file name is a mistake, not the option left out.
    auto path = [&]() -> std::string const& {
      auto const& p = value();
      if (p.empty()) throw UsageError(a + ": expected a file name, got \"\"");
      return p;
    };
    if (a == "--help" || a == "-h")
      o.help = true;
    else if (a == "--for")
      o.duration = parseDuration(value());
    else if (a == "--realtime")
      o.realtime = true;
    else if (a == "--status-json")
      o.statusJson = path();
    else if (a == "--bus-log")
      o.busLog = path();
    else if (a == "--timeline-json")
      o.timelineJson = path();
    else if (a == "--trace-file")
      o.traceFile = path();
    else if (a == "--trace-level")
      o.traceLevel = parseTraceLevel(value());
    else if (a == "--files")
      o.filesDir = value();
    else if (a == "--plugin")
      o.plugin = path();
    else if (a == "--setting")
      setting(o, value());
    else if (a.size() > 1 && a[0] == '-')
      throw UsageError("unknown option " + a + " (see --help)");
    else if (o.boardFile.empty())
      o.boardFile = a;
    else
      throw UsageError("more than one board file: " + o.boardFile + " and " + a);
  }
  if (o.help) return o;
  if (o.boardFile.empty()) throw UsageError("no board file given (see --help)");
  if (o.traceLevel && o.traceFile.empty())
    throw UsageError("--trace-level without --trace-file: it is the level of the trace lines written there");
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
         "  --bus-log FILE       write every SMBus transfer, as the run goes\n"
         "  --timeline-json FILE write the timeline as JSON, one object a line\n"
         "  --trace-level N      debug trace level 0 to 8 of --trace-file (default 5; needs it)\n"
         "                       0 faults, 1 PSoC inputs, 3 values, 5 states, 6 calls, 7 requests, 8 bytes\n"
         "  --trace-file FILE    write the debug trace lines (\"-\": standard error)\n"
         "  --files DIR          where the agent's files go: DIR/reloadCauseDebugFile (the\n"
         "                       reload-cause debug file), DIR/kernelPanicBackTraceFile (the\n"
         "                       kernel-panic back-trace), and DIR/procKsymlookup, read in\n"
         "                       place of /proc/ksymlookup (default: a new directory\n"
         "                       railmarshal-sim-XXXXXX under $TMPDIR or /tmp, named in the\n"
         "                       first timeline line and kept after the run)\n"
         "  --plugin PATH        the libRailmarshal.so to load (default: this build's)\n"
         "  --setting NAME=VALUE sets an exported setting of the plug-in, e.g.\n"
         "                       reloadCauseDebugFile=/tmp/debug (one of the agent's files)\n"
         "  --help               this text\n"
         "\n"
         "exit status: 0 done, 1 the run failed (a write to an output file included),\n"
         "2 bad command line (an output path that cannot be written included) or board file\n";
}

}  // namespace RailmarshalSim
