/*
 * Reads each rail's manufacturer status in one fixed layout, with no lookup by model name.
 * Registers are cleared and queued in one half, then converted, traced and followed by
 * CLEAR_FAULTS in the other.
 */
#include "Railmarshal/Ucd9032Helper.h"
#include "Railmarshal/PmbusCommands.h"

#include "Railmarshal/Lookup.h"
#include "Railmarshal/RequestOps.h"

namespace Hardware::Ucd9012::Railmarshal {

MfrStatus6 Ucd9032Helper::statusMfrStatus6Register(Kiv::U8 id) const { return valueAt(statusMfrStatus6Register_, id); }

void Ucd9032Helper::doReadMfrStatusDetailRequest() {
  if (!beginMfrStatusRead()) return;
  auto& r = *readMfrStatusDetailRequest();
  forEachRail([&](Kiv::U8 id) {
    statusMfrStatus6RegisterIs(id, MfrStatus6());
    // The length covers the block count byte as well as the data.
    if (queuePage(id)) queueRead(r, Pmbus::mfrStatus, statusMfrStatus6Register_[id].value, mfrStatusByteCount + 1u);
  });
  startMfrStatusRead();
}

void Ucd9032Helper::handleReadMfrStatusDetailRequest() {
  if (!mfrStatusReadDone()) return;
  // Done outside the status word test, so the stored registers are converted even when nothing is
  // traced.
  forEachRail([&](Kiv::U8 id) { landedFromWire(statusMfrStatus6Register_, id); });
  if (chipSm()->statusWordRegister().is("manufacturerStatus")) {
    forEachRail([&](Kiv::U8 id) {
      traceRailPage(id);
      traceFields(statusMfrStatus6Register(id).value, "6", MfrStatus6::fields);
    });
  }
  chipSm()->doClearFaultsRequest();
}

}  // namespace Hardware::Ucd9012::Railmarshal
