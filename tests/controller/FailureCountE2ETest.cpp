// Each counted request's success sets the controller's failure count back:
// a request answered at its fifth attempt, followed by one failure of the next
// request, is one retry after 1 s, not a fifth failure in a row.
#include <functional>

#include "ControllerFixture.h"

namespace RailmarshalTest {
namespace {

using ControllerState = Hardware::PowerController::ControllerState;
using MarginLevel = Environment::Power::MarginLevel;

struct Case {
  char const* handler;
  ControllerKind kind;
  unsigned first;   // NACKed four times, then answered
  unsigned second;  // the next counted request's command, NACKed once
  // When each is armed: before start (null), or on reaching the state; the
  // second with the first when null.
  char const* firstAt;
  char const* secondAt;
  std::function<void(Controller&)> setUp;  // before start
  std::function<void(Controller&)> then;   // after the second is armed
  char const* endState;
};

std::ostream& operator<<(std::ostream& os, Case const& k) { return os << k.handler; }

void ucdPageLimit(Controller& c) { c.rail(1).config->overrideVoutUvLimitIs(0.9); }

Case const cases[] = {
    {"handleReadFirmwareInfoRequest", ControllerKind::ucd9012, 0xFD, 0x20, nullptr, nullptr, {}, {}, "running"},
    {"psoc.handleReadFirmwareInfoRequest", ControllerKind::psoc, 0x9D, 0x20, nullptr, nullptr, {}, {}, "running"},
    {"handleReadHardwareConfigRequest", ControllerKind::ucd9012, 0x20, 0xEA, nullptr, nullptr, {}, {}, "running"},
    {"handleReadStatusRequest", ControllerKind::ucd9012, 0x79, 0x03, nullptr, nullptr, {}, {}, "running"},
    {"handleReadStatusDetailRequest",
     ControllerKind::ucd9012,
     0x7E,
     0x03,
     nullptr,
     nullptr,
     [](Controller& c) { c.ucd->statusCmlIs(Sim::PmbusChip::CmlInvalidData); },
     {},
     "running"},
    {"handleReadMfrStatusDetailRequest",
     ControllerKind::ucd9012,
     0xF3,
     0x03,
     nullptr,
     nullptr,
     [](Controller& c) { c.ucd->statusWordBitsIs(Sim::PmbusChip::WordMfr); },
     {},
     "running"},
    {"u320.handleReadMfrStatusDetailRequest",
     ControllerKind::ucd90320,
     0xF3,
     0x03,
     nullptr,
     nullptr,
     [](Controller& c) { c.ucd->statusWordBitsIs(Sim::PmbusChip::WordMfr); },
     {},
     "running"},
    {"psoc.handleReadMfrStatusDetailRequest",
     ControllerKind::psoc,
     0x80,
     0x03,
     "running",
     nullptr,
     [](Controller& c) { c.psoc->statusWordBitsIs(Sim::PmbusChip::WordMfr); },
     {},
     "running"},
    {"handleClearFaultsRequest", ControllerKind::ucd9012, 0x03, 0x01, nullptr, nullptr, {}, {}, "running"},
    {"handlePowerOnRequest", ControllerKind::ucd9012, 0x01, 0x8B, nullptr, nullptr, {}, {}, "running"},
    {"handleUpdateVoltageLimitsRequest",
     ControllerKind::ucd9012,
     0x44,
     0x8B,
     nullptr,
     nullptr,
     ucdPageLimit,
     {},
     "running"},
    {"handleReadRailsRequest", ControllerKind::ucd9012, 0x8B, 0x79, nullptr, "running", {}, {}, "running"},
    {"handleWriteRunningTimeRequest", ControllerKind::ucd9012, 0xD7, 0x8B, "running", nullptr, {}, {}, "running"},
    {"handleMarginVoltReq",
     ControllerKind::ucd9012,
     0x25,
     0x79,
     "running",
     nullptr,
     {},
     [](Controller& c) { c.rail(1).envConfig->marginLevelIs(MarginLevel::high); },
     "running"},
    // Powered off, a client's read-voltage request is the next request.
    {"handlePowerOffRequest", ControllerKind::ucd9012, 0x01, 0x8B, nullptr, "poweredOff",
     [](Controller& c) { c.config->controllerStateIs(ControllerState::powerOff); },
     [](Controller& c) { c.config->generationIdReadVoltageIs(1); }, "poweredOff"},
    {"psoc.handleClearPsocFaultsRequest", ControllerKind::psoc, 0xF4, 0x01, nullptr, nullptr, {}, {}, "running"},
};

class FailureCountTest : public ControllerTest, public ::testing::WithParamInterface<Case> {};

TEST_P(FailureCountTest, ASuccessSetsTheCountBack) {
  auto const& k = GetParam();
  auto plan = k.kind == ControllerKind::psoc       ? psocPlan("c")
              : k.kind == ControllerKind::ucd90320 ? ucd90320Plan("c")
                                                   : ucdPlan("c");
  plan.prepare = [&k](Controller& c) {
    c.rail(1).envConfig->marginHighPercentLimitIs(5);
    c.rail(1).envConfig->marginLevelPercentIs(5);
    if (k.setUp) k.setUp(c);
  };
  auto& c = h.addController(plan);
  auto armSecond = [&] {
    c.chip().faults().nackRequests(k.second, 1);
    if (k.then) k.then(c);
  };
  auto arm = [&] {
    c.chip().faults().nackRequests(k.first, 4);
    if (!k.secondAt) armSecond();
  };
  if (!k.firstAt) arm();
  start();
  if (k.firstAt) {
    ASSERT_TRUE(runUntilState("c", k.firstAt, 30));
    arm();
  }
  if (k.secondAt) {
    ASSERT_TRUE(runUntilState("c", k.secondAt, 60));
    armSecond();
  }
  SimHarness::runFor(150);
  auto retries = [](char const* delay) {
    return SimHarness::traceTexts(std::string("c: Retrying failed ovra in ") + delay + " seconds.").size();
  };
  // The first request's back-off ran its course, and the second's failure
  // was the first of a new count.
  EXPECT_EQ(retries("8"), 1u);
  EXPECT_EQ(retries("1"), 2u);
  EXPECT_EQ(logCount("HARDWARE_POWERCONTROLLER_COMMUNICATION_ERROR"), 0u);
  EXPECT_FALSE(entered("c", "failed"));
  EXPECT_EQ(state("c"), k.endState);
}

INSTANTIATE_TEST_SUITE_P(Handlers, FailureCountTest, ::testing::ValuesIn(cases), [](auto const& info) {
  std::string n = info.param.handler;
  n.erase(std::remove(n.begin(), n.end(), '.'), n.end());
  return n;
});

}  // namespace
}  // namespace RailmarshalTest
