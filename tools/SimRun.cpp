#include "SimRun.h"

#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "Kiv/Clock.h"

namespace RailmarshalSim {

namespace {

using RailmarshalTest::Controller;

constexpr int defaultTraceLevel = 5;
// State changes are traced at this level; the timeline needs them whatever the trace file gets.
constexpr int stateTraceLevel = 5;

std::string volts(double v) {
  std::ostringstream s;
  s << std::fixed << std::setprecision(3) << v << " V";
  return s.str();
}

std::string orDash(std::string const& s) { return s.empty() ? "-" : s; }

void writeText(std::string const& path, std::string const& text) {
  std::ofstream f(path);
  f << text;
  if (!f) throw std::runtime_error(path + ": cannot be written");
}

}  // namespace

SimRun::SimRun(RailmarshalTest::BoardFile const& board, Options const& options, std::ostream& out)
    : board_(board), options_(options), out_(out), traceFileLevel_(options.traceLevel.value_or(defaultTraceLevel)) {
  auto agent = board.agent;
  agent.sandboxFiles = false;  // the agent's files go where the platform puts them
  harness_ = std::make_unique<RailmarshalTest::SimHarness>(agent, std::max(traceFileLevel_, stateTraceLevel));
  if (!options.busLog.empty()) harness_->busLogEnabledIs(true);
  if (options.traceFile == "-") {
    traceOut_ = &std::cerr;
  } else if (!options.traceFile.empty()) {
    traceFile_ = std::make_unique<std::ofstream>(options.traceFile);
    if (!*traceFile_) throw std::runtime_error(options.traceFile + ": cannot be written");
    traceOut_ = traceFile_.get();
  }
  RailmarshalTest::buildBoard(board, *harness_);
  Kiv::logObserverIs([this](Kiv::LogRecord const& r) { line(r.time, "log", r.name + ": " + r.text); });
}

SimRun::~SimRun() { Kiv::logObserverIs(nullptr); }

void SimRun::run() {
  auto const& a = board_.agent;
  out_ << "board " << board_.path << ": agent " << a.name << " (" << a.korvelName << ", "
       << (a.system() ? "system instance" : "cell instance, cell " + std::to_string(a.cellId)) << "), "
       << board_.controllers.size() << " controller(s)\n";
  if (options_.realtime) Kiv::eventLoop().realtimeIs(true);
  double start = harness_->now();
  for (auto const& [name, value] : options_.settings) harness_->settingIs(name, value);
  harness_->start(options_.plugin.empty() ? RailmarshalTest::defaultPluginPath() : options_.plugin);
  line(harness_->now(), "agent", "loaded and mounted");
  if (a.system() && !board_.reachesSwitchover()) {
    harness_->reachSwitchover();
    line(harness_->now(), "agent", std::string("switchover stage ") + RailmarshalTest::switchoverStage + " reached");
  }
  scheduleTimeline(start);
  observe();
  runUntil(start + options_.duration);
  report();
  writeFiles();
  harness_->stop();
}

void SimRun::scheduleTimeline(double start) {
  for (auto const& e : board_.timeline)
    Kiv::eventLoop().schedule(start + e.at, [this, &e] {
      std::string who = e.controller.empty() ? "board" : e.controller;
      std::string prefix = e.controller.empty() ? "" : "board: ";
      line(harness_->now(), who, prefix + e.text);
      std::string note = e.apply(*harness_);
      if (!note.empty()) line(harness_->now(), who, prefix + note);
    });
}

// One instant at a time, so that everything observed carries its time.
void SimRun::runUntil(double end) {
  auto& loop = Kiv::eventLoop();
  while (loop.now() < end) {
    loop.runUntil(std::min(loop.nextTime(), end));
    observe();
  }
}

void SimRun::observe() {
  observeTraces();
  observeStatus();
  observeResetCauses();
}

void SimRun::observeTraces() {
  std::size_t states = 0;
  for (auto const& l : Kiv::traceLines()) {
    if (traceOut_ && l.level <= traceFileLevel_) {
      char head[48];
      std::snprintf(head, sizeof head, "%12.6f %d ", l.time, l.level);
      *traceOut_ << head << l.text << '\n';
    }
    if (auto change = RailmarshalTest::SimHarness::stateChange(l)) {
      ++states;
      showState(l.time, *change);
    }
  }
  Kiv::traceLinesClear();
  observeGlintlog(states);
}

// State records that reached the Glintlog ring without a trace line.
void SimRun::observeGlintlog(std::size_t stateTraces) {
  auto records = RailmarshalTest::SimHarness::glintlogRecords();
  if (records.size() < glintlogSeen_) glintlogSeen_ = 0;  // a new trace file
  std::size_t skip = stateTraces;
  for (std::size_t i = glintlogSeen_; i < records.size(); ++i) {
    auto change = RailmarshalTest::SimHarness::stateChange(records[i]);
    if (!change) continue;
    if (skip) {
      --skip;
      continue;
    }
    showState(harness_->now(), *change);
  }
  glintlogSeen_ = records.size();
}

void SimRun::showState(double time, RailmarshalTest::StateChange const& change) {
  state_[change.controller] = change.state;
  line(time, change.controller, "state " + change.state);
}

void SimRun::observeStatus() {
  for (auto const& [name, c] : harness_->controllers()) {
    if (c->status) observeControllerStatus(*c);
    for (auto const& [id, rail] : c->rails) observeRail(*c, id, rail);
  }
}

void SimRun::observeControllerStatus(Controller const& c) {
  auto p = c.status->powerStatus();
  auto seen = power_.find(c.name);
  if (seen == power_.end() ? p != Hardware::PowerController::PowerStatus::unknown : seen->second != p)
    line(harness_->now(), c.name, std::string("power status ") + kivEnumName(p));
  power_[c.name] = p;
  // A diagnostics result is complete when its epoch changes.
  for (auto const& [key, diag] : c.status->diagStatus()) {
    auto& epoch = diagEpoch_[c.name + "/" + key];
    if (diag->epoch() == epoch) continue;
    epoch = diag->epoch();
    std::string data = diag->data();
    std::replace(data.begin(), data.end(), '\n', ' ');
    line(harness_->now(), c.name,
         "diagnostics " + std::string(kivEnumName(diag->result())) + ", epoch " + std::to_string(epoch) +
             (data.empty() ? "" : ": " + data));
  }
}

void SimRun::observeRail(Controller const& c, unsigned id, RailmarshalTest::Rail const& rail) {
  auto& seen = rails_[rail.status->name()];
  std::string what = "rail " + std::to_string(id) + " ";
  if (rail.status->hwStatus() != seen.hwStatus)
    line(harness_->now(), c.name,
         what + kivEnumName(rail.status->hwStatus()) + " at " + volts(rail.status->voltage()));
  if (rail.status->marginLevel() != seen.marginLevel)
    line(harness_->now(), c.name, what + "margin " + kivEnumName(rail.status->marginLevel()));
  seen = {rail.status->hwStatus(), rail.status->marginLevel()};
}

void SimRun::observeResetCauses() {
  for (auto const& [name, cause] : RailmarshalTest::SimHarness::resetCauses()) {
    if (!causes_.insert(name).second) continue;
    std::string text = "reload cause published: " + name;
    if (!cause->description().empty()) text += " (" + cause->description() + ")";
    line(harness_->now(), "agent", text);
  }
}

void SimRun::line(double time, std::string const& who, std::string const& what) {
  char head[64];
  std::snprintf(head, sizeof head, "%10.3f  %-12s ", time, who.c_str());
  out_ << head << what << '\n';
}

void SimRun::report() {
  out_ << "\nat " << std::fixed << std::setprecision(3) << harness_->now() << " s:\n";
  char buf[256];
  std::snprintf(buf, sizeof buf, "%-12s %-9s %-28s %-17s %-20s %s\n", "controller", "type", "state", "power",
                "firmware", "serial");
  out_ << buf;
  for (auto const& [name, c] : harness_->controllers()) {
    auto const& s = c->status;
    std::string firmware = s ? s->firmwareVersion() : "";
    std::string serial = s ? s->serialNumber() : "";
    std::string power = s ? kivEnumName(s->powerStatus()) : "(no status entry)";
    auto st = state_.find(name);
    std::snprintf(buf, sizeof buf, "%-12s %-9s %-28s %-17s %-20s %s\n", name.c_str(), RailmarshalTest::kindInfo(c->kind).name,
                  st == state_.end() ? "-" : st->second.c_str(), power.c_str(), orDash(firmware).c_str(),
                  orDash(serial).c_str());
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

// What each bus carried, and how much of the run its wire was busy.
void SimRun::reportBuses() {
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

void SimRun::writeFiles() const {
  if (!options_.statusJson.empty()) writeText(options_.statusJson, harness_->dumpJson() + "\n");
  if (options_.busLog.empty()) return;
  std::string text;
  for (auto const& l : harness_->busLogLines()) text += l + "\n";
  writeText(options_.busLog, text);
}

}  // namespace RailmarshalSim
