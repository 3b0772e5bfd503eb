// The order of the agent's shut-down, seen from the controllers' requests:
// each controller's cleanup cancels them while the top-level machine still
// holds its publisher and every controller.
#include <gtest/gtest.h>

#include "Railmarshal/KivUcdCfg.h"
#include "Railmarshal/ReloadCausePublisher.h"
#include "Railmarshal/Root.h"
#include "SimHarness.h"

namespace RailmarshalTest {
namespace {

namespace RM = Hardware::Ucd9012::Railmarshal;

using Requests = std::vector<Kiv::Ptr<Hardware::OvraRequest>>;

struct Seen {
  bool publisher;
  bool everyControllerAlive;
};

// Notes, when the watched request is cancelled, whether the machine still
// holds its publisher and whether every controller still lives: a controller
// that is gone holds its request no more, so fewer hold it than when watching began.
class CancelWatch : public Hardware::OvraRequest::NotifieeConst {
 public:
  CancelWatch(Kiv::Ptr<Hardware::OvraRequest> const& r, RM::RailmarshalStateMachine const* sm, Requests const& all)
      : sm_(sm), all_(all) {
    notifierIs(r);
    isRegisteredNotifieeIs(true);
  }
  // The holds on every request once all watches are in place.
  void heldIs() {
    held_.clear();
    for (auto const& r : all_) held_.push_back(r->kivRefCount());
  }
  void onState() override {
    auto const* r = dynamic_cast<Hardware::OvraRequest const*>(kivNotifier().ptr());
    if (!r || r->state() != Kiv::Request::stateCancel) return;
    bool alive = true;
    for (std::size_t i = 0; i < all_.size(); ++i) alive = alive && all_[i]->kivRefCount() >= held_[i];
    seen.push_back({static_cast<bool>(sm_->reloadCausePublisher()), alive});
  }
  std::vector<Seen> seen;

 private:
  RM::RailmarshalStateMachine const* sm_;
  Requests const& all_;
  std::vector<long> held_;
};

TEST(ShutdownOrder, EveryControllerIsCleanedUpBeforeThePublisherOrAnyControllerGoes) {
  SimHarness h{AgentPlan::cell(3)};
  for (unsigned i = 0; i < 3; ++i) {
    ControllerPlan plan;
    plan.name = "ucd" + std::to_string(i);
    plan.address = 0x34 + i;
    plan.rails = {{1, 1.0}};
    h.addController(plan);
  }
  h.start();
  SimHarness::runFor(30);
  auto* root = dynamic_cast<RM::Root*>(h.agent().ptr());
  ASSERT_TRUE(root && root->ucd9012Sm());
  RM::RailmarshalStateMachine const* sm = root->ucd9012Sm().ptr();
  ASSERT_EQ(sm->ucdCfg().size(), 3u);
  Requests requests;
  for (auto const& [name, entry] : sm->ucdCfg()) {
    ASSERT_TRUE(entry->readStatusRequest()) << name;
    requests.push_back(entry->readStatusRequest());
  }
  std::vector<Kiv::Ptr<CancelWatch>> watches;
  for (auto const& r : requests) watches.push_back(Kiv::make<CancelWatch>(r, sm, requests));
  for (auto const& w : watches) w->heldIs();
  h.stop();
  for (auto const& w : watches) {
    ASSERT_EQ(w->seen.size(), 1u);
    EXPECT_TRUE(w->seen[0].publisher);
    EXPECT_TRUE(w->seen[0].everyControllerAlive);
  }
}

}  // namespace
}  // namespace RailmarshalTest
