// Runs the plug-in through the agent host on an empty state database.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "AgentBase/AgentHost.h"
#include "Glintlog/Glintlog.h"
#include "Kiv/Clock.h"
#include "Kiv/Log.h"
#include "Kiv/Singleton.h"
#include "Kiv/Trace.h"
#include "Korvel/Database.h"
#include "Railmarshal/KivUcdCfg.h"
#include "Railmarshal/Root.h"
#include "Railmarshal/Trace.h"
#include "Stage/Stage.h"

namespace Railtest {

namespace RM = Hardware::Ucd9012::Railmarshal;

class AgentFixture : public ::testing::Test {
 protected:
  // Resets state that is global to the process, so that no test sees what an earlier one left.
  // Tests that start several agents also call it between starts.
  void SetUp() override {
    Korvel::database().clear();
    Stage::reset();
    Kiv::singletonDel("SmbusClient::SmbusDir");
    Glintlog::shutdown();
    unsetenv("GLINTLOG_DISABLE");
    unsetenv("GLINTLOGDIR");
    Kiv::traceCaptureIs(true);
    Kiv::traceLinesClear();
    // Raises the trace level so that the lines the tests search for are captured.
    RM::traceHandle().levelIs(8);
    Kiv::logRecordsClear();
  }
  void TearDown() override {
    host.reset();
    // The host goes first; the loop then gets up to one second of its clock to finish work the
    // shutdown left queued, before tracing is closed.
    Kiv::eventLoop().runUntilIdle(Kiv::now() + 1.0);
    Kiv::traceCaptureIs(false);
    Glintlog::shutdown();
  }

  static std::string cellConfigPath(unsigned cell) {
    return "hardware/cell/" + std::to_string(cell) + "/powercontroller/config/ucd90120";
  }
  static std::string cellStatusPath(unsigned cell) {
    return "hardware/cell/" + std::to_string(cell) + "/powercontroller/status/ucd90120";
  }

  // Starts the agent and lets its mounts complete.
  RM::Root* start(std::string korvelName, Kiv::U16 cell = 3, std::map<Kiv::String8, Kiv::String8> extra = {}) {
    // The new host is built before the assignment destroys an old one, so a test that starts again
    // resets host first to keep the two from overlapping.
    host = std::make_unique<AgentBase::AgentHost>(RAILMARSHAL_PLUGIN);
    AgentBase::AgentOptions o;
    o.name = rootName;
    o.agentKorvelName = korvelName;
    o.cellId = cell;
    o.extraArgs = std::move(extra);
    auto& agent = host->start(o);
    Kiv::eventLoop().runFor(0.1);
    // Null when the agent is not a RM::Root, which is why callers check the result.
    return dynamic_cast<RM::Root*>(agent.ptr());
  }

  static std::vector<std::string> traces(std::string const& containing) {
    std::vector<std::string> out;
    for (auto const& l : Kiv::traceLines())
      if (l.text.find(containing) != std::string::npos) out.push_back(l.text);
    return out;
  }

  std::string rootName = "Railmarshal";  // the root entity's name, which the platform gives
  std::unique_ptr<AgentBase::AgentHost> host;
};

}  // namespace Railtest
