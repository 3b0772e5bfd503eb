// The plug-in and the simulated chips are written from the data sheets each on
// its own, so that a fault in one shows against the other. Their model tables
// and command codes must still say the same: a copying slip in either fails here.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "Railmarshal/PmbusCommands.h"
#include "Railmarshal/UcdModels.h"
#include "Sim/Commands.h"
#include "Sim/UcdModel.h"

namespace {

namespace RM = Hardware::Ucd9012::Railmarshal;

TEST(ChipTables, BothModelTablesNameTheSameModelsWithTheSameLayouts) {
  std::set<std::string> agent, sim;
  for (auto const& m : RM::ucdModels) {
    agent.insert(m.name);
    Sim::UcdModel const* s = nullptr;
    for (auto const& candidate : Sim::ucdModels())
      if (candidate.name == m.name) s = &candidate;
    ASSERT_NE(s, nullptr) << m.name << " is not simulated";
    EXPECT_EQ(m.mfrStatusBytes, s->mfrStatusBytes) << m.name;
    EXPECT_EQ(m.loggedFaultsBytes, s->loggedFaultsBytes) << m.name;
    EXPECT_EQ(m.pageFaultBase, s->pageFaultBase) << m.name;
    EXPECT_EQ(m.faultDetailBytes, s->faultDetailBytes) << m.name;
    EXPECT_EQ(&RM::ucdModel(m.name), &m) << m.name << " is in the table twice";
  }
  for (auto const& s : Sim::ucdModels()) sim.insert(s.name);
  EXPECT_EQ(agent, sim);
  EXPECT_EQ(agent.size(), std::size(RM::ucdModels));
}

// Every command of the plug-in's list, looked up by its name among the
// simulator's codes: a command the simulator lacks fails here by name.
TEST(ChipTables, EachCommandOfThePluginHasTheSimulatorsCode) {
  std::map<std::string, unsigned> const sim = {
      {"PAGE", Sim::Cmd::Page},
      {"OPERATION", Sim::Cmd::Operation},
      {"ON_OFF_CONFIG", Sim::Cmd::OnOffConfig},
      {"CLEAR_FAULTS", Sim::Cmd::ClearFaults},
      {"VOUT_MODE", Sim::Cmd::VoutMode},
      {"VOUT_MARGIN_HIGH", Sim::Cmd::VoutMarginHigh},
      {"VOUT_MARGIN_LOW", Sim::Cmd::VoutMarginLow},
      {"VOUT_OV_FAULT_LIMIT", Sim::Cmd::VoutOvFaultLimit},
      {"VOUT_OV_WARN_LIMIT", Sim::Cmd::VoutOvWarnLimit},
      {"VOUT_UV_WARN_LIMIT", Sim::Cmd::VoutUvWarnLimit},
      {"VOUT_UV_FAULT_LIMIT", Sim::Cmd::VoutUvFaultLimit},
      {"POWER_GOOD_OFF", Sim::Cmd::PowerGoodOff},
      {"STATUS_WORD", Sim::Cmd::StatusWord},
      {"STATUS_VOUT", Sim::Cmd::StatusVout},
      {"STATUS_IOUT", Sim::Cmd::StatusIout},
      {"STATUS_CML", Sim::Cmd::StatusCml},
      {"STATUS_MFR_SPECIFIC", Sim::Cmd::StatusMfrSpecific},
      {"READ_VOUT", Sim::Cmd::ReadVout},
      {"MFR_DATE", Sim::Cmd::MfrDate},
      {"MFR_SERIAL", Sim::Cmd::MfrSerial},
      {"RUN_TIME_CLOCK", Sim::Cmd::RunTimeClock},
      {"LOGGED_FAULTS", Sim::Cmd::LoggedFaults},
      {"LOGGED_FAULT_DETAIL_INDEX", Sim::Cmd::LoggedFaultDetailIndex},
      {"LOGGED_FAULT_DETAIL", Sim::Cmd::LoggedFaultDetail},
      {"MFR_STATUS", Sim::Cmd::MfrStatus},
      {"DEVICE_ID", Sim::Cmd::DeviceId},
      {"PSOC_CLEAR_FAULT_RECORDS", Sim::Cmd::PsocClearFaultRecords},
      {"PSOC_SELECT_ROW", Sim::Cmd::PsocSelectRow},
      {"PSOC_READ_ROW", Sim::Cmd::PsocReadRow},
  };
  for (auto const& c : RM::Pmbus::commands) {
    auto it = sim.find(c.name);
    if (it == sim.end()) {
      ADD_FAILURE() << c.name << " has no code in the simulator (Sim/Commands.h) or none in this table";
      continue;
    }
    EXPECT_EQ(unsigned(c.code), it->second) << c.name;
  }
  EXPECT_EQ(sim.size(), std::size(RM::Pmbus::commands)) << "a simulated command the plug-in does not list";
}

}  // namespace
