#pragma once

#include "Sim/Transfer.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace Sim {

// Faults scripted on one device, by command. The bus consults the script of
// the device it addresses; every rule runs for a number of requests (or of
// reads, for the read overrides) or for ever.
class FaultScript {
 public:
  static constexpr uint32_t AnyCommand = std::numeric_limits<uint32_t>::max();
  static constexpr int Forever = -1;

  // NACK the next `count` requests that touch `command` (AnyCommand: any
  // non-empty request), at the first transfer that touches it.
  void nackRequests(uint32_t command, int count);
  // The device does not answer (its address byte is NACKed) from `from`
  // until `until`, in seconds of virtual time.
  void offline(double from, double until = std::numeric_limits<double>::infinity());
  // Delay the completion of the next `count` requests touching `command`.
  void delayRequests(double seconds, int count = Forever, uint32_t command = AnyCommand);
  // The next `count` reads of `command` return `bytes`, and `fill` for every
  // byte beyond them (a short answer on a released bus reads 0xFF).
  void replaceRead(uint32_t command, std::vector<uint8_t> bytes, int count = Forever, uint8_t fill = 0xFF);
  // The next `count` reads of `command` get `bytes` written over what the
  // device answered, from byte `offset` on (a wrong block count, a bad bit).
  void patchRead(uint32_t command, size_t offset, std::vector<uint8_t> bytes, int count = Forever);
  void clear();

  // Used by the bus.
  bool answersAt(double time) const;
  std::optional<size_t> takeNack(std::vector<Transfer> const& ops);
  double takeDelay(std::vector<Transfer> const& ops);
  void applyReadOverrides(Transfer& read);

 private:
  struct Window {
    double from;
    double until;
  };
  struct RequestRule {
    uint32_t command;
    int remaining;
    double seconds;  // delay rules only
  };
  struct ReadRule {
    uint32_t command;
    int remaining;
    size_t offset;
    std::vector<uint8_t> bytes;
    bool replace;
    uint8_t fill;
  };

  std::vector<Window> offline_;
  std::vector<RequestRule> nacks_;
  std::vector<RequestRule> delays_;
  std::vector<ReadRule> reads_;
};

}  // namespace Sim
