/*
 * Runs a controller's firmware identification, starts its reload-cause reader and supplies the
 * shared steps of the manufacturer status check. A register exchange has two halves: a doRead
 * method resets a request, queues its transfers and starts it, and the matching handle method runs
 * on completion and moves the controller on through chipSm_. The read buffers are members, so they
 * outlive the call that queued them. For the status check, model helpers call beginMfrStatusRead,
 * queuePage for each rail and startMfrStatusRead, then mfrStatusReadDone on completion.
 */
#include "Railmarshal/BaseHelper.h"
#include "Railmarshal/PmbusCommands.h"

#include "Railmarshal/Lookup.h"
#include "Railmarshal/RequestOps.h"
#include "Railmarshal/Trace.h"
#include "Railmarshal/Ucd9012ReloadCauseSm.h"

namespace Hardware::Ucd9012::Railmarshal {

namespace {

// A count cut to this leaves the serial's ending zero within the buffer.
constexpr Kiv::U8 ucdMfrSerialMaxCount = FirmwareMfrSerialLen::max - 1;

}  // namespace

// The release runs while the request members still exist, since members are destroyed only after
// this body.
BaseHelper::~BaseHelper() { releaseReactors(); }

Kiv::Name BaseHelper::name() const { return chipSm_ ? chipSm_->name() : Kiv::Name(); }

// A result of 0 may be a real page 0 or a missing entry, so queuePage searches page_ itself
// instead of calling this.
Kiv::U8 BaseHelper::page(Kiv::U8 id) const { return valueAt(page_, id); }

Kiv::U8 BaseHelper::pageDel(Kiv::U8 id) {
  // Read before the erase, so the caller still gets the removed page.
  Kiv::U8 p = page(id);
  page_.erase(id);
  return p;
}

// Must hold before newReader is called, because newReaderOf dereferences busDesc() to create the
// requests.
bool BaseHelper::readerBusPresent() const {
  if (chipSm_->ucd9012Config()->busDesc()) return true;
  RM_NAMED_TRACE_FROM("Ucd9012Helper", 0, "configuration names no bus, fault record not read");
  return false;
}

bool BaseHelper::requestSucceeded(RequestPtr const& r, char const* handler) const {
  return chipSm_->requestSucceeded(r, handler, name(), "Ucd9012Helper", ControllerFace::SuccessCount::reset);
}

void BaseHelper::doReadFirmwareInfo() {
  RM_NAMED_TRACE_FROM("Ucd9012Helper", 6, "doReadFirmwareInfo");
  auto r = readFirmwareInfoRequest();
  resetRequest(*r);
  queueRead(*r, Pmbus::deviceId, firmwareDeviceIdBuffer_);
  queueRead(*r, Pmbus::mfrSerial, firmwareMfrSerialBuffer_, Pmbus::ucdMfrSerialLength);
  startRequest(*r);
}

void BaseHelper::handleReadFirmwareInfoRequest() {
  if (!requestSucceeded(readFirmwareInfoRequest(), "handleReadFirmwareInfoRequest")) return;
  auto& id = firmwareDeviceIdBuffer_;
  traceBlockRead({id.data(), id.size()}, FirmwareDeviceIdLen::max, "device id", "firmwareDeviceIdBuffer",
                 "FirmwareDeviceIdLen");
  std::string text = blockText(id);
  // For the text "ABC|1.2|x" the model is "ABC", s below becomes 4, and the version is the 3
  // characters up to the next bar, "1.2".
  chipSm_->ucdModelNameIs(text.substr(0, text.find('|')));
  // Without a "|" there is no version field: the version is empty.
  std::size_t s = chipSm_->ucdModelName().size() + 1;
  // With no second bar the count is huge and substr takes the rest of the text. If s equals the
  // size the result is empty; a larger s would make substr throw, hence the test.
  std::string version = s > text.size() ? std::string() : text.substr(s, text.find('|', s) - s);
  chipSm_->ucd9012Status()->firmwareVersionIs(version);
  RM_NAMED_TRACE_FROM("Ucd9012Helper", 3, "firmware device id is " << text);
  RM_NAMED_TRACE_FROM("Ucd9012Helper", 3, "ucd model name is " << chipSm_->ucdModelName());

  auto& serial = firmwareMfrSerialBuffer_;
  unsigned c = serial[0];
  RM_NAMED_TRACE_FROM("Ucd9012Helper", 5, "firmware mfr serial count: " << c);
  // The device supplies the count, and an uncut one could make FirmwareMfrSerialLen(c + 1) throw a
  // range error. A count of 4 means data in bytes 1 to 4 and the zero in byte 5, which hides the
  // rest of an earlier, longer serial.
  if (c > ucdMfrSerialMaxCount) c = ucdMfrSerialMaxCount;
  serial[FirmwareMfrSerialLen(c + 1)] = 0;
  for (unsigned i = 0; i <= c; ++i)
    RM_NAMED_TRACE_FROM("Ucd9012Helper", 8, "FirmwareMfrSerialBuffer(" << i << "):" << unsigned(serial[i]));
  chipSm_->ucd9012Status()->serialNumberIs(blockText(serial));
  // Comes last, so that model name, version and serial are stored before the controller changes
  // state.
  chipSm_->stateIs(RailmarshalFace::readConfig);
}

void BaseHelper::traceBlockRead(std::span<Kiv::U8 const> b, Kiv::U32 max, char const* what, char const* bufferName,
                                char const* lenName) const {
  unsigned n = b[0];
  RM_NAMED_TRACE_FROM("Ucd9012Helper", 5, "firmware " << what << " count: " << n);
  // A count above the bound is only traced, since blockText limits the text by the buffer's size
  // and not by the count.
  if (n > max) {
    RM_NAMED_TRACE_FROM("Ucd9012Helper", 0,
                        "WARNING: firmware " << what << " count greater than expected: " << n << " > " << max);
  }
  if (b[max] != 0) {
    std::string expr = std::string(bufferName) + "( " + lenName + "::max() ) == 0";
    Kiv::assertionFailed(expr.c_str(), __FILE__, __LINE__, __PRETTY_FUNCTION__);
  }
  for (unsigned i = 0; i < b.size(); ++i)
    RM_NAMED_TRACE_FROM("Ucd9012Helper", 8, bufferName << "(" << i << "):" << unsigned(b[i]));
}

// The base has no register layout for this check, so a model helper must override both halves;
// reaching either one here raises an assertion.
void BaseHelper::handleReadMfrStatusDetailRequest() {
  Kiv::assertionFailed("0", "Ucd9012Helper", __LINE__, __PRETTY_FUNCTION__);
}

void BaseHelper::doReadMfrStatusDetailRequest() {
  Kiv::assertionFailed("0", "Ucd9012Helper", __LINE__, __PRETTY_FUNCTION__);
}

// An override of heldReader must return the reader that newReader stores, or checkFaultLog would
// find none and make another on each pass.
Kiv::Ptr<ReloadCauseReader> BaseHelper::heldReader() const { return chipSm_->ucd9012ReloadCauseSm(); }

Kiv::Ptr<ReloadCauseReader> BaseHelper::newReader() {
  return newReaderOf<Ucd9012ReloadCauseSm>(&ControllerFace::ucd9012ReloadCauseSmIs);
}

void BaseHelper::doReadReloadCause() {
  RM_NAMED_TRACE_FROM("Ucd9012Helper", 6, "doReadReloadCause");
  // Asked for before the bus test, so it does not depend on a reader being possible.
  chipSm_->doReadKernelPanicEeprom();
  if (!readerBusPresent()) {
    chipSm_->stateIs(RailmarshalFace::waitForControllerConfigState);
    return;
  }
  // Makes a new reader even when the controller already holds one, whereas checkFaultLog reuses
  // the held one.
  newReader()->doReadPass();
}

void BaseHelper::checkFaultLog() {
  Kiv::Ptr<ReloadCauseReader> reader = heldReader();
  // A controller that failed before its start-up read has no reader yet; it
  // gets one now, so that its fault log is still read and reported.
  if (!reader) {
    if (!readerBusPresent()) {
      // No pass is started on this path, so the polling state is moved on here.
      chipSm_->pollingStateIs(RailmarshalFace::pollingUpdateRunningTime);
      return;
    }
    RM_NAMED_TRACE_FROM("Ucd9012Helper", 5, "no " << recordName() << " reader yet, making one");
    reader = newReader();
  }
  reader->doReadPass();
}

void BaseHelper::doCleanupReloadCauseSm() {
  if (auto reader = heldReader()) reader->doCleanup();
}

// On false the caller must return without starting the request, whose completion handler would ask
// for CLEAR_FAULTS a second time.
bool BaseHelper::beginMfrStatusRead() {
  RM_NAMED_TRACE_FROM("Ucd9012Helper", 6, "doReadMfrStatusDetailRequest");
  if (!chipSm_->statusWordRegister().is("manufacturerStatus")) {
    RM_NAMED_TRACE_FROM("Ucd9012Helper", 5, "No MFR_STATUS details to read");
    chipSm_->doClearFaultsRequest();
    return false;
  }
  resetRequest(*readMfrStatusDetailRequest());
  return true;
}

bool BaseHelper::queuePage(Kiv::U8 id) {
  auto it = page_.find(id);
  if (it == page_.end()) {
    RM_NAMED_TRACE_FROM("Ucd9012Helper", 5,
                        "rail " << unsigned(id) << " joined after initialization, its MFR_STATUS is not read");
    return false;
  }
  // The rail's status read must be queued right after this write, because PAGE selects which rail
  // the following PMBus commands address.
  queueWrite(*readMfrStatusDetailRequest(), Pmbus::page, it->second);
  return true;
}

void BaseHelper::startMfrStatusRead() { startRequest(*readMfrStatusDetailRequest()); }

bool BaseHelper::mfrStatusReadDone() {
  return requestSucceeded(readMfrStatusDetailRequest(), "handleReadMfrStatusDetailRequest");
}

void BaseHelper::traceRailPage(Kiv::U8 id) const {
  RM_NAMED_TRACE_FROM("Ucd9012Helper", 6, "Details of page:" << unsigned(page(id)) << " rail:" << unsigned(id));
}

void BaseHelper::traceFields(Kiv::U64 value, char const* which, std::span<RegisterField const> fields) const {
  RM_NAMED_TRACE_FROM("Ucd9012Helper", 6, "The status mfr " << which << " is: 0x" << std::hex << value);
  traceSetFields("Ucd9012Helper", name(), "[STATUS DETAIL] ", value, fields);
}

}  // namespace Hardware::Ucd9012::Railmarshal
