// The plug-in and the simulated chips are written from the data sheets each on
// its own, so that a fault in one shows against the other. Their model tables
// and command codes must still say the same: a copying slip in either fails here.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Railmarshal/PmbusCommands.h"
#include "Railmarshal/UcdModels.h"
#include "Sim/Commands.h"
#include "Sim/UcdModel.h"

namespace {

namespace RM = Hardware::Ucd9012::Railmarshal;

// Every model either table names, each its own test: a model missing from
// one table, or one field that differs, fails under the model's name.
std::vector<std::string> everyModelName() {
  std::set<std::string> names;
  for (auto const& m : RM::ucdModels) names.insert(m.name);
  for (auto const& m : Sim::ucdModels()) names.insert(m.name);
  return {names.begin(), names.end()};
}

Sim::UcdModel const* simulated(std::string const& name) {
  for (auto const& m : Sim::ucdModels())
    if (m.name == name) return &m;
  return nullptr;
}

Kiv::S64 newYearSeconds(int year) {
  using namespace std::chrono;
  return duration_cast<seconds>(sys_days{std::chrono::year{year} / January / 1}.time_since_epoch()).count();
}

class ModelRow : public testing::TestWithParam<std::string> {};

TEST_P(ModelRow, PluginAndSimulatorSayTheSame) {
  std::string const& name = GetParam();
  RM::UcdModel const& agent = RM::ucdModel(name);
  Sim::UcdModel const* sim = simulated(name);
  ASSERT_NE(&agent, &RM::unknownUcdModel) << name << " is simulated but has no row in the plug-in's UcdModels.h";
  ASSERT_NE(sim, nullptr) << name << " has a row in the plug-in's UcdModels.h but none in sim/UcdModel.cpp";
  EXPECT_EQ(agent.mfrStatusBytes, sim->mfrStatusBytes) << "MFR_STATUS width";
  EXPECT_EQ(agent.loggedFaultsBytes, sim->loggedFaultsBytes) << "N";
  EXPECT_EQ(agent.pageFaultBase, sim->pageFaultBase) << "B";
  EXPECT_EQ(agent.faultDetailBytes, sim->faultDetailBytes) << "D";
  EXPECT_EQ(agent.faultRecord == RM::FaultRecord::ucd90320, sim->faultRecord == Sim::FaultRecord::ucd90320)
      << "fault record layout";
  EXPECT_EQ(agent.faultNames == RM::FaultNameGroup::first, sim->faultNames == Sim::FaultNameGroup::first)
      << "fault-name group";
  EXPECT_EQ(agent.epoch, newYearSeconds(sim->epochYear)) << "epoch";
}

INSTANTIATE_TEST_SUITE_P(Ucd, ModelRow, testing::ValuesIn(everyModelName()),
                         [](auto const& info) { return info.param; });

TEST(ChipTables, BothSayTheSameOfEachRecordLayout) {
  std::pair<RM::FaultRecord, Sim::FaultRecord> const layouts[] = {
      {RM::FaultRecord::ucd9012, Sim::FaultRecord::ucd9012},
      {RM::FaultRecord::ucd90320, Sim::FaultRecord::ucd90320},
  };
  for (auto const& [agent, sim] : layouts) {
    EXPECT_EQ(RM::layoutOf(agent).bytes, Sim::recordLayout(sim).bytes);
    EXPECT_EQ(RM::layoutOf(agent).pageBits, Sim::recordLayout(sim).pageBits);
  }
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
