// Reading board files: the parts of a controller that the configuration, the
// timeline and the chips share (attributes by name, chip pages, fault entries).
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "BoardField.h"
#include "Sim/FaultLogRecord.h"
#include "Sim/PsocChip.h"
#include "Sim/UcdModel.h"
#include "SimHarness.h"

namespace RailmarshalTest::BoardReading {

// Which entity of a rail takes an attribute: the controller's rail or the environment's.
enum class RailTarget { controllerRail, environment };

struct RailAttr {
  RailTarget target;
  AttrText value;
};

// A rail attribute with the value at f, checked on scratch entities; an
// unknown name is refused at nameAt, with the known ones and `alsoKnown` as
// the choice.
RailAttr railAttribute(Field const& f, Field const& nameAt, std::string const& attr,
                       std::set<std::string> const& alsoKnown);
// The same for an attribute of a controller configuration of the kind.
AttrText configAttribute(Field const& f, Field const& nameAt, ControllerKind kind, std::string const& attr,
                         std::set<std::string> const& alsoKnown);
bool applyRailAttr(Rail const& rail, RailAttr const& a);

// What the file says of one page of a chip.
struct PageSetup {
  std::optional<std::uint8_t> voutMode, statusVout, statusIout, pageFaults;
  // The manufacturer status fields set (MFR_STATUS or STATUS_MFR_SPECIFIC), by name.
  std::optional<std::vector<std::string>> mfrFaults;

  bool any() const { return voutMode || statusVout || statusIout || pageFaults || mfrFaults; }
};

struct ChipInfo {
  ControllerKind kind;
  Sim::UcdModel const* model;  // null for a PSoC chip
  std::size_t pages;
};

// The status fields of a page, in a rail's chip object and in setChipStatus.
extern std::set<std::string> const pageStatusFields;

PageSetup pageSetup(Field const& f, ChipInfo const& chip, bool withVoutMode);
void applyPage(Controller const& c, std::uint8_t page, PageSetup const& p);
// The chip page of a rail id, refused when the chip has none.
std::uint8_t chipPage(Field const& f, ChipInfo const& chip, unsigned railId);

// A fault-log entry of a UCD chip, or a fault record of a PSoC chip.
struct FaultEntry {
  std::optional<Sim::FaultLogEntry> ucd;
  std::optional<Sim::PsocFaultRecord> psoc;
};

FaultEntry faultEntry(Field const& f, ChipInfo const& chip);
// False when the chip's log is full and drops the entry.
bool addFaultEntry(Controller const& c, FaultEntry const& e);

}  // namespace RailmarshalTest::BoardReading
