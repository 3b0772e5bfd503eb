/*
 * Holds the scripted misbehaviour of a simulated device: silent periods, refused requests, delays
 * and altered read data. Rules are added with a count, matched by command, used up as requests
 * run, and dropped once spent. Offline windows depend on time alone and stay until clear().
 */
#include "Sim/FaultScript.h"

#include <algorithm>
#include <stdexcept>

namespace Sim {

namespace {

// AnyCommand matches the first transfer; an empty list matches nothing.
std::optional<size_t> firstTouch(std::vector<Transfer> const& ops, uint32_t command) {
  for (size_t i = 0; i < ops.size(); ++i) {
    if (command == FaultScript::AnyCommand || ops[i].command == command) return i;
  }
  return std::nullopt;
}

// Rejecting 0 matters because spend() would take it below zero, and dropSpent() removes a rule
// only at exactly 0.
void checkCount(int count) {
  if (count == 0 || count < FaultScript::Forever) {
    throw std::invalid_argument("fault rule count must be positive or Forever");
  }
}

// Uses one run of a rule; a rule that has run out is dropped by the caller.
void spend(int& remaining) {
  if (remaining != FaultScript::Forever) --remaining;
}

template <typename Rule>
void dropSpent(std::vector<Rule>& rules) {
  std::erase_if(rules, [](Rule const& r) { return r.remaining == 0; });
}

}  // namespace

void FaultScript::nackRequests(uint32_t command, int count) {
  checkCount(count);
  nacks_.push_back({command, count, 0.0});
}

void FaultScript::offline(double from, double until) {
  // Written as a negation so that a NaN bound is rejected too.
  if (!(until > from)) throw std::invalid_argument("offline window must end after it starts");
  offline_.push_back({from, until});
}

void FaultScript::delayRequests(double seconds, int count, uint32_t command) {
  checkCount(count);
  if (!(seconds >= 0.0)) throw std::invalid_argument("delay must not be negative");
  delays_.push_back({command, count, seconds});
}

void FaultScript::replaceRead(uint32_t command, std::vector<uint8_t> bytes, int count, uint8_t fill) {
  checkCount(count);
  reads_.push_back({command, count, 0, std::move(bytes), true, fill});
}

void FaultScript::patchRead(uint32_t command, size_t offset, std::vector<uint8_t> bytes, int count) {
  checkCount(count);
  reads_.push_back({command, count, offset, std::move(bytes), false, 0});
}

void FaultScript::clear() {
  offline_.clear();
  nacks_.clear();
  delays_.clear();
  reads_.clear();
}

bool FaultScript::answersAt(double time) const {
  // The window is half open: from 1.0 until 2.0 the device is silent at 1.0 and answers again at
  // 2.0.
  return std::none_of(offline_.begin(), offline_.end(),
                      [time](Window const& w) { return time >= w.from && time < w.until; });
}

std::optional<size_t> FaultScript::takeNack(std::vector<Transfer> const& ops) {
  std::optional<size_t> failAt;
  for (auto& rule : nacks_) {
    auto at = firstTouch(ops, rule.command);
    if (!at) continue;
    spend(rule.remaining);
    // Every matching rule is spent, even if another one fails the request earlier. Rules that hit
    // transfers 3 and 1 give 1.
    failAt = std::min(failAt.value_or(*at), *at);
  }
  // Done after the loop, since erasing inside it would invalidate the iteration.
  dropSpent(nacks_);
  return failAt;
}

double FaultScript::takeDelay(std::vector<Transfer> const& ops) {
  double total = 0.0;
  for (auto& rule : delays_) {
    if (!firstTouch(ops, rule.command)) continue;
    spend(rule.remaining);
    total += rule.seconds;
  }
  dropSpent(delays_);
  return total;
}

void FaultScript::applyReadOverrides(Transfer& read) {
  // Rules apply in the order they were added, so a later patch changes the result of an earlier
  // replacement.
  for (auto& rule : reads_) {
    if (rule.command != AnyCommand && rule.command != read.command) continue;
    spend(rule.remaining);
    if (rule.replace) std::fill(read.data.begin(), read.data.end(), rule.fill);
    // Bytes past the end are dropped and the read keeps its length: two bytes patched at offset 3
    // of a 4-byte read change just the last one.
    for (size_t i = 0; i < rule.bytes.size() && rule.offset + i < read.data.size(); ++i) {
      read.data[rule.offset + i] = rule.bytes[i];
    }
  }
  dropSpent(reads_);
}

}  // namespace Sim
