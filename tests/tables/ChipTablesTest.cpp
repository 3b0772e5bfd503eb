// The plug-in and the simulated chips are written from the data sheets each on
// its own, so that a fault in one shows against the other. Their model tables
// and command codes must still say the same: a copying slip in either fails here.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Railmarshal/PmbusCommands.h"
#include "Railmarshal/UcdModels.h"
#include "Sim/Commands.h"
#include "Sim/UcdModel.h"

namespace {

namespace RM = Hardware::Ucd9012::Railmarshal;

// The loop goes through the agent's table and looks up each model in the simulator's, which finds
// missing models and differing layouts. A model that only the simulator has is never visited
// there, so the two sets of names are compared afterwards.
TEST(ChipTables, BothModelTablesNameTheSameModelsWithTheSameLayouts) {
  std::set<std::string> agent, sim;
  for (auto const& m : RM::ucdModels) {
    agent.insert(m.name);
    Sim::UcdModel const* s = nullptr;
    for (auto const& candidate : Sim::ucdModels())
      if (candidate.name == m.name) s = &candidate;
    // This has to be an assertion that ends the test, because the checks below read through the
    // pointer.
    ASSERT_NE(s, nullptr) << m.name << " is not simulated";
    EXPECT_EQ(m.mfrStatusBytes, s->mfrStatusBytes) << m.name;
    EXPECT_EQ(m.loggedFaultsBytes, s->loggedFaultsBytes) << m.name;
    EXPECT_EQ(m.pageFaultBase, s->pageFaultBase) << m.name;
    EXPECT_EQ(m.faultDetailBytes, s->faultDetailBytes) << m.name;
    // The lookup by name has to come back to this very entry. With two entries of one name it can
    // return only one of them, so the address differs for the other.
    EXPECT_EQ(&RM::ucdModel(m.name), &m) << m.name << " is in the table twice";
  }
  for (auto const& s : Sim::ucdModels()) sim.insert(s.name);
  EXPECT_EQ(agent, sim);
  // A set keeps one copy of a repeated name, so its size equals the table's only if all names
  // differ.
  EXPECT_EQ(agent.size(), std::size(RM::ucdModels));
}

TEST(ChipTables, BothCommandTablesGiveEachCommandTheSameCode) {
  // Both codes are widened to unsigned, which lets the two tables use different types and makes a
  // failure print numbers and not characters.
  struct Command {
    char const* name;
    unsigned agent, sim;
  } const commands[] = {
      {"PAGE", RM::Pmbus::page, Sim::Cmd::Page},
      {"OPERATION", RM::Pmbus::operation, Sim::Cmd::Operation},
      {"ON_OFF_CONFIG", RM::Pmbus::onOffConfig, Sim::Cmd::OnOffConfig},
      {"CLEAR_FAULTS", RM::Pmbus::clearFaults, Sim::Cmd::ClearFaults},
      {"VOUT_MODE", RM::Pmbus::voutMode, Sim::Cmd::VoutMode},
      {"VOUT_MARGIN_HIGH", RM::Pmbus::voutMarginHigh, Sim::Cmd::VoutMarginHigh},
      {"VOUT_MARGIN_LOW", RM::Pmbus::voutMarginLow, Sim::Cmd::VoutMarginLow},
      {"VOUT_OV_FAULT_LIMIT", RM::Pmbus::voutOvFaultLimit, Sim::Cmd::VoutOvFaultLimit},
      {"VOUT_OV_WARN_LIMIT", RM::Pmbus::voutOvWarnLimit, Sim::Cmd::VoutOvWarnLimit},
      {"VOUT_UV_WARN_LIMIT", RM::Pmbus::voutUvWarnLimit, Sim::Cmd::VoutUvWarnLimit},
      {"VOUT_UV_FAULT_LIMIT", RM::Pmbus::voutUvFaultLimit, Sim::Cmd::VoutUvFaultLimit},
      {"POWER_GOOD_OFF", RM::Pmbus::powerGoodOff, Sim::Cmd::PowerGoodOff},
      {"STATUS_WORD", RM::Pmbus::statusWord, Sim::Cmd::StatusWord},
      {"STATUS_VOUT", RM::Pmbus::statusVout, Sim::Cmd::StatusVout},
      {"STATUS_IOUT", RM::Pmbus::statusIout, Sim::Cmd::StatusIout},
      {"STATUS_CML", RM::Pmbus::statusCml, Sim::Cmd::StatusCml},
      {"STATUS_MFR_SPECIFIC", RM::Pmbus::statusMfrSpecific, Sim::Cmd::StatusMfrSpecific},
      {"READ_VOUT", RM::Pmbus::readVout, Sim::Cmd::ReadVout},
      {"MFR_DATE", RM::Pmbus::mfrDate, Sim::Cmd::MfrDate},
      {"MFR_SERIAL", RM::Pmbus::mfrSerial, Sim::Cmd::MfrSerial},
      {"RUN_TIME_CLOCK", RM::Pmbus::runTimeClock, Sim::Cmd::RunTimeClock},
      {"LOGGED_FAULTS", RM::Pmbus::loggedFaults, Sim::Cmd::LoggedFaults},
      {"LOGGED_FAULT_DETAIL_INDEX", RM::Pmbus::loggedFaultDetailIndex, Sim::Cmd::LoggedFaultDetailIndex},
      {"LOGGED_FAULT_DETAIL", RM::Pmbus::loggedFaultDetail, Sim::Cmd::LoggedFaultDetail},
      {"MFR_STATUS", RM::Pmbus::mfrStatus, Sim::Cmd::MfrStatus},
      {"DEVICE_ID", RM::Pmbus::deviceId, Sim::Cmd::DeviceId},
      {"PSoC clear fault records", RM::Pmbus::psocClearFaultRecords, Sim::Cmd::PsocClearFaultRecords},
      {"PSoC select row", RM::Pmbus::psocSelectRow, Sim::Cmd::PsocSelectRow},
      {"PSoC read row", RM::Pmbus::psocReadRow, Sim::Cmd::PsocReadRow},
  };
  // Two commands with one code would agree in both tables and pass the first check. Inserting into
  // a set exposes them, as insert reports false for a value already there; the agent's codes are
  // enough, since the simulator's must equal them.
  std::set<unsigned> codes;
  for (auto const& c : commands) {
    EXPECT_EQ(c.agent, c.sim) << c.name;
    EXPECT_TRUE(codes.insert(c.agent).second) << c.name << " shares its code with another command";
  }
}

}  // namespace
