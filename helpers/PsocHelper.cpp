/*
 * Identifies the controller by manufacturing date and serial, and reads one manufacturer status
 * register per rail. The identification stores both texts in the controller's status and then
 * moves it to readConfig. The status check uses BaseHelper's shared steps, keeps its results in
 * statusMfrStatus1Register_ and ends in CLEAR_FAULTS once the request succeeds.
 */
#include "Railmarshal/PsocHelper.h"
#include "Railmarshal/PmbusCommands.h"

#include "Railmarshal/Lookup.h"
#include "Railmarshal/PsocReloadCauseSm.h"
#include "Railmarshal/RequestOps.h"
#include "Railmarshal/Trace.h"

namespace Hardware::Ucd9012::Railmarshal {

MfrStatus1 PsocHelper::statusMfrStatus1Register(Kiv::U8 id) const { return valueAt(statusMfrStatus1Register_, id); }

void PsocHelper::doReadFirmwareInfo() {
  RM_NAMED_TRACE_FROM("Ucd9012Helper", 6, "doReadFirmwareInfo");
  auto r = readFirmwareInfoRequest();
  resetRequest(*r);
  queueRead(*r, Pmbus::mfrDate, firmwareMfrDateBuffer_);
  queueRead(*r, Pmbus::mfrSerial, firmwareMfrSerialBuffer_);
  startRequest(*r);
}

void PsocHelper::handleReadFirmwareInfoRequest() {
  if (!requestSucceeded(readFirmwareInfoRequest(), "handleReadFirmwareInfoRequest")) return;
  auto& date = firmwareMfrDateBuffer_;
  traceBlockRead({date.data(), date.size()}, FirmwareMfrDateLen::max, "mfr date", "firmwareMfrDateBuffer",
                 "FirmwareMfrDateLen");
  auto const& status = chipSm()->ucd9012Status();
  status->mfrDateIs(blockText(date));
  RM_NAMED_TRACE_FROM("Ucd9012Helper", 3, "firmware mfr date is " << status->mfrDate());

  auto& serial = firmwareMfrSerialBuffer_;
  RM_NAMED_TRACE_FROM("Ucd9012Helper", 5, "firmware mfr serial count: " << unsigned(serial[0]));
  // The zero goes into the buffer's last byte whatever the count says, while BaseHelper puts it
  // right after the counted data.
  serial[FirmwareMfrSerialLen(FirmwareMfrSerialLen::max)] = 0;
  for (unsigned i = 0; i < Pmbus::mfrSerial.length; ++i)
    RM_NAMED_TRACE_FROM("Ucd9012Helper", 8, "FirmwareMfrSerialBuffer(" << i << "):" << unsigned(serial[i]));
  status->serialNumberIs(blockText(serial));
  chipSm()->stateIs(RailmarshalFace::readConfig);
}

void PsocHelper::doReadMfrStatusDetailRequest() {
  if (!beginMfrStatusRead()) return;
  auto& r = *readMfrStatusDetailRequest();
  forEachRail([&](Kiv::U8 id) {
    // Creates or clears the rail's entry first, so the read has a place to land and a skipped rail
    // shows no earlier value.
    statusMfrStatus1RegisterIs(id, MfrStatus1());
    if (queuePage(id)) queueRead(r, Pmbus::statusMfrSpecific, statusMfrStatus1Register_[id].value);
  });
  startMfrStatusRead();
}

void PsocHelper::handleReadMfrStatusDetailRequest() {
  if (!mfrStatusReadDone()) return;
  // The status word is tested again on completion; if the bit is no longer set, the details are
  // not traced but CLEAR_FAULTS still follows.
  if (chipSm()->statusWordRegister().is("manufacturerStatus")) {
    forEachRail([&](Kiv::U8 id) {
      traceRailPage(id);
      traceFields(statusMfrStatus1Register(id).value, "1", MfrStatus1::fields);
    });
  }
  chipSm()->doClearFaultsRequest();
}

// Paired with newReader below, which stores its reader through psocReloadCauseSmIs.
Kiv::Ptr<ReloadCauseReader> PsocHelper::heldReader() const { return chipSm()->psocReloadCauseSm(); }

Kiv::Ptr<ReloadCauseReader> PsocHelper::newReader() {
  return newReaderOf<PsocReloadCauseSm>(&ControllerFace::psocReloadCauseSmIs);
}

}  // namespace Hardware::Ucd9012::Railmarshal
