#include "Sim/Board.h"

#include <algorithm>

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
  // The board's own transfers, used for every request, carry the bytes there
  // and back. Those a shorter request leaves over wait with their capacity,
  // so serving a request allocates nothing.
  for (; transfers_.size() > ops.size(); transfers_.pop_back()) spare_.push_back(std::move(transfers_.back()));
  for (; transfers_.size() < ops.size(); spare_.pop_back()) {
    if (spare_.empty()) spare_.emplace_back();
    transfers_.push_back(std::move(spare_.back()));
  }
  for (std::size_t i = 0; i < ops.size(); ++i) {
    transfers_[i].dir = ops[i].op == Hardware::OvraOp::read ? Transfer::Dir::Read : Transfer::Dir::Write;
    transfers_[i].command = static_cast<uint32_t>(ops[i].command);
    transfers_[i].data.assign(ops[i].data.begin(), ops[i].data.end());
  }
  BusResult r = b->execute(address, transfers_, Kiv::now());
  for (std::size_t i = 0; i < ops.size(); ++i) {
    auto const& got = transfers_[i].data;
    if (ops[i].op == Hardware::OvraOp::read)
      std::copy_n(got.begin(), std::min(got.size(), ops[i].data.size()), ops[i].data.begin());
  }
  return {r.ok, r.completionSeconds()};
}

}  // namespace Sim
