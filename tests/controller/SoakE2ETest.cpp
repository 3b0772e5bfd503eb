// A day of polling: every cycle puts the same transactions on the bus, and
// nothing the agent or the platform keeps grows with the cycles.
#include <map>

#include "ControllerFixture.h"
#include "Kiv/Clock.h"

namespace RailmarshalTest {
namespace {

constexpr double kDay = 24 * 3600;
constexpr unsigned kStatusWord = Sim::Cmd::StatusWord;

struct Device {
  std::string bus;
  unsigned address;
  bool operator<(Device const& o) const { return std::tie(bus, address) < std::tie(o.bus, o.address); }
};

// Each device's commands, cut into polling cycles at every STATUS_WORD read.
std::map<Device, std::vector<std::vector<unsigned>>> cycles(std::vector<Sim::BusLogRecord> const& log) {
  std::map<Device, std::vector<std::vector<unsigned>>> out;
  for (auto const& r : log) {
    auto& c = out[{r.bus, r.address}];
    if (r.command == kStatusWord || c.empty()) c.emplace_back();
    c.back().push_back(r.command);
  }
  return out;
}

TEST(Soak, ADayOfPollingRepeatsTheSameCycleAndKeepsMemoryFlat) {
  SimHarness h(AgentPlan::cell(3), 0);
  auto ucd = ucdPlan("ucd0");
  auto u320 = ucd90320Plan("u320");
  u320.address = 0x35;
  auto psoc = psocPlan("psoc0");
  psoc.address = 0x36;
  for (auto const& p : {ucd, u320, psoc}) h.addController(p);
  h.start();
  SimHarness::runFor(60);
  for (std::string n : {"ucd0", "u320", "psoc0"}) {
    std::string last;
    for (auto const& c : SimHarness::stateChanges())
      if (c.controller == n) last = c.state;
    ASSERT_EQ(last, "running") << n;
  }

  h.busLogEnabledIs(true);
  for (auto& [name, bus] : h.board().buses()) bus->clearLog();
  SimHarness::runFor(kDay);
  auto perDevice = cycles(h.busLog());
  ASSERT_EQ(perDevice.size(), 3u);
  for (auto const& [device, list] : perDevice) {
    // A cycle starts every 60 s: 1440 in a day, give or take the one at the edge.
    EXPECT_NEAR(static_cast<double>(list.size()), kDay / 60, 1.0) << device.address;
    for (std::size_t i = 1; i < list.size(); ++i)
      ASSERT_EQ(list[i], list[0]) << "device 0x" << std::hex << device.address << " cycle " << std::dec << i;
  }
  Device first{"bus0", 0x34};
  ASSERT_FALSE(perDevice[first].empty());
  EXPECT_EQ(perDevice[first][0].front(), kStatusWord);

  // A second day without the bus log: the framework objects, the event
  // queue, the bus logs and the captured traces and log records stay level.
  h.busLogEnabledIs(false);
  for (auto& [name, bus] : h.board().buses()) bus->clearLog();
  SimHarness::runFor(3600);
  std::size_t events = Kiv::eventLoop().size();
  long objects = Kiv::PtrInterface::kivLiveObjects();
  std::size_t traces = SimHarness::traces().size();
  std::size_t logs = Kiv::logRecordCount();
  SimHarness::runFor(kDay);
  EXPECT_LE(Kiv::eventLoop().size(), events);
  EXPECT_EQ(Kiv::PtrInterface::kivLiveObjects(), objects);
  EXPECT_TRUE(h.busLog().empty());
  EXPECT_EQ(SimHarness::traces().size(), traces);
  EXPECT_EQ(Kiv::logRecordCount(), logs);
}

// Ten controllers on a dead bus log a communication error every cycle for a
// day: every message reaches the observer (the tool's timeline) and is
// counted, and only the newest are kept.
TEST(Soak, ADeadBusKeepsOnlyTheNewestLogRecords) {
  SimHarness h(AgentPlan{}, 0);
  for (unsigned i = 0; i < 10; ++i) {
    auto plan = ucdPlan("ucd" + std::to_string(i));
    plan.address = 0x34 + i;
    h.addController(plan).chip().faults().offline(0);
  }
  std::vector<Kiv::LogRecord> seen;
  Kiv::logObserverIs([&](Kiv::LogRecord const& r) { seen.push_back(r); });
  h.start();
  h.reachSwitchover();
  SimHarness::runFor(kDay);
  Kiv::logObserverIs(nullptr);

  ASSERT_GE(seen.size(), 10 * (kDay / 60 - 1));  // one a minute each
  EXPECT_EQ(Kiv::logRecordCount(), seen.size());
  auto const& kept = SimHarness::logs();
  ASSERT_EQ(kept.size(), Kiv::logRecordsKept);
  for (std::size_t i = 0; i < kept.size(); ++i) {
    auto const& newest = seen[seen.size() - kept.size() + i];
    ASSERT_EQ(kept[i].text, newest.text) << i;
    ASSERT_EQ(kept[i].time, newest.time) << i;
  }
  EXPECT_EQ(kept.back().name, "HARDWARE_POWERCONTROLLER_COMMUNICATION_ERROR");
  EXPECT_GT(kept.back().time, SimHarness::now() - 60);
}

}  // namespace
}  // namespace RailmarshalTest
