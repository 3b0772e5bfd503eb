// railmarshal-sim as a user runs it: the bundled boards, its output files,
// and the exit status and message of every kind of mistake.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct ToolRun {
  int status;
  std::string output;  // standard output and error
};

ToolRun sim(std::string const& args) {
  std::string cmd = std::string(RAILMARSHAL_SIM) + " " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return {-1, "popen failed"};
  std::string out;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  int st = pclose(p);
  return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, out};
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
  // Keeps the agent's files out of /var/tmp.
  std::string settings() const {
    std::string s;
    for (char const* name : {"reloadCauseDebugFile", "kernelPanicBackTraceFile", "procKsymlookup"})
      s += std::string(" --setting ") + name + "=" + (dir / name).string();
    return s;
  }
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
  auto at = r.output.find("bus smbus-3  100 kHz: ");
  ASSERT_NE(at, std::string::npos) << r.output;
  char const* format = "bus smbus-3 100 kHz: %llu transactions, %llu bytes, busy %lf s (%lf %%)";
  ASSERT_EQ(std::sscanf(r.output.c_str() + at, format, &transactions, &bytes, &busy, &percent), 4)
      << r.output.substr(at);
  EXPECT_GT(transactions, 0u);
  EXPECT_NEAR(busy, 9.0 * bytes / 100000.0, 0.2 * busy) << "nine bit times a byte, plus framing";
  EXPECT_NEAR(percent, 100.0 * busy / 600.0, 0.001);

  auto dump = nlohmann::json::parse(slurp(status));
  ASSERT_TRUE(dump.contains("hardware/cell/3/powercontroller/config/ucd90120"));
  EXPECT_EQ(dump["hardware/cell/3/powercontroller/config/ucd90120"]["type"], "Hardware::Ucd9012::Config");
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
}

TEST_F(SimTool, RunsTheSystemExampleAfterItsSwitchover) {
  ToolRun r = sim(example("system.json") + settings() + " --for 30");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("     5.000  board        switchover stage CardPowerAgents reached"), std::string::npos)
      << r.output;
  auto first = r.output.find("sys-ucd90160 state");
  ASSERT_NE(first, std::string::npos) << r.output;
  EXPECT_EQ(r.output.substr(first - 12, 10), "     5.000") << "nothing starts before the stage\n" << r.output;
}

TEST_F(SimTool, WritesTraceLinesUpToTheLevelAsked) {
  auto trace = file("trace.txt");
  ToolRun r =
      sim(example("out-of-band.json") + settings() + " --for 20 --trace-level 3 --trace-file " + trace.string());
  ASSERT_EQ(r.status, 0) << r.output;
  std::istringstream lines(slurp(trace));
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    double time = -1;
    int level = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "%lf %d", &time, &level), 2) << line;
    EXPECT_LE(level, 3) << line;
    ++count;
  }
  EXPECT_GT(count, 0);
  // The timeline still shows state changes, traced at a level above the file's.
  EXPECT_NE(r.output.find("ucd9090-0    state failed"), std::string::npos) << r.output;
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

struct Mistake {
  char const* what;
  std::string args;
  int status;
  std::string message;
};

class SimToolMistake : public SimTool, public ::testing::WithParamInterface<Mistake> {};

TEST_P(SimToolMistake, IsNamedAndFailsTheRun) {
  auto const& m = GetParam();
  file("bad.json", R"({"controllers": [{"name": "a", "type": "ucd9012", "chip": {"address": 300}}]})");
  std::string args = m.args;
  auto at = args.find("BAD");
  if (at != std::string::npos) args.replace(at, 3, (dir / "bad.json").string());
  ToolRun r = sim(settings() + " " + args);
  EXPECT_EQ(r.status, m.status) << r.output;
  EXPECT_NE(r.output.find(m.message), std::string::npos) << r.output;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SimToolMistake,
    ::testing::Values(
        Mistake{"Help", "--help", 0, "usage: railmarshal-sim BOARD.json"},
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
        Mistake{"BadSetting", example("board.json") + " --setting noSuchSetting=1", 1,
                "the agent library exports no setting noSuchSetting"},
        Mistake{"NoPlugin", example("board.json") + " --plugin /nonexistent.so", 1, "cannot load agent library"},
        Mistake{"UnwritableOutput", example("board.json") + " --for 1 --status-json /nonexistent/dir/s.json", 1,
                "/nonexistent/dir/s.json: cannot be written"}),
    [](auto const& info) { return std::string(info.param.what); });

}  // namespace
