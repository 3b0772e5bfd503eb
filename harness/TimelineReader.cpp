/*
 * Turns one JSON object of a board file's timeline into a BoardEvent: its kind, the controller it
 * concerns, a text that describes it and an action to run later. read() picks a handler by the
 * kind; the handler checks the fields and builds the text at once, then stores a lambda that
 * touches the harness only when the event is due. What the lambda needs is captured by value, and
 * existing controllers are looked up by name at that later time. The handlers share controllers_,
 * which changes as events are read, so the order of reading matters.
 */
#include "TimelineReader.h"

#include <charconv>
#include <functional>
#include <map>
#include <memory>

#include "Kiv/Clock.h"

namespace RailmarshalTest::BoardReading {

namespace {

// An event action that has nothing to report.
template <class F>
std::function<std::string(SimHarness&)> quiet(F f) {
  // The empty string means there is nothing to report. Since std::function needs a copyable
  // callable, whatever f captures must be copyable too.
  return [f = std::move(f)](SimHarness& h) {
    f(h);
    return std::string();
  };
}

// A number as the timeline shows it (six significant digits).
std::string decimal(double v) {
  // to_chars writes no terminating zero, so the string is cut at the end pointer it returns. Six
  // digits with sign, point and exponent, such as -1.23457e-308, take 13 characters, well within
  // the buffer. Trailing zeros go: 12.0 becomes "12".
  char b[32];
  return std::string(b, std::to_chars(b, b + sizeof b, v, std::chars_format::general, 6).ptr);
}

// Bytes of a scripted answer: a list of integers, or a text whose characters
// are the bytes (a DEVICE_ID without its separators).
std::vector<std::uint8_t> readBytes(Field const& f) {
  std::vector<std::uint8_t> bytes;
  if (f.json().is_string()) {
    // char may be signed; the cast keeps the bit pattern, so a character above 0x7F becomes a byte
    // from 128 to 255.
    for (char c : f.text()) bytes.push_back(static_cast<std::uint8_t>(c));
    return bytes;
  }
  if (!f.json().is_array()) f.expected("a list of bytes or a text");
  for (auto const& b : f.items()) bytes.push_back(static_cast<std::uint8_t>(b.integer(0xFF)));
  return bytes;
}

}  // namespace

BoardEvent TimelineReader::read(Field const& f) {
  BoardEvent e;
  e.kind = f["event"].text();
  using Handler = void (TimelineReader::*)(Field const&, BoardEvent&);
  // Built once, at the first call. A new kind of event needs an entry here, and the error text
  // below then lists it by itself.
  static std::map<std::string, Handler> const handlers{
      {"setRailVoltage", &TimelineReader::setRailVoltage},     {"setConfig", &TimelineReader::setConfig},
      {"injectFault", &TimelineReader::injectFault},           {"setChipStatus", &TimelineReader::setChipStatus},
      {"addFaultLogEntry", &TimelineReader::addFaultLogEntry}, {"addController", &TimelineReader::addController},
      {"removeController", &TimelineReader::removeController}, {"addStatus", &TimelineReader::addStatus},
      {"diagCommand", &TimelineReader::diagCommand},
  };
  // This kind concerns no controller and has no handler, so it is dealt with before the table and
  // is added by hand to the names in the error text.
  if (e.kind == "reachSwitchover") {
    f.only({"at", "event"});
    e.text = std::string("switchover stage ") + switchoverStage + " reached";
    e.apply = quiet([](SimHarness& h) { h.reachSwitchover(); });
    return e;
  }
  auto it = handlers.find(e.kind);
  // The call through the iterator further down relies on expected() not returning.
  if (it == handlers.end()) {
    std::set<std::string> names{"reachSwitchover"};
    for (auto const& [n, h] : handlers) names.insert(n);
    f["event"].expected("one of " + joined(names));
  }
  (this->*(it->second))(f, e);
  return e;
}

void TimelineReader::setRailVoltage(Field const& f, BoardEvent& e) {
  f.only({"at", "event", "controller", "rail", "volts"});
  Known const& k = controllers_.known(f);
  unsigned id = controllers_.knownRail(f, k);
  // Called for its check of the rail against the chip; the page itself is not needed here.
  chipPage(f["rail"], k.chip, id);
  // A null leaves the optional empty, which at apply time removes the set voltage. A 0 is a value
  // like others and sets the rail to 0 V.
  std::optional<double> volts;
  if (!f["volts"].json().is_null()) volts = f["volts"].number();
  e.controller = f["controller"].text();
  e.text =
      "rail " + std::to_string(id) + " voltage " + (volts ? "set to " + decimal(*volts) + " V" : "back to its nominal");
  e.apply =
      quiet([name = e.controller, id, volts](SimHarness& h) { h.controller(name).chipRail(id).presentVolts = volts; });
}

void TimelineReader::setConfig(Field const& f, BoardEvent& e) {
  f.only({"at", "event", "controller", "rail", "attribute", "value"});
  Known const& k = controllers_.known(f);
  e.controller = f["controller"].text();
  std::string attr = f["attribute"].text();
  if (f.has("rail")) {
    unsigned id = controllers_.knownRail(f, k);
    // The value is converted while the timeline is read, so that the lambda only has to apply a
    // finished attribute.
    RailAttr a = railAttribute(f["value"], f["attribute"], attr, {});
    e.text = "rail " + std::to_string(id) + " " + attr + " = " + a.value.text;
    e.apply = quiet([name = e.controller, id, a](SimHarness& h) { applyRailAttr(h.controller(name).rail(id), a); });
    return;
  }
  // A scratch configuration of the controller's kind tells which attributes it has itself. A name
  // that both the rail and the controller have passes and is taken as the controller's.
  if (railAttributeNames().count(attr) && !valueAttributes(*kindInfo(k.chip.kind).newConfig("scratch")).count(attr))
    f["attribute"].fail(attr + " is a rail attribute: setConfig of it needs \"rail\", the rail's id");
  AttrText a = configAttribute(f["value"], f["attribute"], k.chip.kind, attr, {});
  e.text = "configuration " + attr + " = " + a.text;
  e.apply = quiet([name = e.controller, a](SimHarness& h) { h.controller(name).config->kivValueIs(a.attr, a.text); });
}

void TimelineReader::injectFault(Field const& f, BoardEvent& e) {
  f.only({"at", "event", "controller", "device", "fault", "command", "count", "seconds", "bytes", "offset", "fill"});
  Known const& k = controllers_.known(f);
  e.controller = f["controller"].text();
  std::string device = f.textOr("device", "chip");
  if (device != "chip" && device != "kernelPanicEeprom") f["device"].expected("\"chip\" or \"kernelPanicEeprom\"");
  if (device == "kernelPanicEeprom" && !k.eeprom) f["device"].fail("the controller has no kernel-panic EEPROM");
  std::string fault = f["fault"].text();
  // Without a command the fault applies to requests of any command.
  auto command = f.integerOr<std::uint32_t>("command", 0xFF, Sim::FaultScript::AnyCommand);
  // The 0 lets each fault choose its own default below: one request for a nack, Forever for delays
  // and changed reads. A given count is at least 1, so the two cannot be confused.
  int count = f.has("count") ? static_cast<int>(f["count"].integer(1, 1000000)) : 0;  // 0: not given
  std::optional<double> seconds;
  if (f.has("seconds")) {
    seconds = f["seconds"].number();
    if (*seconds <= 0) f["seconds"].expected("a number of seconds above 0");
  }
  std::string text = std::string("fault on the ") + (device == "chip" ? "chip" : "kernel-panic EEPROM") + ": ";
  std::function<void(Sim::FaultScript&)> inject;
  if (fault == "nack") {
    int n = count ? count : 1;
    text += "NACK " + std::to_string(n) + " request(s)";
    inject = [command, n](Sim::FaultScript& s) { s.nackRequests(command, n); };
  } else if (fault == "offline") {
    // Without "seconds" the end is infinity, so the chip stays offline until something else ends
    // it. Kiv::now() is called inside the lambda, when the event fires: fired at 100 with 30
    // seconds, the fault lasts from 100 to 130.
    double d = seconds.value_or(Kiv::kInfinity);
    text += "offline";
    if (seconds) text += " for " + decimal(*seconds) + " s";
    inject = [d](Sim::FaultScript& s) { s.offline(Kiv::now(), Kiv::now() + d); };
  } else if (fault == "delay") {
    // The duration is dereferenced below, so a delay cannot do without it.
    if (!seconds) f.fail("missing field \"seconds\"");
    int n = count ? count : Sim::FaultScript::Forever;
    text += "requests delayed by " + decimal(*seconds) + " s";
    inject = [command, n, d = *seconds](Sim::FaultScript& s) { s.delayRequests(d, n, command); };
  } else if (fault == "replaceRead") {
    // Bytes may be left out here: the answer then consists of the fill value alone, 0xFF unless
    // given.
    std::vector<std::uint8_t> bytes = f.has("bytes") ? readBytes(f["bytes"]) : std::vector<std::uint8_t>{};
    auto fill = f.integerOr<std::uint8_t>("fill", 0xFF, 0xFF);
    int n = count ? count : Sim::FaultScript::Forever;
    char rest[8];
    std::snprintf(rest, sizeof rest, "0x%02x", fill);
    text += "reads answered with " + std::to_string(bytes.size()) + " byte(s), the rest " + rest;
    inject = [command, bytes, n, fill](Sim::FaultScript& s) { s.replaceRead(command, bytes, n, fill); };
  } else if (fault == "patchRead") {
    // Unlike replaceRead, a patch has no default for its bytes; only the offset may be left out,
    // and is then 0.
    std::vector<std::uint8_t> bytes = readBytes(f["bytes"]);
    auto offset = f.integerOr<std::size_t>("offset", 255, 0);
    int n = count ? count : Sim::FaultScript::Forever;
    text += "reads patched with " + std::to_string(bytes.size()) + " byte(s) at byte " + std::to_string(offset);
    inject = [command, offset, bytes, n](Sim::FaultScript& s) { s.patchRead(command, offset, bytes, n); };
  } else if (fault == "clear") {
    text += "cleared";
    inject = [](Sim::FaultScript& s) { s.clear(); };
  } else {
    f["fault"].expected("\"nack\", \"offline\", \"delay\", \"replaceRead\", \"patchRead\" or \"clear\"");
  }
  if (command != Sim::FaultScript::AnyCommand) {
    char b[16];
    std::snprintf(b, sizeof b, " of 0x%02x", command);
    text += b;
  }
  e.text = std::move(text);
  bool eeprom = device != "chip";
  e.apply = quiet([name = e.controller, eeprom, inject = std::move(inject)](SimHarness& h) {
    Controller& c = h.controller(name);
    // The EEPROM pointer is used unchecked because the reading above has refused this device for a
    // controller without one.
    inject(eeprom ? c.eeprom->faults() : c.chip().faults());
  });
}

void TimelineReader::setChipStatus(Field const& f, BoardEvent& e) {
  // The page registers' names come from pageStatusFields, so a register added there is accepted
  // here as well.
  static std::set<std::string> const fields = [] {
    std::set<std::string> s = pageStatusFields;
    s.insert({"at", "event", "controller", "rail", "statusWord", "statusCml"});
    return s;
  }();
  f.only(fields);
  Known const& k = controllers_.known(f);
  e.controller = f["controller"].text();
  auto word = f.optionalInteger<std::uint16_t>("statusWord", 0xFFFF);
  auto cml = f.optionalInteger<std::uint8_t>("statusCml", 0xFF);
  PageSetup page = pageSetup(f, k.chip, false);
  // Page registers need a rail to say which page they belong to, so they are refused without one.
  // A rail with no registers is accepted.
  std::optional<std::uint8_t> pageNo;
  if (f.has("rail"))
    pageNo = chipPage(f["rail"], k.chip, controllers_.knownRail(f, k));
  else if (page.any())
    f.fail("missing field \"rail\" for the rail's status registers");
  e.text = "chip status registers set";
  e.apply = quiet([name = e.controller, word, cml, page, pageNo](SimHarness& h) {
    Controller& c = h.controller(name);
    // A register that was not given stays untouched, while a given 0 is written: the test is for
    // presence, not for the value.
    if (word) c.chip().statusWordBitsIs(*word);
    if (cml) c.chip().statusCmlIs(*cml);
    if (pageNo) applyPage(c, *pageNo, page);
  });
}

void TimelineReader::addFaultLogEntry(Field const& f, BoardEvent& e) {
  f.only({"at", "event", "controller", "entry"});
  Known const& k = controllers_.known(f);
  e.controller = f["controller"].text();
  FaultEntry entry = faultEntry(f["entry"], k.chip);
  e.text = k.chip.model ? "fault-log entry added" : "PSoC fault record added";
  // Not wrapped in quiet(): whether the log has room shows only when the event fires, and a
  // dropped entry is then reported through the returned string.
  e.apply = [name = e.controller, entry](SimHarness& h) {
    return addFaultEntry(h.controller(name), entry) ? std::string()
                                                    : std::string("the fault log is full: the chip drops the entry");
  };
}

void TimelineReader::addController(Field const& f, BoardEvent& e) {
  f.only({"at", "event", "controller"});
  // Held by a shared pointer, so copies of the event share one plan instead of duplicating it.
  auto plan = std::make_shared<ControllerPlan>(controllers_.read(f["controller"]));
  e.controller = plan->name;
  e.text = "controller added";
  e.apply = quiet([plan](SimHarness& h) { h.addController(*plan); });
}

void TimelineReader::removeController(Field const& f, BoardEvent& e) {
  f.only({"at", "event", "controller"});
  // Must come before forget(), which takes the name out of the set it is looked up in. The
  // forgetting happens during reading, the removal from the harness only when the event fires.
  controllers_.known(f);
  e.controller = f["controller"].text();
  controllers_.forget(e.controller);
  e.text = "controller removed";
  e.apply = quiet([name = e.controller](SimHarness& h) { h.removeController(name); });
}

void TimelineReader::addStatus(Field const& f, BoardEvent& e) {
  f.only({"at", "event", "controller"});
  controllers_.known(f);
  e.controller = f["controller"].text();
  e.text = "status entry created";
  e.apply = quiet([name = e.controller](SimHarness& h) { h.addStatus(name); });
}

void TimelineReader::diagCommand(Field const& f, BoardEvent& e) {
  f.only({"at", "event", "controller", "command", "parameters", "epoch"});
  controllers_.known(f);
  e.controller = f["controller"].text();
  auto command = static_cast<Kiv::U32>(f["command"].integer(5));
  std::vector<std::string> parameters;
  if (f.has("parameters"))
    for (auto const& p : f["parameters"].items()) parameters.push_back(p.scalarText());
  auto epoch = f.optionalInteger<Kiv::U32>("epoch", 0xFFFFFFFF);
  e.text = "diagnostics command " + std::to_string(command);
  for (auto const& p : parameters) e.text += " " + p;
  e.apply = [name = e.controller, command, parameters, epoch](SimHarness& h) {
    auto mode = h.controller(name).config->diagModeConfig(name);
    // Looked up when the event fires, because the entry may come into being during the run; either
    // level can still be absent.
    auto cmd = mode ? mode->diagCommandConfig() : nullptr;
    // The agent makes the command entry at its set-up; a client can only write into it.
    if (!cmd) return std::string("ignored: the agent has made no diagnostics entry yet");
    for (std::size_t i = 0; i < parameters.size(); ++i) cmd->parameterIs(static_cast<Kiv::U32>(i), parameters[i]);
    cmd->commandIs(command);
    // Written last, so that parameters and command are in place when the epoch changes. Without a
    // given epoch the current one is raised by one at that moment: two such commands after epoch 7
    // get 8 and 9.
    cmd->epochIs(epoch ? *epoch : cmd->epoch() + 1);
    return std::string();
  };
}
}  // namespace RailmarshalTest::BoardReading
