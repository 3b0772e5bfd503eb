// End-to-end harness: the agent plug-in on a simulated board, in virtual time.
//
// One SimHarness per test (or per tool run). Constructing it gives a fresh
// process state: an empty state database, no switchover stage reached, trace
// capture on at the chosen level (default 8) with no lines kept, no log
// records, policy or observer, virtual time (not real time), no Glintlog
// trace file, a new Sim::Board installed as the SMBus
// back-end, and the controller and environment directories published at the
// paths the agent mounts, so that entries can be made before the agent
// starts. Destroying it stops and unloads the agent and leaves the process
// clean for the next.
//
//   SimHarness h;                                   // the system instance
//   ControllerPlan plan;
//   plan.name = "ucd0";                             // a UCD90120 at bus0 0x34
//   plan.rails = {{1, 1.0}, {2, 3.3}};              // rail id, expected volts
//   auto& c = h.addController(plan);                // configuration, chip, status
//   h.start();                                      // loads the agent, mounts
//   h.reachSwitchover();                            // the system instance waits for it
//   h.runFor(120);                                  // virtual seconds
//   EXPECT_EQ(c.rail(1).status->hwStatus(), Environment::Power::HwStatus::ok);
//   EXPECT_TRUE(h.traced("ucd0: state has changed to running"));
//
// A cell instance: SimHarness h(AgentPlan::cell(3)). Entries may be added or
// removed while the agent runs (addController, addStatus, removeController);
// chips are reached through Controller (ucd, psoc, chipRail, eeprom) and
// their faults through chip().faults(). Board files (BoardFile.h) build on
// this harness.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "AgentBase/AgentHost.h"
#include "Environment/Power.h"
#include "Fru/Gpo.h"
#include "Glintlog/Glintlog.h"
#include "Hardware/Gpio/Pin.h"
#include "Hardware/Ucd9012/Config.h"
#include "Kiv/Dir.h"
#include "Kiv/Log.h"
#include "Kiv/Trace.h"
#include "ResetCauseSm/ResetCauseMounter.h"
#include "Sim/Board.h"
#include "Sim/Eeprom.h"
#include "Sim/PsocChip.h"
#include "Sim/UcdChip.h"

namespace RailmarshalTest {

// The libRailmarshal.so of this build.
std::string defaultPluginPath();

// The switchover stage at which the system instance starts its controllers.
inline constexpr char const* switchoverStage = "CardPowerAgents";

class Controller;

// A setting the plug-in does not export.
class UnknownSetting : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// What the platform gives the agent instance.
struct AgentPlan {
  std::string name = "Railmarshal";               // the root entity's name
  std::string korvelName = "Railmarshal-system";  // containing "system": the system instance
  unsigned cellId = 1;
  std::map<std::string, std::string> extraArgs;
  // Points the plug-in's file settings (kernelPanicBackTraceFile,
  // reloadCauseDebugFile, procKsymlookup) into a fresh temporary directory of
  // the harness, removed with it, so runs never touch the machine's /var/tmp.
  // The tool turns it off to behave as the platform does.
  bool sandboxFiles = true;

  bool system() const { return korvelName.find("system") != std::string::npos; }
  static AgentPlan cell(unsigned cellId) {
    AgentPlan a;
    a.korvelName = "Railmarshal-cell";
    a.cellId = cellId;
    return a;
  }
};

// The configuration subtype, which picks the agent's model helper.
enum class ControllerKind { ucd9012, ucd90320, psoc };

// What a kind brings: its name in board files and the tool's table, its
// configuration type (made, and published in its model collection), and its
// chip: a UCD chip of the named model by default, or a PSoC chip without one.
struct ControllerKindInfo {
  ControllerKind kind;
  char const* name;
  Kiv::Ptr<Hardware::Ucd9012::ControllerConfig> (*newConfig)(Kiv::Name const& name);
  void (*publish)(Hardware::Ucd9012::Config& config, Kiv::Name const& name,
                  Kiv::Ptr<Hardware::Ucd9012::ControllerConfig> const& controller);
  char const* defaultChipModel;
  bool psocChip() const { return defaultChipModel == nullptr; }
};
ControllerKindInfo const& kindInfo(ControllerKind kind);
// The kind of a name; null for a name no kind has.
ControllerKindInfo const* kindNamed(std::string const& name);
// The names of every kind: "\"a\", \"b\" or \"c\"".
std::string kindNames();

struct RailPlan {
  RailPlan() = default;
  RailPlan(unsigned railId, double expected) : id(railId), expectedVoltage(expected) {}

  unsigned id = 1;  // the rail configuration's id; the chip page is id - 1
  double expectedVoltage = 1.0;
  std::string name;  // environment rail name; default "<controller>-rail<id>"
  std::string description;
  int exponent = -12;               // LINEAR16 exponent of the chip's VOUT_MODE
  std::optional<double> chipVolts;  // what the chip delivers; default the expected voltage
};

struct ControllerPlan {
  std::string name;
  ControllerKind kind = ControllerKind::ucd9012;
  // DEVICE_ID model of a UCD chip; empty: UCD90120, or UCD90320 for that kind.
  // Also the configuration's modelName unless modelName is set ("Psoc" for a
  // PSoC controller: the agent tells one by those letters).
  std::string chipModel;
  std::string modelName;
  std::string bus = "bus0";
  unsigned address = 0x34;
  std::vector<RailPlan> rails;
  bool configReady = true;
  Hardware::PowerController::ControllerState controllerState = Hardware::PowerController::ControllerState::powerOn;
  bool autoStartPowerProgram = false;
  bool shutdownEnabled = false;
  bool withStatus = true;                            // create the status entry at once
  bool resetPin = false;                             // reset pin output and read-back
  std::optional<unsigned> kernelPanicEepromAddress;  // an EEPROM on the same bus
  std::size_t psocPages = 0;                         // PSoC chip pages; default: enough for the rails
  // Runs once the chip, rails, pins and EEPROM are built and before the
  // configuration is published: further configuration and chip set-up.
  std::function<void(Controller&)> prepare;
};

// The state-database and board objects of one rail.
struct Rail {
  Kiv::Ptr<Hardware::Ucd9012::VoltageRailConfig> config;
  Kiv::Ptr<Environment::Power::VoltageRailConfig> envConfig;
  Kiv::Ptr<Environment::Power::VoltageRailStatus> status;
};

// One controller: its configuration, status entry, chip and side devices.
class Controller {
 public:
  Kiv::Name name;
  ControllerKind kind = ControllerKind::ucd9012;
  Kiv::Ptr<Hardware::Ucd9012::ControllerConfig> config;
  Kiv::Ptr<Hardware::Ucd9012::ControllerStatus> status;  // null until the entry exists
  std::shared_ptr<Sim::UcdChip> ucd;                     // UCD kinds
  std::shared_ptr<Sim::PsocChip> psoc;                   // PSoC kind
  std::shared_ptr<Sim::Eeprom> eeprom;                   // the kernel-panic EEPROM, if any
  unsigned eepromAddress = 0;                            // on the controller's bus
  Kiv::Ptr<Hardware::Gpio::PinConfig> resetPinConfig;
  Kiv::Ptr<Hardware::Gpio::PinStatus> resetPinStatus;
  Kiv::Ptr<Fru::Gpo> eepromWriteProtect;
  std::map<unsigned, Rail> rails;  // by rail id
  std::string bus;
  unsigned address = 0;

  Sim::PmbusChip& chip() const;
  Rail const& rail(unsigned id) const;
  // The chip page of a rail (rail id - 1).
  Sim::Rail& chipRail(unsigned id) const;

 private:
  friend class SimHarness;
  Kiv::Ptr<Kiv::PtrInterface> wpFollower_;  // keeps the EEPROM's protection on the Gpo's level
};

// A state change of a controller as the agent recorded it.
struct StateChange {
  double time;  // virtual time; negative when only the Glintlog record told it
  std::string controller;
  std::string state;
};

class SimHarness {
 public:
  explicit SimHarness(AgentPlan agent = {}, int traceLevel = 8);
  ~SimHarness();
  SimHarness(SimHarness const&) = delete;
  SimHarness& operator=(SimHarness const&) = delete;

  AgentPlan const& agentPlan() const { return agent_; }
  bool system() const { return agent_.system(); }
  std::string configPath() const;  // the controller configuration directory's path
  std::string statusPath() const;
  static constexpr char const* envConfigPath = "environment/power/config";
  static constexpr char const* envStatusPath = "environment/power/status";
  static constexpr char const* gpioConfigPath = "hardware/gpio/config";

  Kiv::Ptr<Hardware::Ucd9012::Config> const& config() const { return config_; }
  Kiv::Ptr<Hardware::Ucd9012::Status> const& status() const { return status_; }
  Kiv::Ptr<Environment::Power::Config> const& envConfig() const { return envConfig_; }
  Kiv::Ptr<Environment::Power::Status> const& envStatus() const { return envStatus_; }
  Kiv::Ptr<Kiv::Dir> const& gpioDir() const { return gpioDir_; }
  Sim::Board& board() const { return *board_; }

  // Builds the chip, its bus descriptor, rails, pins and EEPROM, then the
  // configuration and, when asked, the status entry. A rail whose page the
  // chip lacks (id 0, or beyond the model's pages) is configured all the same;
  // the chip refuses its transfers. Throws std::invalid_argument, having built
  // nothing, for a name in use, an unknown UCD model, a rail id above 255 or
  // repeated, or a bus address taken by another device.
  Controller& addController(ControllerPlan const& plan);
  Controller& controller(std::string const& name);
  Controller const* findController(std::string const& name) const;
  std::map<std::string, std::unique_ptr<Controller>> const& controllers() const { return controllers_; }
  // Creates the controller's status entry (a late status entry).
  void addStatus(std::string const& name);
  // Removes the configuration, status entry, rails, pins and chip.
  void removeController(std::string const& name);

  // Loads the plug-in as the platform does and runs the loop until its mounts
  // completed. Throws AgentBase::AgentLoadError.
  void start(std::string const& pluginPath = defaultPluginPath());
  bool started() const { return host_ && host_->agent(); }
  Kiv::Ptr<AgentBase::CAgent> agent() const;
  // Stops and unloads the agent; the state database stays.
  void stop();
  void reachSwitchover() const;
  // Sets one of the plug-in's exported text settings (procKsymlookup,
  // reloadCauseDebugFile, kernelPanicBackTraceFile) for this run.
  // Before start() it takes effect as the library is loaded, before doInit;
  // the library's own value is restored when the agent stops. Throws
  // UnknownSetting for a name the library does not export.
  void settingIs(std::string const& name, std::string const& value);
  // A file in the harness's own temporary directory (see AgentPlan::sandboxFiles);
  // the file settings default to the file of the setting's name there.
  std::string sandboxFile(std::string const& name) const;

  // Virtual time.
  static double now();
  static void runFor(double seconds);
  static void runUntil(double time);

  // Observations.
  static std::vector<Kiv::TraceLine> const& traces();
  // Texts of captured trace lines that contain `part`.
  static std::vector<std::string> traceTexts(std::string const& part = "");
  static bool traced(std::string const& part);
  // The newest log records (Kiv::logRecordsKept of them at most).
  static std::deque<Kiv::LogRecord> const& logs();
  static std::vector<std::string> logNames();
  static std::vector<Glintlog::Record> glintlogRecords();
  // Every controller state change seen in the traces (": state has changed to ")
  // or, when the traces lack it, in the Glintlog records.
  static std::vector<StateChange> stateChanges();
  // The state change a trace line or a Glintlog record tells, if any.
  static std::optional<StateChange> stateChange(Kiv::TraceLine const& line);
  static std::optional<StateChange> stateChange(Glintlog::Record const& record);
  void busLogEnabledIs(bool on);  // every bus, present and future
  // Transfers of every bus in time order, and as text lines.
  std::vector<Sim::BusLogRecord> busLog() const;
  std::vector<std::string> busLogLines() const;
  static std::string dumpJson(int indent = 2);
  // The reset causes published in the state database, by cause name.
  static std::map<std::string, Kiv::Ptr<ResetCauseSm::ResetCause>> resetCauses();

 private:
  void reset();
  void publishDirectories();
  void check(ControllerPlan const& plan) const;
  void buildChip(Controller& c, ControllerPlan const& plan);
  void buildRails(Controller& c, ControllerPlan const& plan);
  void buildPins(Controller& c);
  void buildEeprom(Controller& c, unsigned address);
  Kiv::Ptr<Hardware::Ucd9012::ControllerConfig> newConfig(ControllerPlan const& plan, std::string const& model) const;
  void publishConfig(Controller& c) const;

  AgentPlan agent_;
  std::shared_ptr<Sim::Board> board_;
  bool busLogEnabled_ = false;
  Kiv::Ptr<Hardware::Ucd9012::Config> config_;
  Kiv::Ptr<Hardware::Ucd9012::Status> status_;
  Kiv::Ptr<Environment::Power::Config> envConfig_;
  Kiv::Ptr<Environment::Power::Status> envStatus_;
  Kiv::Ptr<Kiv::Dir> gpioDir_;
  std::map<std::string, std::unique_ptr<Controller>> controllers_;
  void makeSandbox();
  void applySettings();
  void restoreSettings();

  std::unique_ptr<AgentBase::AgentHost> host_;
  std::string sandbox_;  // the temporary directory, when sandboxFiles
  std::map<std::string, std::string> settings_;
  std::map<char**, char*> settingDefaults_;  // the library's values, while replaced
};

}  // namespace RailmarshalTest
