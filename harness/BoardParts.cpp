/*
 * Turns the shared pieces of a board description into checked values, and later writes those
 * values onto a built controller. The reading half takes Field objects and refuses bad input at
 * the field concerned, trying attribute values on scratch entities so that nothing live changes.
 * The applying half takes the resulting plain structs and a Controller whose rails and chip
 * already exist. While reading, a non-null ChipInfo model means a UCD chip; while applying, the
 * controller's ucd pointer decides, so both must describe the same chip.
 */
#include "BoardParts.h"

#include <algorithm>
#include <stdexcept>

#include "Sim/MfrStatusFields.h"

namespace RailmarshalTest::BoardReading {

namespace {

namespace Ucd = Hardware::Ucd9012;

Kiv::Ptr<Ucd::ControllerConfig> scratchConfig(ControllerKind kind) { return kindInfo(kind).newConfig("scratch"); }

Sim::FaultLogEntry faultLogEntry(Field const& f, ChipInfo const& chip) {
  f.only({"paged", "faultType", "page", "milliseconds", "days", "value"});
  Sim::FaultLogEntry e;
  e.paged = f.has("paged") && f["paged"].flag();
  e.faultType = f.integerOr<std::uint8_t>("faultType", 15, 0);
  e.page = f.integerOr<std::uint8_t>("page", 0xFF, 0);
  e.milliseconds = f.integerOr<std::uint32_t>("milliseconds", 0xFFFFFFFF, 0);
  e.days = f.integerOr<std::uint32_t>("days", 0xFFFFFFFF, 0);
  e.value = f.integerOr<std::uint16_t>("value", 0xFFFF, 0);
  // The limits above bound each field alone. This trial encoding, whose result is dropped, also
  // refuses an entry that the model's record layout cannot hold.
  try {
    Sim::encodeRecord(chip.model->faultRecord, e);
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

}  // namespace

std::set<std::string> railAttributeNames() {
  auto names = valueAttributes(*Kiv::make<Ucd::VoltageRailConfig>("scratch"));
  names.merge(valueAttributes(*Kiv::make<Environment::Power::VoltageRailConfig>("scratch")));
  names.insert({"maxMarginHighPercent", "maxMarginLowPercent"});
  names.erase("id");
  return names;
}

RailAttr railAttribute(Field const& f, Field const& nameAt, std::string const& attr,
                       std::set<std::string> const& alsoKnown) {
  std::string text = f.scalarText();
  auto rail = Kiv::make<Ucd::VoltageRailConfig>("scratch");
  auto env = Kiv::make<Environment::Power::VoltageRailConfig>("scratch");
  // The controller's rail is tried first, so a name and value that both entities accept go there.
  // The name id is kept from it and can only match the environment's entity.
  if (attr != "id" && rail->kivValueIs(attr, text)) return {RailTarget::controllerRail, {attr, text}};
  if (env->kivValueIs(attr, text)) return {RailTarget::environment, {attr, text}};
  auto names = railAttributeNames();
  // Both entities refused. If the name is known, the value is at fault and the message is placed
  // at f with the accepted values; otherwise the message goes to nameAt.
  if (names.count(attr)) {
    auto accepted = attributeValueNames(*rail, attr);
    if (accepted.empty()) accepted = attributeValueNames(*env, attr);
    f.expected("a value for the rail attribute " + attr + choice(accepted));
  }
  names.merge(std::set<std::string>(alsoKnown));
  nameAt.fail("unknown rail attribute; expected one of " + joined(names));
}

AttrText configAttribute(Field const& f, Field const& nameAt, ControllerKind kind, std::string const& attr,
                         std::set<std::string> const& alsoKnown) {
  std::string text = f.scalarText();
  auto cfg = scratchConfig(kind);
  if (cfg->kivValueIs(attr, text)) return {attr, text};
  auto names = valueAttributes(*cfg);
  if (names.count(attr))
    f.expected("a value for the configuration attribute " + attr + choice(attributeValueNames(*cfg, attr)));
  names.merge(std::set<std::string>(alsoKnown));
  nameAt.fail("unknown field; expected a configuration attribute or one of " + joined(names));
}

bool applyRailAttr(Rail const& rail, RailAttr const& a) {
  if (a.target == RailTarget::controllerRail) return rail.config->kivValueIs(a.value.attr, a.value.text);
  return rail.envConfig->kivValueIs(a.value.attr, a.value.text);
}

// Holds the names of both chip families; pageSetup then refuses those that do not belong to the
// chip at hand.
std::set<std::string> const pageStatusFields{"statusVout", "statusIout", "mfrStatus", "statusMfrSpecific",
                                             "pageFaults"};

namespace {

// A list of the chip's manufacturer status field names.
std::optional<std::vector<std::string>> mfrFaultNames(Field const& f, std::string const& key, std::uint8_t dataBytes) {
  // An absent key leaves the register alone, whereas an empty list gives an engaged, empty vector,
  // with which applyPage clears every field.
  if (!f.has(key)) return std::nullopt;
  std::vector<std::string> names;
  for (auto const& item : f[key].items()) {
    auto name = item.text();
    try {
      // Called only for its exception, so that an unknown name is refused at its own list item.
      Sim::mfrStatusField(dataBytes, name);
    } catch (std::invalid_argument const& e) {
      item.fail(e.what());
    }
    names.push_back(name);
  }
  return names;
}

}  // namespace

PageSetup pageSetup(Field const& f, ChipInfo const& chip, bool withVoutMode) {
  PageSetup p;
  p.statusVout = f.optionalInteger<std::uint8_t>("statusVout", 0xFF);
  p.statusIout = f.optionalInteger<std::uint8_t>("statusIout", 0xFF);
  if (withVoutMode) p.voutMode = f.optionalInteger<std::uint8_t>("voutMode", 0xFF);
  if (chip.model) {
    p.mfrFaults = mfrFaultNames(f, "mfrStatus", chip.model->mfrStatusBytes);
    p.pageFaults = f.optionalInteger<std::uint8_t>("pageFaults", 0xFF);
    if (f.has("statusMfrSpecific")) f["statusMfrSpecific"].fail("only a PSoC chip has STATUS_MFR_SPECIFIC");
  } else {
    // The one-byte width here must match the one applyPage uses for a PSoC chip, since both look
    // the field names up by width.
    p.mfrFaults = mfrFaultNames(f, "statusMfrSpecific", 1);
    if (f.has("mfrStatus")) f["mfrStatus"].fail("only a UCD chip has MFR_STATUS");
    if (f.has("pageFaults")) f["pageFaults"].fail("only a UCD chip has LOGGED_FAULTS");
  }
  return p;
}

// Only engaged values are written; the page's other registers keep what they hold. Pages count
// from 0.
void applyPage(Controller const& c, std::uint8_t page, PageSetup const& p) {
  Sim::Rail& r = c.chip().rail(page);
  if (p.voutMode) r.voutMode = *p.voutMode;
  if (p.statusVout) r.statusVout = *p.statusVout;
  if (p.statusIout) r.statusIout = *p.statusIout;
  if (p.pageFaults) c.ucd->pageFaultsIs(page, *p.pageFaults);
  if (p.mfrFaults) {
    // The list is the whole register: the fields it names are set, the others clear.
    auto dataBytes = c.ucd ? c.ucd->model().mfrStatusBytes : std::uint8_t{1};
    for (auto const& field : Sim::mfrStatusFields(dataBytes)) {
      bool set = std::find(p.mfrFaults->begin(), p.mfrFaults->end(), field.name) != p.mfrFaults->end();
      if (c.ucd)
        c.ucd->mfrFaultIs(page, field.name, set);
      else
        c.psoc->mfrFaultIs(page, field.name, set);
    }
  }
}

// Rail ids count from 1 and pages from 0: on a chip of 16 pages, rail 16 is page 15 and rail 17 is
// refused. Refusing 0 keeps the subtraction from wrapping.
std::uint8_t chipPage(Field const& f, ChipInfo const& chip, unsigned railId) {
  if (railId == 0 || railId > chip.pages)
    f.fail("rail " + std::to_string(railId) + " has no page on this chip (rails 1 to " + std::to_string(chip.pages) +
           ")");
  return static_cast<std::uint8_t>(railId - 1);
}

// Engages exactly one member, chosen by the chip's family. addFaultEntry relies on this when it
// takes psoc for any entry without ucd.
FaultEntry faultEntry(Field const& f, ChipInfo const& chip) {
  if (chip.model) return {faultLogEntry(f, chip), std::nullopt};
  return {std::nullopt, psocFaultRecord(f)};
}

bool addFaultEntry(Controller const& c, FaultEntry const& e) {
  return e.ucd ? c.ucd->faultLogAdd(*e.ucd) : c.psoc->faultRecordAdd(*e.psoc);
}

}  // namespace RailmarshalTest::BoardReading
