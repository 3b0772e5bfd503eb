/*
 * Reads a UCD controller's logged faults after a reload or while polling, publishes the cause
 * found and clears the log. Each step is a pair: a do method queues and starts a request, and the
 * matching handle method evaluates it and chooses the next step. The pass starts with
 * LOGGED_FAULTS. A matching page fault leads straight to the clear, otherwise the fault-log index
 * and its entries are read first. The steps share the buffers and the chip model, whose block
 * sizes set the transfer lengths. A failed or absent request stops the chain at that step.
 */
#include "Railmarshal/Ucd9012ReloadCauseSm.h"
#include "Railmarshal/PmbusCommands.h"

#include "Railmarshal/DebugFile.h"
#include "Railmarshal/FormatText.h"
#include "Railmarshal/ReloadCausePass.h"
#include "Railmarshal/RequestOps.h"
#include "Railmarshal/Trace.h"

namespace Hardware::Ucd9012::Railmarshal {

Kiv::Ptr<Ucd9012ReloadCauseSm> Ucd9012ReloadCauseSm::Ucd9012ReloadCauseSmIs(
    ControllerFace* chipSm, Kiv::Ptr<ControllerConfig> const& ucd9012Config, RequestPtr const& readFaultsRequest,
    RequestPtr const& readFaultLogIndexRequest, RequestPtr const& readFaultLogEntryRequest,
    RequestPtr const& clearReloadCauseRequest) {
  return newReloadCauseReader<Ucd9012ReloadCauseSm>(chipSm, ucd9012Config, readFaultsRequest, readFaultLogIndexRequest,
                                                    readFaultLogEntryRequest, clearReloadCauseRequest);
}

Ucd9012ReloadCauseSm::~Ucd9012ReloadCauseSm() { releaseReactors(); }

ReloadCauseListKey Ucd9012ReloadCauseSm::reloadCauseListKey(Kiv::String8 const& origin) const {
  return {ucd9012Config_ ? ucd9012Config_->reloadCauseSortKey() : 0, origin};
}

Kiv::String8 Ucd9012ReloadCauseSm::model() const { return chipSm_ ? chipSm_->ucdModelName() : Kiv::String8(); }
UcdModel const& Ucd9012ReloadCauseSm::chipModel() const { return ucdModel(model()); }

// The location is the key, so a controller has one entry in the publisher's list and a later value
// replaces the earlier one. Without a publisher or a configuration nothing is reported.
void Ucd9012ReloadCauseSm::publish(ReloadTypeAndInfo const& value) {
  auto publisher = reloadCausePublisher();
  if (publisher && ucd9012Config_) publisher->reloadCauseListIs(reloadCauseListKey(ucd9012Config_->location()), value);
}

// ---- step 1: LOGGED_FAULTS

void Ucd9012ReloadCauseSm::doReadFaultsRequest() {
  RM_NAMED_TRACE(6, "doReadFaultsRequest");
  auto r = readFaultsRequest();
  if (!r) return;
  Kiv::U8 n = chipModel().loggedFaultsBytes;
  resetRequest(*r);
  zeroBuffer(faultsBuffer_);
  // Byte 0 of the buffer receives the block length and the data starts at byte 1, hence one byte
  // more than the block holds: 13 for a block of 12.
  queueRead(*r, Pmbus::loggedFaults, faultsBuffer_, n + 1u);
  startRequest(*r);
}

void Ucd9012ReloadCauseSm::handleReadFaultsRequest() {
  // The one read whose success does not set the error count back by itself:
  // a pass that ends here hands the controller back untouched.
  if (!succeeded(readFaultsRequest(), "handleReadFaultsRequest", ControllerFace::SuccessCount::byCaller)) return;
  Kiv::U8 n = chipModel().loggedFaultsBytes;
  RM_NAMED_TRACE(8, "Faults Register read, values are:");
  for (unsigned i = 0; i <= n; ++i)
    RM_NAMED_TRACE(8, "[HANDLE] faultsBuffer(" << i << "):" << unsigned(faultsBuffer_.at(i)));
  dropBeyondBlock(faultsBuffer_, n);
  // Bit 0 of the first data byte decides whether there is anything to look into: 0x05 continues,
  // 0x04 ends the pass. Publishing none still gives the publisher the entry it waits for from this
  // controller.
  if (!(faultsBuffer_.at(1) & 0x1)) {
    publish({ReloadCauses::none, ""});
    endPass();
    return;
  }
  ReloadCauses last = walkPageFaultCauses();
  // The pass goes on: now the success counts.
  if (chipSm_) chipSm_->sequentialBusErrorsIs(0);
  // A page fault already supplied the cause, so the detailed log is not read before the clear.
  if (last != ReloadCauses::none)
    doClearReloadCauseRequest();
  else
    doReadFaultLogIndexRequest();
}

// The result tells the caller whether any configured page fault matched. The time is taken once,
// so that all faults from this read carry the same timestamp.
ReloadCauses Ucd9012ReloadCauseSm::walkPageFaultCauses() {
  ReloadCauses last = ReloadCauses::none;
  if (!ucd9012Config_) return last;
  Kiv::String8 readTime = getTimestamp();
  for (auto const& [key, cause] : ucd9012Config_->pageFaultCause()) {
    // The publisher treats 0 as "not decided yet", so an entry with that cause is not reported.
    if (cause.cause == ReloadCauses(0)) continue;
    auto byte = pageFaultByte(key, cause);
    if (!byte || !(*byte & cause.faultMask)) continue;
    publishPageFault(cause, *byte, readTime);
    last = cause.cause;
  }
  return last;
}

// A configured page beyond the model's LOGGED_FAULTS block names no byte of it.
std::optional<Kiv::U8> Ucd9012ReloadCauseSm::pageFaultByte(Kiv::U32 key, PageFaultCause const& cause) const {
  UcdModel const& m = chipModel();
  // Added in 64 bits, because a large configured faultByte could wrap a 32-bit sum back into the
  // valid range. An index equal to the block length is still valid, as the data occupies bytes 1
  // to n.
  Kiv::U64 index = Kiv::U64(cause.faultByte) + m.pageFaultBase;
  if (index > m.loggedFaultsBytes) {
    RM_NAMED_TRACE(0, "pageFaultCause " << key << ": faultByte " << cause.faultByte
                                        << " lies outside the LOGGED_FAULTS block of " << model() << ", ignored");
    return std::nullopt;
  }
  return faultsBuffer_[FaultsArrayIndex(static_cast<Kiv::U8>(index))];
}

void Ucd9012ReloadCauseSm::publishPageFault(PageFaultCause const& cause, Kiv::U8 byte, Kiv::String8 const& readTime) {
  // Rails are numbered from 1 in the text: faultByte 0 is reported as rail#1.
  Kiv::String8 info = formatText("Logged fault on rail#%u", cause.faultByte + 1);
  writeDebugInfoToFile(name(), readTime, info, formatText("Fault 0x%02x", byte));
  auto publisher = reloadCausePublisher();
  // The origin has to be known before publish(), which may trigger the final decision.
  if (publisher && ucd9012Config_->isMainController()) publisher->reloadOriginIs(ucd9012Config_->location());
  publish({cause.cause, info});
}

// ---- step 2: the fault-log index

void Ucd9012ReloadCauseSm::doReadFaultLogIndexRequest() {
  RM_NAMED_TRACE(6, "doReadFaultLogIndexRequest");
  auto r = readFaultLogIndexRequest();
  if (!r) return;
  resetRequest(*r);
  zeroBuffer(faultLogIndexBuffer_);
  queueRead(*r, Pmbus::loggedFaultDetailIndex, faultLogIndexBuffer_);
  startRequest(*r);
}

void Ucd9012ReloadCauseSm::handleReadFaultLogIndexRequest() {
  if (!succeeded(readFaultLogIndexRequest(), "handleReadFaultLogIndexRequest")) return;
  for (unsigned i = 0; i < 2; ++i)
    RM_NAMED_TRACE(8, "faultLogIndexBuffer(" << i << "):0x" << std::hex << unsigned(faultLogIndexBuffer_.at(i)));
  // Replaces the index that was read with 0, so the walk starts at the first entry. Byte 1 keeps
  // the count, and a count of 0 goes directly to the clear.
  faultLogIndexBufferIs(FaultLogIndexArrayIndex(0), 0);
  if (faultLogIndexBuffer_.at(0) < faultLogIndexBuffer_.at(1))
    doReadFaultLogEntryRequest();
  else
    doClearReloadCauseRequest();
}

// ---- step 4: the clear

void Ucd9012ReloadCauseSm::doClearReloadCauseRequest() {
  RM_NAMED_TRACE(6, "doClearReloadCauseRequest");
  auto r = clearReloadCauseRequest();
  if (!r) return;
  Kiv::U8 n = chipModel().loggedFaultsBytes;
  resetRequest(*r);
  zeroBuffer(clearFaultsBuffer_);
  // The block written is its length followed by n zero bytes; for n = 12 that is 0x0c and twelve
  // times 0x00.
  clearFaultsBuffer_[FaultsArrayIndex(0)] = n;
  queueWrite(*r, Pmbus::loggedFaults, clearFaultsBuffer_, n + 1u);
  startRequest(*r);
}

void Ucd9012ReloadCauseSm::handleClearReloadCauseRequest() {
  if (!succeeded(clearReloadCauseRequest(), "handleClearReloadCauseRequest")) return;
  // The stored count starts over with the cleared log, so a later polling pass sees new entries as
  // a change.
  if (chipSm_) chipSm_->numFaultsPreviousIs(0);
  endPass();
}

void Ucd9012ReloadCauseSm::doCleanup() { cancelRequests(); }

}  // namespace Hardware::Ucd9012::Railmarshal
