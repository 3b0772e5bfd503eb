// The fault-log entries of a UCD reader's pass: read, decode and trace each,
// and report the first one read at start-up.
#include "Railmarshal/DebugFile.h"
#include "Railmarshal/PmbusCommands.h"
#include "Railmarshal/FormatText.h"
#include "Railmarshal/ReloadCausePass.h"
#include "Railmarshal/RequestOps.h"
#include "Railmarshal/Trace.h"
#include "Railmarshal/Ucd9012ReloadCauseSm.h"

namespace Hardware::Ucd9012::Railmarshal {

// Selects an entry by writing the index buffer, then reads that entry in the same request. The
// write has to come first, since it determines which record the read returns. The extra byte in
// the read length makes room for the block's length byte ahead of the d data bytes. Without a
// request object the pass goes no further.
void Ucd9012ReloadCauseSm::doReadFaultLogEntryRequest() {
  RM_NAMED_TRACE(6, "doReadFaultLogEntryRequest");
  auto r = readFaultLogEntryRequest();
  if (!r) return;
  Kiv::U8 d = chipModel().faultDetailBytes;
  resetRequest(*r);
  zeroBuffer(faultLogBuffer_);
  queueWrite(*r, Pmbus::loggedFaultDetailIndex, faultLogIndexBuffer_);
  queueRead(*r, Pmbus::loggedFaultDetail, faultLogBuffer_, d + 1u);
  startRequest(*r);
}

// Handles one entry and then starts the next read or finishes, so the entries form a loop across
// requests. Byte 0 of the index buffer is the current entry and byte 1 the number of entries. With
// a count of 3, entries 0, 1 and 2 are read, and the step to 3 leads to endEntries.
void Ucd9012ReloadCauseSm::handleReadFaultLogEntryRequest() {
  if (!succeeded(readFaultLogEntryRequest(), "handleReadFaultLogEntryRequest")) return;
  for (unsigned i = 0; i < 2; ++i)
    RM_NAMED_TRACE(8, "faultLogIndexBuffer(" << i << "):0x" << std::hex << unsigned(faultLogIndexBuffer_.at(i)));
  Kiv::U8 d = chipModel().faultDetailBytes;
  for (unsigned i = 0; i <= d; ++i)
    RM_NAMED_TRACE(8, "faultLogBuffer(" << i << "):0x" << std::hex << unsigned(faultLogBuffer_.at(i)));
  dropBeyondBlock(faultLogBuffer_, d);
  DecodedFaultLogEntry e = decodeFaultLogRecord(faultLogBuffer_, chipModel().faultRecord);
  RM_NAMED_TRACE(0, faultToString(e.paged, e.faultType, e.faultPage, e.faultValue, e.faultMilliseconds, e.faultDays));
  // Has to precede the rail text and the report, as both use the causeType_ and causeId_ set here.
  noteCauseKind(e);
  Kiv::String8 railText = formatText("Rail Type:%s Rail#%u", stringValue(causeType_).c_str(), causeId_);
  // Kept from before the increment, so that the test for the first entry refers to the one just
  // read. It is below the count, hence at most 254, and adding one cannot wrap.
  Kiv::U8 index = faultLogIndexBuffer_.at(0);
  if (chipSm_ && chipSm_->state() == RailmarshalFace::readReloadCause && index == 0) reportFirstEntry(d, railText);
  faultLogIndexBufferIs(FaultLogIndexArrayIndex(0), static_cast<Kiv::U8>(index + 1));
  if (faultLogIndexBuffer_.at(0) < faultLogIndexBuffer_.at(1))
    doReadFaultLogEntryRequest();
  else
    endEntries();
}

// A polling pass that finds a changed entry count keeps the log for one more cycle.
void Ucd9012ReloadCauseSm::endEntries() {
  Kiv::U8 count = faultLogIndexBuffer_.at(1);
  bool polling = chipSm_ &&
                 (chipSm_->state() == RailmarshalFace::running || chipSm_->state() == RailmarshalFace::failed) &&
                 chipSm_->pollingState() == RailmarshalFace::pollingCheckFaultLog;
  // If the stored count is 0 and the log holds 2, this pass stores 2 and leaves without clearing.
  // The next polling pass finds 2 again and goes on to the clear, whose handler sets the stored
  // count back to 0. A start-up pass clears without this wait.
  if (polling && chipSm_->numFaultsPrevious() != count) {
    chipSm_->numFaultsPreviousIs(count);
    chipSm_->pollingStateIs(RailmarshalFace::pollingUpdateRunningTime);
    return;
  }
  doClearReloadCauseRequest();
}

// Type 1 with paged 1 is noted as a rail, type 9 as a gpi whatever paged says. Other combinations
// leave the kind and the id unchanged.
void Ucd9012ReloadCauseSm::noteCauseKind(DecodedFaultLogEntry const& e) {
  if (e.faultType <= 1 && e.paged == 1) {
    causeTypeIs(CauseType::rail);
    causeIdIs(e.faultPage);
  } else if (e.faultType == 9) {
    causeTypeIs(CauseType::gpi);
    causeIdIs(e.faultPage);
  }
}

// The raw record goes to the debug file even when there is no configuration to match it against.
void Ucd9012ReloadCauseSm::reportFirstEntry(Kiv::U8 recordLength, Kiv::String8 const& railText) {
  Kiv::String8 dump;
  for (unsigned i = 0; i <= recordLength; ++i) dump += formatText("0x%02x ", faultLogBuffer_.at(i));
  writeDebugInfoToFile(name(), getTimestamp(), railText, dump);
  if (!ucd9012Config_) return;
  RM_NAMED_TRACE(3, "Number of reload causes:" << ucd9012Config_->reloadCause().size());
  bool setsOrigin = false;
  ReloadCauses cause = matchingCause(setsOrigin);
  RM_NAMED_TRACE(0, "Found reload cause: " << cause);
  auto publisher = reloadCausePublisher();
  if (publisher && ucd9012Config_->isMainController() && cause != ReloadCauses::none) {
    // Set before publish(), which may complete the publisher's list and so trigger the decision
    // that reads the origin. A location matches the key this controller publishes under, whereas a
    // cause name normally selects no entry and only appears in the text.
    publisher->reloadOriginIs(setsOrigin ? stringValue(cause) : ucd9012Config_->location());
    RM_NAMED_TRACE(5, "reloadOrigin set to " << publisher->reloadOrigin());
  }
  // Published even when the cause is none, because the publisher waits until each configured
  // controller has an entry.
  publish({cause, ""});
}

// The last configured cause, in key order, that names this fault's kind and page.
ReloadCauses Ucd9012ReloadCauseSm::matchingCause(bool& setsOrigin) const {
  ReloadCauses cause = ReloadCauses::none;
  if (causeType_ == CauseType::none || causeId_ == 0) return cause;
  for (auto const& [key, c] : ucd9012Config_->reloadCause()) {
    if (c.matchPage != causeId_ || c.matchType != causeType_) continue;
    cause = c.cause;
    setsOrigin = c.setsOrigin;
  }
  if (chipSm_ && chipSm_->ucd9012Status())
    chipSm_->ucd9012Status()->resetInfoIs(formatText("Reset on rail %u", causeId_));
  return cause;
}

Kiv::String8 Ucd9012ReloadCauseSm::faultToString(Kiv::U32 paged, Kiv::U32 faultType, Kiv::U32 faultPage,
                                                 Kiv::U16 faultValue, Kiv::U32 faultMilliseconds,
                                                 Kiv::U32 faultDays) const {
  auto railId = static_cast<Kiv::U8>(faultPage);
  Kiv::Ptr<VoltageRailConfig> rail = ucd9012Config_ ? ucd9012Config_->voltageRail(railId) : nullptr;
  int exponent = chipSm_ ? chipSm_->linearExponent(railId) : 0;
  return faultText({paged, faultType, faultPage, faultValue, faultMilliseconds, faultDays}, model(),
                   rail ? rail->description() : Kiv::String8(), exponent);
}

}  // namespace Hardware::Ucd9012::Railmarshal
