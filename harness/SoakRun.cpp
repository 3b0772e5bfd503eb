#include "SoakRun.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "BoardFile.h"
#include "Kiv/Clock.h"
#include "Kiv/Reactor.h"

namespace RailmarshalTest {

namespace {

using Hardware::PowerController::ControllerState;
using Hardware::PowerController::PowerStatus;
using Environment::Power::HwStatus;
using Environment::Power::MarginLevel;
using RailStatus = Environment::Power::VoltageRailStatus;

constexpr double kDay = 24 * 3600;
constexpr double kHour = 3600;
// Captures the state changes (traced at 5) and no chattier lines.
constexpr int kTraceLevel = 5;
// Failures are traced at this level; every poll's own lines come above it.
constexpr int kFaultTraceLevel = 0;
// Above this no rail of a board's controller is: a reading beyond it was decoded wrongly.
constexpr double kMaxVolts = 100;

#ifndef __has_feature
#define __has_feature(x) 0
#endif
// AddressSanitizer holds freed memory back, up to a size of its own, before
// it reuses it: the RSS of such a build grows until that is reached whatever
// the process keeps, so it tells nothing there.
#if defined(__SANITIZE_ADDRESS__) || __has_feature(address_sanitizer)
constexpr bool kRssTells = false;
#else
constexpr bool kRssTells = true;
#endif

long rssKb() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

template <class E>
std::string text(E v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

MarginLevel chipMargin(Sim::Rail const& r) {
  switch (r.margin()) {
    case Sim::Rail::Margin::Low:
      return MarginLevel::low;
    case Sim::Rail::Margin::High:
      return MarginLevel::high;
    default:
      return MarginLevel::nominal;
  }
}

std::string hex(unsigned v) {
  char b[8];
  std::snprintf(b, sizeof b, "0x%02X", v);
  return b;
}

std::string at(double t) {
  std::ostringstream s;
  s << "at " << std::fixed;
  s.precision(1);
  s << t << " s";
  return s.str();
}

class SoakRun {
 public:
  SoakRun(SoakBoard const& soak, std::string const& name)
      : soak_(soak), board_(parseBoardFile(soak.file.dump(), name, soak.end)), h_(board_.agent, kTraceLevel) {
    buildBoard(board_, h_);
    for (auto const& [name, c] : h_.controllers())
      for (auto const& [id, rail] : c->rails) watches_.push_back(Kiv::makeReactor<VoltageWatch>(rail.status, this, *c, id));
  }

  SoakOutcome run() {
    // The loop's clock goes on from an earlier run in the process.
    start_ = h_.now();
    h_.start();
    if (board_.agent.system() && !board_.reachesSwitchover()) h_.reachSwitchover();
    auto next = board_.timeline.begin();
    SoakSample day;
    for (double t = 0; t < soak_.end;) {
      // The timeline goes to the loop an hour at a time, so that the pending
      // events sampled are the agent's own.
      t = std::min(t + kHour, soak_.end);
      for (; next != board_.timeline.end() && next->at < t; ++next)
        Kiv::eventLoop().schedule(start_ + next->at, [this, e = &*next] { e->apply(h_); });
      SimHarness::runUntil(start_ + t);
      drain(day);
      if (std::fmod(t, kDay) == 0 || t == soak_.end) {
        day.time = t;
        day.objects = Kiv::PtrInterface::kivLiveObjects();
        day.events = Kiv::eventLoop().size();
        day.rssKb = rssKb();
        out_.samples.push_back(day);
        day = {};
      }
    }
    checkEnd();
    checkLevels();
    h_.stop();
    return std::move(out_);
  }

 private:
  struct VoltageWatch : Kiv::Reactor<RailStatus::NotifieeConst, SoakRun> {
    VoltageWatch(Kiv::Ptr<RailStatus const> const& s, SoakRun* run, Controller const& c, unsigned rail)
        : Reactor(s, run), controller(c), id(rail) {}
    void onVoltage() override { owner()->published(controller, id, watched()->voltage()); }
    Controller const& controller;
    unsigned id;
  };

  void finding(std::string const& what) { out_.findings.push_back(what); }

  // A rail's reading is a 16-bit mantissa scaled by the exponent of its
  // VOUT_MODE: any other number was not decoded from what the chip said.
  void published(Controller const& c, unsigned id, double volts) {
    int exponent = c.chipRail(id).exponent();
    double mantissa = std::ldexp(volts, -exponent);
    if (volts >= 0 && volts <= kMaxVolts && mantissa <= 0xFFFF && mantissa == std::floor(mantissa)) return;
    if (!badVoltage_.insert({std::string(c.name), id}).second) return;
    std::ostringstream s;
    s << at(SimHarness::now() - start_) << ": " << c.name << " rail " << id << " published " << volts
      << " V, which no reading of its chip (VOUT_MODE exponent " << exponent << ", at most "
      << std::ldexp(0xFFFF, exponent) << " V) gives";
    finding(s.str());
  }

  // The state changes, log records and trace lines since the last look; the
  // harness's records are emptied, so that they do not grow with the run.
  void drain(SoakSample& s) {
    for (auto const& line : SimHarness::traces())
      if (auto change = SimHarness::stateChange(line)) state_[change->controller] = *change;
    for (auto const& line : SimHarness::traces()) s.traces += line.level <= kFaultTraceLevel;
    s.logs += SimHarness::logs().size();
    Kiv::traceLinesClear();
    Kiv::logRecordsClear();
  }

  void checkEnd() {
    for (auto const& [name, c] : h_.controllers()) checkController(*c);
  }

  void checkController(Controller const& c) {
    auto const& config = *c.config;
    bool on = config.controllerState() == ControllerState::powerOn;
    std::string wantState = on ? "running" : "poweredOff";
    PowerStatus wantPower = on ? PowerStatus::running : PowerStatus::poweredOff;
    std::string state = state_.count(c.name) ? state_[c.name].state : "unknown";
    PowerStatus power = c.status ? c.status->powerStatus() : PowerStatus::unknown;
    std::string who = at(soak_.end) + ": " + std::string(c.name) + " (configuration asks " +
                      text(config.controllerState()) + ")";
    if (state != wantState || power != wantPower) {
      std::ostringstream s;
      s << who << ": state " << state << " since " << at(state_[c.name].time - start_) << ", power status " << power
        << "; expected " << wantState << ", " << wantPower;
      finding(s.str());
    }
    checkIdentity(c, who);
    // The agent switches the outputs off itself, unless the chip's own power
    // program does (a plain power-off with autoStartPowerProgram).
    bool offByAgent = !on && !(config.autoStartPowerProgram() &&
                               config.controllerState() == ControllerState::powerOff);
    for (auto const& [id, rail] : c.rails) {
      Sim::Rail const& chip = c.chipRail(id);
      std::ostringstream s;
      s << who << ": rail " << id << ": ";
      auto wrong = [&](std::string const& what) { finding(s.str() + what); };
      if (offByAgent && chip.on()) wrong("on at the chip (OPERATION " + hex(chip.operation) + ")");
      // Rails that are off are not read: what they published is from before.
      if (!on) continue;
      if (!chip.on()) wrong("off at the chip (OPERATION " + hex(chip.operation) + ")");
      double chipVolts = chip.readVoutVolts();
      double halfStep = std::ldexp(0.5, chip.exponent());
      if (std::abs(rail.status->voltage() - chipVolts) > halfStep)
        wrong("published " + text(rail.status->voltage()) + " V, the chip reads " + text(chipVolts) + " V");
      if (rail.status->marginLevel() != chipMargin(chip))
        wrong("published margin " + text(rail.status->marginLevel()) + ", the chip is margined " +
              text(chipMargin(chip)) + " (OPERATION " + hex(chip.operation) + ")");
      if (soak_.settledRails.count({std::string(c.name), id}) && rail.envConfig->marginLevel() != chipMargin(chip))
        wrong("configuration asks margin " + text(rail.envConfig->marginLevel()) + ", the chip is margined " +
              text(chipMargin(chip)));
      if (rail.status->hwStatus() != HwStatus::ok) wrong("hardware status " + text(rail.status->hwStatus()));
    }
  }

  // What start-up reads of the chip, once it has answered.
  void checkIdentity(Controller const& c, std::string const& who) {
    if (!c.status) return;
    std::string serial = c.ucd ? c.ucd->serial() : c.psoc->serial();
    if (c.status->serialNumber() != serial)
      finding(who + ": published serial \"" + std::string(c.status->serialNumber()) + "\", the chip's is \"" + serial +
              "\"");
    if (c.ucd && std::string(c.status->firmwareVersion()).empty()) finding(who + ": no firmware version published");
    if (c.psoc && c.status->mfrDate() != c.psoc->mfrDate())
      finding(who + ": published manufacturing date \"" + std::string(c.status->mfrDate()) + "\", the chip's is \"" +
              c.psoc->mfrDate() + "\"");
  }

  // Early and late in the run, what the process holds: the same levels, and
  // the same pace of log records and trace lines (the faults come at an even
  // pace). The first day, when every controller starts, counts for neither.
  void checkLevels() {
    double days = soak_.quietStart / kDay;
    if (days < 3) return;
    std::vector<SoakSample> early, late;
    for (auto const& s : out_.samples) {
      if (s.time > kDay && s.time <= days / 3 * kDay) early.push_back(s);
      if (s.time > 2 * days / 3 * kDay && s.time <= soak_.quietStart) late.push_back(s);
    }
    if (early.empty() || late.empty()) return;
    auto level = [&](char const* what, auto field, double slack, double share) {
      double e = 0, l = 0;
      for (auto const& s : early) e = std::max(e, double(s.*field));
      for (auto const& s : late) l = std::max(l, double(s.*field));
      if (l > e + std::max(slack, share * e))
        finding(std::string(what) + " grew over the run: at most " + text(e) + " early, up to " + text(l) + " late");
    };
    level("objects alive", &SoakSample::objects, 100, 0.05);
    level("pending events", &SoakSample::events, 50, 0.05);
    if (kRssTells) level("RSS (kB)", &SoakSample::rssKb, 16384, 0.1);
    auto pace = [&](char const* what, std::size_t SoakSample::*field, double slack) {
      double e = 0, l = 0;
      for (auto const& s : early) e += double(s.*field) / early.size();
      for (auto const& s : late) l += double(s.*field) / late.size();
      if (l > 2 * e + slack)
        finding(std::string(what) + " came faster late in the run: " + text(e) + " a day early, " + text(l) +
                " a day late");
    };
    pace("log records", &SoakSample::logs, 200);
    pace("trace lines", &SoakSample::traces, 2000);
  }

  SoakBoard const& soak_;
  double start_ = 0;  // the loop's time at the start of the board's timeline
  BoardFile board_;
  SimHarness h_;
  std::vector<Kiv::Ptr<VoltageWatch>> watches_;
  std::map<std::string, StateChange> state_;  // the last state change of each controller
  std::set<std::pair<std::string, unsigned>> badVoltage_;
  SoakOutcome out_;
};

}  // namespace

SoakOutcome runSoak(SoakBoard const& soak, std::string const& name) { return SoakRun(soak, name).run(); }

}  // namespace RailmarshalTest
