// SMBus hardware access: descriptors, bus handles and asynchronous requests.
//
// A request holds an ordered list of operations, one per bus transfer. Setting
// its state to 1 starts it; to 2 cancels it; to 0 empties it. It runs as one
// unit on its bus after the requests started before it, and its status
// becomes 3 (success: the bytes read are in the callers' buffers) or 2
// (failure) later, from the event loop, never inside the call that started it.
#pragma once

#include <deque>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Kiv/Reactor.h"
#include "Kiv/Request.h"

namespace Hardware {

namespace OvraOp {
enum Opcode : Kiv::U8 { read = 0, write = 1 };
}

// One transfer as the bus back-end sees it. For a read, data has the size to
// read and receives the bytes; for a write it holds the bytes sent. The
// back-end fills reads in place and leaves writes as they are: the bytes are
// the request's own, used again when it is restarted, and valid during the
// back-end's call only.
struct SmbusTransfer {
  OvraOp::Opcode op;
  Kiv::U64 command;
  std::span<Kiv::U8> data;
};

struct SmbusResult {
  bool ok;
  double seconds;  // time on the wire
};

// What carries out a request's transfers (the simulated board, in this
// stand-in). It is called when the request gets the bus; the request
// completes `seconds` later.
class SmbusBackend {
 public:
  virtual ~SmbusBackend() = default;
  virtual SmbusResult execute(std::string const& bus, Kiv::U8 address, std::vector<SmbusTransfer>& ops) = 0;
};

// Installs the process-wide back-end; without one every request fails. A new
// back-end is a new board: every bus starts idle and empty, and what was
// queued or on the wire of the old one never completes.
void smbusBackendIs(std::shared_ptr<SmbusBackend> backend);

class Ovra;

class OvraRequest : public Kiv::Request {
 public:
  class NotifieeConst : public Kiv::Request::NotifieeConst {
   public:
    using Notifier = OvraRequest;
  };
  using Notifiee = NotifieeConst;

  OvraRequest(Kiv::Name const& n, Ovra* bus);
  ~OvraRequest() override;
  static constexpr char const* kivStaticTypeName() { return "Hardware::OvraRequest"; }
  char const* kivTypeName() const override { return "Hardware::OvraRequest"; }

  // Appends one transfer. A write takes its bytes now; a read writes into
  // `buffer` when the request completes, and again after a restart.
  void doMakeOp(OvraOp::Opcode op, Kiv::U64 const& command, void const* buffer, Kiv::U32 length, Kiv::U8 fifth,
                Kiv::U8 sixth, Kiv::U32 seventh);
  std::size_t ops() const { return transfers_.size(); }

 protected:
  void onStateWritten(Kiv::U32 s) override;

 private:
  friend class Ovra;
  void complete(bool ok, std::size_t served);
  // Points each transfer at its bytes, which lie in make order in bytes_.
  void pointTransfers();

  Kiv::Ptr<Ovra> bus_;
  // The back-end fills the reads' transfers while the request is on the wire;
  // the caller's buffers get the bytes only at completion. All transfers'
  // bytes share one block, so a request's bytes share cache lines, and a
  // reset keeps the blocks for the next build.
  std::vector<SmbusTransfer> transfers_;
  std::vector<Kiv::U8> bytes_;
  std::vector<Kiv::U8*> readInto_;  // where each read's bytes land (null for a write)
  bool queued_ = false;
  bool onWire_ = false;
};

// The handle of one device on one bus; requests of all handles on the same
// bus share its wire in start order.
struct OvraWire;

class Ovra : public Kiv::PtrInterface {
 public:
  Ovra(std::string bus, Kiv::U8 address);
  std::string const& bus() const { return bus_; }
  Kiv::U8 address() const { return address_; }
  Kiv::Ptr<OvraRequest> newRequest();

 private:
  friend class OvraRequest;
  friend void smbusBackendIs(std::shared_ptr<SmbusBackend> backend);
  static void enqueue(OvraRequest* r);
  static void withdraw(OvraRequest* r);
  static void serve(OvraWire& w);
  static void finish(OvraWire& w, unsigned long turn);
  static void clear(OvraWire& w);
  std::string bus_;
  Kiv::U8 address_;
  OvraWire* wire_;  // its bus's, found once
  unsigned requests_ = 0;
};

// Names the device a controller is reached at: a bus and an address.
class OvraDesc : public Kiv::Entity {
#define OVRA_DESC_ATTRS(X)                     \
  X(VALUE, Kiv::String8, busName, BusName, "") \
  X(VALUE, Kiv::U8, address, Address, 0)
  KIV_ENTITY(OvraDesc, Kiv::Entity, "Hardware::OvraDesc", OVRA_DESC_ATTRS)
#undef OVRA_DESC_ATTRS
 public:
  explicit OvraDesc(Kiv::Name const& n) : Kiv::Entity(n) {}
  // The bus handle of this device (one per bus and address in a process).
  Kiv::Ptr<Ovra> ovra() const;
};

// A reactor on a request that calls Handler on its owner at each status
// change, and once when bound to a new request.
template <class Owner, void (Owner::*Handler)()>
class RequestReactor : public Kiv::Reactor<OvraRequest::Notifiee, Owner> {
 public:
  using Kiv::Reactor<OvraRequest::Notifiee, Owner>::Reactor;
  void onStatus() override {
    if (this->live()) (this->owner()->*Handler)();
  }

 protected:
  void onBind() override { (this->owner()->*Handler)(); }
};

}  // namespace Hardware
