// Reading board files: the timeline's events, each checked against the board
// as the events before it leave it.
#pragma once

#include "BoardFile.h"
#include "ControllerReader.h"

namespace RailmarshalTest::BoardReading {

class TimelineReader {
 public:
  explicit TimelineReader(ControllerReader& controllers) : controllers_(controllers) {}
  // One event, read in time order (its time is set by the caller).
  BoardEvent read(Field const& f);

 private:
  void setRailVoltage(Field const& f, BoardEvent& e);
  void setConfig(Field const& f, BoardEvent& e);
  void injectFault(Field const& f, BoardEvent& e);
  void setChipStatus(Field const& f, BoardEvent& e);
  void addFaultLogEntry(Field const& f, BoardEvent& e);
  void addController(Field const& f, BoardEvent& e);
  void removeController(Field const& f, BoardEvent& e);
  void addStatus(Field const& f, BoardEvent& e);
  void diagCommand(Field const& f, BoardEvent& e);

  ControllerReader& controllers_;
};

}  // namespace RailmarshalTest::BoardReading
