// One run of railmarshal-sim: the board built, the agent loaded, the event
// loop driven instant by instant, and what happened printed as it happens.
// The run learns of changes as they are made (the state database's
// notifications, the Glintlog ring's new records), so its cost follows what
// happens, not the size of the board.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "BoardFile.h"
#include "Options.h"
#include "Outputs.h"
#include "SimHarness.h"

namespace RailmarshalSim {

class SimRun {
 public:
  // Builds the board; throws what the harness throws.
  SimRun(RailmarshalTest::BoardFile const& board, Options const& options, std::ostream& out);
  ~SimRun();

  // Loads the agent, plays the timeline and prints the final table. Throws
  // AgentBase::AgentLoadError and std::runtime_error for an output file.
  void run();

 private:
  void scheduleTimeline(double start);
  void runUntil(double end);
  void observe();
  void observeTraces();
  void readGlintlog();
  void showState(double time, RailmarshalTest::StateChange const& change);
  void observeStatus();
  void observeControllerStatus(RailmarshalTest::Controller const& c);
  void observeRail(RailmarshalTest::Controller const& c, unsigned id, RailmarshalTest::Rail const& rail);
  void observeResetCauses();
  using Json = nlohmann::ordered_json;
  // One timeline line, printed, and with --timeline-json written as an object
  // of its kind and fields.
  void line(double time, std::string const& who, std::string const& what, char const* kind, Json fields = {});
  void writeTimelineJson();
  void report();
  void summarize();
  void reportBuses();
  void writeBusLog(double time);
  void closeFiles();

  class Progress {
   public:
    Progress(double start, double end);
    ~Progress();
    void show(double time);
    void clear();

   private:
    using Clock = std::chrono::steady_clock;
    static constexpr auto quiet = std::chrono::seconds(2);  // before the first
    static constexpr auto interval = std::chrono::milliseconds(250);
    double start_, end_;
    bool terminal_;
    Clock::time_point next_;
    bool shown_ = false;
  };

  RailmarshalTest::BoardFile const& board_;
  Options const& options_;
  std::ostream& out_;
  std::unique_ptr<RailmarshalTest::SimHarness> harness_;
  int traceFileLevel_;
  std::unique_ptr<OutputFile> traceFile_;  // null for none, or standard error
  std::unique_ptr<OutputFile> busLog_;
  std::unique_ptr<OutputFile> timelineJson_;
  std::string timelinePending_;                                       // its lines of the instant, not yet written
  std::map<std::string, std::vector<Sim::BusLogRecord>> busPending_;  // by bus: transfers still to come
  bool statesFromTraces_ = false;                                     // else from the agent's Glintlog records
  Glintlog::RingBuf const* ring_ = nullptr;                           // the ring read, and how far
  std::uint64_t ringSeen_ = 0;
  std::vector<RailmarshalTest::StateChange> instantStates_;  // read during the instant
  struct Watches;
  std::unique_ptr<Watches> watches_;          // controllers changed during the instant
  std::uint64_t databaseSeen_ = 0;            // the state database's change count last looked at
  std::map<std::string, std::string> state_;  // last state of each controller
  std::map<std::string, Hardware::PowerController::PowerStatus> power_;
  struct RailSeen {
    Environment::Power::HwStatus hwStatus = Environment::Power::HwStatus::unknown;
    Environment::Power::MarginLevel marginLevel = Environment::Power::MarginLevel::nominal;
  };
  std::map<std::string, RailSeen> rails_;      // by environment rail name
  std::map<std::string, Kiv::U32> diagEpoch_;  // by controller and diagnostics entry
  std::set<std::string> causes_;               // published reset causes, by name
  std::set<std::string> faultRecordsRead_;     // controllers whose fault records were read
  std::map<std::string, int> logCounts_;       // log records by name
  std::optional<Progress> progress_;           // while the loop runs
};

}  // namespace RailmarshalSim
