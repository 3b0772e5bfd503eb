#include "SoakBoard.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "Sim/Commands.h"

namespace RailmarshalTest {

namespace {

using Json = nlohmann::ordered_json;
constexpr double kDay = 24 * 3600;

// Draws from the generator's raw output only, whose sequence the standard
// fixes: the distributions of the standard library differ between library
// implementations, and a seed must give the same board everywhere.
class Random {
 public:
  explicit Random(std::uint32_t seed) : g_(seed) {}
  unsigned below(unsigned n) { return static_cast<unsigned>(g_() % n); }
  double unit() { return g_() / 4294967296.0; }
  double between(double a, double b) { return a + (b - a) * unit(); }
  // Spread evenly over the orders of magnitude from a to b.
  double logBetween(double a, double b) { return a * std::pow(b / a, unit()); }
  bool chance(double p) { return unit() < p; }
  // The wait to the next event of something that happens `perDay` times a day.
  double wait(double perDay) { return -std::log(1.0 - unit()) * kDay / perDay; }
  template <class T>
  T const& pick(std::vector<T> const& v) {
    return v[below(static_cast<unsigned>(v.size()))];
  }

 private:
  std::mt19937 g_;
};

struct ControllerKindPlan {
  char const* type;
  char const* model;  // the chip's model; null for a PSoC
  bool autoStart;
  unsigned rails;
};

// Every UCD9012-family model, the UCD90320, and a PSoC with and without its
// own power program.
std::vector<ControllerKindPlan> const kinds{
    {"ucd9012", "UCD90120", false, 3}, {"ucd9012", "UCD90120A", false, 2}, {"ucd9012", "UCD90124", false, 3},
    {"ucd9012", "UCD90124A", false, 2}, {"ucd9012", "UCD90160", false, 4}, {"ucd9012", "UCD9090", false, 2},
    {"ucd9012", "UCD90910", false, 3}, {"ucd90320", "UCD90320", false, 3}, {"psoc", nullptr, false, 2},
    {"psoc", nullptr, true, 2},
};

// What a rail delivers and the VOUT_MODE exponent that holds it (and 40 % above it).
struct RailVolts {
  double volts;
  int exponent;
};
std::vector<RailVolts> const railVolts{{0.9, -13}, {1.0, -13}, {1.2, -12}, {1.8, -12},
                                       {2.5, -12}, {3.3, -12}, {5.0, -11}, {12.0, -11}};

// MFR_STATUS fields every UCD model has.
std::vector<std::string> const mfrFields{"watchdogTimeout", "storeDefaultAllDone", "storeDefaultAllError",
                                         "slaveFault",      "hardcodedParms",      "pkgidMismtach",
                                         "resequenceError", "loggedFaultDetailFull", "invalidLogs"};
std::vector<std::string> const psocMfrFields{"controlPin1", "controlPin2", "controlPin3", "controlPin4",
                                             "controlPin5", "controlPin6", "smbusTimeout"};

// NACKs and delays hit any request or one of these commands. VOUT_MODE is
// read once, at start-up: a NACK there is retried like any other.
std::vector<int> const requestCommands{-1,
                                       Sim::Cmd::Page,
                                       Sim::Cmd::Operation,
                                       Sim::Cmd::OnOffConfig,
                                       Sim::Cmd::ClearFaults,
                                       Sim::Cmd::VoutMode,
                                       Sim::Cmd::VoutMarginHigh,
                                       Sim::Cmd::VoutMarginLow,
                                       Sim::Cmd::StatusWord,
                                       Sim::Cmd::ReadVout,
                                       Sim::Cmd::RunTimeClock,
                                       Sim::Cmd::LoggedFaults,
                                       Sim::Cmd::MfrStatus,
                                       Sim::Cmd::DeviceId};
// Reads that are patched or replaced: the polled ones. An identification or
// VOUT_MODE read made wrong would be believed for good, as the chip said it.
std::vector<int> const polledReads{Sim::Cmd::StatusWord, Sim::Cmd::StatusVout,   Sim::Cmd::StatusIout,
                                   Sim::Cmd::StatusCml,  Sim::Cmd::ReadVout,     Sim::Cmd::LoggedFaults,
                                   Sim::Cmd::MfrStatus,  Sim::Cmd::StatusMfrSpecific, Sim::Cmd::PsocReadRow};

std::vector<std::string> const margins{"nominal", "low", "high"};

struct Board {
  std::vector<Json> events;
  void add(double at, Json e) {
    Json out{{"at", std::round(at * 1000) / 1000}};
    out.update(e);
    events.push_back(std::move(out));
  }
};

struct ControllerPlan {
  std::string name;
  ControllerKindPlan kind;
  bool eeprom;
  std::vector<RailVolts> rails;  // rail id - 1
  bool psoc() const { return kind.model == nullptr; }
};

Json controllerJson(ControllerPlan const& c, unsigned index) {
  std::string bus = "smbus-" + std::to_string(index % 3);
  Json chip{{"bus", bus}, {"address", 0x34 + index}};
  if (!c.psoc()) chip["model"] = c.kind.model;
  Json rails = Json::array();
  for (unsigned id = 1; id <= c.kind.rails; ++id) {
    RailVolts const& v = c.rails[id - 1];
    rails.push_back(Json{{"id", id},
                         {"expectedVoltage", v.volts},
                         {"marginLevelPercent", 3},
                         {"maxMarginLowPercent", 5},
                         {"maxMarginHighPercent", 5},
                         {"chip", {{"exponent", v.exponent}}}});
  }
  Json j{{"name", c.name}, {"type", c.kind.type}};
  if (c.kind.autoStart) j["autoStartPowerProgram"] = true;
  j["controllerState"] = "powerOn";
  j["chip"] = chip;
  j["voltageRail"] = rails;
  j["resetPin"] = index % 2 == 0;
  if (c.eeprom) j["kernelPanicEeprom"] = {{"address", 0x50 + index}};
  return j;
}

Json event(std::string const& kind, std::string const& controller) {
  return Json{{"event", kind}, {"controller", controller}};
}

Json withRail(Json e, unsigned rail) {
  e["rail"] = rail;
  return e;
}

Json fault(std::string const& controller, std::string const& kind, Random& r, std::vector<int> const& commands) {
  Json e = event("injectFault", controller);
  e["fault"] = kind;
  int command = r.pick(commands);
  if (command >= 0) e["command"] = command;
  return e;
}

std::vector<int> bytes(Random& r, unsigned n) {
  std::vector<int> out;
  for (unsigned i = 0; i < n; ++i) out.push_back(static_cast<int>(r.below(256)));
  return out;
}

// Each kind of fault, at its own rate, over [0, end).
void faults(Board& b, ControllerPlan const& c, double end, Random& r) {
  auto each = [&](double perDay, auto&& make) {
    for (double t = r.wait(perDay); t < end; t += r.wait(perDay)) make(t);
  };
  std::string const& n = c.name;
  each(6, [&](double t) {
    Json e = fault(n, "nack", r, requestCommands);
    // Mostly a few in a row; now and then five or more, which a request gives up on.
    e["count"] = r.chance(0.7) ? 1 + r.below(3) : 4 + r.below(5);
    b.add(t, e);
  });
  each(2, [&](double t) {
    Json e = fault(n, "offline", r, {-1});
    e["seconds"] = std::round(r.logBetween(1, 3 * 3600));
    b.add(t, e);
  });
  each(2, [&](double t) {
    Json e = fault(n, "delay", r, requestCommands);
    e["seconds"] = std::round(r.logBetween(0.5, 30) * 10) / 10;
    e["count"] = 1 + r.below(5);
    b.add(t, e);
  });
  each(1.5, [&](double t) {
    unsigned rail = 1 + r.below(c.kind.rails);
    Json e = withRail(event("setRailVoltage", n), rail);
    // Collapsed, sagging or high, within what the rail's exponent holds.
    double share = r.pick(std::vector<double>{0.0, 0.5, 0.8, 1.2, 1.4});
    e["volts"] = std::round(share * c.rails[rail - 1].volts * 1000) / 1000;
    b.add(t, e);
    Json back = withRail(event("setRailVoltage", n), rail);
    back["volts"] = nullptr;
    b.add(t + r.logBetween(10, 2 * 3600), back);
  });
  each(2, [&](double t) {
    Json set = event("setChipStatus", n);
    Json clear = event("setChipStatus", n);
    unsigned rail = 1 + r.below(c.kind.rails);
    switch (r.below(4)) {
      case 0:
        set["statusWord"] = 1u << r.below(16);
        clear["statusWord"] = 0;
        break;
      case 1:
        set["statusCml"] = 1u << r.below(8);
        clear["statusCml"] = 0;
        break;
      case 2:
        set = withRail(set, rail);
        clear = withRail(clear, rail);
        set["statusVout"] = 1u << r.below(8);
        set["statusIout"] = 1u << r.below(8);
        clear["statusVout"] = 0;
        clear["statusIout"] = 0;
        break;
      default:
        set = withRail(set, rail);
        clear = withRail(clear, rail);
        if (c.psoc()) {
          set["statusMfrSpecific"] = {r.pick(psocMfrFields)};
          clear["statusMfrSpecific"] = Json::array();
        } else {
          set["mfrStatus"] = {r.pick(mfrFields)};
          set["pageFaults"] = 1u << r.below(8);
          clear["mfrStatus"] = Json::array();
          clear["pageFaults"] = 0;
        }
    }
    b.add(t, set);
    b.add(t + r.logBetween(30, 4 * 3600), clear);
  });
  each(1, [&](double t) {
    Json e = fault(n, "patchRead", r, polledReads);
    e["bytes"] = bytes(r, 1 + r.below(2));
    e["offset"] = r.below(2);
    e["count"] = 1 + r.below(3);
    b.add(t, e);
  });
  each(1, [&](double t) {
    Json e = fault(n, "replaceRead", r, polledReads);
    e["bytes"] = bytes(r, r.below(3));
    e["count"] = 1 + r.below(3);
    b.add(t, e);
  });
  each(0.5, [&](double t) {
    Json entry;
    if (c.psoc())
      entry = {{"rail", r.below(c.kind.rails)},
               {"faultType", r.pick(std::vector<int>{1, 2, 4, 5, 8, 16})},
               {"inputSnapshot", r.below(0x10000)}};
    else
      entry = {{"paged", r.chance(0.8)},           {"faultType", r.below(16)},
               {"page", r.below(c.kind.rails)},    {"milliseconds", r.below(86400000)},
               {"days", 20000 + r.below(2000)},    {"value", r.below(0x10000)}};
    Json e = event("addFaultLogEntry", n);
    e["entry"] = entry;
    b.add(t, e);
  });
  each(0.5, [&](double t) { b.add(t, fault(n, "clear", r, {-1})); });
  if (c.eeprom)
    each(1, [&](double t) {
      Json e = fault(n, "nack", r, {-1});
      e["device"] = "kernelPanicEeprom";
      e["count"] = 1 + r.below(6);
      b.add(t, e);
    });
}

// Power-off and emergency-shutdown episodes, one after another, until a day
// before the end; then a third of the controllers are switched off for good.
void powerRequests(Board& b, ControllerPlan const& c, double end, Random& r) {
  auto request = [&](double t, char const* state) {
    Json e = event("setConfig", c.name);
    e["attribute"] = "controllerState";
    e["value"] = state;
    b.add(t, e);
  };
  auto off = [&] { return r.chance(0.5) ? "powerOff" : "emergencyShutdown"; };
  for (double t = r.wait(1.5); t < end - kDay; t += r.wait(1.5)) {
    request(t, off());
    t += r.logBetween(5, 4 * 3600);
    request(t, "powerOn");
  }
  if (r.chance(1.0 / 3)) request(end - r.between(3600, kDay - 3600), off());
}

// Margin changes, read-voltage requests, and diagnostics sessions with their
// commands, ended by the return to normal operation.
void otherRequests(Board& b, ControllerPlan const& c, double end, Random& r) {
  for (double t = r.wait(3); t < end; t += r.wait(3)) {
    Json e = withRail(event("setConfig", c.name), 1 + r.below(c.kind.rails));
    e["attribute"] = "marginLevel";
    e["value"] = r.pick(margins);
    b.add(t, e);
  }
  unsigned generation = 0;
  for (double t = r.wait(2); t < end; t += r.wait(2)) {
    Json e = event("setConfig", c.name);
    e["attribute"] = "generationIdReadVoltage";
    e["value"] = ++generation;
    b.add(t, e);
  }
  for (double t = r.wait(0.7); t < end; t += r.wait(0.7)) {
    Json mode = event("setConfig", c.name);
    mode["attribute"] = "operationalMode";
    mode["value"] = "diagnostics";
    b.add(t, mode);
    for (unsigned i = 0, n = 1 + r.below(3); i < n; ++i) {
      Json cmd = event("diagCommand", c.name);
      unsigned rail = 1 + r.below(c.kind.rails);
      unsigned command = r.pick(std::vector<unsigned>{1, 2, 3, 5});
      cmd["command"] = command;
      if (command == 1 || command == 2) cmd["parameters"] = {3, rail};
      if (command == 3) cmd["parameters"] = {rail};
      b.add(t + 5 * (i + 1), cmd);
    }
    t += r.logBetween(60, 3600);
    mode["value"] = "normal";
    b.add(std::min(t, end - 1), mode);
  }
}

// Some controllers find their chip silent, or refusing, as they start.
void startupFaults(Board& b, ControllerPlan const& c, Random& r) {
  if (r.chance(0.3)) {
    Json e = fault(c.name, "offline", r, {-1});
    e["seconds"] = std::round(r.logBetween(20, 300));
    b.add(0, e);
  }
  if (r.chance(0.2)) {
    Json e = fault(c.name, "nack", r, {-1});
    e["count"] = 5 + r.below(4);
    b.add(r.between(1, 20), e);
  }
}

// Every fault cleared and every request back to normal operation; then the
// margins of the settled rails asked for anew.
void quietHour(Board& b, ControllerPlan const& c, SoakBoard& soak, Random& r) {
  double t = soak.quietStart;
  b.add(t, fault(c.name, "clear", r, {-1}));
  if (c.eeprom) {
    Json e = fault(c.name, "clear", r, {-1});
    e["device"] = "kernelPanicEeprom";
    b.add(t, e);
  }
  Json status = event("setChipStatus", c.name);
  status["statusWord"] = 0;
  status["statusCml"] = 0;
  b.add(t, status);
  Json mode = event("setConfig", c.name);
  mode["attribute"] = "operationalMode";
  mode["value"] = "normal";
  b.add(t, mode);
  for (unsigned rail = 1; rail <= c.kind.rails; ++rail) {
    Json volts = withRail(event("setRailVoltage", c.name), rail);
    volts["volts"] = nullptr;
    b.add(t, volts);
    Json page = withRail(event("setChipStatus", c.name), rail);
    page["statusVout"] = 0;
    page["statusIout"] = 0;
    if (c.psoc()) {
      page["statusMfrSpecific"] = Json::array();
    } else {
      page["mfrStatus"] = Json::array();
      page["pageFaults"] = 0;
    }
    b.add(t, page);
    if (!r.chance(0.5)) continue;
    soak.settledRails.insert({c.name, rail});
    Json nominal = withRail(event("setConfig", c.name), rail);
    nominal["attribute"] = "marginLevel";
    nominal["value"] = "nominal";
    b.add(t + 600, nominal);
    std::string const& level = r.pick(margins);
    if (level == "nominal") continue;
    nominal["value"] = level;
    b.add(t + 660, nominal);
  }
}

}  // namespace

SoakBoard soakBoard(std::uint32_t seed, unsigned days) {
  Random r(seed);
  SoakBoard soak;
  soak.quietStart = days * kDay;
  soak.end = soak.quietStart + 3600;
  std::vector<ControllerPlan> plans;
  for (unsigned i = 0; i < kinds.size(); ++i) {
    auto const& k = kinds[i];
    std::string name = std::string(k.model ? k.model : (k.autoStart ? "psoc-auto" : "psoc")) + "-" + std::to_string(i);
    for (auto& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    ControllerPlan plan{name, k, i == 0 || i == 8, {}};
    for (unsigned id = 1; id <= k.rails; ++id) plan.rails.push_back(r.pick(railVolts));
    plans.push_back(plan);
  }
  Json controllers = Json::array();
  for (unsigned i = 0; i < plans.size(); ++i) controllers.push_back(controllerJson(plans[i], i));
  Board b;
  for (auto const& c : plans) {
    startupFaults(b, c, r);
    faults(b, c, soak.quietStart, r);
    powerRequests(b, c, soak.quietStart, r);
    otherRequests(b, c, soak.quietStart, r);
  }
  // Faults scheduled to end after the quiet hour has begun end with it.
  std::erase_if(b.events, [&](Json const& e) { return e["at"].get<double>() >= soak.quietStart; });
  for (auto const& c : plans) quietHour(b, c, soak, r);
  std::stable_sort(b.events.begin(), b.events.end(),
                   [](Json const& x, Json const& y) { return x["at"].get<double>() < y["at"].get<double>(); });
  // Odd seeds run a cell instance, even ones the system instance, whose
  // emergency shutdown writes no ON_OFF_CONFIG.
  Json agent = seed % 2 ? Json{{"korvelName", "Railmarshal-linecard"}, {"cell", 3}} : Json{{"korvelName", "Railmarshal-system"}};
  soak.file = Json{{"agent", agent},
                   {"controllers", controllers},
                   {"timeline", b.events}};
  return soak;
}

}  // namespace RailmarshalTest
