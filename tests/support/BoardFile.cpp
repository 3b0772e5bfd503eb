/*
 * Turns a JSON description of a simulated board into a BoardFile: an agent, controllers to build
 * at the start, and a timeline of events that act on a SimHarness. The text is parsed to JSON,
 * then a Reader walks it through Field, which pairs each value with its path so that an error
 * names the file and the place. Reading touches no harness: what must happen there is stored as
 * closures, run later through a controller's prepare or an event's apply. The Reader replays
 * controllers coming and going as it reads, so events must be read in time order. Bad input ends
 * the read with a BoardFileError.
 */
#include "BoardFile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "Hardware/Ucd9012/Types.h"
#include "Kiv/Clock.h"
#include "Sim/FaultLogRecord.h"
#include "Sim/UcdModel.h"

namespace RailmarshalTest {

namespace {

// File order matters: configuration attributes are applied as written.
using Json = nlohmann::ordered_json;
namespace Ucd = Hardware::Ucd9012;

// Keeps error messages short: a dump longer than 60 characters is cut to its first 57 plus three
// dots, so the result never exceeds 60.
std::string shown(Json const& j) {
  std::string s = j.dump();
  return s.size() > 60 ? s.substr(0, 57) + "..." : s;
}

// The names come out in alphabetical order, since the set is sorted, and an empty set gives an
// empty text.
std::string joined(std::set<std::string> const& names) {
  std::string out;
  for (auto const& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

// A place in the file: its JSON value and its path, for messages.
class Field {
 public:
  // Keeps pointers to the JSON value and to the file name, and copies only the path. Both must
  // outlive the Field, so no Field may be captured in a closure that runs after the read.
  Field(Json const& j, std::string path, std::string const& file) : j_(&j), path_(std::move(path)), file_(&file) {}

  Json const& json() const { return *j_; }

  // Throws a BoardFileError of the form "file: path: what". The root has an empty path and is
  // shown as "top level". Being noreturn lets callers end a function with it and return nothing.
  [[noreturn]] void fail(std::string const& what) const {
    throw BoardFileError(*file_ + ": " + (path_.empty() ? "top level" : path_) + ": " + what);
  }
  [[noreturn]] void expected(std::string const& what) const { fail("expected " + what + ", got " + shown(*j_)); }

  void object() const {
    if (!j_->is_object()) expected("an object");
  }
  // False for a value that is not an object, rather than an error. A key whose value is null
  // counts as present, which setRailVoltage relies on.
  bool has(std::string const& key) const { return j_->is_object() && j_->contains(key); }
  Field operator[](std::string const& key) const {
    if (!has(key)) {
      // Gives "expected an object" when the value is of the wrong type, since has() is false for
      // that too; only a real object goes on to the missing-field message.
      object();
      fail("missing field \"" + key + "\"");
    }
    return Field(j_->at(key), child(key), *file_);
  }
  // Refuses fields other than these, naming the first stranger.
  void only(std::set<std::string> const& keys) const {
    object();
    // The error is raised on a Field for the unknown entry itself, so its path ends in the wrong
    // name, such as controllers[0].chip.adress.
    for (auto const& [k, v] : j_->items())
      if (!keys.count(k)) Field(v, child(k), *file_).fail("unknown field; expected one of " + joined(keys));
  }
  // Elements get the index in their path, such as timeline[2], counted from 0 in file order.
  std::vector<Field> items() const {
    if (!j_->is_array()) expected("an array");
    std::vector<Field> out;
    for (std::size_t i = 0; i < j_->size(); ++i) out.emplace_back((*j_)[i], path_ + "[" + std::to_string(i) + "]", *file_);
    return out;
  }
  // Members come in the order they are written, because Json is the ordered type; the order in
  // which attributes are later applied rests on this.
  std::vector<std::pair<std::string, Field>> members() const {
    object();
    std::vector<std::pair<std::string, Field>> out;
    for (auto const& [k, v] : j_->items()) out.emplace_back(k, Field(v, child(k), *file_));
    return out;
  }

  double number() const {
    if (!j_->is_number()) expected("a number");
    return j_->get<double>();
  }
  bool flag() const {
    if (!j_->is_boolean()) expected("true or false");
    return j_->get<bool>();
  }
  std::string text() const {
    if (!j_->is_string()) expected("a text");
    return j_->get<std::string>();
  }
  // A whole number, or a text such as "0x34".
  unsigned long long integer(unsigned long long max) const {
    // The accepted range is built up front because each refusal below, whether wrong type, bad
    // text or too large, reports the same words.
    std::string range = "an integer from 0 to " + std::to_string(max);
    unsigned long long v = 0;
    // The parser stores whole numbers without a minus sign as unsigned, so -1 and 3.0 both miss
    // this branch and the text branch, and are refused.
    if (j_->is_number_unsigned()) {
      v = j_->get<unsigned long long>();
    } else if (j_->is_string()) {
      auto const& s = j_->get_ref<std::string const&>();
      char* end = nullptr;
      // strtoull would read an empty text as 0 and would wrap a negative one round to a huge
      // value, so both are turned away before the call.
      if (s.empty() || s[0] == '-') expected(range);
      // Base 0 lets the prefix choose the base: "0x34" gives 52, "52" gives 52, and "010" gives 8
      // because a leading zero means octal.
      v = std::strtoull(s.c_str(), &end, 0);
      // Text left over after the digits means the whole was not a number: "12V" stops at the V and
      // is refused.
      if (*end != '\0') expected(range);
    } else {
      expected(range);
    }
    if (v > max) expected(range);
    return v;
  }
  long long signedInteger(long long min, long long max) const {
    // True for signed and unsigned whole numbers alike, so 5 and -5 both pass, while 5.0 is a
    // float and does not. Unlike integer(), this takes no text form.
    if (!j_->is_number_integer()) expected("an integer from " + std::to_string(min) + " to " + std::to_string(max));
    auto v = j_->get<long long>();
    if (v < min || v > max) expected("an integer from " + std::to_string(min) + " to " + std::to_string(max));
    return v;
  }
  // The text form of a scalar, as the framework reads attribute values.
  std::string scalarText() const {
    // Booleans, numbers and texts are brought to one text form, so that attribute setters and
    // enumeration lookups need a single path. Null, arrays and objects are refused at the end.
    if (j_->is_boolean()) return j_->get<bool>() ? "true" : "false";
    if (j_->is_number_integer()) return j_->dump();
    if (j_->is_number_float()) {
      char b[40];
      // 17 significant digits are enough for a double to be read back to the same value, at the
      // price of forms such as 0.10000000000000001 for 0.1.
      std::snprintf(b, sizeof b, "%.17g", j_->get<double>());
      return b;
    }
    if (j_->is_string()) return j_->get<std::string>();
    expected("a boolean, number or text");
  }

  template <class T>
  T integerOr(std::string const& key, unsigned long long max, T fallback) const {
    // The fallback stands in only for a missing key; a key that is present but out of range is
    // still an error. The cast narrows without a check, so max has to fit in T.
    return has(key) ? static_cast<T>((*this)[key].integer(max)) : fallback;
  }
  template <class T>
  std::optional<T> optionalInteger(std::string const& key, unsigned long long max) const {
    // Keeps "not given" apart from a given 0, so that applying a setup can leave alone a register
    // the file does not mention.
    if (!has(key)) return std::nullopt;
    return static_cast<T>((*this)[key].integer(max));
  }
  std::string textOr(std::string const& key, std::string fallback) const {
    return has(key) ? (*this)[key].text() : fallback;
  }
  // An enumeration value by its name or number.
  template <class E>
  E enumeration(std::string const& what) const {
    E v{};
    // Works on the text form, so a number in the file and a name in quotes go through the same
    // lookup.
    if (!kivEnumFromName(scalarText(), v)) expected("a " + what + " name or number");
    return v;
  }

 private:
  // Avoids a leading dot for fields of the root: "agent", then "agent.name".
  std::string child(std::string const& key) const { return path_.empty() ? key : path_ + "." + key; }

  Json const* j_;
  std::string path_;
  std::string const* file_;
};

// An event action that has nothing to report.
template <class F>
std::function<std::string(SimHarness&)> quiet(F f) {
  // Adapts an action without a result to the signature of an event's apply. The empty string it
  // returns means there is nothing to report; diagCommand, which may have something to say, does
  // not use it.
  return [f](SimHarness& h) {
    f(h);
    return std::string();
  };
}

struct AttrText {
  std::string attr;
  std::string text;
};

// Collects the names of an entity's plain value attributes. References and collection elements are
// ignored, because a single scalar in the file cannot set them.
class ValueNames : public Kiv::AttrVisitor {
 public:
  void value(char const* attr, std::string const&, Kiv::TextKind) override { names.insert(attr); }
  void reference(char const*, Kiv::Entity const*) override {}
  void element(char const*, std::string const&, Kiv::Entity const*) override {}
  void elementValue(char const*, std::string const&, std::string const&, Kiv::TextKind) override {}
  std::set<std::string> names;
};

// Used only once a value has been refused, to tell a wrong value from an unknown name and to list
// the accepted names in the message.
std::set<std::string> valueAttributes(Kiv::Entity const& e) {
  ValueNames v;
  e.kivVisit(v);
  return v.names;
}

// Makes a throwaway configuration of the right type for the controller kind. Trying an attribute
// on it shows while reading whether the real one, which does not exist yet, will take it.
Kiv::Ptr<Ucd::ControllerConfig> scratchConfig(ControllerKind kind) {
  switch (kind) {
    case ControllerKind::ucd9012: return Kiv::make<Ucd::Ucd9012ControllerConfig>("scratch");
    case ControllerKind::ucd90320: return Kiv::make<Ucd::Ucd9032ControllerConfig>("scratch");
    // Leaves the switch for the return below it, which gives the function a result on every path
    // without a default label.
    case ControllerKind::psoc: break;
  }
  return Kiv::make<Ucd::PsocControllerConfig>("scratch");
}

// Which entity of a rail takes an attribute: the controller's rail or the environment's.
enum class RailTarget { controllerRail, environment };

// An attribute that has passed its trial, with the entity that accepted it, so that applying it
// later needs no second search.
struct RailAttr {
  RailTarget target;
  AttrText value;
};

// Finds the owner of an attribute by trying the value on scratch entities: first the controller's
// rail, then the environment's. If neither takes it, the names they declare decide between "bad
// value" and "unknown attribute". alsoKnown adds the structural fields to the list in that last
// message.
RailAttr railAttribute(Field const& f, std::string const& attr, std::set<std::string> const& alsoKnown) {
  std::string text = f.scalarText();
  auto rail = Kiv::make<Ucd::VoltageRailConfig>("scratch");
  auto env = Kiv::make<Environment::Power::VoltageRailConfig>("scratch");
  // The controller's rail goes first, so an attribute that both entities accept lands there. The
  // id is withheld from it, because the rest of the setup finds rails by their id.
  if (attr != "id" && rail->kivValueIs(attr, text)) return {RailTarget::controllerRail, {attr, text}};
  if (env->kivValueIs(attr, text)) return {RailTarget::environment, {attr, text}};
  auto names = valueAttributes(*rail);
  names.merge(valueAttributes(*env));
  // These two are added by hand so that they count as known names as well: a bad value for them is
  // then reported as a bad value, not as an unknown attribute.
  names.insert({"maxMarginHighPercent", "maxMarginLowPercent"});
  if (names.count(attr) && attr != "id") f.expected("a value for the rail attribute " + attr);
  names.erase("id");
  // merge moves nodes out of its source, so it is given a copy of the constant set.
  names.merge(std::set<std::string>(alsoKnown));
  f.fail("unknown rail attribute; expected one of " + joined(names));
}

// The counterpart of railAttribute for the controller's own configuration. The kind matters, since
// the trial runs on the configuration type of that kind and an attribute of another kind may be
// refused.
AttrText configAttribute(Field const& f, ControllerKind kind, std::string const& attr,
                         std::set<std::string> const& alsoKnown) {
  std::string text = f.scalarText();
  auto cfg = scratchConfig(kind);
  if (cfg->kivValueIs(attr, text)) return {attr, text};
  auto names = valueAttributes(*cfg);
  if (names.count(attr)) f.expected("a value for the configuration attribute " + attr);
  names.merge(std::set<std::string>(alsoKnown));
  f.fail("unknown field; expected a configuration attribute or one of " + joined(names));
}

// Repeats on the real rail the assignment that railAttribute tried on a scratch one, at the entity
// chosen then.
bool applyRailAttr(Rail const& rail, RailAttr const& a) {
  if (a.target == RailTarget::controllerRail) return rail.config->kivValueIs(a.value.attr, a.value.text);
  return rail.envConfig->kivValueIs(a.value.attr, a.value.text);
}

// What the file says of one page of a chip.
struct PageSetup {
  // Each is empty unless the file gives it. A field added here also belongs in any(), or a page
  // that sets nothing else would be skipped by Setup::apply.
  std::optional<std::uint8_t> voutMode, statusVout, statusIout, pageFaults, statusMfrSpecific;
  std::optional<std::uint64_t> mfrStatus;

  bool any() const { return voutMode || statusVout || statusIout || pageFaults || statusMfrSpecific || mfrStatus; }
};

// What the checks need to know of a chip. The model being null or not is the test for PSoC against
// UCD throughout, so it must agree with the kind.
struct ChipInfo {
  ControllerKind kind;
  Sim::UcdModel const* model;  // null for a PSoC chip
  std::size_t pages;
};

// Allowed both in a rail's chip block and in a setChipStatus event. It holds the fields of both
// chip kinds on purpose: pageSetup then refuses the wrong ones with a message that names the
// register.
std::set<std::string> const pageStatusFields{"statusVout", "statusIout", "mfrStatus", "statusMfrSpecific",
                                             "pageFaults"};

// Reads the registers of one page and sets only those the chip kind has. applyPage depends on that
// when it picks the ucd or psoc pointer from the fields that are set.
PageSetup pageSetup(Field const& f, ChipInfo const& chip, bool withVoutMode) {
  PageSetup p;
  p.statusVout = f.optionalInteger<std::uint8_t>("statusVout", 0xFF);
  p.statusIout = f.optionalInteger<std::uint8_t>("statusIout", 0xFF);
  if (withVoutMode) p.voutMode = f.optionalInteger<std::uint8_t>("voutMode", 0xFF);
  if (chip.model) {
    // The largest value follows from the register width of the model: with mfrStatusBytes at 3
    // that is 8 * 4 = 32 bits, so at most 0xFFFFFFFF. Shifting a 64-bit value by 64 is undefined,
    // hence the separate case for 64 bits and more.
    unsigned bits = 8u * (chip.model->mfrStatusBytes + 1u);
    p.mfrStatus = f.optionalInteger<std::uint64_t>("mfrStatus", bits >= 64 ? ~0ull : (1ull << bits) - 1);
    p.pageFaults = f.optionalInteger<std::uint8_t>("pageFaults", 0xFF);
    if (f.has("statusMfrSpecific")) f["statusMfrSpecific"].fail("only a PSoC chip has STATUS_MFR_SPECIFIC");
  } else {
    p.statusMfrSpecific = f.optionalInteger<std::uint8_t>("statusMfrSpecific", 0xFF);
    if (f.has("mfrStatus")) f["mfrStatus"].fail("only a UCD chip has MFR_STATUS");
    if (f.has("pageFaults")) f["pageFaults"].fail("only a UCD chip has LOGGED_FAULTS");
  }
  return p;
}

// Takes a page counted from 0, not a rail id. Registers without a value keep what they hold.
void applyPage(Controller const& c, std::uint8_t page, PageSetup const& p) {
  Sim::Rail& r = c.chip().rail(page);
  if (p.voutMode) r.voutMode = *p.voutMode;
  if (p.statusVout) r.statusVout = *p.statusVout;
  if (p.statusIout) r.statusIout = *p.statusIout;
  if (p.mfrStatus) c.ucd->mfrStatusIs(page, *p.mfrStatus);
  if (p.pageFaults) c.ucd->pageFaultsIs(page, *p.pageFaults);
  if (p.statusMfrSpecific) c.psoc->statusMfrSpecificIs(page, *p.statusMfrSpecific);
}

// The chip page of a rail id, refused when the chip has none.
std::uint8_t chipPage(Field const& f, ChipInfo const& chip, unsigned railId) {
  // Rails count from 1 and pages from 0, so rail 1 is page 0. Rail 0 has to be refused here, since
  // 0 - 1 would end up as page 255.
  if (railId == 0 || railId > chip.pages)
    f.fail("rail " + std::to_string(railId) + " has no page on this chip (rails 1 to " + std::to_string(chip.pages) +
           ")");
  return static_cast<std::uint8_t>(railId - 1);
}

// For UCD chips only, as it follows chip.model without a test; faultEntry sees to that. Omitted
// fields are 0 or false.
Sim::FaultLogEntry faultLogEntry(Field const& f, ChipInfo const& chip) {
  f.only({"paged", "faultType", "page", "milliseconds", "days", "value"});
  Sim::FaultLogEntry e;
  e.paged = f.has("paged") && f["paged"].flag();
  e.faultType = f.integerOr<std::uint8_t>("faultType", 15, 0);
  e.page = f.integerOr<std::uint8_t>("page", 0xFF, 0);
  e.milliseconds = f.integerOr<std::uint32_t>("milliseconds", 0xFFFFFFFF, 0);
  e.days = f.integerOr<std::uint32_t>("days", 0xFFFFFFFF, 0);
  e.value = f.integerOr<std::uint16_t>("value", 0xFFFF, 0);
  try {
    // Encodes the entry only to see whether it fits, and drops the result. An entry that is too
    // large for the record is thus reported with its place in the file rather than failing during
    // the run.
    if (chip.model->hasLargeRecord()) Sim::encodeUcd90320Record(e);
    else Sim::encodeUcd9012Record(e);
  } catch (std::invalid_argument const& x) {
    f.fail(std::string("entry does not fit the ") + chip.model->name + " record: " + x.what());
  }
  return e;
}

Sim::PsocFaultRecord psocFaultRecord(Field const& f) {
  f.only({"rail", "faultType", "inputSnapshot"});
  Sim::PsocFaultRecord r;
  r.rail = f.integerOr<std::uint8_t>("rail", 0xFF, 0);
  r.faultType = f.integerOr<std::uint8_t>("faultType", 0xFF, 0);
  r.inputSnapshot = f.integerOr<std::uint16_t>("inputSnapshot", 0xFFFF, 0);
  return r;
}

// A fault-log entry of a UCD chip, or a fault record of a PSoC chip.
struct FaultEntry {
  std::optional<Sim::FaultLogEntry> ucd;
  std::optional<Sim::PsocFaultRecord> psoc;
};

// The chip kind alone decides how the entry is read, so exactly one of the two members is set.
FaultEntry faultEntry(Field const& f, ChipInfo const& chip) {
  if (chip.model) return {faultLogEntry(f, chip), std::nullopt};
  return {std::nullopt, psocFaultRecord(f)};
}

void addFaultEntry(Controller const& c, FaultEntry const& e) {
  if (e.ucd) c.ucd->faultLogAdd(*e.ucd);
  if (e.psoc) c.psoc->faultRecordAdd(*e.psoc);
}

// Reads an object whose keys are numbers into a map, handing each entry to the given reader. JSON
// keys are always texts, so the number is parsed here.
template <class T, class Read>
std::map<Kiv::U32, T> causeTable(Field const& f, Read read) {
  std::map<Kiv::U32, T> out;
  for (auto const& [key, entry] : f.members()) {
    char* end = nullptr;
    // Base 10, unlike Field::integer: "0x10" stops at the x and is refused, and "010" is ten.
    // Digits beyond 64 bits give the largest value, which the range test then rejects.
    unsigned long long k = std::strtoull(key.c_str(), &end, 10);
    if (key.empty() || *end != '\0' || key[0] == '-' || k > 0xFFFFFFFFull)
      entry.fail("the key must be a decimal number from 0 to 4294967295");
    out[static_cast<Kiv::U32>(k)] = read(entry);
  }
  return out;
}

// Only the cause is required. A missing matchType keeps the default of the type, a missing
// matchPage is 0 and a missing setsOrigin is false.
Ucd::UcdCause ucdCause(Field const& f) {
  f.only({"cause", "matchType", "matchPage", "setsOrigin"});
  Ucd::UcdCause c;
  c.cause = f["cause"].enumeration<Ucd::ReloadCauses>("reload cause");
  if (f.has("matchType")) c.matchType = f["matchType"].enumeration<Ucd::CauseType>("cause type (none, gpi, rail)");
  c.matchPage = f.integerOr<Kiv::U32>("matchPage", 0xFFFFFFFF, 0);
  c.setsOrigin = f.has("setsOrigin") && f["setsOrigin"].flag();
  return c;
}

Ucd::PsocCause psocCause(Field const& f) {
  f.only({"cause", "inputMask", "setsOrigin"});
  Ucd::PsocCause c;
  c.cause = f["cause"].enumeration<Ucd::ReloadCauses>("reload cause");
  c.inputMask = f.integerOr<Kiv::U16>("inputMask", 0xFFFF, 0);
  c.setsOrigin = f.has("setsOrigin") && f["setsOrigin"].flag();
  return c;
}

Ucd::PageFaultCause pageFaultCause(Field const& f) {
  f.only({"cause", "faultByte", "faultMask"});
  Ucd::PageFaultCause c;
  c.cause = f["cause"].enumeration<Ucd::ReloadCauses>("reload cause");
  c.faultByte = f.integerOr<Kiv::U32>("faultByte", 0xFFFFFFFF, 0);
  c.faultMask = f.integerOr<Kiv::U8>("faultMask", 0xFF, 0);
  return c;
}

Ucd::ExternalVoltageRail externalRail(Field const& f) {
  f.only({"railNum", "railFaultType"});
  Ucd::ExternalVoltageRail r;
  r.railNum = f.integerOr<Kiv::U8>("railNum", 0xFF, 0);
  r.railFaultType = f.integerOr<Kiv::U8>("railFaultType", 0xFF, 0);
  return r;
}

// One rail's share of the setup. The page part stays empty unless the rail has a chip block.
struct RailSetup {
  unsigned id;
  std::vector<RailAttr> attrs;
  PageSetup page;
};

// Everything of a controller that the harness spec does not carry.
struct Setup {
  // A vector and not a map, so that the attributes are applied in the order they are written.
  std::vector<AttrText> config;
  std::vector<RailSetup> rails;
  std::map<Kiv::U32, Ucd::UcdCause> reloadCause;
  std::map<Kiv::U32, Ucd::PsocCause> psocReloadCause;
  std::map<Kiv::U32, Ucd::PageFaultCause> pageFaultCause;
  std::map<Kiv::U32, Ucd::ExternalVoltageRail> externalVoltageRail;
  // The device id is accepted only for UCD chips and the date only for PSoC chips; the serial
  // exists for both.
  std::optional<std::string> deviceId, serial, date;
  std::optional<std::uint16_t> statusWord;
  std::optional<std::uint8_t> statusCml;
  std::map<std::size_t, std::uint8_t> chipFaults;
  std::vector<FaultEntry> faults;
  std::vector<std::uint32_t> panicRecord;
  std::optional<std::uint8_t> resetPinStuckAt;

  void apply(Controller& c) const;
};

// Runs later on the real controller, as the body of spec.prepare. It makes no checks of its own:
// Reader has already matched each field to the chip kind, the EEPROM and the reset pin, and the
// pointers used here rely on that.
void Setup::apply(Controller& c) const {
  for (auto const& a : config) c.config->kivValueIs(a.attr, a.text);
  for (auto const& [k, v] : reloadCause) c.config->reloadCauseIs(k, v);
  for (auto const& [k, v] : psocReloadCause) c.config->psocReloadCauseIs(k, v);
  for (auto const& [k, v] : pageFaultCause) c.config->pageFaultCauseIs(k, v);
  for (auto const& [k, v] : externalVoltageRail) c.config->externalVoltageRailIs(k, v);
  for (auto const& r : rails) {
    for (auto const& a : r.attrs) applyRailAttr(c.rail(r.id), a);
    // A rail may have no page on the chip as long as it has no chip block. The any() test keeps
    // such a rail, for which id - 1 was not checked, away from applyPage.
    if (r.page.any()) applyPage(c, static_cast<std::uint8_t>(r.id - 1), r.page);
  }
  if (deviceId) c.ucd->deviceIdIs(*deviceId);
  if (serial) c.ucd ? c.ucd->serialIs(*serial) : c.psoc->serialIs(*serial);
  if (date) c.psoc->mfrDateIs(*date);
  if (statusWord) c.chip().statusWordBitsIs(*statusWord);
  if (statusCml) c.chip().statusCmlIs(*statusCml);
  for (auto const& [i, bits] : chipFaults) c.ucd->chipFaultsIs(i, bits);
  for (auto const& f : faults) addFaultEntry(c, f);
  // The record is filled only when the file describes a kernel-panic EEPROM, so without one the
  // loop makes no pass and the eeprom pointer is not used.
  for (std::size_t i = 0; i < panicRecord.size(); ++i) c.eeprom->wordIs(i, panicRecord[i]);
  if (resetPinStuckAt) {
    c.resetPinStatus->valueIs(*resetPinStuckAt);
    c.resetPinStatus->heldIs(true);
  }
}

ControllerKind controllerKind(Field const& f) {
  std::string t = f.text();
  if (t == "ucd9012") return ControllerKind::ucd9012;
  if (t == "ucd90320") return ControllerKind::ucd90320;
  if (t == "psoc") return ControllerKind::psoc;
  f.expected("\"ucd9012\", \"ucd90320\" or \"psoc\"");
}

// The fields that Reader::controller handles itself; any other field is taken for a configuration
// attribute. A new structural field must be added here, or it will be tried as an attribute and
// refused.
std::set<std::string> const controllerFields{"name",           "type",          "chip",
                                             "voltageRail",    "reloadCause",   "psocReloadCause",
                                             "pageFaultCause", "externalVoltageRail", "resetPin",
                                             "kernelPanicEeprom", "status"};
// Plays the same part for a rail: fields outside this set go to railAttribute.
std::set<std::string> const railFields{"id", "name", "expectedVoltage", "description", "chip"};

// What the timeline checks of a controller present at an event.
struct Known {
  ChipInfo chip;
  std::set<unsigned> rails;
  // Kept, like the bus and the addresses, so that removeController can give them back for later
  // use.
  std::vector<std::string> railNames;
  bool eeprom = false;
  std::string bus;
  std::vector<unsigned> addresses;
};

// Reads the whole file, keeping track of the board as the timeline changes it.
class Reader {
 public:
  // Fields point at name_, so the Reader must stay alive while any of them is in use.
  explicit Reader(std::string name) : name_(std::move(name)) {}
  BoardFile read(Json const& root);

 private:
  AgentSpec agent(Field const& f) const;
  ControllerSpec controller(Field const& f);
  ChipInfo chip(Field const& f, ControllerSpec& spec, Setup& setup) const;
  void rail(Field const& f, ControllerSpec& spec, Setup& setup, ChipInfo const& chip);
  void kernelPanicEeprom(Field const& f, ControllerSpec& spec, Setup& setup);
  void resetPin(Field const& f, ControllerSpec& spec, Setup& setup) const;
  void claimAddress(Field const& f, std::string const& bus, unsigned address);
  BoardEvent event(Field const& f);
  Known const& known(Field const& f) const;
  unsigned knownRail(Field const& f, Known const& k) const;
  void setRailVoltage(Field const& f, BoardEvent& e);
  void setConfig(Field const& f, BoardEvent& e);
  void injectFault(Field const& f, BoardEvent& e);
  void setChipStatus(Field const& f, BoardEvent& e);
  void addFaultLogEntry(Field const& f, BoardEvent& e);
  void addController(Field const& f, BoardEvent& e);
  void removeController(Field const& f, BoardEvent& e);
  void addStatus(Field const& f, BoardEvent& e);
  void diagCommand(Field const& f, BoardEvent& e);

  std::string name_;
  // The controllers present at the moment being read, by name. addController and removeController
  // change it while reading, so an event sees the board as it will be at its time.
  std::map<std::string, Known> known_;
  // Bus and address pairs in use, covering chips and kernel-panic EEPROMs.
  std::set<std::pair<std::string, unsigned>> addresses_;
  // Rail names are unique over the whole board, while rail ids are unique only within a
  // controller.
  std::set<std::string> railNames_;
};

// Starting controllers are read first, then all times are collected and sorted, and only then are
// the events themselves read, each against the board left by the ones before it.
BoardFile Reader::read(Json const& root) {
  Field top(root, "", name_);
  top.only({"agent", "controllers", "timeline"});
  BoardFile board;
  board.path = name_;
  if (top.has("agent")) board.agent = agent(top["agent"]);
  if (top.has("controllers"))
    for (auto const& c : top["controllers"].items()) board.controllers.push_back(controller(c));
  if (!top.has("timeline")) return board;
  std::vector<std::pair<double, Field>> events;
  for (auto const& e : top["timeline"].items()) {
    double at = e["at"].number();
    if (at < 0) e["at"].expected("a time of 0 seconds or later");
    events.emplace_back(at, e);
  }
  // A stable sort keeps the written order of events with equal times: times 5, 2, 5 become 2, then
  // the first 5, then the second. A plain sort might put an event before the one that adds its
  // controller.
  std::stable_sort(events.begin(), events.end(), [](auto const& a, auto const& b) { return a.first < b.first; });
  for (auto const& [at, e] : events) {
    board.timeline.push_back(event(e));
    // The handlers do not fill in the time, so it is set here once the event is in the list.
    board.timeline.back().at = at;
  }
  return board;
}

// The fallbacks are the values a fresh AgentSpec starts with, so a field left out keeps its
// default.
AgentSpec Reader::agent(Field const& f) const {
  f.only({"name", "korvelName", "cell", "extraArgs"});
  AgentSpec a;
  a.name = f.textOr("name", a.name);
  if (a.name.empty()) f["name"].expected("a non-empty name");
  a.korvelName = f.textOr("korvelName", a.korvelName);
  a.cellId = f.integerOr<unsigned>("cell", 0xFFFF, a.cellId);
  if (f.has("extraArgs"))
    for (auto const& [k, v] : f["extraArgs"].members()) a.extraArgs[k] = v.scalarText();
  return a;
}

// Serves the starting controllers and addController events alike. The chip is read first because
// the rails are checked against its pages, and the controller is entered in known_ before its
// EEPROM, which adds to that entry.
ControllerSpec Reader::controller(Field const& f) {
  f.object();
  ControllerSpec spec;
  spec.name = f["name"].text();
  if (spec.name.empty()) f["name"].expected("a non-empty name");
  if (known_.count(spec.name)) f["name"].fail("controller name \"" + spec.name + "\" is already in use");
  spec.kind = controllerKind(f["type"]);
  // Shared, because the prepare closure keeps it alive after this function returns and copies of
  // the spec then use the same setup.
  auto setup = std::make_shared<Setup>();
  // Stands in for a missing chip block, so that the defaults come from the same code as given
  // values. It is static because a Field holds only a pointer to its JSON.
  static Json const noChip = Json::object();
  ChipInfo chipInfo = chip(f.has("chip") ? f["chip"] : Field(noChip, "chip", name_), spec, *setup);
  for (auto const& [key, value] : f.members())
    if (!controllerFields.count(key)) setup->config.push_back(configAttribute(value, spec.kind, key, controllerFields));
  if (f.has("voltageRail"))
    for (auto const& r : f["voltageRail"].items()) rail(r, spec, *setup, chipInfo);
  if (f.has("reloadCause")) setup->reloadCause = causeTable<Ucd::UcdCause>(f["reloadCause"], ucdCause);
  if (f.has("psocReloadCause")) setup->psocReloadCause = causeTable<Ucd::PsocCause>(f["psocReloadCause"], psocCause);
  if (f.has("pageFaultCause")) setup->pageFaultCause = causeTable<Ucd::PageFaultCause>(f["pageFaultCause"], pageFaultCause);
  if (f.has("externalVoltageRail"))
    setup->externalVoltageRail = causeTable<Ucd::ExternalVoltageRail>(f["externalVoltageRail"], externalRail);
  if (f.has("resetPin")) resetPin(f["resetPin"], spec, *setup);
  if (f.has("status")) spec.withStatus = f["status"].flag();
  // Starts with the chip's address alone and no EEPROM; kernelPanicEeprom completes both.
  Known k{chipInfo, {}, {}, false, spec.bus, {spec.address}};
  for (auto const& r : spec.rails) {
    k.rails.insert(r.id);
    k.railNames.push_back(r.name);
  }
  // Must come before kernelPanicEeprom: assigning the entry afterwards would wipe out the EEPROM
  // flag and address recorded there.
  known_[spec.name] = k;
  // Placed after chip(), which settles the bus and address, defaults included. Two controllers
  // that both leave them out therefore collide and are refused.
  claimAddress(f.has("chip") ? f["chip"] : f, spec.bus, spec.address);
  if (f.has("kernelPanicEeprom")) kernelPanicEeprom(f["kernelPanicEeprom"], spec, *setup);
  spec.prepare = [setup](Controller& c) { setup->apply(c); };
  return spec;
}

// The pair is the key, so the same address may be used on two buses. The message gives the address
// in decimal: 0x34 appears as 52.
void Reader::claimAddress(Field const& f, std::string const& bus, unsigned address) {
  if (!addresses_.insert({bus, address}).second)
    f.fail("address " + std::to_string(address) + " on " + bus + " is already taken by another device");
}

// Fills the spec and setup from the chip block and returns what later checks need. The set of
// allowed fields depends on the kind, so the code below can take the presence of a field such as
// chipFaults as proof of the kind.
ChipInfo Reader::chip(Field const& f, ControllerSpec& spec, Setup& setup) const {
  bool psoc = spec.kind == ControllerKind::psoc;
  std::set<std::string> fields{"bus", "address", "serial", "statusWord", "statusCml"};
  if (psoc) fields.insert({"pages", "date", "faultRecords"});
  else fields.insert({"model", "deviceId", "chipFaults", "faultLog"});
  f.only(fields);
  spec.bus = f.textOr("bus", spec.bus);
  if (spec.bus.empty()) f["bus"].expected("a non-empty bus name");
  spec.address = f.integerOr<unsigned>("address", 0x7F, spec.address);
  ChipInfo info{spec.kind, nullptr, 0};
  if (psoc) {
    // 0 means that no count was given, which is why a written 0 is refused on the next line
    // instead of passing for a missing one.
    spec.psocPages = f.integerOr<std::size_t>("pages", 255, 0);
    if (f.has("pages") && !spec.psocPages) f["pages"].expected("an integer from 1 to 255");
    // Without a page count the chip gets a page for every configured rail.
    info.pages = spec.psocPages ? spec.psocPages : 255;
  } else {
    spec.chipModel = f.textOr("model", spec.kind == ControllerKind::ucd90320 ? "UCD90320" : "UCD90120");
    try {
      // An unknown model makes the lookup throw; the catch turns that into an error at the model
      // field.
      info.model = &Sim::ucdModel(spec.chipModel);
    } catch (std::invalid_argument const&) {
      f["model"].expected("a UCD model (UCD90120, UCD90120A, UCD90124, UCD90124A, UCD90160, UCD9090, UCD90910, UCD90320)");
    }
    info.pages = info.model->pages();
  }
  std::size_t textMax = psoc ? Sim::PsocChip::TextLength : Sim::UcdChip::SerialLength;
  if (f.has("serial")) {
    setup.serial = f["serial"].text();
    if (setup.serial->size() > textMax) f["serial"].expected("at most " + std::to_string(textMax) + " characters");
  }
  if (f.has("deviceId")) {
    setup.deviceId = f["deviceId"].text();
    if (setup.deviceId->size() > Sim::UcdChip::DeviceIdLength)
      f["deviceId"].expected("at most " + std::to_string(Sim::UcdChip::DeviceIdLength) + " characters");
  }
  if (f.has("date")) {
    setup.date = f["date"].text();
    if (setup.date->size() > Sim::PsocChip::TextLength)
      f["date"].expected("at most " + std::to_string(Sim::PsocChip::TextLength) + " characters");
  }
  setup.statusWord = f.optionalInteger<std::uint16_t>("statusWord", 0xFFFF);
  setup.statusCml = f.optionalInteger<std::uint8_t>("statusCml", 0xFF);
  if (f.has("chipFaults"))
    for (auto const& [key, bits] : f["chipFaults"].members()) {
      // Valid keys run from 1 to pageFaultBase - 1: with a base of 3 only "1" and "2" are
      // accepted. The model is present here, since chipFaults is allowed for UCD chips only.
      std::size_t last = info.model->pageFaultBase - 1u;
      char* end = nullptr;
      unsigned long i = std::strtoul(key.c_str(), &end, 10);
      if (key.empty() || *end != '\0' || i < 1 || i > last)
        bits.fail("the key must be a LOGGED_FAULTS byte from 1 to " + std::to_string(last));
      setup.chipFaults[i] = static_cast<std::uint8_t>(bits.integer(0xFF));
    }
  std::string log = psoc ? "faultRecords" : "faultLog";
  if (f.has(log)) {
    auto entries = f[log].items();
    std::size_t capacity = psoc ? Sim::PsocChip::RecordCapacity : Sim::UcdChip::FaultLogCapacity;
    // Refused while reading, so that a list longer than the chip's log cannot reach the
    // simulation.
    if (entries.size() > capacity) f[log].expected("at most " + std::to_string(capacity) + " entries");
    for (auto const& e : entries) setup.faults.push_back(faultEntry(e, info));
  }
  return info;
}

void Reader::rail(Field const& f, ControllerSpec& spec, Setup& setup, ChipInfo const& chip) {
  f.object();
  RailSpec r;
  r.id = static_cast<unsigned>(f["id"].integer(255));
  // A linear search over the rails read so far, which works because each rail joins spec.rails
  // only at the end of this method.
  for (auto const& existing : spec.rails)
    if (existing.id == r.id) f["id"].fail("rail id " + std::to_string(r.id) + " is already in use on " + spec.name);
  // Without a name, rail 3 of controller "main" becomes "main-rail3". The default goes through the
  // same uniqueness check, so it can clash with a name given elsewhere.
  r.name = f.textOr("name", spec.name + "-rail" + std::to_string(r.id));
  if (!railNames_.insert(r.name).second) f.fail("rail name \"" + r.name + "\" is already in use");
  if (f.has("expectedVoltage")) r.expectedVoltage = f["expectedVoltage"].number();
  r.description = f.textOr("description", "");
  RailSetup rs{r.id, {}, {}};
  for (auto const& [key, value] : f.members())
    if (!railFields.count(key)) rs.attrs.push_back(railAttribute(value, key, railFields));
  if (f.has("chip")) {
    Field c = f["chip"];
    std::set<std::string> fields = pageStatusFields;
    fields.insert({"volts", "voutMode", "exponent"});
    c.only(fields);
    // Called for its check alone; the page number is not needed until the setup is applied. A rail
    // without a chip block skips it and may have an id beyond the chip's pages.
    chipPage(c, chip, r.id);
    if (c.has("volts")) r.chipVolts = c["volts"].number();
    // -16 to 15 is the range of a five-bit two's-complement number.
    if (c.has("exponent")) r.exponent = static_cast<int>(c["exponent"].signedInteger(-16, 15));
    if (c.has("voutMode") && c.has("exponent")) c["voutMode"].fail("give either voutMode or exponent, not both");
    rs.page = pageSetup(c, chip, true);
  }
  spec.rails.push_back(r);
  setup.rails.push_back(rs);
}

void Reader::kernelPanicEeprom(Field const& f, ControllerSpec& spec, Setup& setup) {
  f.only({"address", "record"});
  unsigned address = static_cast<unsigned>(f["address"].integer(0x7F));
  claimAddress(f["address"], spec.bus, address);
  spec.kernelPanicEepromAddress = address;
  // Extends the entry that controller() has just stored, so that injectFault accepts the EEPROM as
  // a device and removeController frees its address as well.
  known_[spec.name].eeprom = true;
  known_[spec.name].addresses.push_back(address);
  // An EEPROM without a record is valid; the setup then writes no words to it.
  if (!f.has("record")) return;
  auto words = f["record"].items();
  if (words.size() > Sim::Eeprom::PanicRecordWords)
    f["record"].expected("at most " + std::to_string(Sim::Eeprom::PanicRecordWords) + " words");
  for (auto const& w : words) setup.panicRecord.push_back(static_cast<std::uint32_t>(w.integer(0xFFFFFFFF)));
}

// Takes a boolean, or an object that implies a pin and may hold it at a value. An empty object
// therefore means the same as true.
void Reader::resetPin(Field const& f, ControllerSpec& spec, Setup& setup) const {
  if (f.json().is_boolean()) {
    spec.resetPin = f.flag();
    return;
  }
  if (!f.json().is_object()) f.expected("true, false or an object with stuckAt");
  f.only({"stuckAt"});
  spec.resetPin = true;
  setup.resetPinStuckAt = f.optionalInteger<std::uint8_t>("stuckAt", 0xFF);
}

// Finds the controller of an event among those present at its time, which refuses events before
// its arrival or after its removal. The reference points into known_ and ends with the erase in
// removeController.
Known const& Reader::known(Field const& f) const {
  std::string name = f["controller"].text();
  auto it = known_.find(name);
  if (it == known_.end()) f["controller"].fail("no controller \"" + name + "\" on the board at this time");
  return it->second;
}

unsigned Reader::knownRail(Field const& f, Known const& k) const {
  auto id = static_cast<unsigned>(f["rail"].integer(255));
  if (!k.rails.count(id)) f["rail"].fail("the controller has no rail " + std::to_string(id));
  return id;
}

// Picks the handler by the event's name. The handler checks the fields, updates the Reader where
// the board changes, and leaves in e.apply the action to run on the harness.
BoardEvent Reader::event(Field const& f) {
  BoardEvent e;
  e.kind = f["event"].text();
  using Handler = void (Reader::*)(Field const&, BoardEvent&);
  static std::map<std::string, Handler> const handlers{
      {"setRailVoltage", &Reader::setRailVoltage},     {"setConfig", &Reader::setConfig},
      {"injectFault", &Reader::injectFault},           {"setChipStatus", &Reader::setChipStatus},
      {"addFaultLogEntry", &Reader::addFaultLogEntry}, {"addController", &Reader::addController},
      {"removeController", &Reader::removeController}, {"addStatus", &Reader::addStatus},
      {"diagCommand", &Reader::diagCommand},
  };
  // Handled apart from the table because it concerns no controller and needs nothing from the
  // Reader.
  if (e.kind == "reachSwitchover") {
    f.only({"at", "event"});
    e.text = std::string("switchover stage ") + switchoverStage + " reached";
    e.apply = quiet([](SimHarness& h) { h.reachSwitchover(); });
    return e;
  }
  auto it = handlers.find(e.kind);
  if (it == handlers.end()) {
    // Built from the table, so a new handler shows up in the message by itself; only
    // reachSwitchover has to be named.
    std::set<std::string> names{"reachSwitchover"};
    for (auto const& [n, h] : handlers) names.insert(n);
    f["event"].expected("one of " + joined(names));
  }
  (this->*(it->second))(f, e);
  return e;
}

void Reader::setRailVoltage(Field const& f, BoardEvent& e) {
  f.only({"at", "event", "controller", "rail", "volts"});
  Known const& k = known(f);
  unsigned id = knownRail(f, k);
  // A configured rail may lack a page on the chip, and then it has no simulated voltage to set.
  chipPage(f["rail"], k.chip, id);
  std::optional<double> volts;
  // volts must be written even to undo an earlier setting: null goes back to the nominal, while a
  // missing field is an error.
  if (!f["volts"].json().is_null()) volts = f["volts"].number();
  e.controller = f["controller"].text();
  std::ostringstream text;
  text << "rail " << id << " voltage ";
  if (volts) text << "set to " << *volts << " V";
  else text << "back to its nominal";
  e.text = text.str();
  // Captures the controller's name and looks it up when the event runs, since the harness does not
  // exist while the file is read.
  e.apply = quiet([name = e.controller, id, volts](SimHarness& h) { h.controller(name).chipRail(id).presentVolts = volts; });
}

void Reader::setConfig(Field const& f, BoardEvent& e) {
  f.only({"at", "event", "controller", "rail", "attribute", "value"});
  Known const& k = known(f);
  e.controller = f["controller"].text();
  std::string attr = f["attribute"].text();
  if (f.has("rail")) {
    unsigned id = knownRail(f, k);
    // The trial on scratch entities happens now, so a bad attribute or value is reported on
    // loading and not in the middle of a run.
    RailAttr a = railAttribute(f["value"], attr, {});
    e.text = "rail " + std::to_string(id) + " " + attr + " = " + a.value.text;
    e.apply = quiet([name = e.controller, id, a](SimHarness& h) { applyRailAttr(h.controller(name).rail(id), a); });
    return;
  }
  AttrText a = configAttribute(f["value"], k.chip.kind, attr, {});
  e.text = "configuration " + attr + " = " + a.text;
  e.apply = quiet([name = e.controller, a](SimHarness& h) { h.controller(name).config->kivValueIs(a.attr, a.text); });
}

void Reader::injectFault(Field const& f, BoardEvent& e) {
  f.only({"at", "event", "controller", "device", "fault", "command", "count", "seconds"});
  Known const& k = known(f);
  e.controller = f["controller"].text();
  std::string device = f.textOr("device", "chip");
  if (device != "chip" && device != "kernelPanicEeprom") f["device"].expected("\"chip\" or \"kernelPanicEeprom\"");
  if (device == "kernelPanicEeprom" && !k.eeprom) f["device"].fail("the controller has no kernel-panic EEPROM");
  std::string fault = f["fault"].text();
  // The default stands for every command, and the text below mentions a command only when one was
  // given.
  auto command = f.integerOr<std::uint32_t>("command", 0xFF, Sim::FaultScript::AnyCommand);
  int count = f.integerOr<int>("count", 1000000, 0);
  std::optional<double> seconds;
  if (f.has("seconds")) {
    seconds = f["seconds"].number();
    if (*seconds <= 0) f["seconds"].expected("a number of seconds above 0");
  }
  std::ostringstream text;
  text << "fault on the " << (device == "chip" ? "chip" : "kernel-panic EEPROM") << ": ";
  std::function<void(Sim::FaultScript&)> inject;
  if (fault == "nack") {
    // A count of 0 means not given, and each fault has its own default: one request for a nack, no
    // end for a delay.
    int n = count ? count : 1;
    text << "NACK " << n << " request(s)";
    inject = [command, n](Sim::FaultScript& s) { s.nackRequests(command, n); };
  } else if (fault == "offline") {
    // Without seconds the device stays offline for good, as the end time becomes infinite.
    double d = seconds.value_or(Kiv::kInfinity);
    text << "offline" << (seconds ? " for " + std::to_string(*seconds) + " s" : "");
    // The clock is read inside the closure, so the outage starts when the event runs. Reading it
    // outside would fix the start at the time the file was loaded.
    inject = [d](Sim::FaultScript& s) { s.offline(Kiv::now(), Kiv::now() + d); };
  } else if (fault == "delay") {
    // A delay has no sensible default length, so seconds is required here although it is optional
    // for the event as a whole.
    if (!seconds) f.fail("missing field \"seconds\"");
    int n = count ? count : Sim::FaultScript::Forever;
    text << "requests delayed by " << *seconds << " s";
    inject = [command, n, d = *seconds](Sim::FaultScript& s) { s.delayRequests(d, n, command); };
  } else if (fault == "clear") {
    text << "cleared";
    inject = [](Sim::FaultScript& s) { s.clear(); };
  } else {
    f["fault"].expected("\"nack\", \"offline\", \"delay\" or \"clear\"");
  }
  if (command != Sim::FaultScript::AnyCommand) {
    char b[16];
    std::snprintf(b, sizeof b, " of 0x%02x", command);
    text << b;
  }
  e.text = text.str();
  bool eeprom = device != "chip";
  e.apply = quiet([name = e.controller, eeprom, inject](SimHarness& h) {
    Controller& c = h.controller(name);
    // The eeprom pointer is followed only after the check above that this controller has one.
    inject(eeprom ? c.eeprom->faults() : c.chip().faults());
  });
}

void Reader::setChipStatus(Field const& f, BoardEvent& e) {
  std::set<std::string> fields = pageStatusFields;
  fields.insert({"at", "event", "controller", "rail", "statusWord", "statusCml"});
  f.only(fields);
  Known const& k = known(f);
  e.controller = f["controller"].text();
  auto word = f.optionalInteger<std::uint16_t>("statusWord", 0xFFFF);
  auto cml = f.optionalInteger<std::uint8_t>("statusCml", 0xFF);
  PageSetup page = pageSetup(f, k.chip, false);
  std::optional<std::uint8_t> pageNo;
  if (f.has("rail")) pageNo = chipPage(f["rail"], k.chip, knownRail(f, k));
  else if (page.any()) f.fail("missing field \"rail\" for the rail's status registers");
  e.text = "chip status registers set";
  e.apply = quiet([name = e.controller, word, cml, page, pageNo](SimHarness& h) {
    Controller& c = h.controller(name);
    if (word) c.chip().statusWordBitsIs(*word);
    if (cml) c.chip().statusCmlIs(*cml);
    if (pageNo) applyPage(c, *pageNo, page);
  });
}

void Reader::addFaultLogEntry(Field const& f, BoardEvent& e) {
  f.only({"at", "event", "controller", "entry"});
  Known const& k = known(f);
  e.controller = f["controller"].text();
  FaultEntry entry = faultEntry(f["entry"], k.chip);
  e.text = k.chip.model ? "fault-log entry added" : "PSoC fault record added";
  e.apply = quiet([name = e.controller, entry](SimHarness& h) { addFaultEntry(h.controller(name), entry); });
}

// Reading the spec also enters the controller in known_, so later events can refer to it, and its
// name, rail names and address are checked against the board of that moment.
void Reader::addController(Field const& f, BoardEvent& e) {
  f.only({"at", "event", "controller"});
  auto spec = std::make_shared<ControllerSpec>(controller(f["controller"]));
  e.controller = spec->name;
  e.text = "controller added";
  e.apply = quiet([spec](SimHarness& h) { h.addController(*spec); });
}

// Frees the name, rail names and addresses, so a controller added at a later time may use them
// again; one added earlier with the same name is refused.
void Reader::removeController(Field const& f, BoardEvent& e) {
  f.only({"at", "event", "controller"});
  Known const& k = known(f);
  e.controller = f["controller"].text();
  for (unsigned a : k.addresses) addresses_.erase({k.bus, a});
  for (auto const& n : k.railNames) railNames_.erase(n);
  // Comes after the loops because k refers to the entry being erased.
  known_.erase(e.controller);
  e.text = "controller removed";
  e.apply = quiet([name = e.controller](SimHarness& h) { h.removeController(name); });
}

void Reader::addStatus(Field const& f, BoardEvent& e) {
  f.only({"at", "event", "controller"});
  // Called only to check that the controller is present; the result is not needed.
  known(f);
  e.controller = f["controller"].text();
  e.text = "status entry created";
  e.apply = quiet([name = e.controller](SimHarness& h) { h.addStatus(name); });
}

void Reader::diagCommand(Field const& f, BoardEvent& e) {
  f.only({"at", "event", "controller", "command", "parameters", "epoch"});
  known(f);
  e.controller = f["controller"].text();
  auto command = static_cast<Kiv::U32>(f["command"].integer(0xFFFFFFFF));
  std::vector<std::string> parameters;
  if (f.has("parameters"))
    for (auto const& p : f["parameters"].items()) parameters.push_back(p.scalarText());
  auto epoch = f.optionalInteger<Kiv::U32>("epoch", 0xFFFFFFFF);
  e.text = "diagnostics command " + std::to_string(command);
  for (auto const& p : parameters) e.text += " " + p;
  // Not wrapped in quiet, because whether the command entry exists is known only when the event
  // runs, and its absence is reported as text instead of an exception.
  e.apply = [name = e.controller, command, parameters, epoch](SimHarness& h) {
    auto mode = h.controller(name).config->diagModeConfig(name);
    auto cmd = mode ? mode->diagCommandConfig() : nullptr;
    // The agent makes the command entry at its set-up; a client can only write into it.
    if (!cmd) return std::string("ignored: the agent has made no diagnostics entry yet");
    for (std::size_t i = 0; i < parameters.size(); ++i) cmd->parameterIs(static_cast<Kiv::U32>(i), parameters[i]);
    cmd->commandIs(command);
    // Written after the parameters and the command, so both are in place when the epoch changes.
    // Without a given epoch the current one goes up by 1, from 7 to 8 for instance.
    cmd->epochIs(epoch ? *epoch : cmd->epoch() + 1);
    return std::string();
  };
}

}  // namespace

bool BoardFile::reachesSwitchover() const {
  return std::any_of(timeline.begin(), timeline.end(), [](BoardEvent const& e) { return e.kind == "reachSwitchover"; });
}

// The name only labels error messages and becomes the path of the board; no file is opened. The
// JSON and the Reader end with this call, which works because the closures in the result hold
// copies of what they need.
BoardFile parseBoardFile(std::string const& text, std::string const& name) {
  Json root;
  try {
    root = Json::parse(text);
  } catch (Json::parse_error const& x) {
    throw BoardFileError(name + ": not valid JSON: " + x.what());
  }
  return Reader(name).read(root);
}

BoardFile readBoardFile(std::string const& path) {
  std::ifstream in(path);
  if (!in) throw BoardFileError(path + ": cannot be read");
  std::stringstream text;
  // An empty file gives an empty text, which the parser then refuses as not valid JSON.
  text << in.rdbuf();
  return parseBoardFile(text.str(), path);
}

// Adds only the starting controllers, in file order. The agent settings and the timeline are left
// to the caller.
void buildBoard(BoardFile const& board, SimHarness& harness) {
  for (auto const& c : board.controllers) harness.addController(c);
}

}  // namespace RailmarshalTest
