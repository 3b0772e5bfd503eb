// railmarshal-sim as a user runs it: the bundled boards, its output files,
// and the exit status and message of every kind of mistake.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// status is the tool's exit status, or -1 when popen fails or the shell is ended by a signal, so
// such a run never passes for one of the statuses 0, 1 and 2 that the tests expect.
struct ToolRun {
  int status;
  std::string output;  // standard output and error
};

// A run that hangs is killed after a while, and fails its test by its status.
ToolRun sim(std::string const& args, std::string const& environment = "") {
  // The shell splits this string, so args carry their own quoting ('' passes an empty argument)
  // and a path with a space would fall apart. The environment text comes first, as NAME=VALUE
  // assignments that timeout hands on to the tool. timeout sends its signal after 60 s and a kill
  // 5 s later, and the resulting status matches none that a test expects. Since popen pipes
  // standard output only, 2>&1 is what brings the error messages into the result.
  std::string cmd = environment + " timeout -k 5 60 " + std::string(RAILMARSHAL_SIM) + " " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return {-1, "popen failed"};
  std::string out;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  // The loop above has read to end of file, so the tool can't be left blocked on a full pipe or
  // cut off in mid-write when the pipe closes. pclose returns a wait status, from which the exit
  // code must still be extracted.
  int st = pclose(p);
  return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, out};
}

std::string example(char const* name) { return std::string(EXAMPLES_DIR) + "/" + name; }

// A file that is missing or can't be opened reads as an empty string. Callers therefore notice it
// by their content checks, or by the JSON parser throwing on empty text.
std::string slurp(fs::path const& p) {
  std::ifstream f(p);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Gives each test a scratch directory named after the process id, so test processes running side
// by side don't share files. Tests within one process run one after another and reuse the name,
// which works because each fixture removes the directory when it ends.
class SimTool : public ::testing::Test {
 protected:
  SimTool() : dir(fs::temp_directory_path() / ("railmarshal-sim-test-" + std::to_string(getpid()))) {
    fs::create_directories(dir);
  }
  // Removes whatever the test or the tool left, the FIFO of the mistake tests included, so that
  // the next test's mkfifo doesn't find the name taken.
  ~SimTool() override { fs::remove_all(dir); }
  // Keeps the agent's files out of /var/tmp.
  std::string settings() const {
    // Each option starts with a space, so the result can be appended directly to a board path or
    // come first on the command line.
    std::string s;
    for (char const* name : {"reloadCauseDebugFile", "kernelPanicBackTraceFile", "procKsymlookup"})
      s += std::string(" --setting ") + name + "=" + (dir / name).string();
    return s;
  }
  // With no text, this only names a path and creates nothing, which is how tests name the files
  // the tool is to write. With text, it replaces the file's contents, and the temporary stream is
  // closed at the end of the statement, so the text is on disk before the tool starts.
  fs::path file(char const* name, std::string const& text = "") const {
    if (!text.empty()) std::ofstream(dir / name) << text;
    return dir / name;
  }

  fs::path dir;
};

TEST_F(SimTool, RunsTheExampleBoardAndWritesItsFiles) {
  auto status = file("status.json"), bus = file("bus.log");
  ToolRun r =
      sim(example("board.json") + settings() + " --status-json " + status.string() + " --bus-log " + bus.string());
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("agent Railmarshal (Railmarshal-linecard, cell instance, cell 3), 3 controller(s)"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("     0.000  agent        loaded and mounted"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("   150.000  ucd90120-0   board: rail 3 voltage set to 2.6 V"), std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("\nat 600.000 s:\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("agent        reload cause published: watchdog ("), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("log          HARDWARE_POWERCONTROLLER_BAD_OUTPUT_VOLTAGE"), std::string::npos) << r.output;
  for (char const* name : {"ucd90120-0   ucd9012", "ucd90320-0   ucd90320", "psoc-0       psoc", "lc3-vdd-core",
                           "lc3-ddr-1v2", "lc3-vdd-12v            12.000 V"})
    EXPECT_NE(r.output.find(name), std::string::npos) << name << "\n" << r.output;

  // Each bus's counters: what it carried and its busy time on the wire.
  unsigned long long transactions = 0, bytes = 0;
  double busy = 0, percent = 0;
  // The search text has the two spaces the report pads with, while the sscanf format has one,
  // since white space in a format matches any run of it. A result of 4 means all four numbers were
  // read.
  auto at = r.output.find("bus smbus-3  100 kHz: ");
  ASSERT_NE(at, std::string::npos) << r.output;
  char const* format = "bus smbus-3 100 kHz: %llu transactions, %llu bytes, busy %lf s (%lf %%)";
  ASSERT_EQ(std::sscanf(r.output.c_str() + at, format, &transactions, &bytes, &busy, &percent), 4)
      << r.output.substr(at);
  EXPECT_GT(transactions, 0u);
  // For example, 10000 bytes are 90000 bit times, or 0.9 s at 100 kHz. The tolerance is a fifth of
  // the measured time, to leave room for the framing around the bytes.
  EXPECT_NEAR(busy, 9.0 * bytes / 100000.0, 0.2 * busy) << "nine bit times a byte, plus framing";
  // The run lasts 600 s, so 6 s of busy time would be 1 percent.
  EXPECT_NEAR(percent, 100.0 * busy / 600.0, 0.001);

  auto dump = nlohmann::json::parse(slurp(status));
  // Asserted first because operator[] on a non-const JSON object adds a missing key as null, and
  // the next check would then fail with a less telling message.
  ASSERT_TRUE(dump.contains("hardware/cell/3/powercontroller/config/ucd90120"));
  EXPECT_EQ(dump["hardware/cell/3/powercontroller/config/ucd90120"]["type"], "Hardware::Ucd9012::Config");
  // The settings reach the agent whole: its reload cause records are where they were asked to go.
  EXPECT_EQ(slurp(dir / "reloadCauseDebugFile").rfind("Card ", 0), 0u);
  // The spaces around bus and address in the searches keep them from matching inside a longer name
  // or in the data bytes.
  std::string busLog = slurp(bus);
  EXPECT_NE(busLog.find(" smbus-3 0x34 "), std::string::npos);
  EXPECT_NE(busLog.find(" smbus-3 0x40 "), std::string::npos);
}

TEST_F(SimTool, ShowsARailOutOfBand) {
  ToolRun r = sim(example("out-of-band.json") + settings() + " --for 2m");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("HARDWARE_POWERCONTROLLER_BAD_OUTPUT_VOLTAGE"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("ucd9090-0    rail 2 failed at 2.500 V"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("\nat 120.000 s:\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("\nucd9090-0    ucd9012   failed                       failed            1.0.0.0000"),
            std::string::npos)
      << "the final table's state column\n"
      << r.output;
}

// Two like controllers: the one on the 400 kHz bus keeps its wire busy a quarter as long.
TEST_F(SimTool, ABusRunsAtTheSpeedTheBoardGivesIt) {
  // The %s is a plain marker that the lambda below replaces with the bus name; no printf
  // formatting takes place. Neither chip names an address, which causes no clash because the two
  // are on different buses.
  std::string controller = R"("type": "ucd9012", "chip": {"model": "UCD90160", "bus": "%s"},
      "voltageRail": [{"id": 1, "expectedVoltage": 1.0}, {"id": 2, "expectedVoltage": 3.3}])";
  auto on = [&](char const* name, char const* bus) {
    auto text = controller;
    text.replace(text.find("%s"), 2, bus);
    return std::string(R"({"name": ")") + name + "\", " + text + "}";
  };
  // Only "fast" is listed under "buses". "slow" exists because a controller names it, and it runs
  // at 100 kHz, as the report line looked up below shows.
  auto board = file("speeds.json", R"({"buses": {"fast": {"speedKHz": 400}}, "controllers": [)" + on("a", "fast") +
                                       ", " + on("b", "slow") + "]}");
  ToolRun r = sim(board.string() + settings() + " --for 2h");
  ASSERT_EQ(r.status, 0) << r.output;
  // Returns the bytes and busy seconds from the report line that begins with the given text. It
  // uses EXPECT rather than ASSERT because an ASSERT can't be used in a function that returns a
  // value. If the line is missing or unreadable, seconds stays -1 and the checks below fail.
  auto busy = [&](std::string const& line) {
    auto at = r.output.find(line);
    EXPECT_NE(at, std::string::npos) << line << "\n" << r.output;
    unsigned long long transactions = 0, bytes = 0;
    double seconds = -1, percent = 0;
    if (at != std::string::npos)
      std::sscanf(r.output.c_str() + at + line.size(), "%llu transactions, %llu bytes, busy %lf s (%lf %%)",
                  &transactions, &bytes, &seconds, &percent);
    return std::pair{bytes, seconds};
  };
  auto fast = busy("bus fast     400 kHz: "), slow = busy("bus slow     100 kHz: ");
  EXPECT_EQ(fast.first, slow.first) << "the same traffic";
  // Without this, two buses that carried nothing would meet the ratio check, as 0 * 4 equals 0.
  EXPECT_GT(slow.second, 0.5);
  // The same bits at four times the clock take a quarter of the time, so 0.25 s on the fast bus
  // goes with 1 s on the slow one. Multiplying by 4 also multiplies the rounding of the printed
  // fast figure, hence the small tolerance.
  EXPECT_NEAR(fast.second * 4, slow.second, 0.004) << r.output;
}

// The example's sequencer matches its fault-log entry (chip page 2, rail 3) to
// its cause, while the main PSoC's own cause is the one published.
TEST_F(SimTool, TheExampleSequencerFindsItsReloadCause) {
  auto trace = file("trace.txt");
  ToolRun r = sim(example("board.json") + settings() + " --for 10 --trace-level 0 --trace-file " + trace.string());
  ASSERT_EQ(r.status, 0) << r.output;
  // A trace line carries its level just before the controller's name, so the search below also
  // pins this message to level 0, the only one written at --trace-level 0.
  std::string traced = slurp(trace);
  EXPECT_NE(traced.find(" 0 ucd90120-0: Found reload cause: powerLoss\n"), std::string::npos) << traced;
  EXPECT_NE(r.output.find("     5.011  agent        reload cause published: watchdog (The system rebooted due to a "
                          "watchdog timeout on the lower card)\n"),
            std::string::npos)
      << r.output;
}

// The board of the guide's walk-through: the main sequencer's power loss is
// chosen once every controller has reported (the PSoC with its one record),
// at the PSoC's start-up read; a 30 s sag spans a poll and its re-checks; a
// NACK burst of three is absorbed by the retries; the margin is written.
TEST_F(SimTool, RunsTheLinecardExample) {
  auto bus = file("bus.log");
  ToolRun r = sim(example("linecard.json") + settings() + " --bus-log " + bus.string());
  ASSERT_EQ(r.status, 0) << r.output;
  // Gives the time of the first timeline line that contains the text. It steps back to the newline
  // before the match and reads the number at the start of that line; on the very first line rfind
  // returns npos, and adding 1 wraps it to 0, the start of the output. Text that isn't found gives
  // -1, which lies outside every range checked below.
  auto timeOf = [&](std::string const& what) {
    auto at = r.output.find(what);
    if (at == std::string::npos) return -1.0;
    return std::atof(r.output.c_str() + r.output.rfind('\n', at) + 1);
  };
  EXPECT_NEAR(timeOf("agent        reload cause published: powerLoss (The system rebooted due to a Power Loss on the "
                     "linecard 2, sequencer 0 card)\n"),
              5.0, 0.1)
      << r.output;
  EXPECT_NEAR(timeOf("HARDWARE_POWERCONTROLLER_BAD_OUTPUT_VOLTAGE: The power controller on seq1"), 192.3, 0.5)
      << r.output;
  EXPECT_NEAR(timeOf("HARDWARE_POWERCONTROLLER_OUTPUT_VOLTAGE_RECOVERED: The seq1"), 242.1, 0.5) << r.output;
  // The NACK burst must leave no visible mark: neither an error message nor a failed state for
  // seq0. These two checks depend on the burst having happened, which the read found in the bus
  // log below confirms.
  EXPECT_EQ(r.output.find("COMMUNICATION_ERROR"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("seq0         state failed"), std::string::npos) << r.output;
  EXPECT_NEAR(timeOf("seq0         rail 2 margin low\n"), 400.0, 0.1) << r.output;
  EXPECT_NE(r.output.find("bus smbus-1  400 kHz: "), std::string::npos) << r.output;
  std::string busLog = slurp(bus);
  // The value goes out low byte first: 33 0f is 0x0F33, or 3891, and 0.95 * 4096 is 3891.2,
  // rounded down to 3891.
  EXPECT_NE(busLog.find(" smbus-1 0x34 W 0x26 [33 0f] ok\n"), std::string::npos) << "0.95 V at exponent -12";
  // The waits add up to 7 s, so the first of the four reads was sent at about 302 s.
  EXPECT_NE(busLog.find(" 309.009977 smbus-1 0x34 R 0x79 [00 00] ok\n"), std::string::npos)
      << "the fourth read, after retries 1, 2 and 4 s apart";
}

TEST_F(SimTool, RunsTheSystemExampleAfterItsSwitchover) {
  ToolRun r = sim(example("system.json") + settings() + " --for 30");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("     5.000  board        switchover stage CardPowerAgents reached"), std::string::npos)
      << r.output;
  // The first state line of the controller. Its time is the earliest moment the agent did anything
  // that shows as a state, so it is enough to check this one line.
  auto first = r.output.find("sys-ucd90160 state");
  ASSERT_NE(first, std::string::npos) << r.output;
  // A timeline line starts with a time 10 characters wide and two spaces, so the time begins 12
  // characters before the controller's name.
  EXPECT_EQ(r.output.substr(first - 12, 10), "     5.000") << "nothing starts before the stage\n" << r.output;

  // A system board whose timeline never reaches the stage has it reached at once.
  auto board = file("nostage.json", R"({
  "agent": { "name": "Railmarshal", "korvelName": "Railmarshal-system" },
  "controllers": [ { "name": "a", "type": "ucd9012", "chip": { "bus": "b0", "address": "0x34" },
                     "voltageRail": [ { "id": 1, "expectedVoltage": 1.0 } ] } ]
}
)");
  ToolRun at0 = sim(board.string() + settings() + " --for 10");
  ASSERT_EQ(at0.status, 0) << at0.output;
  // The position is kept so that the search for the running state starts from here: the controller
  // has to come up after the stage is reached, not merely at some time in the run.
  auto reached = at0.output.find("     0.000  agent        switchover stage CardPowerAgents reached\n");
  ASSERT_NE(reached, std::string::npos) << at0.output;
  EXPECT_NE(at0.output.find("a            state running\n", reached), std::string::npos) << at0.output;
}

// The example traces at levels 0, 3 and 5 to 8 in its first 20 s; states at 5.
TEST_F(SimTool, WritesTraceLinesUpToTheLevelAsked) {
  // The limit and the highest level seen can differ: when level 4 is asked for, the example has
  // nothing to trace at 4, so the file ends up with 3 as its highest.
  struct Case {
    char const* levelArgs;
    int limit;    // the level asked, or the default
    int highest;  // the highest level the example traces at up to it
  };
  for (Case c : {Case{"", 5, 5}, Case{" --trace-level 3", 3, 3}, Case{" --trace-level 4", 4, 3}}) {
    SCOPED_TRACE(c.levelArgs);
    // All three cases use the same path, so the tool has to start the file afresh on each run.
    // Level 5 lines left by the first case would break the limit of 3 in the second.
    auto trace = file("trace.txt");
    ToolRun r =
        sim(example("out-of-band.json") + settings() + " --for 20" + c.levelArgs + " --trace-file " + trace.string());
    ASSERT_EQ(r.status, 0) << r.output;
    std::istringstream lines(slurp(trace));
    std::string line;
    // Stays -1 if the file has no lines, so an empty trace fails the comparison after the loop
    // instead of passing because no line broke the limit.
    int highest = -1;
    while (std::getline(lines, line)) {
      double time = -1;
      int level = -1;
      ASSERT_EQ(std::sscanf(line.c_str(), "%lf %d", &time, &level), 2) << line;
      EXPECT_LE(level, c.limit) << line;
      highest = std::max(highest, level);
    }
    EXPECT_EQ(highest, c.highest);
    // The timeline still shows state changes, traced above the file's level.
    EXPECT_NE(r.output.find("ucd9090-0    state failed"), std::string::npos) << r.output;
  }
}

// Controllers, status entries and results that come and go while the agent
// runs: the timeline shows each change at its time, and nothing of a
// controller once it is removed.
TEST_F(SimTool, ShowsChangesOfEntriesThatComeAndGo) {
  // "b" starts without a status entry and gets one at 30 s. "c" joins at 90 s, has its rail pulled
  // to 1.2 V at 150 s and released by null at 250 s, leaves at 300 s and returns under the same
  // name, bus and address at 330 s. The last step only works if removal freed all three.
  auto board = file("late.json", R"({
  "agent": { "name": "Railmarshal", "korvelName": "Railmarshal-system" },
  "controllers": [
    { "name": "a", "type": "ucd9012", "chip": { "bus": "b0", "address": "0x34" },
      "voltageRail": [ { "id": 1, "expectedVoltage": 1.0, "marginLevelPercent": 3, "maxMarginLowPercent": 5, "maxMarginHighPercent": 5 },
                       { "id": 2, "expectedVoltage": 3.3 } ] },
    { "name": "b", "type": "ucd9012", "status": false, "chip": { "bus": "b0", "address": "0x35" },
      "voltageRail": [ { "id": 1, "expectedVoltage": 1.2 } ] }
  ],
  "timeline": [
    { "at": 30, "event": "addStatus", "controller": "b" },
    { "at": 60, "event": "setConfig", "controller": "a", "rail": 1, "attribute": "marginLevel", "value": "low" },
    { "at": 90, "event": "addController", "controller": { "name": "c", "type": "ucd9012", "chip": { "bus": "b1", "address": "0x36" }, "voltageRail": [ { "id": 1, "expectedVoltage": 1.8 } ] } },
    { "at": 150, "event": "setRailVoltage", "controller": "c", "rail": 1, "volts": 1.2 },
    { "at": 200, "event": "removeController", "controller": "b" },
    { "at": 250, "event": "setRailVoltage", "controller": "c", "rail": 1, "volts": null },
    { "at": 300, "event": "removeController", "controller": "c" },
    { "at": 330, "event": "addController", "controller": { "name": "c", "type": "ucd9012", "chip": { "bus": "b1", "address": "0x36" }, "voltageRail": [ { "id": 1, "expectedVoltage": 1.8 } ] } }
  ]
}
)");
  ToolRun r = sim(board.string() + settings() + " --for 400");
  ASSERT_EQ(r.status, 0) << r.output;
  // Each text includes the time column, so both the change and its moment are fixed. The times
  // trail their events: the voltage set at 150 s shows as a failed rail at 162.021 s, and its
  // release at 250 s shows as ok at 272.020 s.
  for (char const* line : {
           "    30.007  b            power status powerOnRequested\n",  // a late status entry
           "    32.009  b            rail 1 ok at 1.200 V\n",
           "    60.001  a            rail 1 margin low\n",
           "    90.007  c            power status powerOnRequested\n",  // a late controller
           "   162.021  c            rail 1 failed at 1.200 V\n",
           "   272.020  c            rail 1 ok at 1.800 V\n",
           "   330.000  c            power status unknown\n",  // the same name again, a new controller
           "   332.009  c            rail 1 ok at 1.800 V\n",
       })
    EXPECT_NE(r.output.find(line), std::string::npos) << line << r.output;
  EXPECT_EQ(r.output.find("  b            power status unknown"), std::string::npos)
      << "a status entry first seen as unknown is no change\n"
      << r.output;
  auto removed = r.output.find("   200.000  b            board: controller removed\n");
  ASSERT_NE(removed, std::string::npos) << r.output;
  // Starts 40 characters on, because the removal line itself contains the name being searched for.
  // The name column is padded with spaces, so the pattern matches any later timeline line about b.
  EXPECT_EQ(r.output.find("  b   ", removed + 40), std::string::npos) << r.output;

  ToolRun diag = sim(example("system.json") + settings() + " --for 2m");
  ASSERT_EQ(diag.status, 0) << diag.output;
  // 3.30005 is 3.3 V to the nearest 1/4096 V: 3.3 * 4096 is 13516.8, rounded to 13517, and 13517 /
  // 4096 is 3.300049. The values 1 and 2.5 are exact in such steps and print without a tail.
  EXPECT_NE(diag.output.find("   110.002  sys-ucd90160 diagnostics success, epoch 1:  Rail:1 Value:1 Rail:2 "
                             "Value:2.5 Rail:3 Value:3.30005\n"),
            std::string::npos)
      << diag.output;
}

// More state changes than the agent's Glintlog ring holds (4096 records): the
// timeline shows every one, from the ring, from trace lines, and from trace lines
// alone when the agent keeps no ring.
TEST_F(SimTool, ShowsEveryStateChangeOfABoardThatOutrunsTheRing) {
  // About 500 * 11 = 5500 changes, well above the 4096 records of the ring. Lowering this number
  // can make the run fit the ring, and the check on the count below would then fail.
  constexpr int controllers = 500;  // about eleven state changes each while starting
  nlohmann::json board{{"agent", {{"name", "Railmarshal"}, {"korvelName", "Railmarshal-system"}}}};
  // Eight controllers share a bus, at addresses 0x34 to 0x3B, and the next eight move to a new bus
  // so that no address repeats: controller 7 is at 0x3B on bus0, controller 8 at 0x34 on bus1. The
  // last four end up on bus62. The first push_back turns the missing "controllers" value into an
  // array.
  for (int i = 0; i < controllers; ++i)
    board["controllers"].push_back({{"name", "c" + std::to_string(i)},
                                    {"type", "ucd9012"},
                                    {"chip", {{"bus", "bus" + std::to_string(i / 8)}, {"address", 0x34 + i % 8}}},
                                    {"voltageRail", {{{"id", 1}, {"expectedVoltage", 1.0}}}}});
  auto path = file("many.json", board.dump());
  auto count = [](std::string const& text, std::string const& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  };
  ToolRun fromRing = sim(path.string() + settings() + " --for 20");
  ASSERT_EQ(fromRing.status, 0) << fromRing.output.substr(0, 2000);
  // Level 5 covers the state changes, so their trace lines are produced in full. Sending the file
  // to /dev/null discards the copy on disk, while the timeline under test still goes to the
  // output.
  ToolRun fromTraces = sim(path.string() + settings() + " --for 20 --trace-level 5 --trace-file /dev/null");
  ASSERT_EQ(fromTraces.status, 0) << fromTraces.output.substr(0, 2000);
  // Without a ring (GLINTLOG_DISABLE) the states come from the trace lines alone.
  ToolRun noRing = sim(path.string() + settings() + " --for 20", "GLINTLOG_DISABLE=1");
  ASSERT_EQ(noRing.status, 0) << noRing.output.substr(0, 2000);
  // Proves that the run really produced more changes than the ring can hold. Without it, the
  // comparisons below could pass on a board that never overran the ring.
  EXPECT_GT(count(fromRing.output, " state "), 4096);
  for (ToolRun const* other : {&fromTraces, &noRing}) {
    // This form of mismatch takes both end iterators, so it stops at the shorter text when the
    // lengths differ. The outputs are equal only if both sides reached their end. On failure the
    // message quotes 300 characters from the first difference rather than two very long outputs.
    auto differs =
        std::mismatch(fromRing.output.begin(), fromRing.output.end(), other->output.begin(), other->output.end());
    EXPECT_TRUE(differs.first == fromRing.output.end() && differs.second == other->output.end())
        << "the outputs part at: " << std::string(differs.first, fromRing.output.end()).substr(0, 300);
  }
  // One line for each controller: none is lost, none is shown twice, and none fails to start.
  EXPECT_EQ(count(fromRing.output, " state running\n"), controllers);
}

// On the wall clock: a short run takes its duration, not a blink.
TEST_F(SimTool, RunsOnTheWallClockWithRealtime) {
  // steady_clock isn't moved when the system time is adjusted, so the measured duration can't
  // jump.
  auto begin = std::chrono::steady_clock::now();
  ToolRun r = sim(example("out-of-band.json") + settings() + " --for 0.5 --realtime");
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  ASSERT_EQ(r.status, 0) << r.output;
  // The lower bound is what tells real time from simulated time, as a simulated half second could
  // be over sooner. It sits slightly below the 0.5 s asked for; the upper bound leaves room for
  // loading the agent and starting the process.
  EXPECT_GE(took, 0.45);
  EXPECT_LT(took, 10.0);
  EXPECT_NE(r.output.find("     0.000  agent        loaded and mounted"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("\nat 0.500 s:\n"), std::string::npos) << r.output;
}

TEST_F(SimTool, TraceFileDashIsStandardErrorAndPluginCanBeNamed) {
  // Trace lines sent to standard error appear in r.output only because sim() merges the two
  // streams. The check for level 0 lines shows that they arrive at all, which gives the missing
  // level 5 lines a meaning.
  ToolRun r = sim(example("out-of-band.json") + settings() + " --for 5 --trace-level 0 --trace-file - --plugin " +
                  RAILMARSHAL_PLUGIN);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find(" 0 ucd9090-0: "), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find(" 5 ucd9090-0: "), std::string::npos) << "only up to the level asked\n" << r.output;
}

// Refused because 300 is above 127, the highest 7-bit address. It serves as the board of every
// mistake that doesn't bring its own, whether or not its arguments use the file.
std::string const addressTooLarge = R"({"controllers": [{"name": "a", "type": "ucd9012", "chip": {"address": 300}}]})";

// One command line that the tool must answer with a given exit status and a message containing a
// given text.
struct Mistake {
  // Becomes part of the test's name, so it must be unique in the table and made of letters and
  // digits.
  char const* what;
  std::string args;  // BAD stands for a file of `board`, FIFO for a FIFO, DIR for a directory
  int status;
  std::string message;
  std::string board = addressTooLarge;
};

// The fixture already derives from ::testing::Test through SimTool, so it adds only
// WithParamInterface; TestWithParam would bring in Test a second time.
class SimToolMistake : public SimTool, public ::testing::WithParamInterface<Mistake> {};

// Refused at once: no signal, no hang.
TEST_P(SimToolMistake, IsNamedAndFailsTheRun) {
  auto const& m = GetParam();
  file("bad.json", m.board);
  // Nobody writes to this FIFO, so a tool that simply opened it for reading would block. The time
  // limit at the end of the test catches that.
  ASSERT_EQ(mkfifo((dir / "fifo.json").c_str(), 0600), 0);
  std::string args = m.args;
  // Replaces the first occurrence of each marker, searching the whole argument string in capitals.
  // Arguments, example paths included, must therefore not contain these letters in capitals for
  // any other purpose.
  for (auto [name, path] : {std::pair{"BAD", dir / "bad.json"}, {"FIFO", dir / "fifo.json"}, {"DIR", dir}}) {
    auto at = args.find(name);
    if (at != std::string::npos) args.replace(at, std::string(name).size(), path.string());
  }
  auto begin = std::chrono::steady_clock::now();
  // The settings come first, so an option that lacks its value can stay the last word of the
  // command line. With empty args, the tool gets options but no board.
  ToolRun r = sim(settings() + " " + args);
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  EXPECT_EQ(r.status, m.status) << r.output;
  EXPECT_NE(r.output.find(m.message), std::string::npos) << r.output;
  // Well under the 60 s after which sim() ends a run, so a mistake noticed only after a long delay
  // fails too.
  EXPECT_LT(took, 10.0);
}

// Status 2 goes with a bad command line or board, status 1 with a library that can't be loaded or
// an output that can't be written. Rows ending in --help with status 0 check that a boundary value
// is accepted without running it: 720h passes, 720.01h doesn't. 1e308h overflows when turned into
// seconds (3.6e311 is beyond a double), while 1e300 is finite but far above 720h, which is 2592000
// s. 010 is refused, not read as 8 or 10. The 100000 brackets must be stopped by the depth limit
// rather than by exhausting the stack.
INSTANTIATE_TEST_SUITE_P(
    Table, SimToolMistake,
    ::testing::Values(
        Mistake{"Help", "--help", 0, "usage: railmarshal-sim BOARD.json"},
        Mistake{"HelpNamesTheTraceLevels", "--help", 0,
                "0 faults, 1 PSoC inputs, 3 values, 5 states, 6 calls, 7 requests, 8 bytes\n"},
        Mistake{"BadBusSpeed", "BAD", 2, "bad.json: buses.b.speedKHz: expected 100 or 400 (kHz), got 200",
                R"({"buses": {"b": {"speedKHz": 200}}, "controllers": [{"name": "a", "type": "psoc", "chip": {"bus": "b"}}]})"},
        Mistake{"NoBoard", "", 2, "railmarshal-sim: no board file given"},
        Mistake{"BadBoard", "BAD", 2,
                "bad.json: controllers[0].chip.address: expected an integer from 0 to 127, got 300"},
        Mistake{"MissingBoard", "/nonexistent.json", 2, "railmarshal-sim: /nonexistent.json: cannot be read"},
        Mistake{"BadDuration", example("board.json") + " --for 10x", 2, "--for: expected a duration"},
        Mistake{"MissingValue", example("board.json") + " --status-json", 2, "--status-json: missing value"},
        Mistake{"BadTraceLevel", example("board.json") + " --trace-level 9", 2,
                "--trace-level: expected a level from 0 to 8"},
        Mistake{"UnknownOption", example("board.json") + " --fast", 2, "unknown option --fast"},
        Mistake{"TwoBoards", example("board.json") + " " + example("system.json"), 2, "more than one board file"},
        Mistake{"BadSetting", example("board.json") + " --setting noSuchSetting=1", 2,
                "railmarshal-sim: --setting: the agent library exports no setting noSuchSetting"},
        Mistake{"EndlessDuration", example("board.json") + " --for 1e308h", 2, "--for: expected a duration"},
        Mistake{"AbsurdDuration", example("board.json") + " --for 1e300", 2, "up to 720h, got \"1e300\""},
        Mistake{"DurationJustTooLong", example("board.json") + " --for 720.01h", 2, "--for: expected a duration"},
        Mistake{"LongestDuration", example("board.json") + " --for 720h --help", 0, "usage: "},
        Mistake{"ZeroDuration", example("board.json") + " --for 0 --help", 0, "usage: "},
        Mistake{"NegativeDuration", example("board.json") + " --for -5", 2, "--for: expected a duration"},
        Mistake{"UnitWithoutNumber", example("board.json") + " --for h", 2, "--for: expected a duration"},
        Mistake{"HighestTraceLevel", example("board.json") + " --trace-level 8 --help", 0, "usage: "},
        Mistake{"OctalLookingTraceLevel", example("board.json") + " --trace-level 010", 2,
                "--trace-level: expected a level from 0 to 8, got \"010\""},
        Mistake{"EmptyTraceLevel", example("board.json") + " --trace-level ''", 2,
                "--trace-level: expected a level from 0 to 8, got \"\""},
        Mistake{"TraceLevelWithTail", example("board.json") + " --trace-level 5x", 2,
                "--trace-level: expected a level from 0 to 8, got \"5x\""},
        Mistake{"SettingWithoutValue", example("board.json") + " --setting reloadCauseDebugFile", 2,
                "--setting: expected NAME=VALUE, got \"reloadCauseDebugFile\""},
        Mistake{"SettingWithoutName", example("board.json") + " --setting =1", 2,
                "--setting: expected NAME=VALUE, got \"=1\""},
        Mistake{"ShortUnknownOption", example("board.json") + " -x", 2, "unknown option -x"},
        Mistake{"HugeNumber", "BAD", 2, "bad.json: top level: expected a number a double can hold, got 2e308", "2e308"},
        Mistake{"HugeVoltage", "BAD", 2,
                "bad.json: controllers[0].voltageRail[0].expectedVoltage: expected a number a double can hold",
                R"({"controllers": [{"name": "a", "type": "psoc", "voltageRail": [{"id": 1,
                "expectedVoltage": 1e400}]}]})"},
        Mistake{"DeepNesting", "BAD", 2, "nested deeper than 16 levels", std::string(100000, '[')},
        Mistake{"Fifo", "FIFO", 2, "fifo.json: is not a regular file; expected a board file"},
        Mistake{"Directory", "DIR", 2, ": is a directory; expected a board file"},
        Mistake{"DiagCommandRange", "BAD", 2, "bad.json: timeline[0].command: expected an integer from 0 to 5, got 99",
                R"({"controllers": [{"name": "a", "type": "psoc"}], "timeline": [{"at": 1,
                "event": "diagCommand", "controller": "a", "command": 99}]})"},
        Mistake{"NoPlugin", example("board.json") + " --plugin /nonexistent.so", 1, "cannot load agent library"},
        Mistake{"UnwritableOutput", example("board.json") + " --for 1 --status-json /nonexistent/dir/s.json", 1,
                "/nonexistent/dir/s.json: cannot be written"}),
    [](auto const& info) { return std::string(info.param.what); });

// Hostile data from the bus or the timeline that the run survives: it ends
// with its final table and its status file, and they tell what happened.
struct Survival {
  char const* what;
  // Comma-separated JSON objects without the enclosing brackets, since the test pastes the text
  // between them.
  std::string timeline;                  // events on controllers "ucd" (a UCD90120) and "psoc"
  std::string args;                      // beyond the board and --status-json
  std::vector<std::string> output = {};  // parts of the output
  // Compared with the file after it is parsed and dumped again, so a part must be written as
  // compact JSON: no spaces, and backslashes escaped.
  std::vector<std::string> status = {};  // parts of the status file, written on one line
  // Leaving this empty also leaves out the trace options, so such a case runs without a trace
  // file.
  std::vector<std::string> traces = {};  // parts of the trace file, up to level 6
};
// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter. Without
// it, a failure would show the struct as a dump of its bytes.
void PrintTo(Survival const& s, std::ostream* os) { *os << s.what; }

class SimToolSurvival : public SimTool, public ::testing::WithParamInterface<Survival> {};

TEST_P(SimToolSurvival, FinishesTheRunAndWritesItsFiles) {
  auto const& s = GetParam();
  auto board = file("board.json", R"({
  "agent": { "name": "Railmarshal", "korvelName": "Railmarshal-system" },
  "controllers": [
    { "name": "ucd", "type": "ucd9012", "chip": { "bus": "b0", "address": "0x34" },
      "voltageRail": [ { "id": 1, "expectedVoltage": 1.0 } ] },
    { "name": "psoc", "type": "psoc", "chip": { "bus": "b0", "address": "0x40" },
      "voltageRail": [ { "id": 1, "expectedVoltage": 1.0 } ] }
  ],
  "timeline": [ )" + s.timeline + R"( ]
})");
  // Only names the two files. Neither exists until the tool writes it.
  auto status = dir / "status.json", traces = dir / "traces.txt";
  std::string args = " --status-json " + status.string() + " " + s.args;
  if (!s.traces.empty()) args += " --trace-level 6 --trace-file " + traces.string();
  auto begin = std::chrono::steady_clock::now();
  ToolRun r = sim(board.string() + settings() + args);
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("\ncontroller   type "), std::string::npos) << r.output;
  for (auto const& part : s.output) EXPECT_NE(r.output.find(part), std::string::npos) << part << "\n" << r.output;
  // Parsing throws on a missing, cut-off or malformed file and so fails the test, even for cases
  // that list no status parts. Dumping again puts the document on one line, whatever its layout in
  // the file.
  std::string written = nlohmann::json::parse(slurp(status)).dump();
  for (auto const& part : s.status) EXPECT_NE(written.find(part), std::string::npos) << part << "\n" << written;
  // Reads as empty when no trace was asked for, and the loop then has nothing to look for.
  std::string traced = slurp(traces);
  for (auto const& part : s.traces) EXPECT_NE(traced.find(part), std::string::npos) << part;
  EXPECT_LT(took, 10.0);
}

// A fault that patches `bytes` into the answers to `command` of `controller`.
std::string patch(char const* controller, char const* command, char const* bytes, int offset = 0) {
  // bytes is pasted in as JSON and needs its brackets, while command is put in quotes. The offset
  // counts from the first byte of the answer, which in a block read is the length. So [3, 83, 255,
  // 49] at offset 0 sets a length of 3 and the text S, 0xFF, 1, whereas [255, 92] at offset 1
  // keeps the length and overwrites the first two characters.
  return std::string(R"({ "at": 0, "event": "injectFault", "controller": ")") + controller +
         R"(", "fault": "patchRead", "command": ")" + command + R"(", "bytes": )" + bytes +
         ", \"offset\": " + std::to_string(offset) + " }";
}

// `count` events from `at` on, `step` seconds apart; `rest` holds the fields after "at".
std::string repeated(int count, int at, int step, std::string const& rest) {
  std::string events;
  // The comma goes before every event but the first, so the list is valid JSON without a trailing
  // comma. With at 1 and step 1, 300 events fall on the seconds 1 to 300; with step 0 they all
  // share one time.
  for (int i = 0; i < count; ++i)
    events += (i ? ", " : "") + std::string(R"({ "at": )") + std::to_string(at + i * step) + ", " + rest + " }";
  return events;
}

// Holds the fields after "at" without braces, the form repeated() expects. The PSoC entry below
// has the same form.
std::string const ucdFault =
    R"("event": "addFaultLogEntry", "controller": "ucd", "entry": { "paged": true, "faultType": 0, "page": 0, "milliseconds": 0, "days": 1, "value": 1 })";
std::string const psocFault =
    R"("event": "addFaultLogEntry", "controller": "psoc", "entry": { "rail": 1, "faultType": 1, "inputSnapshot": 0 })";

// In the date case, byte 92 is a backslash: the $bytes form doubles it and JSON doubles each
// again, giving four in the file. With one entry a second, the UCD log takes its 255th at 255 s
// and drops the one at 256 s; the line saying an entry was added appears for the dropped one too,
// followed by the line about the drop. The PSoC case puts 100 entries into a single instant and
// checks only that some are dropped, not how many fit.
INSTANTIATE_TEST_SUITE_P(
    Table, SimToolSurvival,
    ::testing::Values(
        // Chip texts with bytes that are not UTF-8, in the status file in their escaped form.
        Survival{"NonUtf8Serial",
                 patch("ucd", "0x9E", "[3, 83, 255, 49]"),
                 "--for 60",
                 {},
                 {R"("serialNumber":{"$bytes":"S\\xFF1"})"}},
        Survival{"NonUtf8DeviceId",
                 patch("ucd", "0xFD", "[255]", 10),
                 "--for 60",
                 {},
                 {R"("firmwareVersion":{"$bytes":"\\xFF.0.0.0000"})"}},
        Survival{"NonUtf8Date",
                 patch("psoc", "0x9D", "[255, 92]", 1),
                 "--for 60",
                 {},
                 {R"("mfrDate":{"$bytes":"\\xFF\\\\24-01-01"})"}},
        // A full fault log drops new entries and says so, as the chip does; the run goes on.
        Survival{
            "UcdFaultLogFull",
            repeated(300, 1, 1, ucdFault),
            "--for 400",
            {"   255.000  ucd          board: fault-log entry added\n"
             "   256.000  ucd          board: fault-log entry added\n"
             "   256.000  ucd          board: the fault log is full: the chip drops the entry\n",
             "   300.000  ucd          board: the fault log is full: the chip drops the entry\n", "\nat 400.000 s:\n"},
            {},
            {"ucd: [STATUS DETAIL] loggedFaultDetailFull is set"}},
        Survival{"PsocFaultEepromFull",
                 repeated(100, 100, 0, psocFault),
                 "--for 200",
                 {"   100.000  psoc         board: the fault log is full: the chip drops the entry\n",
                  "\nat 200.000 s:\n"}}),
    [](auto const& info) { return std::string(info.param.what); });

}  // namespace
