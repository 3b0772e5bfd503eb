#include "Hardware/Ovra.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "Kiv/Clock.h"

namespace Hardware {

// One wire per bus name: requests queue behind the one on the wire.
struct OvraWire {
  std::string bus;
  std::deque<OvraRequest*> queue;
  OvraRequest* onWire = nullptr;  // null when the request on the wire was dropped or cancelled
  bool busy = false;
  std::size_t transfers = 0;  // how many of its transfers the request on the wire had
  bool ok = false;            // and their outcome
  unsigned long turn = 0;      // numbers the turns on the wire: a cleared wire ignores an old turn's end
};

namespace {

struct BusState {
  std::shared_ptr<SmbusBackend> backend;
  std::map<std::string, OvraWire> wires;  // never erased: handles keep pointers to them
  std::map<std::pair<std::string, Kiv::U8>, Kiv::Ptr<Ovra>> handles;
};

BusState& state() {
  static BusState* s = new BusState;  // outlives requests destroyed during static destruction
  return *s;
}

constexpr double kNoDeviceSeconds = 20e-6;  // an address NACK when nothing carries the bus

// The three settings are the platform's own; callers pass 1, the byte count
// again (1 for a write without data and for the 64-byte EEPROM read) and 0.
bool opSettingsValid(OvraOp::Opcode op, Kiv::U32 length, Kiv::U8 fifth, Kiv::U8 sixth, Kiv::U32 seventh) {
  bool countOne = (op == OvraOp::write && length == 0) || (op == OvraOp::read && length == 64);
  return fifth == 1 && seventh == 0 && sixth == (countOne ? 1 : length);
}

}  // namespace

void smbusBackendIs(std::shared_ptr<SmbusBackend> backend) {
  state().backend = std::move(backend);
  for (auto& [name, w] : state().wires) Ovra::clear(w);
}

OvraRequest::OvraRequest(Kiv::Name const& n, Ovra* bus) : Kiv::Request(n), bus_(bus) {}

OvraRequest::~OvraRequest() { Ovra::withdraw(this); }

void OvraRequest::doMakeOp(OvraOp::Opcode op, Kiv::U64 const& command, void const* buffer, Kiv::U32 length,
                           Kiv::U8 fifth, Kiv::U8 sixth, Kiv::U32 seventh) {
  KIV_ASSERT(opSettingsValid(op, length, fifth, sixth, seventh));
  std::size_t at = bytes_.size();
  Kiv::U8 const* before = bytes_.data();
  bytes_.resize(at + length);
  transfers_.push_back(SmbusTransfer{op, command, std::span<Kiv::U8>(bytes_.data() + at, length)});
  if (bytes_.data() != before) pointTransfers();
  readInto_.push_back(op == OvraOp::read ? static_cast<Kiv::U8*>(const_cast<void*>(buffer)) : nullptr);
  if (op != OvraOp::read && buffer && length) std::memcpy(bytes_.data() + at, buffer, length);
}

void OvraRequest::pointTransfers() {
  Kiv::U8* at = bytes_.data();
  for (auto& t : transfers_) {
    t.data = std::span<Kiv::U8>(at, t.data.size());
    at += t.data.size();
  }
}

void OvraRequest::onStateWritten(Kiv::U32 s) {
  switch (s) {
    case stateCancel:
      if (queued_ || onWire_) {
        Ovra::withdraw(this);
        statusIs(statusCancelled);
      }
      break;
    case stateReset:
      Ovra::withdraw(this);
      transfers_.clear();
      bytes_.clear();
      readInto_.clear();
      statusIs(statusIdle);
      break;
    case stateStart:
      // A start while queued or on the wire is passed over: the run in progress stands.
      if (queued_ || onWire_) break;
      statusIs(statusInProgress);
      Ovra::enqueue(this);
      break;
    default:
      break;
  }
}

void OvraRequest::complete(bool ok, std::size_t served) {
  if (ok) {
    for (std::size_t i = 0; i < served && i < transfers_.size(); ++i) {
      auto const& t = transfers_[i];
      if (readInto_[i] && !t.data.empty()) std::memcpy(readInto_[i], t.data.data(), t.data.size());
    }
  }
  statusIs(ok ? statusSuccess : statusFailed);
}

Ovra::Ovra(std::string bus, Kiv::U8 address) : bus_(std::move(bus)), address_(address) {
  wire_ = &state().wires[bus_];
  wire_->bus = bus_;
}

Kiv::Ptr<OvraRequest> Ovra::newRequest() {
  return Kiv::make<OvraRequest>(Kiv::Name(bus_ + "/" + std::to_string(address_) + "/" + std::to_string(++requests_)),
                                this);
}

void Ovra::enqueue(OvraRequest* r) {
  r->queued_ = true;
  OvraWire& w = *r->bus_->wire_;
  w.queue.push_back(r);
  // Served from the loop, so the completion never arrives inside the starting call.
  Kiv::eventLoop().scheduleAfter(0.0, [&w] { serve(w); });
}

void Ovra::withdraw(OvraRequest* r) {
  OvraWire& w = *r->bus_->wire_;
  if (r->queued_) w.queue.erase(std::remove(w.queue.begin(), w.queue.end(), r), w.queue.end());
  if (w.onWire == r) w.onWire = nullptr;  // the wire stays busy until its transfer ends
  r->queued_ = false;
  r->onWire_ = false;
}

void Ovra::serve(OvraWire& w) {
  if (w.busy || w.queue.empty()) return;
  OvraRequest* r = w.queue.front();
  w.queue.pop_front();
  r->queued_ = false;
  r->onWire_ = true;
  w.busy = true;
  w.onWire = r;
  w.transfers = r->transfers_.size();
  SmbusResult res{false, kNoDeviceSeconds};
  if (state().backend) res = state().backend->execute(w.bus, r->bus_->address(), r->transfers_);
  w.ok = res.ok;
  Kiv::eventLoop().scheduleAfter(res.seconds, [&w, turn = ++w.turn] { finish(w, turn); });
}

void Ovra::clear(OvraWire& w) {
  for (OvraRequest* r : w.queue) r->queued_ = false;
  w.queue.clear();
  if (w.onWire) w.onWire->onWire_ = false;
  w.onWire = nullptr;
  w.busy = false;
  ++w.turn;
}

void Ovra::finish(OvraWire& w, unsigned long turn) {
  if (turn != w.turn) return;
  OvraRequest* r = w.onWire;
  w.onWire = nullptr;
  w.busy = false;
  if (r) {
    r->onWire_ = false;
    Kiv::Ptr<OvraRequest> keep(r);
    r->complete(w.ok, w.transfers);
  }
  serve(w);
}

Kiv::Ptr<Ovra> OvraDesc::ovra() const {
  auto& slot = state().handles[{busName(), address()}];
  if (!slot) slot = Kiv::make<Ovra>(busName(), address());
  return slot;
}

}  // namespace Hardware
