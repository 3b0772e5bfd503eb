/*
 * Reads each rail's manufacturer status in a 2-byte or 4-byte layout chosen by the controller's
 * model name. The request half clears both register maps and queues reads into one of them; the
 * completion half converts the bytes, traces the set fields and asks for CLEAR_FAULTS.
 */
#include "Railmarshal/Ucd9012Helper.h"
#include "Railmarshal/PmbusCommands.h"

#include "Railmarshal/Lookup.h"
#include "Railmarshal/RequestOps.h"
#include "Railmarshal/Trace.h"
#include "Railmarshal/UcdModels.h"

namespace Hardware::Ucd9012::Railmarshal {

MfrStatus2 Ucd9012Helper::statusMfrStatus2Register(Kiv::U8 id) const { return valueAt(statusMfrStatus2Register_, id); }

MfrStatus4 Ucd9012Helper::statusMfrStatus4Register(Kiv::U8 id) const { return valueAt(statusMfrStatus4Register_, id); }

// Depends on the model name that BaseHelper::handleReadFirmwareInfoRequest stores, so
// identification has to succeed first.
Kiv::U8 Ucd9012Helper::modelByteCount() const { return ucdModel(chipSm()->ucdModelName()).mfrStatusBytes; }

void Ucd9012Helper::doReadMfrStatusDetailRequest() {
  if (!beginMfrStatusRead()) return;
  Kiv::U8 c = modelByteCount();
  // A model without a known layout gets no MFR_STATUS read; the check still
  // ends in CLEAR_FAULTS.
  if (c != 2 && c != 4)
    RM_NAMED_TRACE_FROM("Ucd9012Helper", 5, "no MFR_STATUS layout for model \"" << chipSm()->ucdModelName() << "\"");
  auto& r = *readMfrStatusDetailRequest();
  forEachRail([&](Kiv::U8 id) {
    statusMfrStatus2RegisterIs(id, MfrStatus2());
    statusMfrStatus4RegisterIs(id, MfrStatus4());
    // The layout is tested before queuePage, so an unknown model gets no PAGE writes either.
    if ((c != 2 && c != 4) || !queuePage(id)) return;
    // The extra byte is the block count that precedes the data: 3 bytes are read for a 2-byte
    // status, 5 for a 4-byte one.
    if (c == 2)
      queueRead(r, Pmbus::mfrStatus, statusMfrStatus2Register_[id].value, c + 1u);
    else
      queueRead(r, Pmbus::mfrStatus, statusMfrStatus4Register_[id].value, c + 1u);
  });
  startMfrStatusRead();
}

void Ucd9012Helper::handleReadMfrStatusDetailRequest() {
  if (!mfrStatusReadDone()) return;
  // Converts in place, so it must run just once per completed read, and before the registers are
  // traced.
  forEachRail([&](Kiv::U8 id) {
    landedFromWire(statusMfrStatus2Register_, id);
    landedFromWire(statusMfrStatus4Register_, id);
  });
  if (chipSm()->statusWordRegister().is("manufacturerStatus")) {
    Kiv::U8 c = modelByteCount();
    forEachRail([&](Kiv::U8 id) {
      traceRailPage(id);
      if (c == 2) traceFields(statusMfrStatus2Register(id).value, "2", MfrStatus2::fields);
      if (c == 4) traceFields(statusMfrStatus4Register(id).value, "4", MfrStatus4::fields);
    });
  }
  chipSm()->doClearFaultsRequest();
}

}  // namespace Hardware::Ucd9012::Railmarshal
