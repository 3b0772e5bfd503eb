/*
 * Reads a controller object into a ControllerPlan, checking it against the board as it stands at
 * that point of the reading. Values that the plan has a field for go straight into it; the rest
 * collects in a Setup, which the plan's prepare callback applies once the harness has built the
 * controller. The known controllers, claimed addresses and rail names are running state: read adds
 * to them, known and knownRail look them up for events, and forget releases them. The order of
 * calls must therefore follow the order of the timeline.
 */
#include "ControllerReader.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "Hardware/Ucd9012/Types.h"

namespace RailmarshalTest::BoardReading {

namespace {

namespace Ucd = Hardware::Ucd9012;

// Reads an object as a table with numeric keys, passing each entry through read. If two keys
// convert to the same number, the later entry replaces the earlier one.
template <class T, class Read>
std::map<Kiv::U32, T> causeTable(Field const& f, Read read) {
  std::map<Kiv::U32, T> out;
  for (auto const& [key, entry] : f.members()) {
    auto k = wholeNumber(key, false);
    // The range is tested before the cast below, which would turn 4294967296 into key 0.
    if (!k || *k > 0xFFFFFFFFull) entry.fail("the key must be a decimal number from 0 to 4294967295");
    out[static_cast<Kiv::U32>(*k)] = read(entry);
  }
  return out;
}

// Every field but cause is optional: an absent matchPage becomes 0, an absent setsOrigin false,
// and matchType keeps the default that UcdCause gives it.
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

// Looks the name up in the harness's table of kinds, so a kind added there is accepted here and
// named in the message without a change to this reader.
ControllerKind controllerKind(Field const& f) {
  if (auto const* k = kindNamed(f.text())) return k->kind;
  f.expected(kindNames());
}

// The fields that read handles itself; any other key of the object is tried as a configuration
// attribute. A field newly read by hand must be added here, or it would go to configAttribute as
// well.
std::set<std::string> const controllerFields{"name",           "type",
                                             "chip",           "voltageRail",
                                             "reloadCause",    "psocReloadCause",
                                             "pageFaultCause", "externalVoltageRail",
                                             "resetPin",       "kernelPanicEeprom",
                                             "status"};
// The same split for a rail: keys outside this set go to railAttribute.
std::set<std::string> const railFields{"id", "name", "expectedVoltage", "description", "chip"};

}  // namespace

// One rail's attributes and chip page, as the file gives them.
struct RailSetup {
  unsigned id;
  std::vector<RailAttr> attrs;
  PageSetup page;
};

// Everything of a controller that the harness plan does not carry.
struct Setup {
  std::vector<AttrText> config;
  std::vector<RailSetup> rails;
  std::map<Kiv::U32, Ucd::UcdCause> reloadCause;
  std::map<Kiv::U32, Ucd::PsocCause> psocReloadCause;
  std::map<Kiv::U32, Ucd::PageFaultCause> pageFaultCause;
  std::map<Kiv::U32, Ucd::ExternalVoltageRail> externalVoltageRail;
  // The reader admits deviceId only for a UCD chip and date only for a PSoC chip, and apply
  // depends on that when it picks the chip pointer.
  std::optional<std::string> deviceId, serial, date;
  std::optional<std::uint16_t> statusWord;
  std::optional<std::uint8_t> statusCml;
  // Keyed by byte number, from 1 up to the byte before the model's pageFaultBase.
  std::map<std::size_t, std::uint8_t> chipFaults;
  std::vector<FaultEntry> faults;
  std::vector<std::uint32_t> panicRecord;
  // Engaged only when the file gives stuckAt. The plan then asks for a reset pin too, so the pin's
  // entities exist when apply runs.
  std::optional<std::uint8_t> resetPinStuckAt;

  void apply(Controller& c) const;
};

// Runs as the plan's prepare callback, after the chip, rails, pins and EEPROM are built and before
// the controller's configuration is published. Chip pointers are used without a test, because
// reading has already refused fields of the other family. Likewise, panicRecord has words only if
// the plan has an EEPROM address.
void Setup::apply(Controller& c) const {
  for (auto const& a : config) c.config->kivValueIs(a.attr, a.text);
  for (auto const& [k, v] : reloadCause) c.config->reloadCauseIs(k, v);
  for (auto const& [k, v] : psocReloadCause) c.config->psocReloadCauseIs(k, v);
  for (auto const& [k, v] : pageFaultCause) c.config->pageFaultCauseIs(k, v);
  for (auto const& [k, v] : externalVoltageRail) c.config->externalVoltageRailIs(k, v);
  for (auto const& r : rails) {
    for (auto const& a : r.attrs) applyRailAttr(c.rail(r.id), a);
    // Only a rail with a chip object went through chipPage while it was read. Another rail may
    // have an id beyond the chip's pages, so its id must not be turned into a page here.
    if (r.page.any()) applyPage(c, static_cast<std::uint8_t>(r.id - 1), r.page);
  }
  if (deviceId) c.ucd->deviceIdIs(*deviceId);
  if (serial) c.ucd ? c.ucd->serialIs(*serial) : c.psoc->serialIs(*serial);
  if (date) c.psoc->mfrDateIs(*date);
  if (statusWord) c.chip().statusWordBitsIs(*statusWord);
  if (statusCml) c.chip().statusCmlIs(*statusCml);
  for (auto const& [i, bits] : chipFaults) c.ucd->chipFaultsIs(i, bits);
  for (auto const& f : faults) addFaultEntry(c, f);
  for (std::size_t i = 0; i < panicRecord.size(); ++i) c.eeprom->wordIs(i, panicRecord[i]);
  if (resetPinStuckAt) {
    c.resetPinStatus->valueIs(*resetPinStuckAt);
    c.resetPinStatus->heldIs(true);
  }
}

// The order matters: the kind decides which chip fields and attributes are valid, the chip gives
// the page count against which rails are checked, and the EEPROM comes after the controller is
// registered.
ControllerPlan ControllerReader::read(Field const& f) {
  f.object();
  ControllerPlan plan;
  plan.name = f["name"].text();
  if (plan.name.empty()) f["name"].expected("a non-empty name");
  // A name is a line of the timeline and a part of paths.
  if (std::any_of(plan.name.begin(), plan.name.end(), [](unsigned char c) { return c == '/' || c < ' ' || c == 0x7F; }))
    f["name"].expected("a name without \"/\" or control characters");
  if (known_.count(plan.name)) f["name"].fail("controller name \"" + plan.name + "\" is already in use");
  plan.kind = controllerKind(f["type"]);
  // Shared with the prepare callback, which keeps the set-up alive after this call returns and for
  // as long as a copy of the callback exists.
  auto setup = std::make_shared<Setup>();
  // A controller without a chip object is read from this empty one, so its defaults come from the
  // same code. Being static, it outlives every Field made on it.
  static Json const noChip = Json::object();
  ChipInfo chipInfo = chip(f.has("chip") ? f["chip"] : Field(noChip, "chip", file_), plan, *setup);
  for (auto const& [key, value] : f.members())
    if (!controllerFields.count(key))
      setup->config.push_back(configAttribute(value, value, plan.kind, key, controllerFields));
  if (f.has("voltageRail"))
    for (auto const& r : f["voltageRail"].items()) rail(r, plan, *setup, chipInfo);
  if (f.has("reloadCause")) setup->reloadCause = causeTable<Ucd::UcdCause>(f["reloadCause"], ucdCause);
  if (f.has("psocReloadCause")) setup->psocReloadCause = causeTable<Ucd::PsocCause>(f["psocReloadCause"], psocCause);
  if (f.has("pageFaultCause"))
    setup->pageFaultCause = causeTable<Ucd::PageFaultCause>(f["pageFaultCause"], pageFaultCause);
  if (f.has("externalVoltageRail"))
    setup->externalVoltageRail = causeTable<Ucd::ExternalVoltageRail>(f["externalVoltageRail"], externalRail);
  if (f.has("resetPin")) resetPin(f["resetPin"], plan, *setup);
  if (f.has("status")) plan.withStatus = f["status"].flag();
  Known k{chipInfo, {}, {}, false, plan.bus, {plan.address}};
  for (auto const& r : plan.rails) {
    k.rails.insert(r.id);
    k.railNames.push_back(r.name);
  }
  // Registered before kernelPanicEeprom runs, because that method marks this entry and adds its
  // address to it. An address missing from the entry would not be freed by forget.
  known_[plan.name] = k;
  // Without a chip object the plan's default bus and address are still claimed, and a clash is
  // reported at the controller itself.
  claimAddress(f.has("chip") ? f["chip"] : f, plan.bus, plan.address);
  if (f.has("kernelPanicEeprom")) kernelPanicEeprom(f["kernelPanicEeprom"], plan, *setup);
  plan.prepare = [setup](Controller& c) { setup->apply(c); };
  return plan;
}

// An address is unique within its bus, so the same number on two buses is no clash. Chips and
// kernel-panic EEPROMs draw on the same set.
void ControllerReader::claimAddress(Field const& f, std::string const& bus, unsigned address) {
  buses_.insert(bus);
  if (!addresses_.insert({bus, address}).second)
    f.fail("address " + std::to_string(address) + " on " + bus + " is already taken by another device");
}

ChipInfo ControllerReader::chip(Field const& f, ControllerPlan& plan, Setup& setup) const {
  bool psoc = kindInfo(plan.kind).psocChip();
  std::set<std::string> fields{"bus", "address", "serial", "statusWord", "statusCml"};
  if (psoc)
    fields.insert({"pages", "date", "faultRecords"});
  else
    fields.insert({"model", "deviceId", "chipFaults", "faultLog"});
  // With the field set cut to the chip's family, the later tests for deviceId, date and chipFaults
  // can succeed only on the family that has them. The use of info.model for chipFaults depends on
  // this.
  f.only(fields);
  plan.bus = f.textOr("bus", plan.bus);
  if (plan.bus.empty()) f["bus"].expected("a non-empty bus name");
  plan.address = f.integerOr<unsigned>("address", 0x7F, plan.address);
  ChipInfo info{plan.kind, nullptr, 0};
  if (psoc) {
    // 0 marks a missing count. The limit then becomes 255, the highest rail id, so chipPage
    // refuses only rail 0.
    plan.psocPages = f.has("pages") ? f["pages"].integer(1, 255) : 0;
    // Without a page count the chip gets a page for every configured rail.
    info.pages = plan.psocPages ? plan.psocPages : 255;
  } else {
    plan.chipModel = f.textOr("model", kindInfo(plan.kind).defaultChipModel);
    try {
      // The pointer also goes into the known controller for timeline checks, and being non-null is
      // what marks the chip as a UCD from here on.
      info.model = &Sim::ucdModel(plan.chipModel);
    } catch (std::invalid_argument const&) {
      std::string names;
      for (auto const& m : Sim::ucdModels()) names += (names.empty() ? "" : ", ") + std::string(m.name);
      f["model"].expected("a UCD model (" + names + ")");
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
      // With a pageFaultBase of 3, last is 2 and only the keys 1 and 2 are accepted; byte 0 and
      // the bytes from the base on are refused.
      std::size_t last = info.model->pageFaultBase - 1u;
      auto i = wholeNumber(key, false);
      if (!i || *i < 1 || *i > last)
        bits.fail("the key must be a LOGGED_FAULTS byte from 1 to " + std::to_string(last));
      setup.chipFaults[*i] = static_cast<std::uint8_t>(bits.integer(0xFF));
    }
  std::string log = psoc ? "faultRecords" : "faultLog";
  if (f.has(log)) {
    auto entries = f[log].items();
    std::size_t capacity = psoc ? Sim::PsocChip::RecordCapacity : Sim::UcdChip::FaultLogCapacity;
    // Refused here because apply ignores the false that addFaultEntry returns for a full log, and
    // an entry would vanish without a message.
    if (entries.size() > capacity) f[log].expected("at most " + std::to_string(capacity) + " entries");
    for (auto const& e : entries) setup.faults.push_back(faultEntry(e, info));
  }
  return info;
}

void ControllerReader::rail(Field const& f, ControllerPlan& plan, Setup& setup, ChipInfo const& chip) {
  f.object();
  RailPlan r;
  r.id = static_cast<unsigned>(f["id"].integer(255));
  for (auto const& existing : plan.rails)
    if (existing.id == r.id) f["id"].fail("rail id " + std::to_string(r.id) + " is already in use on " + plan.name);
  r.name = f.textOr("name", plan.name + "-rail" + std::to_string(r.id));
  // Rail names are unique over all controllers present, defaults included. Rail 3 of a controller
  // called main becomes main-rail3 and clashes with a rail given that name elsewhere.
  if (!railNames_.insert(r.name).second) f.fail("rail name \"" + r.name + "\" is already in use");
  if (f.has("expectedVoltage")) r.expectedVoltage = f["expectedVoltage"].number();
  r.description = f.textOr("description", "");
  RailSetup rs{r.id, {}, {}};
  for (auto const& [key, value] : f.members())
    if (!railFields.count(key)) rs.attrs.push_back(railAttribute(value, value, key, railFields));
  if (f.has("chip")) {
    Field c = f["chip"];
    std::set<std::string> fields = pageStatusFields;
    fields.insert({"volts", "voutMode", "exponent"});
    c.only(fields);
    // Called only for its refusal; apply works the page out from the id again.
    chipPage(c, chip, r.id);
    if (c.has("volts")) r.chipVolts = c["volts"].number();
    // The range is that of a five-bit two's-complement number, the width of the exponent in PMBus
    // linear mode.
    if (c.has("exponent")) r.exponent = static_cast<int>(c["exponent"].signedInteger(-16, 15));
    if (c.has("voutMode") && c.has("exponent")) c["voutMode"].fail("give either voutMode or exponent, not both");
    rs.page = pageSetup(c, chip, true);
  }
  plan.rails.push_back(r);
  setup.rails.push_back(rs);
}

// Claims a second address on the chip's own bus. The chip's address is taken by then, so an EEPROM
// placed on it is refused as a clash.
void ControllerReader::kernelPanicEeprom(Field const& f, ControllerPlan& plan, Setup& setup) {
  f.only({"address", "record"});
  unsigned address = static_cast<unsigned>(f["address"].integer(0x7F));
  claimAddress(f["address"], plan.bus, address);
  plan.kernelPanicEepromAddress = address;
  known_[plan.name].eeprom = true;
  known_[plan.name].addresses.push_back(address);
  if (!f.has("record")) return;
  auto words = f["record"].items();
  if (words.size() > Sim::Eeprom::PanicRecordWords)
    f["record"].expected("at most " + std::to_string(Sim::Eeprom::PanicRecordWords) + " words");
  for (auto const& w : words) setup.panicRecord.push_back(static_cast<std::uint32_t>(w.integer(0xFFFFFFFF)));
}

// An object implies a pin even when it is empty; stuckAt then stays unset and the pin is not held.
void ControllerReader::resetPin(Field const& f, ControllerPlan& plan, Setup& setup) const {
  if (f.json().is_boolean()) {
    plan.resetPin = f.flag();
    return;
  }
  if (!f.json().is_object()) f.expected("true, false or an object with stuckAt");
  f.only({"stuckAt"});
  plan.resetPin = true;
  setup.resetPinStuckAt = f.optionalInteger<std::uint8_t>("stuckAt", 0xFF);
}

// The reference points into known_ and stays valid until forget removes that controller, whatever
// else is added meanwhile.
Known const& ControllerReader::known(Field const& f) const {
  std::string name = f["controller"].text();
  auto it = known_.find(name);
  if (it == known_.end()) f["controller"].fail("no controller \"" + name + "\" on the board at this time");
  return it->second;
}

unsigned ControllerReader::knownRail(Field const& f, Known const& k) const {
  auto id = static_cast<unsigned>(f["rail"].integer(255));
  if (!k.rails.count(id)) f["rail"].fail("the controller has no rail " + std::to_string(id));
  return id;
}

// An unknown name is ignored. The entry is erased last, since its bus, addresses and rail names
// are needed to free the rest. The bus stays in buses_, which also covers controllers that have
// gone.
void ControllerReader::forget(std::string const& name) {
  auto it = known_.find(name);
  if (it == known_.end()) return;
  for (unsigned a : it->second.addresses) addresses_.erase({it->second.bus, a});
  for (auto const& n : it->second.railNames) railNames_.erase(n);
  known_.erase(it);
}

}  // namespace RailmarshalTest::BoardReading
