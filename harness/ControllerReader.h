// Reading board files: one controller, and the board as it stands while the
// timeline is read (which controllers, rails and bus addresses exist).
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "BoardParts.h"

namespace RailmarshalTest::BoardReading {

// What the timeline checks of a controller present at an event.
struct Known {
  ChipInfo chip;
  std::set<unsigned> rails;
  std::vector<std::string> railNames;
  bool eeprom = false;
  std::string bus;
  std::vector<unsigned> addresses;
};
struct Setup;

class ControllerReader {
 public:
  explicit ControllerReader(std::string const& file) : file_(file) {}

  // A controller object of the file; the rest of its set-up runs in prepare.
  ControllerPlan read(Field const& f);
  // The controller that f's "controller" field names, present at this point.
  Known const& known(Field const& f) const;
  // The rail that f's "rail" field names on that controller.
  unsigned knownRail(Field const& f, Known const& k) const;
  // A controller removed: its name, rail names and addresses are free again.
  void forget(std::string const& name);
  // Every bus a chip of the file sits on, the timeline's included.
  std::set<std::string> const& buses() const { return buses_; }

 private:
  ChipInfo chip(Field const& f, ControllerPlan& plan, Setup& setup) const;
  void rail(Field const& f, ControllerPlan& plan, Setup& setup, ChipInfo const& chip);
  void kernelPanicEeprom(Field const& f, ControllerPlan& plan, Setup& setup);
  void resetPin(Field const& f, ControllerPlan& plan, Setup& setup) const;
  void claimAddress(Field const& f, std::string const& bus, unsigned address);

  std::string const& file_;
  std::map<std::string, Known> known_;
  std::set<std::pair<std::string, unsigned>> addresses_;
  std::set<std::string> railNames_;
  std::set<std::string> buses_;
};

}  // namespace RailmarshalTest::BoardReading
