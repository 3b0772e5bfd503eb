// The agent on a simulated board whose one controller sits behind a device
// that answers each read with the fuzzer's bytes, a NACK or the chip's own
// answer, through start-up and a few polling cycles; the first byte picks
// the model, and the run ends with the state database written out as the
// tool's status file is. The agent and the dump must survive whatever the bus
// gives them.
#include <dlfcn.h>

#include <cstdlib>
#include <iterator>
#include <memory>

#include "FuzzInput.h"
#include "SimHarness.h"

namespace {

using RailmarshalTest::ControllerKind;

struct Model {
  ControllerKind kind;
  char const* chip;
};
Model const models[] = {{ControllerKind::ucd9012, "UCD90120"},  {ControllerKind::ucd9012, "UCD90124A"},
                        {ControllerKind::ucd9012, "UCD9090"},   {ControllerKind::ucd9012, "UCD90160"},
                        {ControllerKind::ucd90320, "UCD90320"}, {ControllerKind::psoc, ""}};

// Writes reach the chip; each read is decided by the next byte of the input.
// Once the input is spent the chip answers for itself.
class FuzzedDevice : public Sim::Device {
 public:
  FuzzedDevice(std::shared_ptr<Sim::Device> chip, RailmarshalFuzz::FuzzInput& in) : chip_(std::move(chip)), in_(in) {}

  bool transfer(Sim::Transfer& t, double now) override {
    if (!t.isRead() || in_.empty()) return chip_->transfer(t, now);
    switch (in_.byte() % 4) {
      case 0:
        return false;
      case 1:
        return chip_->transfer(t, now);
      default:
        for (auto& b : t.data) b = in_.byte();
        return true;
    }
  }

 private:
  std::shared_ptr<Sim::Device> chip_;
  RailmarshalFuzz::FuzzInput& in_;
};

}  // namespace

// The plug-in stays loaded for the whole run: libFuzzer keeps the coverage
// counters of every module it saw, and would write into an unloaded one.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!dlopen(RailmarshalTest::defaultPluginPath().c_str(), RTLD_NOW | RTLD_LOCAL)) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  RailmarshalFuzz::FuzzInput in(data, size);
  Model const& model = models[in.byte() % std::size(models)];
  RailmarshalTest::SimHarness harness;
  RailmarshalTest::ControllerPlan plan;
  plan.name = "fuzzed";
  plan.kind = model.kind;
  plan.chipModel = model.chip;
  plan.rails = {{1, 1.0}, {2, 3.3}, {3, 1.8}};
  plan.resetPin = true;
  plan.kernelPanicEepromAddress = 0x50;
  plan.prepare = [&](RailmarshalTest::Controller& c) {
    auto& bus = harness.board().bus(c.bus);
    std::shared_ptr<Sim::Device> chip = bus.device(static_cast<std::uint8_t>(c.address));
    bus.detach(static_cast<std::uint8_t>(c.address));
    bus.attach(static_cast<std::uint8_t>(c.address), std::make_shared<FuzzedDevice>(chip, in));
  };
  harness.addController(plan);
  harness.start();
  harness.reachSwitchover();
  harness.runFor(200);  // start-up and three polling cycles
  RailmarshalTest::SimHarness::dumpJson();
  return 0;
}
