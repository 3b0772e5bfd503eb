/*
 * Runs the agent on the simulated board and prints a timeline of what changes. The constructor
 * sets up the harness, the output files and the watches; run() loads the plug-in, schedules the
 * board's events and steps the event loop one instant at a time. While an instant's events run,
 * Watches marks controllers and readGlintlog queues state changes. observe() then compares the
 * marked controllers with what was last shown and prints the differences through line(). The maps
 * filled on the way also feed the closing report and summary.
 */
#include "SimRun.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include <unistd.h>

#include "Kiv/Clock.h"
#include "Kiv/Reactor.h"
#include "Korvel/Database.h"

namespace RailmarshalSim {

namespace {

using RailmarshalTest::Controller;

constexpr int defaultTraceLevel = 5;
// Below level 0, so statesFromTraces_ stays false unless the constructor raises the level.
constexpr int noTraces = -1;
// State changes are traced at this level.
constexpr int stateTraceLevel = 5;
// A controller enters this state when its fault-record reader has reported.
constexpr char const* faultRecordsReadState = "waitForControllerConfigState";

std::string volts(double v) {
  std::ostringstream s;
  s << std::fixed << std::setprecision(3) << v << " V";
  return s.str();
}

std::string orDash(std::string const& s) { return s.empty() ? "-" : s; }

// " (a 2, b 1)": counts by name; empty for none.
std::string counts(std::map<std::string, int> const& byName) {
  std::string text;
  for (auto const& [name, n] : byName) text += (text.empty() ? " (" : ", ") + name + " " + std::to_string(n);
  return text.empty() ? "" : text + ")";
}

}  // namespace

// Marks a controller for a look at the end of the instant whenever something
// the timeline shows of it changes: its configuration entry coming or going,
// its status entry, power status, diagnostics results and rails.
struct SimRun::Watches {
  using Config = Hardware::Ucd9012::Config;
  using Status = Hardware::Ucd9012::Status;
  using ControllerStatus = Hardware::Ucd9012::ControllerStatus;
  using DiagStatus = Hardware::Ucd9012::Ucd9012DiagStatus;
  using RailStatus = Environment::Power::VoltageRailStatus;

  struct ConfigDir : Kiv::Reactor<Config::NotifieeConst, Watches> {
    using Reactor::Reactor;
    void onController(Kiv::Name n) override { owner()->configChanged(n); }
  };
  struct StatusDir : Kiv::Reactor<Status::NotifieeConst, Watches> {
    using Reactor::Reactor;
    void onController(Kiv::Name n) override { owner()->statusChanged(n); }
  };
  // The reactors below report for one controller, by name.
  template <class N>
  struct Of : Kiv::Reactor<N, Watches> {
    Of(Kiv::Ptr<typename N::Notifier const> const& n, Watches* w, Kiv::Name c)
        : Kiv::Reactor<N, Watches>(n, w), controller(std::move(c)) {}
    // Only marks: the look itself waits for observeStatus, so several changes in one instant are
    // reported once, with the values they ended on.
    void changed() const { this->owner()->changed.insert(controller); }
    Kiv::Name controller;
  };
  struct OnStatus : Of<ControllerStatus::NotifieeConst> {
    using Of::Of;
    void onPowerStatus() override { changed(); }
    void onDiagStatus(Kiv::Name key) override { owner()->diagChanged(controller, key); }
  };
  struct OnDiag : Of<DiagStatus::NotifieeConst> {
    using Of::Of;
    void onEpoch() override { changed(); }
  };
  struct OnRail : Of<RailStatus::NotifieeConst> {
    using Of::Of;
    void onHwStatus() override { changed(); }
    void onMarginLevel() override { changed(); }
  };
  struct Controller {
    Kiv::Ptr<OnStatus> status;
    std::map<Kiv::Name, Kiv::Ptr<OnDiag>> diags;
    std::vector<Kiv::Ptr<OnRail>> rails;
  };

  explicit Watches(RailmarshalTest::SimHarness& h)
      : harness(h), config(Kiv::makeReactor<ConfigDir>(h.config(), this)), status(Kiv::makeReactor<StatusDir>(h.status(), this)) {}

  // A configuration entry published or removed: the controller joins or leaves.
  void configChanged(Kiv::Name const& name) {
    // Starts over: the old reactors go first, and new ones are made only if the harness knows the
    // controller and its configuration entry is there, so a removal stops at the check below.
    controllers.erase(name);
    changed.insert(name);
    auto const* c = harness.findController(name);
    if (!c || !harness.config()->controller(name)) return;
    Controller& w = controllers[name];
    for (auto const& [id, rail] : c->rails) w.rails.push_back(Kiv::makeReactor<OnRail>(rail.status, this, name));
    // Needs the entry just added to controllers, and picks up a status entry that came before the
    // configuration.
    statusChanged(name);
  }
  void statusChanged(Kiv::Name const& name) {
    changed.insert(name);
    auto it = controllers.find(name);
    if (it == controllers.end()) return;
    Controller& w = it->second;
    // The old reactors watch an entry that may be gone or replaced, so they are dropped before the
    // current one is looked up.
    w.diags.clear();
    w.status = nullptr;
    auto entry = harness.status()->controller(name);
    if (!entry) return;
    w.status = Kiv::makeReactor<OnStatus>(entry, this, name);
    // diagChanged returns early while w.status is null, so this has to follow the assignment
    // above.
    for (auto const& [key, diag] : entry->diagStatus()) diagChanged(name, key);
  }
  void diagChanged(Kiv::Name const& name, Kiv::Name const& key) {
    changed.insert(name);
    auto it = controllers.find(name);
    if (it == controllers.end() || !it->second.status) return;
    auto& diags = it->second.diags;
    // The result may have been added, replaced or removed; in each case the map ends with a
    // reactor for the current one, or with none.
    diags.erase(key);
    if (auto diag = it->second.status->watched()->diagStatus(key)) diags[key] = Kiv::makeReactor<OnDiag>(diag, this, name);
  }

  RailmarshalTest::SimHarness& harness;
  std::set<std::string> changed;  // controllers to look at, in name order
  std::map<Kiv::Name, Controller> controllers;
  // Declared after the set and the map that their callbacks change, so these two are made last and
  // destroyed first.
  Kiv::Ptr<ConfigDir> config;
  Kiv::Ptr<StatusDir> status;
};

SimRun::SimRun(RailmarshalTest::BoardFile const& board, Options const& options, std::ostream& out)
    : board_(board), options_(options), out_(out), traceFileLevel_(options.traceLevel.value_or(defaultTraceLevel)) {
  auto agent = board.agent;
  agent.filesDir = options.filesDir;
  // The state changes come from the Glintlog ring, unless the agent keeps
  // none, or the trace lines go to standard error beside the timeline, whose
  // state lines then follow their trace lines.
  int traceLevel = options.traceFile.empty() ? noTraces : traceFileLevel_;
  if (std::getenv("GLINTLOG_DISABLE") || options.traceFile == "-") traceLevel = std::max(traceLevel, stateTraceLevel);
  // For example, --trace-file FILE at level 3 gives 3, so states come from the ring. With "-" at
  // level 3 the harness level is raised to 5 and states come from the traces, while
  // traceFileLevel_ stays 3 and keeps the extra lines out of the output.
  statesFromTraces_ = traceLevel >= stateTraceLevel;
  harness_ = std::make_unique<RailmarshalTest::SimHarness>(agent, traceLevel);
  if (!options.busLog.empty()) {
    harness_->busLogEnabledIs(true);
    busLog_ = std::make_unique<OutputFile>(options.busLog);
  }
  if (!options.timelineJson.empty()) timelineJson_ = std::make_unique<OutputFile>(options.timelineJson);
  if (!options.traceFile.empty() && options.traceFile != "-")
    traceFile_ = std::make_unique<OutputFile>(options.traceFile);
  // Made before the board is built, so that entries published from then on can be seen; it keeps a
  // reference to the harness, which has to exist first.
  watches_ = std::make_unique<Watches>(*harness_);
  RailmarshalTest::buildBoard(board, *harness_);
  Kiv::logObserverIs([this](Kiv::LogRecord const& r) {
    ++logCounts_[r.name];
    line(r.time, "log", r.name + ": " + r.text, "log", {{"name", r.name}, {"text", r.text}});
  });
}

// The observer holds this object's address, so it is removed before the members are destroyed; a
// record logged during teardown would otherwise reach a dead object.
SimRun::~SimRun() { Kiv::logObserverIs(nullptr); }

void SimRun::run() {
  auto const& a = board_.agent;
  out_ << "board " << board_.path << ": agent " << a.name << " (" << a.korvelName << ", "
       << (a.system() ? "system instance" : "cell instance, cell " + std::to_string(a.cellId)) << "), "
       << board_.controllers.size() << " controller(s)\n";
  if (options_.realtime) Kiv::eventLoop().realtimeIs(true);
  // The timeline's events and the end of the run are counted from here, so simulated time spent
  // loading the plug-in is part of the duration.
  double start = harness_->now();
  line(start, "agent", "files in " + options_.filesDir, "files", {{"directory", options_.filesDir}});
  for (auto const& [name, value] : options_.settings) harness_->settingIs(name, value);
  harness_->start(options_.plugin.empty() ? RailmarshalTest::defaultPluginPath() : options_.plugin);
  readGlintlog();
  line(harness_->now(), "agent", "loaded and mounted", "loaded");
  if (a.system() && !board_.reachesSwitchover()) {
    harness_->reachSwitchover();
    readGlintlog();
    line(harness_->now(), "agent", std::string("switchover stage ") + RailmarshalTest::switchoverStage + " reached",
         "switchover", {{"stage", RailmarshalTest::switchoverStage}});
  }
  scheduleTimeline(start);
  observe();
  runUntil(start + options_.duration);
  // Transfers dated past the end are still waiting in busPending_; infinity lets them out.
  writeBusLog(Kiv::kInfinity);
  report();
  summarize();
  closeFiles();
  // Stopped last, because the report, the summary and the JSON dump all read the harness.
  harness_->stop();
}

void SimRun::scheduleTimeline(double start) {
  // The callback keeps a reference to the entry, so the timeline must stay unchanged until the run
  // is over. The event's line is printed before apply(), which puts it ahead of log records that
  // apply() causes; an empty note adds no second line.
  for (auto const& e : board_.timeline)
    Kiv::eventLoop().schedule(start + e.at, [this, &e] {
      std::string who = e.controller.empty() ? "board" : e.controller;
      std::string prefix = e.controller.empty() ? "" : "board: ";
      line(harness_->now(), who, prefix + e.text, "event", {{"text", e.text}});
      std::string note = e.apply(*harness_);
      if (!note.empty()) line(harness_->now(), who, prefix + note, "eventNote", {{"text", note}});
    });
}

// One instant at a time, so that everything observed carries its time; the
// ring is read after every event, before it could wrap.
void SimRun::runUntil(double end) {
  auto& loop = Kiv::eventLoop();
  progress_.emplace(loop.now(), end);
  while (loop.now() < end) {
    // An event after the end must not carry the run past it: with the next one at 12.5 and the end
    // at 12, this instant is 12.
    double instant = std::min(loop.nextTime(), end);
    while (loop.runNext(instant)) readGlintlog();
    // The inner loop runs what is due; this brings the clock to the instant even when nothing was,
    // as can happen at the end of the run.
    loop.runUntil(instant);
    observe();
    progress_->show(loop.now());
  }
  // The destructor wipes the progress text before the report is printed.
  progress_.reset();
}

// Standard error shows how far a run has come once it has taken a while, as
// long as it is a terminal; a line of the timeline or a trace line there
// first clears it.
SimRun::Progress::Progress(double start, double end)
    : start_(start), end_(end), terminal_(::isatty(STDERR_FILENO) == 1), next_(Clock::now() + quiet) {}

SimRun::Progress::~Progress() { clear(); }

void SimRun::Progress::show(double time) {
  if (!terminal_ || Clock::now() < next_) return;
  // Limited by the wall clock, since virtual time can leap. The "\r" below rewrites the line in
  // place; a run from 5 to 605 shows "120 of 600 simulated seconds" at time 125.
  next_ = Clock::now() + interval;
  std::fprintf(stderr, "\r%.0f of %.0f simulated seconds", time - start_, end_ - start_);
  shown_ = true;
}

void SimRun::Progress::clear() {
  if (shown_) std::fputs("\r\033[K", stderr);
  shown_ = false;
}

// The calls set the order of lines within an instant: states first, then power, diagnostics and
// rails, then reload causes. The JSON queue is written at the start, so lines printed below reach
// the file at the next call or in closeFiles.
void SimRun::observe() {
  writeTimelineJson();
  observeTraces();
  writeBusLog(harness_->now());
  for (auto const& change : instantStates_) showState(harness_->now(), change);
  instantStates_.clear();
  observeStatus();
  observeResetCauses();
}

void SimRun::observeTraces() {
  for (auto const& l : Kiv::traceLines()) {
    if (l.level <= traceFileLevel_ && !options_.traceFile.empty()) {
      char head[48];
      std::snprintf(head, sizeof head, "%12.6f %d ", l.time, l.level);
      std::string text = head + l.text + '\n';
      if (traceFile_) {
        traceFile_->write(text);
      } else {
        if (progress_) progress_->clear();
        std::cerr << text;
      }
    }
    if (!statesFromTraces_) continue;
    if (auto change = RailmarshalTest::SimHarness::stateChange(l)) showState(l.time, *change);
  }
  Kiv::traceLinesClear();
}

// The state records the agent added to its Glintlog ring since the last look.
void SimRun::readGlintlog() {
  auto* file = Glintlog::theTraceFile;
  auto const* ring = file ? file->ringBuf() : nullptr;
  if (!ring || statesFromTraces_) return;
  // A smaller sequence number gives away a new ring at the old one's address; reading then starts
  // over at 0.
  if (ring != ring_ || ring->nextSeq() < ringSeen_) ringSeen_ = 0;  // a new trace file
  ring_ = ring;
  if (ring->nextSeq() == ringSeen_) return;
  // Queued without a time; observe() gives them that of the instant they came in.
  for (auto const& r : ring->recordsSince(ringSeen_))
    if (auto change = RailmarshalTest::SimHarness::stateChange(r)) instantStates_.push_back(*change);
  ringSeen_ = ring->nextSeq();
}

void SimRun::showState(double time, RailmarshalTest::StateChange const& change) {
  state_[change.controller] = change.state;
  // Kept for the whole run, even once the controller has left the state; summarize() counts the
  // controllers missing from this set.
  if (change.state == faultRecordsReadState) faultRecordsRead_.insert(change.controller);
  line(time, change.controller, "state " + change.state, "state", {{"state", change.state}});
}

void SimRun::observeStatus() {
  // A mark only says that something may have changed; the calls below compare with what was last
  // shown and stay silent when it is the same. A controller without a status entry still has its
  // rails looked at.
  for (auto const& name : watches_->changed) {
    auto const* c = harness_->findController(name);
    if (!c) continue;
    if (c->status) observeControllerStatus(*c);
    for (auto const& [id, rail] : c->rails) observeRail(*c, id, rail);
  }
  watches_->changed.clear();
}

void SimRun::observeControllerStatus(Controller const& c) {
  auto p = c.status->powerStatus();
  auto seen = power_.find(c.name);
  // On a first look, unknown gets no line; later, a change back to unknown is printed like the
  // others.
  if (seen == power_.end() ? p != Hardware::PowerController::PowerStatus::unknown : seen->second != p)
    line(harness_->now(), c.name, std::string("power status ") + kivEnumName(p), "powerStatus",
         {{"powerStatus", kivEnumName(p)}});
  power_[c.name] = p;
  // A diagnostics result is complete when its epoch changes.
  for (auto const& [key, diag] : c.status->diagStatus()) {
    // A key not seen before starts at epoch 0, so a result still at 0 gives no line.
    auto& epoch = diagEpoch_[c.name + "/" + key];
    if (diag->epoch() == epoch) continue;
    epoch = diag->epoch();
    std::string data = diag->data();
    std::replace(data.begin(), data.end(), '\n', ' ');
    line(harness_->now(), c.name,
         "diagnostics " + std::string(kivEnumName(diag->result())) + ", epoch " + std::to_string(epoch) +
             (data.empty() ? "" : ": " + data),
         "diagnostics", {{"result", kivEnumName(diag->result())}, {"epoch", epoch}, {"data", data}});
  }
}

void SimRun::observeRail(Controller const& c, unsigned id, RailmarshalTest::Rail const& rail) {
  // A rail seen for the first time is compared with default values, so only what differs from them
  // is printed. Voltage is quoted but not compared: a drift without a change of hwStatus gives no
  // line.
  auto& seen = rails_[rail.status->name()];
  std::string what = "rail " + std::to_string(id) + " ";
  if (rail.status->hwStatus() != seen.hwStatus)
    line(harness_->now(), c.name, what + kivEnumName(rail.status->hwStatus()) + " at " + volts(rail.status->voltage()),
         "rail",
         {{"rail", id}, {"hwStatus", kivEnumName(rail.status->hwStatus())}, {"voltage", rail.status->voltage()}});
  if (rail.status->marginLevel() != seen.marginLevel)
    line(harness_->now(), c.name, what + "margin " + kivEnumName(rail.status->marginLevel()), "railMargin",
         {{"rail", id}, {"marginLevel", kivEnumName(rail.status->marginLevel())}});
  seen = {rail.status->hwStatus(), rail.status->marginLevel()};
}

void SimRun::observeResetCauses() {
  // The change counter spares a scan for causes at instants that left the database alone.
  if (Korvel::database().changes() == databaseSeen_) return;
  databaseSeen_ = Korvel::database().changes();
  for (auto const& [name, cause] : RailmarshalTest::SimHarness::resetCauses()) {
    // insert() adds nothing for a cause already reported, so a later change to its description
    // gives no second line.
    if (!causes_.insert(name).second) continue;
    std::string text = "reload cause published: " + name;
    if (!cause->description().empty()) text += " (" + cause->description() + ")";
    line(harness_->now(), "agent", text, "reloadCause", {{"cause", name}, {"description", cause->description()}});
  }
}

void SimRun::line(double time, std::string const& who, std::string const& what, char const* kind, Json fields) {
  if (progress_) progress_->clear();
  char head[64];
  std::snprintf(head, sizeof head, "%10.3f  %-12s ", time, who.c_str());
  out_ << head << what << '\n';
  if (!timelineJson_) return;
  // Times are rounded to microseconds, so 1.23456789 is stored as 1.234568, and null fields become
  // an empty object.
  Json record{{"time", std::round(time * 1e6) / 1e6},
              {"controller", who},
              {"kind", kind},
              {"fields", fields.is_null() ? Json::object() : fields}};
  timelinePending_ += record.dump() + '\n';
}

// Lines come from inside the event loop and the agent's log calls; they are
// written here, between instants, where a failed write can end the run.
void SimRun::writeTimelineJson() {
  if (!timelineJson_) return;
  timelineJson_->write(timelinePending_);
  timelinePending_.clear();
}

void SimRun::report() {
  out_ << "\nat " << std::fixed << std::setprecision(3) << harness_->now() << " s:\n";
  char buf[256];
  std::snprintf(buf, sizeof buf, "%-12s %-9s %-28s %-17s %-20s %s\n", "controller", "type", "state", "power",
                "firmware", "serial");
  out_ << buf;
  for (auto const& [name, c] : harness_->controllers()) {
    // s is null for a controller without a status entry: its row says so under power and shows
    // dashes for firmware and serial.
    auto const& s = c->status;
    std::string firmware = s ? s->firmwareVersion() : "";
    std::string serial = s ? s->serialNumber() : "";
    std::string power = s ? kivEnumName(s->powerStatus()) : "(no status entry)";
    auto st = state_.find(name);
    std::snprintf(buf, sizeof buf, "%-12s %-9s %-28s %-17s %-20s %s\n", name.c_str(),
                  RailmarshalTest::kindInfo(c->kind).name, st == state_.end() ? "-" : st->second.c_str(), power.c_str(),
                  orDash(firmware).c_str(), orDash(serial).c_str());
    out_ << buf;
    std::snprintf(buf, sizeof buf, "  %-4s %-22s %-10s %-10s %-9s %s\n", "rail", "name", "expected", "measured",
                  "hwStatus", "margin");
    out_ << buf;
    for (auto const& [id, r] : c->rails) {
      std::snprintf(buf, sizeof buf, "  %-4u %-22s %-10s %-10s %-9s %s\n", id, r.status->name().c_str(),
                    volts(r.envConfig->expectedVoltage()).c_str(), volts(r.status->voltage()).c_str(),
                    kivEnumName(r.status->hwStatus()), kivEnumName(r.status->marginLevel()));
      out_ << buf;
    }
  }
  reportBuses();
}

// One line of what the run came to: the controllers by state, the rails by
// health, the log records by name and the reload cause, or why none is
// published when the run can tell.
void SimRun::summarize() {
  std::map<std::string, int> states, health;
  std::size_t waiting = 0, rails = 0, logs = 0;
  for (auto const& [name, c] : harness_->controllers()) {
    auto st = state_.find(name);
    ++states[st == state_.end() ? "no state" : st->second];
    waiting += !faultRecordsRead_.count(name);
    for (auto const& [id, r] : c->rails) ++health[kivEnumName(r.status->hwStatus())];
    rails += c->rails.size();
  }
  for (auto const& [name, n] : logCounts_) logs += n;
  std::size_t controllers = harness_->controllers().size();
  std::string cause;
  for (auto const& name : causes_) cause += (cause.empty() ? "reload cause " : ", ") + name;
  // Without a cause there are three endings. With 1 of 3 controllers not done, it says "1 of 3
  // controller(s) still to read their fault records"; with all done, it says that they are; on a
  // board without controllers it adds nothing.
  if (cause.empty())
    cause = "reload cause none published" +
            (waiting ? ": " + std::to_string(waiting) + " of " + std::to_string(controllers) +
                           " controller(s) still to read their fault records"
             : controllers ? " (every controller read its fault records)"
                           : "");
  out_ << "summary: controllers " << controllers << counts(states) << "; rails " << rails << counts(health)
       << "; log records " << logs << counts(logCounts_) << "; " << cause << '\n';
}

// What each bus carried, and how much of the run its wire was busy.
void SimRun::reportBuses() {
  // The command line accepts a duration of 0, and the floor keeps the division below from dividing
  // by it. Busy for 3 s of 600 gives 0.500 %.
  double elapsed = std::max(options_.duration, 1e-9);
  char buf[160];
  for (auto const& [name, bus] : harness_->board().buses()) {
    auto const& c = bus->counters();
    std::snprintf(buf, sizeof buf, "bus %-8s %u kHz: %llu transactions, %llu bytes, busy %.3f s (%.3f %%)\n",
                  name.c_str(), bus->speedHz() / 1000, static_cast<unsigned long long>(c.transactions),
                  static_cast<unsigned long long>(c.bytes), c.busySeconds, 100.0 * c.busySeconds / elapsed);
    out_ << buf;
  }
}

// The transfers up to `time`, in time order across the buses (a bus's own in
// its order, buses in name order at the same time), written and dropped. A
// request's later transfers wait in busPending_ until their time has come:
// none that starts later can come before them.
void SimRun::writeBusLog(double time) {
  if (!busLog_) return;
  std::vector<Sim::BusLogRecord> due;
  for (auto const& [name, bus] : harness_->board().buses()) {
    auto& pending = busPending_[name];
    // The bus's new records are copied over and its log emptied, so that each is taken once.
    pending.insert(pending.end(), bus->log().begin(), bus->log().end());
    bus->clearLog();
    // Takes the leading records up to time: with 4.9, 5.0 and 5.2 waiting at time 5, the first two
    // go and 5.2 stays.
    auto later = std::find_if(pending.begin(), pending.end(), [time](auto const& r) { return r.time > time; });
    due.insert(due.end(), std::make_move_iterator(pending.begin()), std::make_move_iterator(later));
    pending.erase(pending.begin(), later);
  }
  std::stable_sort(due.begin(), due.end(), [](auto const& a, auto const& b) { return a.time < b.time; });
  for (auto const& r : due) busLog_->write(Sim::formatBusLogRecord(r) + '\n');
}

void SimRun::closeFiles() {
  // The last observe() left lines in the queue, so it is written before the file closes. The files
  // are closed here and not left to the destructor, which ignores a failed close.
  writeTimelineJson();
  if (timelineJson_) timelineJson_->close();
  if (busLog_) busLog_->close();
  if (traceFile_) traceFile_->close();
  if (options_.statusJson.empty()) return;
  // Opened only now, so a run that fails before this point leaves an existing status file as it
  // was.
  OutputFile status(options_.statusJson);
  status.write(harness_->dumpJson() + "\n");
  status.close();
}

}  // namespace RailmarshalSim
