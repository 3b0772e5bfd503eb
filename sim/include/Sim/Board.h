// The simulated board behind the platform's hardware access: its buses by
// name, each carrying the simulated chips, serving every request the agent
// starts.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "Hardware/Ovra.h"
#include "Sim/Bus.h"

namespace Sim {

class Board : public Hardware::SmbusBackend {
 public:
  // The bus of that name, made at the given speed on first use.
  Bus& bus(std::string const& name, uint32_t speedHz = 100000);
  Bus* findBus(std::string const& name);
  std::map<std::string, std::unique_ptr<Bus>> const& buses() const { return buses_; }

  Hardware::SmbusResult execute(std::string const& bus, Kiv::U8 address,
                                std::vector<Hardware::SmbusTransfer>& ops) override;

 private:
  std::map<std::string, std::unique_ptr<Bus>> buses_;
  std::unordered_map<std::string, Bus*> byName_;  // every request looks its bus up
  std::vector<Transfer> transfers_;               // the request being served, in the simulation's terms
  std::vector<Transfer> spare_;                   // transfers_ beyond the last request's, kept for the next
};

}  // namespace Sim
