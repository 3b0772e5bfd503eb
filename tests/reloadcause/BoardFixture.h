// An agent cell instance on a simulated board, with its files in the
// harness's temporary directory, the time zone UTC and the bus log on.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "Railmarshal/RailmarshalStateMachine.h"
#include "Railmarshal/ReloadCausePublisher.h"
#include "Railmarshal/Root.h"
#include "Sim/Commands.h"
#include "SimHarness.h"
#include "TempDir.h"

namespace RailmarshalTest {

namespace RM = Hardware::Ucd9012::Railmarshal;
using Hardware::Ucd9012::ReloadCauses;

class BoardFixture : public ::testing::Test {
 protected:
  BoardFixture() {
    setenv("TZ", "UTC", 1);
    tzset();
    h.busLogEnabledIs(true);
  }

  RM::ReloadCausePublisher* publisher() const {
    auto root = Kiv::ptr_cast<RM::Root>(h.agent());
    if (!root || !root->ucd9012Sm()) return nullptr;
    return root->ucd9012Sm()->reloadCausePublisher().ptr();
  }
  Kiv::Ptr<ResetCauseSm::ResetCause> resetCause() const {
    auto root = Kiv::ptr_cast<RM::Root>(h.agent());
    if (!root || !root->ucd9012Sm() || !root->ucd9012Sm()->resetCauseMounter()) return nullptr;
    return root->ucd9012Sm()->resetCauseMounter()->resetCause();
  }
  // The transfers of one command to one device, in bus order.
  std::vector<Sim::BusLogRecord> transfers(unsigned address, std::uint32_t command) const {
    std::vector<Sim::BusLogRecord> out;
    for (auto const& r : h.busLog())
      if (r.address == address && r.command == command) out.push_back(r);
    return out;
  }
  bool reached(std::string const& controller, std::string const& state) const {
    for (auto const& c : SimHarness::stateChanges())
      if (c.controller == controller && c.state == state) return true;
    return false;
  }
  std::string debugFile() const { return readFile(debugPath); }

  SimHarness h{AgentPlan::cell(1)};
  std::string debugPath = h.sandboxFile("reloadCauseDebugFile");
};

}  // namespace RailmarshalTest
