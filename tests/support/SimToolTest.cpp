// railmarshal-sim as a user runs it: the bundled boards, its output files,
// and the exit status and message of every kind of mistake.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct ToolRun {
  int status;
  std::string output;  // standard output and error
};

// A shell command; its standard error joins the output.
ToolRun shell(std::string const& command) {
  std::string cmd = command + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return {-1, "popen failed"};
  std::string out;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  int st = pclose(p);
  return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, out};
}

// A run that hangs is killed after a while, and fails its test by its status.
ToolRun sim(std::string const& args, std::string const& environment = "") {
  return shell(environment + " timeout -k 5 60 " + std::string(RAILMARSHAL_SIM) + " " + args);
}

std::string example(char const* name) { return std::string(EXAMPLES_DIR) + "/" + name; }

std::string slurp(fs::path const& p) {
  std::ifstream f(p);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class SimTool : public ::testing::Test {
 protected:
  SimTool() : dir(fs::temp_directory_path() / ("railmarshal-sim-test-" + std::to_string(getpid()))) {
    fs::create_directories(dir);
  }
  ~SimTool() override { fs::remove_all(dir); }
  // Keeps the agent's files in the test's directory.
  std::string settings() const { return " --files " + dir.string(); }
  fs::path file(char const* name, std::string const& text = "") const {
    if (!text.empty()) std::ofstream(dir / name) << text;
    return dir / name;
  }

  fs::path dir;
};

TEST_F(SimTool, RunsTheExampleBoardAndWritesItsFiles) {
  auto status = file("status.json"), bus = file("bus.log");
  auto chosen = dir / "chosen";
  ToolRun r = sim(example("board.json") + settings() + " --setting reloadCauseDebugFile=" + chosen.string() +
                  " --status-json " + status.string() + " --bus-log " + bus.string());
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
  auto at = r.output.find("bus smbus-3  100 kHz: ");
  ASSERT_NE(at, std::string::npos) << r.output;
  char const* format = "bus smbus-3 100 kHz: %llu transactions, %llu bytes, busy %lf s (%lf %%)";
  ASSERT_EQ(std::sscanf(r.output.c_str() + at, format, &transactions, &bytes, &busy, &percent), 4)
      << r.output.substr(at);
  EXPECT_GT(transactions, 0u);
  EXPECT_NEAR(busy, 9.0 * bytes / 100000.0, 0.2 * busy) << "nine bit times a byte, plus framing";
  EXPECT_NEAR(percent, 100.0 * busy / 600.0, 0.001);

  EXPECT_NE(r.output.find("\nsummary: controllers 3 (running 3); rails 7 (ok 7); log records 2 "
                          "(HARDWARE_POWERCONTROLLER_BAD_OUTPUT_VOLTAGE 1, "
                          "HARDWARE_POWERCONTROLLER_OUTPUT_VOLTAGE_RECOVERED 1); reload cause watchdog\n"),
            std::string::npos)
      << r.output;

  auto dump = nlohmann::json::parse(slurp(status));
  ASSERT_TRUE(dump.contains("hardware/cell/3/powercontroller/config/ucd90120"));
  EXPECT_EQ(dump["hardware/cell/3/powercontroller/config/ucd90120"]["type"], "Hardware::Ucd9012::Config");
  // The settings reach the agent whole: its reload cause records are where they were asked to go.
  EXPECT_EQ(slurp(chosen).rfind("Card ", 0), 0u);
  EXPECT_FALSE(fs::exists(dir / "reloadCauseDebugFile")) << "the setting moves the file out of --files";
  std::string busLog = slurp(bus);
  EXPECT_NE(busLog.find(" smbus-3 0x34 "), std::string::npos);
  EXPECT_NE(busLog.find(" smbus-3 0x40 "), std::string::npos);
}

// scripts/run.sh in a copy of its tree whose build holds this tool and whose
// cmake only notes its arguments: a board given replaces the bundled one, and
// the tool runs in the caller's working directory.
TEST_F(SimTool, RunScriptRunsTheBoardGivenOrTheBundledOne) {
  fs::path tree = dir / "tree", args = dir / "cmake-args";
  for (char const* sub : {"scripts", "examples", "build/tools", "bin"}) fs::create_directories(tree / sub);
  fs::copy_file(std::string(SCRIPTS_DIR) + "/run.sh", tree / "scripts/run.sh");
  std::ofstream(tree / "scripts/setup.sh") << "exit 0\n";
  std::ofstream(tree / "bin/cmake") << "echo \"$@\" >> " << args.string() << "\n";
  for (auto const* script : {"scripts/setup.sh", "bin/cmake"})
    fs::permissions(tree / script, fs::perms::owner_all, fs::perm_options::add);
  fs::create_symlink(RAILMARSHAL_SIM, tree / "build/tools/railmarshal-sim");
  for (char const* name : {"board.json", "system.json"}) fs::copy_file(example(name), tree / "examples" / name);

  struct Case {
    char const* cwd;  // under the test's directory
    char const* args;
    char const* header;
  };
  std::string const bundled = "board examples/board.json: agent Railmarshal (Railmarshal-linecard";
  std::string const system = "board examples/system.json: agent Railmarshal (Railmarshal-system";
  for (Case c : {Case{"tree", "--for 1", bundled.c_str()}, Case{"tree", "examples/system.json --for 1", system.c_str()},
                 Case{"tree", "--for 1 examples/system.json", system.c_str()},
                 Case{".", "tree/examples/system.json --for 1", "board tree/examples/system.json: "}}) {
    SCOPED_TRACE(c.args);
    ToolRun r =
        shell("cd " + (dir / c.cwd).string() + " && PATH=" + (tree / "bin").string() +
              ":$PATH JOBS=3 timeout -k 5 60 " + (tree / "scripts/run.sh").string() + " " + c.args + settings());
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(c.header), std::string::npos) << r.output;
  }
  EXPECT_NE(slurp(args).find(" -j 3 --target Railmarshal railmarshal-sim"), std::string::npos) << slurp(args);
}

// By default the agent's files go into a new directory under TMPDIR, named in
// the first timeline line and kept; --files names the directory, made when absent.
TEST_F(SimTool, KeepsTheAgentsFilesInADirectoryOfTheRun) {
  auto tmp = dir / "tmp", files = dir / "files";
  fs::create_directories(tmp);
  ToolRun r = sim(example("board.json") + " --for 10", "TMPDIR=" + tmp.string());
  ASSERT_EQ(r.status, 0) << r.output;
  std::vector<fs::path> made(fs::directory_iterator(tmp), {});
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].filename().string().rfind("railmarshal-sim-", 0), 0u) << made[0];
  EXPECT_NE(r.output.find("controller(s)\n     0.000  agent        files in " + made[0].string() + "\n"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(slurp(made[0] / "reloadCauseDebugFile").rfind("Card ", 0), 0u);

  ToolRun given = sim(example("board.json") + " --for 10 --files " + files.string(), "TMPDIR=" + tmp.string());
  ASSERT_EQ(given.status, 0) << given.output;
  EXPECT_NE(given.output.find("     0.000  agent        files in " + files.string() + "\n"), std::string::npos)
      << given.output;
  EXPECT_EQ(slurp(files / "reloadCauseDebugFile").rfind("Card ", 0), 0u);
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp), {}), 1) << "no new directory beside the one given";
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
  std::string controller = R"("type": "ucd9012", "chip": {"model": "UCD90160", "bus": "%s"},
      "voltageRail": [{"id": 1, "expectedVoltage": 1.0}, {"id": 2, "expectedVoltage": 3.3}])";
  auto on = [&](char const* name, char const* bus) {
    auto text = controller;
    text.replace(text.find("%s"), 2, bus);
    return std::string(R"({"name": ")") + name + "\", " + text + "}";
  };
  auto board = file("speeds.json", R"({"buses": {"fast": {"speedKHz": 400}}, "controllers": [)" + on("a", "fast") +
                                       ", " + on("b", "slow") + "]}");
  ToolRun r = sim(board.string() + settings() + " --for 2h");
  ASSERT_EQ(r.status, 0) << r.output;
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
  EXPECT_GT(slow.second, 0.5);
  EXPECT_NEAR(fast.second * 4, slow.second, 0.004) << r.output;
}

// The example's sequencer matches its fault-log entry (chip page 2, rail 3) to
// its cause, while the main PSoC's own cause is the one published.
TEST_F(SimTool, TheExampleSequencerFindsItsReloadCause) {
  auto trace = file("trace.txt");
  ToolRun r = sim(example("board.json") + settings() + " --for 10 --trace-level 0 --trace-file " + trace.string());
  ASSERT_EQ(r.status, 0) << r.output;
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
  EXPECT_EQ(r.output.find("COMMUNICATION_ERROR"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("seq0         state failed"), std::string::npos) << r.output;
  EXPECT_NEAR(timeOf("seq0         rail 2 margin low\n"), 400.0, 0.1) << r.output;
  EXPECT_NE(r.output.find("bus smbus-1  400 kHz: "), std::string::npos) << r.output;
  std::string busLog = slurp(bus);
  EXPECT_NE(busLog.find(" smbus-1 0x34 W 0x26 [33 0f] ok\n"), std::string::npos) << "0.95 V at exponent -12";
  EXPECT_NE(busLog.find(" 309.009977 smbus-1 0x34 R 0x79 [00 00] ok\n"), std::string::npos)
      << "the fourth read, after retries 1, 2 and 4 s apart";
}

TEST_F(SimTool, RunsTheSystemExampleAfterItsSwitchover) {
  ToolRun r = sim(example("system.json") + settings() + " --for 30");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("     5.000  board        switchover stage CardPowerAgents reached"), std::string::npos)
      << r.output;
  auto first = r.output.find("sys-ucd90160 state");
  ASSERT_NE(first, std::string::npos) << r.output;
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
  auto reached = at0.output.find("     0.000  agent        switchover stage CardPowerAgents reached\n");
  ASSERT_NE(reached, std::string::npos) << at0.output;
  EXPECT_NE(at0.output.find("a            state running\n", reached), std::string::npos) << at0.output;
}

// The example traces at levels 0, 3 and 5 to 8 in its first 20 s; states at 5.
TEST_F(SimTool, WritesTraceLinesUpToTheLevelAsked) {
  struct Case {
    char const* levelArgs;
    int limit;    // the level asked, or the default
    int highest;  // the highest level the example traces at up to it
  };
  for (Case c : {Case{"", 5, 5}, Case{" --trace-level 3", 3, 3}, Case{" --trace-level 4", 4, 3}}) {
    SCOPED_TRACE(c.levelArgs);
    auto trace = file("trace.txt");
    ToolRun r =
        sim(example("out-of-band.json") + settings() + " --for 20" + c.levelArgs + " --trace-file " + trace.string());
    ASSERT_EQ(r.status, 0) << r.output;
    std::istringstream lines(slurp(trace));
    std::string line;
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
  EXPECT_EQ(r.output.find("  b   ", removed + 40), std::string::npos) << r.output;

  ToolRun diag = sim(example("system.json") + settings() + " --for 2m");
  ASSERT_EQ(diag.status, 0) << diag.output;
  EXPECT_NE(diag.output.find("   110.002  sys-ucd90160 diagnostics success, epoch 1:  Rail:1 Value:1 Rail:2 "
                             "Value:2.5 Rail:3 Value:3.30005\n"),
            std::string::npos)
      << diag.output;
}

// More state changes than the agent's Glintlog ring holds (4096 records): the
// timeline shows every one, from the ring, from trace lines, and from trace lines
// alone when the agent keeps no ring.
TEST_F(SimTool, ShowsEveryStateChangeOfABoardThatOutrunsTheRing) {
  constexpr int controllers = 500;  // about eleven state changes each while starting
  nlohmann::json board{{"agent", {{"name", "Railmarshal"}, {"korvelName", "Railmarshal-system"}}}};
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
  ToolRun fromTraces = sim(path.string() + settings() + " --for 20 --trace-level 5 --trace-file /dev/null");
  ASSERT_EQ(fromTraces.status, 0) << fromTraces.output.substr(0, 2000);
  // Without a ring (GLINTLOG_DISABLE) the states come from the trace lines alone.
  ToolRun noRing = sim(path.string() + settings() + " --for 20", "GLINTLOG_DISABLE=1");
  ASSERT_EQ(noRing.status, 0) << noRing.output.substr(0, 2000);
  EXPECT_GT(count(fromRing.output, " state "), 4096);
  for (ToolRun const* other : {&fromTraces, &noRing}) {
    auto differs =
        std::mismatch(fromRing.output.begin(), fromRing.output.end(), other->output.begin(), other->output.end());
    EXPECT_TRUE(differs.first == fromRing.output.end() && differs.second == other->output.end())
        << "the outputs part at: " << std::string(differs.first, fromRing.output.end()).substr(0, 300);
  }
  EXPECT_EQ(count(fromRing.output, " state running\n"), controllers);
}

// --timeline-json: one object a timeline line, in its order, with its time,
// its controller column, and fields that hold what the line says.
TEST_F(SimTool, WritesTheTimelineAsJson) {
  for (char const* board : {"board.json", "system.json"}) {
    SCOPED_TRACE(board);
    auto json = dir / "timeline.json";
    ToolRun r = sim(example(board) + settings() + " --timeline-json " + json.string());
    ASSERT_EQ(r.status, 0) << r.output;
    std::istringstream printed(r.output), written(slurp(json));
    std::string line, record;
    std::getline(printed, line);  // the board's line
    int lines = 0;
    while (std::getline(printed, line) && !line.empty()) {
      ASSERT_TRUE(std::getline(written, record)) << "no object for " << line;
      auto o = nlohmann::ordered_json::parse(record);
      ASSERT_EQ(std::vector<std::string>({"time", "controller", "kind", "fields"}),
                std::vector<std::string>({o.begin().key(), std::next(o.begin()).key(), std::next(o.begin(), 2).key(),
                                          std::next(o.begin(), 3).key()}))
          << record;
      char head[64];
      std::snprintf(head, sizeof head, "%10.3f  %-12s ", o["time"].get<double>(),
                    o["controller"].get<std::string>().c_str());
      EXPECT_EQ(line.rfind(head, 0), 0u) << line << "\n" << record;
      for (auto const& [name, value] : o["fields"].items()) {
        if (value.is_string()) {
          EXPECT_NE(line.find(value.get<std::string>()), std::string::npos) << name << ": " << line;
        }
      }
      ++lines;
    }
    EXPECT_FALSE(std::getline(written, record)) << "an object beyond the timeline: " << record;
    EXPECT_GT(lines, 30);
  }
  auto json = dir / "timeline.json";
  ASSERT_EQ(sim(example("board.json") + settings() + " --for 200 --timeline-json " + json.string()).status, 0);
  std::string text = slurp(json);
  for (
      char const* record : {
          R"({"time":150.0,"controller":"ucd90120-0","kind":"event","fields":{"text":"rail 3 voltage set to 2.6 V"}})",
          R"({"time":192.0756,"controller":"ucd90120-0","kind":"rail","fields":{"rail":3,"hwStatus":"failed","voltage":2.60009765625}})",
          R"({"time":192.0756,"controller":"ucd90120-0","kind":"powerStatus","fields":{"powerStatus":"failed"}})",
          R"(,"controller":"agent","kind":"reloadCause","fields":{"cause":"watchdog","description":"The system rebooted due to a watchdog timeout on the lower card"}})",
      })
    EXPECT_NE(text.find(record), std::string::npos) << record << "\n" << text;
}

// The last line sums the run up; without a reload cause it says why when the
// run can tell: controllers whose fault records are still to be read.
TEST_F(SimTool, EndsWithASummaryLine) {
  struct Case {
    std::string board;
    char const* args;
    char const* summary;
  };
  std::string const late = R"({"controllers": [
    {"name": "a", "type": "ucd9012", "voltageRail": [{"id": 1}]},
    {"name": "b", "type": "ucd9012", "status": false, "chip": {"address": "0x35"}, "voltageRail": [{"id": 1}, {"id": 2}]}]})";
  for (Case const& c : {
           Case{example("out-of-band.json"), " --for 2m",
                "summary: controllers 1 (failed 1); rails 2 (failed 1, ok 1); log records 1 "
                "(HARDWARE_POWERCONTROLLER_BAD_OUTPUT_VOLTAGE 1); reload cause none published (every controller "
                "read its fault records)\n"},
           Case{file("late.json", late).string(), " --for 1m",
                "summary: controllers 2 (no state 1, running 1); rails 3 (ok 1, unknown 2); log records 0; reload "
                "cause none published: 1 of 2 controller(s) still to read their fault records\n"},
           Case{file("empty.json", "{}").string(), " --for 1",
                "summary: controllers 0; rails 0; log records 0; reload cause none published\n"},
       }) {
    SCOPED_TRACE(c.board);
    ToolRun r = sim(c.board + settings() + c.args);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_GE(r.output.size(), std::strlen(c.summary));
    EXPECT_EQ(r.output.substr(r.output.size() - std::strlen(c.summary)), c.summary) << r.output;
  }
}

// A run that takes a while shows how far it has come on standard error while
// that is a terminal, and clears it again; nothing when it is not one.
TEST_F(SimTool, ShowsProgressOnATerminalOnly) {
  if (std::system("command -v script >/dev/null") != 0) GTEST_SKIP() << "no script(1) to give the run a terminal";
  std::string run =
      std::string(RAILMARSHAL_SIM) + " " + example("out-of-band.json") + settings() + " --for 3 --realtime";
  ToolRun terminal = shell("timeout -k 5 60 script -qec '" + run + "' /dev/null");
  ASSERT_EQ(terminal.status, 0) << terminal.output;
  auto shown = terminal.output.find(" of 3 simulated seconds");
  ASSERT_NE(shown, std::string::npos) << terminal.output;
  EXPECT_NE(terminal.output.find("\r\033[K", shown), std::string::npos) << "cleared again";
  ToolRun piped = shell("timeout -k 5 60 " + run);
  ASSERT_EQ(piped.status, 0) << piped.output;
  EXPECT_EQ(piped.output.find("simulated seconds"), std::string::npos) << piped.output;
}

// On the wall clock: a short run takes its duration, not a blink.
TEST_F(SimTool, RunsOnTheWallClockWithRealtime) {
  auto begin = std::chrono::steady_clock::now();
  ToolRun r = sim(example("out-of-band.json") + settings() + " --for 0.5 --realtime");
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_GE(took, 0.45);
  EXPECT_LT(took, 10.0);
  EXPECT_NE(r.output.find("     0.000  agent        loaded and mounted"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("\nat 0.500 s:\n"), std::string::npos) << r.output;
}

TEST_F(SimTool, TraceFileDashIsStandardErrorAndPluginCanBeNamed) {
  ToolRun r = sim(example("out-of-band.json") + settings() + " --for 5 --trace-level 0 --trace-file - --plugin " +
                  RAILMARSHAL_PLUGIN);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find(" 0 ucd9090-0: "), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find(" 5 ucd9090-0: "), std::string::npos) << "only up to the level asked\n" << r.output;
}

// The outputs are written as the run goes: a write that fails ends the run
// there, with the path and the system's reason.
TEST_F(SimTool, AWriteThatFailsEndsTheRun) {
  for (char const* option : {"--bus-log", "--trace-file", "--timeline-json"}) {
    SCOPED_TRACE(option);
    ToolRun r = sim(example("board.json") + settings() + " --for 720h " + option + " /dev/full");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("railmarshal-sim: /dev/full: cannot be written: No space left on device\n"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("\nat "), std::string::npos) << "no final table\n" << r.output;
  }
}

std::string const addressTooLarge = R"({"controllers": [{"name": "a", "type": "ucd9012", "chip": {"address": 300}}]})";

struct Mistake {
  char const* what;
  // BAD stands for a file of `board`, FIFO for a FIFO, DIR for a directory, LOOP
  // for a symbolic link to itself, HIDDEN for a file in a folder that cannot be
  // searched, UNREADABLE for a file that cannot be read
  std::string args;
  int status;
  std::string message;
  std::string board = addressTooLarge;
  std::string absent = {};  // what the output must not hold
};

class SimToolMistake : public SimTool, public ::testing::WithParamInterface<Mistake> {};

// Refused at once: no signal, no hang.
TEST_P(SimToolMistake, IsNamedAndFailsTheRun) {
  auto const& m = GetParam();
  file("bad.json", m.board);
  ASSERT_EQ(mkfifo((dir / "fifo.json").c_str(), 0600), 0);
  fs::create_symlink("loop.json", dir / "loop.json");
  fs::create_directory(dir / "hidden");
  file("hidden/board.json", m.board);
  file("unreadable.json", m.board);
  fs::permissions(dir / "hidden", fs::perms::none);
  fs::permissions(dir / "unreadable.json", fs::perms::none);
  auto expand = [&](std::string text) {
    for (auto [name, path] : {std::pair{"BAD", dir / "bad.json"},
                              {"FIFO", dir / "fifo.json"},
                              {"DIR", dir},
                              {"LOOP", dir / "loop.json"},
                              {"HIDDEN", dir / "hidden/board.json"},
                              {"UNREADABLE", dir / "unreadable.json"}})
      for (auto at = text.find(name); at != std::string::npos; at = text.find(name, at))
        text.replace(at, std::string(name).size(), path.string());
    return text;
  };
  // Root reads past permissions: the tool runs without the capabilities that let it.
  std::string asUser = geteuid() == 0 ? "setpriv --bounding-set -dac_override,-dac_read_search" : "";
  auto begin = std::chrono::steady_clock::now();
  ToolRun r = sim(settings() + " " + expand(m.args), asUser);
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  fs::permissions(dir / "hidden", fs::perms::owner_all);
  EXPECT_EQ(r.status, m.status) << r.output;
  EXPECT_NE(r.output.find(expand(m.message)), std::string::npos) << r.output;
  EXPECT_LT(took, 10.0);
  if (!m.absent.empty()) {
    EXPECT_EQ(r.output.find(m.absent), std::string::npos) << r.output;
  }
  if (m.status == 2) {
    EXPECT_EQ(r.output.find("loaded and mounted"), std::string::npos) << "refused before the run";
  }
  EXPECT_EQ(slurp(dir / "bad.json"), m.board) << "the board file is only read";
}

INSTANTIATE_TEST_SUITE_P(
    Table, SimToolMistake,
    ::testing::Values(
        Mistake{"Help", "--help", 0, "usage: railmarshal-sim BOARD.json"},
        Mistake{"HelpNamesTheTraceLevels", "--help", 0,
                "0 faults, 1 PSoC inputs, 3 values, 5 states, 6 calls, 7 requests, 8 bytes\n"},
        Mistake{"BadBusSpeed", "BAD", 2, "bad.json: buses.b.speedKHz: expected 100 or 400 (kHz), got 200",
                R"({"buses": {"b": {"speedKHz": 200}}, "controllers": [{"name": "a", "type": "psoc", "chip": {"bus": "b"}}]})"},
        Mistake{"HelpNamesTheFilesDirectory", "--help", 0, "where the agent's files go: "},
        Mistake{"FilesInAFile", example("board.json") + " --files BAD", 2, "bad.json: is not a directory"},
        Mistake{"FilesNowhere", example("board.json") + " --files /nonexistent/files", 2,
                "--files /nonexistent/files: cannot be made: No such file or directory"},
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
                "railmarshal-sim: --setting: the agent library exports no setting noSuchSetting; its settings: "
                "kernelPanicBackTraceFile, reloadCauseDebugFile, procKsymlookup\n"},
        Mistake{"ControllerEnumerationValue", "BAD", 2,
                "bad.json: controllers[0].controllerState: expected a value for the configuration attribute "
                "controllerState (unknown, powerOff, powerOn or emergencyShutdown), got \"on\"",
                R"({"controllers": [{"name": "a", "type": "psoc", "controllerState": "on"}]})"},
        Mistake{"RailEnumerationValue", "BAD", 2,
                "bad.json: timeline[0].value: expected a value for the rail attribute marginLevel (nominal, low or "
                "high), got \"up\"",
                R"({"controllers": [{"name": "a", "type": "psoc", "voltageRail": [{"id": 1}]}], "timeline": [{"at": 1,
                "event": "setConfig", "controller": "a", "rail": 1, "attribute": "marginLevel", "value": "up"}]})"},
        Mistake{"ReloadCauseName", "BAD", 2,
                "bad.json: controllers[0].reloadCause.1.cause: expected a reload cause name (unknown, none, powerLoss, "
                "watchdog, reserved4, ",
                R"({"controllers": [{"name": "a", "type": "ucd9012", "reloadCause": {"1": {"cause": "power"}}}]})",
                "systemWatchdog, "},
        Mistake{"RailAttributeWithoutRail", "BAD", 2,
                "bad.json: timeline[0].attribute: marginLevel is a rail attribute: setConfig of it needs \"rail\"",
                R"({"controllers": [{"name": "a", "type": "psoc", "voltageRail": [{"id": 1}]}], "timeline": [{"at": 1,
                "event": "setConfig", "controller": "a", "attribute": "marginLevel", "value": "low"}]})"},
        Mistake{"TraceLevelWithoutTraceFile", example("board.json") + " --trace-level 3", 2,
                "railmarshal-sim: --trace-level without --trace-file"},
        Mistake{"EventBeyondTheRun", "BAD --for 10", 0,
                "railmarshal-sim: warning: the timeline's setRailVoltage at 10.5 s (a) lies beyond --for 10 s: it "
                "does not happen\n",
                R"({"controllers": [{"name": "a", "type": "psoc", "voltageRail": [{"id": 1}]}], "timeline": [
                {"at": 10, "event": "setRailVoltage", "controller": "a", "rail": 1, "volts": 1.1},
                {"at": 10.5, "event": "setRailVoltage", "controller": "a", "rail": 1, "volts": 1.2}]})",
                "at 10 s"},
        Mistake{"NotAPlugin", example("board.json") + " --plugin " + NOT_A_PLUGIN, 1,
                "libkivplatform.so is not an agent plug-in: it has no entry point (rootFactory)\n", addressTooLarge,
                "_ZN"},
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
        // Numbers are plain: no hexadecimal duration, no sign or space before a level.
        Mistake{"HexadecimalDuration", example("board.json") + " --for 0x10", 2,
                "--for: expected a duration such as 90, 90s, 10m or 2h, up to 720h, got \"0x10\""},
        Mistake{"TraceLevelAfterASpace", example("board.json") + " --trace-level ' 5'", 2,
                "--trace-level: expected a level from 0 to 8, got \" 5\""},
        Mistake{"TraceLevelWithPlus", example("board.json") + " --trace-level +5", 2,
                "--trace-level: expected a level from 0 to 8, got \"+5\""},
        Mistake{"EmptyOutputPath", example("board.json") + " --for 1 --bus-log ''", 2,
                "railmarshal-sim: --bus-log: expected a file name, got \"\""},
        Mistake{"HugeNumber", "BAD", 2, "bad.json: top level: expected a number a double can hold, got 2e308", "2e308"},
        Mistake{"HugeVoltage", "BAD", 2,
                "bad.json: controllers[0].voltageRail[0].expectedVoltage: expected a number a double can hold",
                R"({"controllers": [{"name": "a", "type": "psoc", "voltageRail": [{"id": 1,
                "expectedVoltage": 1e400}]}]})"},
        Mistake{"DeepNesting", "BAD", 2, "nested deeper than 16 levels", std::string(100000, '[')},
        Mistake{"Fifo", "FIFO", 2, "fifo.json: is not a regular file; expected a board file"},
        Mistake{"Directory", "DIR", 2, ": is a directory; expected a board file"},
        // The system's reason when the file cannot be read.
        Mistake{"SymlinkLoop", "LOOP", 2, "loop.json: cannot be read: Too many levels of symbolic links"},
        Mistake{"FileInAFolderThatCannotBeSearched", "HIDDEN", 2,
                "hidden/board.json: cannot be read: Permission denied"},
        Mistake{"UnreadableFile", "UNREADABLE", 2, "unreadable.json: cannot be read: Permission denied"},
        Mistake{"ReadError", "/proc/self/mem", 2,
                "railmarshal-sim: /proc/self/mem: cannot be read: Input/output error"},
        Mistake{"LongUnknownKey", "BAD", 2,
                "bad.json: agent." + std::string(57, 'k') + "...: unknown field; expected one of",
                R"({"agent": {")" + std::string(100000, 'k') + R"(": 1}})"},
        Mistake{"KeyNotInUtf8", "BAD", 2,
                "bad.json: agent: not valid JSON at line 1, column 13: expected a text in UTF-8, got byte 0xFF",
                "{\"agent\": {\"\xFF\": 1}}"},
        Mistake{"ValueNotInUtf8", "BAD", 2,
                "bad.json: agent.name: not valid JSON at line 1, column 21: expected a text in UTF-8, got byte 0xC3",
                "{\"agent\": {\"name\": \"\xC3\x28\"}}"},
        Mistake{"ValueCutInsideACharacter", "BAD", 2,
                "bad.json: agent.cell: expected an integer from 0 to 65535, got \"" + std::string(56, 'x') + "...",
                R"({"agent": {"cell": ")" + std::string(59, 'x') + "\xC3\xA9\"}}"},
        Mistake{"CountAboveItsRange", "BAD", 2,
                "bad.json: timeline[0].count: expected an integer from 1 to 1000000, got 1000001",
                R"({"controllers": [{"name": "a", "type": "psoc"}], "timeline": [{"at": 1, "event": "injectFault",
                "controller": "a", "fault": "nack", "count": 1000001}]})"},
        Mistake{"FieldGivenTwice", "BAD", 2,
                "bad.json: controllers[0].name: field given twice, first as \"a\", then as \"b\"",
                R"({"controllers": [{"name": "a", "type": "psoc", "name": "b"}]})"},
        Mistake{"OctalLookingAddress", "BAD", 2,
                "bad.json: controllers[1].chip: address 34 on bus0 is already taken by another device",
                R"({"controllers": [{"name": "a", "type": "psoc", "chip": {"address": "034"}},
                {"name": "b", "type": "psoc", "chip": {"address": 34}}]})"},
        Mistake{"ControllerNameWithSlash", "BAD", 2,
                "bad.json: controllers[0].name: expected a name without \"/\" or control characters, got \"a/b\"",
                R"({"controllers": [{"name": "a/b", "type": "psoc"}]})"},
        Mistake{"ControllerNameWithNewline", "BAD", 2,
                "bad.json: controllers[0].name: expected a name without \"/\" or control characters, got \"a\\nb\"",
                R"({"controllers": [{"name": "a\nb", "type": "psoc"}]})"},
        Mistake{"EventAfterTheLongestRun", "BAD", 2,
                "bad.json: timeline[0].at: expected a time up to 720h (2592000 seconds), got 2592001",
                R"({"controllers": [{"name": "a", "type": "psoc"}], "timeline": [{"at": 2592001,
                "event": "addStatus", "controller": "a"}]})"},
        Mistake{"DiagCommandRange", "BAD", 2, "bad.json: timeline[0].command: expected an integer from 0 to 5, got 99",
                R"({"controllers": [{"name": "a", "type": "psoc"}], "timeline": [{"at": 1,
                "event": "diagCommand", "controller": "a", "command": 99}]})"},
        Mistake{"NoPlugin", example("board.json") + " --plugin /nonexistent.so", 1, "cannot load agent library"},
        Mistake{"UnwritableOutput", example("board.json") + " --for 1 --status-json /nonexistent/dir/s.json", 2,
                "railmarshal-sim: --status-json /nonexistent/dir/s.json: cannot be made: No such file or directory"},
        Mistake{"OutputIsADirectory", example("board.json") + " --bus-log DIR", 2, "--bus-log DIR: is a directory"},
        Mistake{"AgentFileIsADirectory", example("board.json") + " --setting reloadCauseDebugFile=DIR", 2,
                "--setting reloadCauseDebugFile DIR: is a directory"},
        Mistake{"AgentFileNowhere", example("board.json") + " --setting kernelPanicBackTraceFile=/nonexistent/k", 2,
                "--setting kernelPanicBackTraceFile /nonexistent/k: cannot be made: No such file or directory"},
        Mistake{"OneFileForTwoOutputs", example("board.json") + " --bus-log DIR/out --trace-file DIR/./out", 2,
                "--trace-file DIR/./out: is also given for --bus-log"},
        Mistake{"AgentFileAsOutput", example("board.json") + " --status-json DIR/reloadCauseDebugFile", 2,
                "--files DIR/reloadCauseDebugFile: is also given for --status-json"},
        Mistake{"OutputIsTheBoard", "BAD --for 1 --status-json BAD", 2, "--status-json DIR/bad.json: is the board file",
                "{}"},
        Mistake{"DevicesTakeSeveralOutputs",
                example("out-of-band.json") + " --for 1 --bus-log /dev/null " +
                    "--trace-file /dev/null --status-json /dev/null",
                0, "\nat 1.000 s:\n"},
        Mistake{"StatusWriteFails", example("board.json") + " --for 1 --status-json /dev/full", 1,
                "railmarshal-sim: /dev/full: cannot be written: No space left on device"}),
    [](auto const& info) { return std::string(info.param.what); });

// Hostile data from the bus or the timeline that the run survives: it ends
// with its final table and its status file, and they tell what happened.
struct Survival {
  char const* what;
  std::string timeline;                  // events on controllers "ucd" (a UCD90120) and "psoc"
  std::string args;                      // beyond the board and --status-json
  std::vector<std::string> output = {};  // parts of the output
  std::vector<std::string> status = {};  // parts of the status file, written on one line
  std::vector<std::string> traces = {};  // parts of the trace file, up to level 6
};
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
  auto status = dir / "status.json", traces = dir / "traces.txt";
  std::string args = " --status-json " + status.string() + " " + s.args;
  if (!s.traces.empty()) args += " --trace-level 6 --trace-file " + traces.string();
  auto begin = std::chrono::steady_clock::now();
  ToolRun r = sim(board.string() + settings() + args);
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("\ncontroller   type "), std::string::npos) << r.output;
  for (auto const& part : s.output) EXPECT_NE(r.output.find(part), std::string::npos) << part << "\n" << r.output;
  std::string written = nlohmann::json::parse(slurp(status)).dump();
  for (auto const& part : s.status) EXPECT_NE(written.find(part), std::string::npos) << part << "\n" << written;
  std::string traced = slurp(traces);
  for (auto const& part : s.traces) EXPECT_NE(traced.find(part), std::string::npos) << part;
  EXPECT_LT(took, 10.0);
}

// A fault that patches `bytes` into the answers to `command` of `controller`.
std::string patch(char const* controller, char const* command, char const* bytes, int offset = 0) {
  return std::string(R"({ "at": 0, "event": "injectFault", "controller": ")") + controller +
         R"(", "fault": "patchRead", "command": ")" + command + R"(", "bytes": )" + bytes +
         ", \"offset\": " + std::to_string(offset) + " }";
}

// `count` events from `at` on, `step` seconds apart; `rest` holds the fields after "at".
std::string repeated(int count, int at, int step, std::string const& rest) {
  std::string events;
  for (int i = 0; i < count; ++i)
    events += (i ? ", " : "") + std::string(R"({ "at": )") + std::to_string(at + i * step) + ", " + rest + " }";
  return events;
}

std::string const ucdFault =
    R"("event": "addFaultLogEntry", "controller": "ucd", "entry": { "paged": true, "faultType": 0, "page": 0, "milliseconds": 0, "days": 1, "value": 1 })";
std::string const psocFault =
    R"("event": "addFaultLogEntry", "controller": "psoc", "entry": { "rail": 1, "faultType": 1, "inputSnapshot": 0 })";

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
