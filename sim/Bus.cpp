/*
 * Simulates an SMBus segment: runs lists of transfers against attached devices, works out how long
 * each takes at the bus speed, and keeps counters and an optional log. execute() drives the work
 * and stops at the first failing transfer, while runTransfer() decides the outcome of a single
 * one. A device's fault settings can silence it, refuse a transfer, alter read data or add a
 * delay.
 */
#include "Sim/Bus.h"

#include <cstdio>
#include <optional>
#include <stdexcept>

namespace Sim {

namespace {

constexpr uint32_t BitsPerByte = 9;  // eight data bits and the acknowledge
constexpr uint32_t StartBits = 1;
constexpr uint32_t StopBits = 1;
// An unanswered address costs 11 bits: start, one byte with its acknowledge slot, and stop.
constexpr uint32_t AddressNackBits = StartBits + BitsPerByte + StopBits;

uint32_t transferBytes(Transfer const& t) {
  // address and command; a read sends the address once more after the repeated start
  uint32_t header = t.isRead() ? 3 : 2;
  return header + static_cast<uint32_t>(t.data.size());
}

std::string hexBytes(std::vector<uint8_t> const& bytes) {
  std::string text;
  // Room for a blank, two hex digits and the terminating zero.
  char buf[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(buf, sizeof buf, i ? " %02x" : "%02x", bytes[i]);
    text += buf;
  }
  return text;
}

}  // namespace

// Gives a line such as "   0.000480 smb0 0x4e R 0x8b [01 02] ok".
std::string formatBusLogRecord(BusLogRecord const& r) {
  char head[96];
  std::snprintf(head, sizeof head, "%11.6f %s 0x%02x %c 0x%02x [", r.time, r.bus.c_str(), r.address,
                r.dir == Transfer::Dir::Read ? 'R' : 'W', r.command);
  return head + hexBytes(r.data) + (r.ok ? "] ok" : "] nack");
}

Bus::Bus(std::string name, uint32_t speedHz) : name_(std::move(name)), speedHz_(speedHz) {
  if (!speedSupported(speedHz)) {
    throw std::invalid_argument("SMBus speed must be 100000 or 400000 Hz");
  }
}

void Bus::attach(uint8_t address, std::shared_ptr<Device> device) {
  if (address > 0x7F) throw std::invalid_argument("SMBus addresses have 7 bits");
  if (!device) throw std::invalid_argument("null device");
  if (!devices_.emplace(address, std::move(device)).second) {
    throw std::invalid_argument("address already in use on bus " + name_);
  }
}

void Bus::detach(uint8_t address) { devices_.erase(address); }

std::shared_ptr<Device> Bus::device(uint8_t address) const {
  auto it = devices_.find(address);
  return it == devices_.end() ? nullptr : it->second;
}

// Reading 2 bytes takes 5 bytes on the wire, so 1 + 45 + 1 + 1 = 48 bits, or 480 microseconds at
// 100000 Hz. Writing 2 bytes takes 38 bits.
uint32_t Bus::transferBits(Transfer const& t) {
  uint32_t repeatedStart = t.isRead() ? StartBits : 0;
  return StartBits + BitsPerByte * transferBytes(t) + repeatedStart + StopBits;
}

BusResult Bus::execute(uint8_t address, std::vector<Transfer>& ops, double now) {
  ++counters_.transactions;
  BusResult result;
  // Stays one past the last index unless a transfer fails.
  result.failedOp = ops.size();
  auto found = devices_.find(address);
  Device* dev = found == devices_.end() ? nullptr : found->second.get();
  std::optional<size_t> nackAt = dev ? dev->faults().takeNack(ops) : std::nullopt;
  for (size_t i = 0; i < ops.size(); ++i) {
    // Each transfer starts where the previous one ended, which is also the time the device and the
    // log see.
    double start = now + result.seconds;
    Outcome out = runTransfer(dev, ops[i], nackAt == i, start);
    double seconds = static_cast<double>(out.bits) / speedHz_;
    result.seconds += seconds;
    ++counters_.transfers;
    counters_.bytes += out.bytes;
    counters_.busySeconds += seconds;
    if (logEnabled_) record(address, ops[i], out.ok, start);
    if (!out.ok) {
      result.ok = false;
      result.failedOp = i;
      break;
    }
  }
  // Taken after a failure as well, and reported apart from the time spent on the bus.
  if (dev) result.extraDelay = dev->faults().takeDelay(ops);
  return result;
}

Bus::Outcome Bus::runTransfer(Device* dev, Transfer& op, bool nacked, double time) {
  if (!dev || !dev->faults().answersAt(time)) return {false, AddressNackBits, 1};
  // Size and duration are fixed before the device runs, from the data length the caller set. A
  // refused transfer is charged in full.
  Outcome out{false, transferBits(op), transferBytes(op)};
  if (nacked) return out;
  out.ok = dev->transfer(op, time);
  if (out.ok && op.isRead()) dev->faults().applyReadOverrides(op);
  return out;
}

void Bus::record(uint8_t address, Transfer const& op, bool ok, double time) {
  // A failed read has no valid data to show, whereas a failed write still shows what was sent.
  bool showData = ok || !op.isRead();
  log_.push_back({time, name_, address, op.command, op.dir, showData ? op.data : std::vector<uint8_t>{}, ok});
}

std::vector<std::string> Bus::logLines() const {
  std::vector<std::string> lines;
  lines.reserve(log_.size());
  for (auto const& r : log_) lines.push_back(formatBusLogRecord(r));
  return lines;
}

}  // namespace Sim
