#include "Sim/Board.h"

#include "Kiv/Clock.h"

namespace Sim {

Bus& Board::bus(std::string const& name, uint32_t speedHz) {
  auto& slot = buses_[name];
  if (!slot) {
    slot = std::make_unique<Bus>(name, speedHz);
    byName_[name] = slot.get();
  }
  return *slot;
}

Bus* Board::findBus(std::string const& name) {
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : it->second;
}

Hardware::SmbusResult Board::execute(std::string const& busName, Kiv::U8 address,
                                     std::vector<Hardware::SmbusTransfer>& ops) {
  Bus* b = findBus(busName);
  // A bus nobody built carries no device: the address byte goes unanswered.
  if (!b) return {false, 0.0001};
  // The bytes change hands instead of being copied, there and back.
  transfers_.resize(ops.size());
  for (std::size_t i = 0; i < ops.size(); ++i) {
    transfers_[i].dir = ops[i].op == Hardware::OvraOp::read ? Transfer::Dir::Read : Transfer::Dir::Write;
    transfers_[i].command = static_cast<uint32_t>(ops[i].command);
    transfers_[i].data.swap(ops[i].data);
  }
  BusResult r = b->execute(address, transfers_, Kiv::now());
  for (std::size_t i = 0; i < ops.size(); ++i) ops[i].data.swap(transfers_[i].data);
  return {r.ok, r.completionSeconds()};
}

}  // namespace Sim
