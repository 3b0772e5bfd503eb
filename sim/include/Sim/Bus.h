#pragma once

#include "Sim/Device.h"
#include "Sim/Transfer.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Sim {

struct BusResult {
  bool ok = true;
  size_t failedOp = 0;      // index of the failed transfer; ops.size() when ok
  double seconds = 0.0;     // time on the wire, up to and including a failed transfer
  double extraDelay = 0.0;  // scripted delay of the completion beyond the wire time

  double completionSeconds() const { return seconds + extraDelay; }
};

struct BusCounters {
  uint64_t transactions = 0;  // requests executed
  uint64_t transfers = 0;     // transfers put on the wire, failed ones included
  uint64_t bytes = 0;         // bytes on the wire: address and command bytes included
  double busySeconds = 0.0;
};

struct BusLogRecord {
  double time = 0.0;  // virtual time at the start of the transfer
  std::string bus;
  uint8_t address = 0;
  uint32_t command = 0;
  Transfer::Dir dir = Transfer::Dir::Read;
  std::vector<uint8_t> data;  // bytes written, or read (empty for a failed read)
  bool ok = false;
};

// One line per transfer: "  12.000000 bus0 0x34 W 0x00 [00] ok".
std::string formatBusLogRecord(BusLogRecord const& record);

// A simulated SMBus segment: the devices on it by 7-bit address, the wire time
// of every transfer at the bus speed, counters and an optional log. Not
// thread-safe: one event loop drives it. A transfer the device refuses costs
// its whole wire time; an address nobody answers costs start, address, stop.
class Bus {
 public:
  // The bus speeds an SMBus runs at: 100 kHz or 400 kHz.
  static bool speedSupported(uint32_t speedHz) { return speedHz == 100000 || speedHz == 400000; }

  Bus(std::string name, uint32_t speedHz);

  std::string const& name() const { return name_; }
  uint32_t speedHz() const { return speedHz_; }

  void attach(uint8_t address, std::shared_ptr<Device> device);
  void detach(uint8_t address);
  std::shared_ptr<Device> device(uint8_t address) const;

  // Runs the transfers of one request in order; the first failure ends it.
  BusResult execute(uint8_t address, std::vector<Transfer>& ops, double now);

  // Bit times of one complete transfer: start, address, command, data bytes
  // and stop; a read adds a repeated start and the address byte again.
  static uint32_t transferBits(Transfer const& transfer);

  BusCounters const& counters() const { return counters_; }
  void resetCounters() { counters_ = {}; }

  void logEnabledIs(bool on) { logEnabled_ = on; }
  bool logEnabled() const { return logEnabled_; }
  std::vector<BusLogRecord> const& log() const { return log_; }
  std::vector<std::string> logLines() const;
  void clearLog() { log_.clear(); }

 private:
  struct Outcome {
    bool ok;
    uint32_t bits;
    uint32_t bytes;
  };
  Outcome runTransfer(Device* device, Transfer& op, bool nacked, double time);
  void record(uint8_t address, Transfer const& op, bool ok, double time);

  std::string name_;
  uint32_t speedHz_;
  std::map<uint8_t, std::shared_ptr<Device>> devices_;
  BusCounters counters_;
  bool logEnabled_ = false;
  std::vector<BusLogRecord> log_;
};

}  // namespace Sim
