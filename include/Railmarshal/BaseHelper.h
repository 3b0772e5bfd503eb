// The model helper of one controller: firmware identification, the model's
// manufacturer status and the reload-cause reader hooks. The UCD variants of
// the identification and hooks live here; the models override the rest.
#pragma once

#include <cstring>

#include <span>
#include <tuple>

#include "Hardware/Ovra.h"
#include "Kiv/Collections.h"
#include "Railmarshal/Bounded.h"
#include "Railmarshal/ControllerFace.h"
#include "Railmarshal/MfrStatus.h"
#include "Railmarshal/PmbusCommands.h"
#include "Railmarshal/ReactorParts.h"
#include "Railmarshal/ReloadCausePass.h"
#include "Railmarshal/WireOrder.h"

namespace Hardware::Ucd9012::Railmarshal {

// Firmware block lengths.
using FirmwareMfrSerialLen = BoundedLength<Pmbus::mfrSerial.length, "FirmwareMfrSerialLen">;
using FirmwareMfrDateLen = BoundedLength<Pmbus::mfrDate.length, "FirmwareMfrDateLen">;
using FirmwareDeviceIdLen = BoundedLength<Pmbus::deviceId.length, "FirmwareDeviceIdLen">;

class BaseHelper : public Parts::Holder<BaseHelper> {
 public:
  using RequestPtr = Kiv::Ptr<Hardware::OvraRequest>;
  using DeviceIdBuffer = Kiv::DynArray<Kiv::U8, FirmwareDeviceIdLen::max + 1>;
  using MfrSerialBuffer = Kiv::DynArray<Kiv::U8, FirmwareMfrSerialLen::max + 1>;

  static Kiv::Ptr<BaseHelper> BaseHelperIs(ControllerFace* chipSm) { return made<BaseHelper>(chipSm); }
  explicit BaseHelper(ControllerFace* chipSm) : chipSm_(chipSm) {}
  ~BaseHelper() override;

  ControllerFace* chipSm() const { return chipSm_; }
  Kiv::Name name() const;

  // The PMBus page of each rail; 0 for a rail without an entry.
  Kiv::U8 page(Kiv::U8 id) const;
  virtual void pageIs(Kiv::U8 id, Kiv::U8 p) { page_[id] = p; }
  Kiv::U8 pageDel(Kiv::U8 id);

  DeviceIdBuffer const& firmwareDeviceIdBuffer() const { return firmwareDeviceIdBuffer_; }
  MfrSerialBuffer const& firmwareMfrSerialBuffer() const { return firmwareMfrSerialBuffer_; }

  virtual void handleReadFirmwareInfoRequest();
  virtual void doReadFirmwareInfo();
  virtual void handleReadMfrStatusDetailRequest();
  virtual void doReadMfrStatusDetailRequest();
  // The reload-cause hooks: the start-up read, the polling pass after a
  // failure, the cleanup. They drive the model's reader.
  void doReadReloadCause();
  void checkFaultLog();
  void doCleanupReloadCauseSm();

  using KivReadFirmwareInfoRequest = Hardware::RequestReactor<BaseHelper, &BaseHelper::handleReadFirmwareInfoRequest>;
  using KivReadMfrStatusDetailRequest =
      Hardware::RequestReactor<BaseHelper, &BaseHelper::handleReadMfrStatusDetailRequest>;
  RM_REQUEST_ATTR(KivReadFirmwareInfoRequest, readFirmwareInfoRequest, ReadFirmwareInfoRequest)
  RM_REQUEST_ATTR(KivReadMfrStatusDetailRequest, readMfrStatusDetailRequest, ReadMfrStatusDetailRequest)

 protected:
  // The controller's completion path behind the helper's name: true for
  // status 3, which sets the error count back; a failure goes to the
  // controller's failure path.
  bool requestSucceeded(RequestPtr const& r, char const* handler) const;
  // False, traced, when the configuration the controller now follows names no
  // bus: no fault-record reader can be made then.
  bool readerBusPresent() const;
  // The model's reader: the one the controller holds, and a new one on new
  // requests of the controller's bus, then held by the controller; the name
  // of the record it reads, for the traces.
  virtual Kiv::Ptr<ReloadCauseReader> heldReader() const;
  virtual Kiv::Ptr<ReloadCauseReader> newReader();
  virtual char const* recordName() const { return "fault-log"; }
  // A new Reader through the controller's `readerIs` (its ucd9012ReloadCauseSmIs
  // or psocReloadCauseSmIs), on one new request of the controller's bus for
  // each request the reader lists, in its list order.
  template <class Reader, class ReaderIs>
  Kiv::Ptr<Reader> newReaderOf(ReaderIs readerIs) {
    auto requests = Reader::Reactors::newRequests(chipSm_->ucd9012Config()->busDesc()->ovra());
    return std::apply([&](auto const&... r) { return (chipSm_->*readerIs)(chipSm_, chipSm_->ucd9012Config(), r...); },
                      requests);
  }
  // A helper of the controller, notifications on: each model's factory.
  template <class Helper>
  static Kiv::Ptr<Helper> made(ControllerFace* chipSm) {
    auto h = Kiv::make<Helper>(chipSm);
    Reactors::requireListed(static_cast<BaseHelper const&>(*h));
    h->hasNotificationActiveIs(true);
    return h;
  }
  // The count byte of a block read of "firmware <what>" into `b`, warned
  // about when above `max` (`lenName`'s bound), then every byte of the
  // buffer, traced as `bufferName`. The last byte, never written by the
  // read, must still be 0.
  void traceBlockRead(std::span<Kiv::U8 const> b, Kiv::U32 max, char const* what, char const* bufferName,
                      char const* lenName) const;
  // The text of a block buffer from byte 1 up to its first zero byte, never past its end.
  template <class Buffer>
  static std::string blockText(Buffer const& b) {
    auto const* text = reinterpret_cast<char const*>(b.data() + 1);
    return std::string(text, strnlen(text, b.size() - 1));
  }
  // Request side of the manufacturer-status check: false when STATUS_WORD has
  // nothing to read (CLEAR_FAULTS is then asked for at once); else the
  // request is reset and ready for the per-rail transfers.
  bool beginMfrStatusRead();
  // Queues the PAGE write of a rail; false for a rail without a page entry
  // (one that joined after initialization), which is skipped.
  bool queuePage(Kiv::U8 id);
  void startMfrStatusRead();
  // Completion side: true when the rails' details are to be traced.
  bool mfrStatusReadDone();
  void traceRailPage(Kiv::U8 id) const;
  template <class Fn>
  void forEachRail(Fn&& fn) const {
    for (auto const& [id, rail] : chipSm_->ucd9012Config()->voltageRail()) fn(id);
  }
  // A rail's register as the block's bytes give it, once its read has landed.
  template <class Registers>
  static void landedFromWire(Registers& registers, Kiv::U8 id) {
    auto it = registers.find(id);
    if (it != registers.end()) it->second.value = fromWire(it->second.value);
  }
  // The whole register, then one line per set field in the order given.
  void traceFields(Kiv::U64 value, char const* which, std::span<RegisterField const> fields) const;

 protected:
  // Block-read buffers: byte 0 takes the block count, the data follows; the
  // last byte is never written by a transfer and ends the text.
  MfrSerialBuffer firmwareMfrSerialBuffer_;
  DeviceIdBuffer firmwareDeviceIdBuffer_;

 private:
  // The controller, nested in the top-level machine, makes and cancels this
  // helper's requests among its own.
  friend class RailmarshalStateMachine;
  friend class Parts::Holder<BaseHelper>;
  // Made and cancelled by the controller.
  struct Reactors : Parts::List<Parts::Reactor<&BaseHelper::readFirmwareInfoRequest_>,
                                Parts::Reactor<&BaseHelper::readMfrStatusDetailRequest_>> {};
  ControllerFace* chipSm_;
  Kiv::RbTreeMap<Kiv::U8, Kiv::U8> page_;
};

}  // namespace Hardware::Ucd9012::Railmarshal
