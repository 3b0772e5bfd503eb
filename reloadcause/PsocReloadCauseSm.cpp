/*
 * Reads the chip's stored fault records through a chain of requests: first the count, then one
 * request per record, then the clear, which ends the pass. Each do method fills and starts a
 * request, and the matching handle method takes its result and starts the next step. The fault
 * index and count carry the position between these calls. Only the first record is turned into a
 * reload cause; later ones are just traced. A handler whose request did not succeed returns
 * without starting another step.
 */
#include "Railmarshal/PsocReloadCauseSm.h"
#include "Railmarshal/PmbusCommands.h"

#include "Railmarshal/DebugFile.h"
#include "Railmarshal/FormatText.h"
#include "Railmarshal/ReloadCausePass.h"
#include "Railmarshal/RequestOps.h"
#include "Railmarshal/Trace.h"

namespace Hardware::Ucd9012::Railmarshal {

namespace {

constexpr Kiv::U8 kFaultCountRow = 0x7D;
constexpr Kiv::U8 kFirstRecordRow = 0x00;

// The count is in bytes 1 to 4, lowest first, so 03 00 00 00 means 3; byte 0 is not part of it.
// Widening before the shift keeps a high top byte out of the sign bit.
Kiv::U32 faultCountOf(PsocReloadCauseSm::RowBuffer const& b) {
  return Kiv::U32(b.at(1)) | Kiv::U32(b.at(2)) << 8 | Kiv::U32(b.at(3)) << 16 | Kiv::U32(b.at(4)) << 24;
}

}  // namespace

Kiv::Ptr<PsocReloadCauseSm> PsocReloadCauseSm::PsocReloadCauseSmIs(ControllerFace* chipSm,
                                                                   Kiv::Ptr<ControllerConfig> const& ucd9012Config,
                                                                   RequestPtr const& readPsocEepromFaultCountRequest,
                                                                   RequestPtr const& readPsocEepromRowRequest,
                                                                   RequestPtr const& clearPsocFaultsRequest) {
  return newReloadCauseReader<PsocReloadCauseSm>(chipSm, ucd9012Config, readPsocEepromFaultCountRequest,
                                                 readPsocEepromRowRequest, clearPsocFaultsRequest);
}

PsocReloadCauseSm::~PsocReloadCauseSm() { releaseReactors(); }

// ---- the fault count

void PsocReloadCauseSm::doReadPsocEepromFaultCount() {
  RM_NAMED_TRACE(6, "doReadPsocEepromFaultCount");
  auto r = readPsocEepromFaultCountRequest();
  if (!r) return;
  resetRequest(*r);
  zeroBuffer(psocEepromFaultCountBuffer_);
  // The row must be selected before the read, so both go into one request in this order.
  queueWrite(*r, Pmbus::psocSelectRow, kFaultCountRow);
  queueRead(*r, Pmbus::psocReadRow, psocEepromFaultCountBuffer_);
  startRequest(*r);
}

void PsocReloadCauseSm::handleReadPsocEepromFaultCount() {
  if (!succeeded(readPsocEepromFaultCountRequest(), "handleReadPsocEepromFaultCount")) return;
  for (unsigned i = 0; i < psocEepromFaultCountBuffer_.size(); ++i)
    RM_NAMED_TRACE(
        8, "psocEepromFaultCountBuffer(" << i << "): 0x" << std::hex << unsigned(psocEepromFaultCountBuffer_.at(i)));
  // The cap bounds the chain: a nonsense count such as 0xFFFFFFFF leads to no more than
  // maxFaultCount record reads.
  psocEepromFaultCountIs(std::min(faultCountOf(psocEepromFaultCountBuffer_), maxFaultCount));
  RM_NAMED_TRACE(5, "Fault Count " << psocEepromFaultCount_);
  // Must be 0 before the first record is read, as that is what makes the row selection happen.
  psocEepromFaultIndexIs(0);
  if (psocEepromFaultCount_ > 0)
    doReadPsocEepromRow();
  else
    doClearPsocFaultsRequest();
}

// ---- the records: two rows each, read on from row 0

void PsocReloadCauseSm::doReadPsocEepromRow() {
  RM_NAMED_TRACE(6, "doReadPsocEepromRow");
  auto r = readPsocEepromRowRequest();
  if (!r) return;
  // One request object serves all records, so it is reset before its transfers are queued again.
  resetRequest(*r);
  zeroBuffer(psocEepromRow0Buffer_);
  zeroBuffer(psocEepromRow1Buffer_);
  // Later records rely on the chip moving on by itself after each row read. Index 1 gets rows 2
  // and 3, index 2 gets rows 4 and 5; another row access in between would shift them.
  if (psocEepromFaultIndex_ == 0) queueWrite(*r, Pmbus::psocSelectRow, kFirstRecordRow);
  queueRead(*r, Pmbus::psocReadRow, psocEepromRow0Buffer_);
  queueRead(*r, Pmbus::psocReadRow, psocEepromRow1Buffer_);
  startRequest(*r);
}

void PsocReloadCauseSm::handleReadPsocEepromRow() {
  if (!succeeded(readPsocEepromRowRequest(), "handleReadPsocEepromRow")) return;
  Kiv::String8 readTime = getTimestamp();
  Kiv::String8 dump = traceRows();
  // Must run before the index moves on, and before the next read zeroes the row buffers.
  if (psocEepromFaultIndex_ == 0) handleFirstRecord(dump, readTime);
  psocEepromFaultIndexIs(psocEepromFaultIndex_ + 1);
  // With a count of 3, records 0, 1 and 2 are read; the index then reaches 3 and the clear
  // follows.
  if (psocEepromFaultIndex_ < psocEepromFaultCount_)
    doReadPsocEepromRow();
  else
    doClearPsocFaultsRequest();
}

// Traces both rows byte by byte and returns them as "0x.. " items.
Kiv::String8 PsocReloadCauseSm::traceRows() {
  Kiv::String8 dump;
  auto add = [&](char const* label, RowBuffer const& row) {
    for (unsigned i = 0; i < row.size(); ++i) {
      RM_NAMED_TRACE(8, label << "(" << i << "): 0x" << std::hex << unsigned(row.at(i)));
      // Written without leading zeros, so a byte of 5 appears as "0x5 ". The first row's bytes
      // come before the second's.
      dump += formatText("0x%x ", row.at(i));
    }
  };
  add("psocEepromRow0Buffer", psocEepromRow0Buffer_);
  add("psocEepromRow1Buffer", psocEepromRow1Buffer_);
  return dump;
}

void PsocReloadCauseSm::handleFirstRecord(Kiv::String8 const& dump, Kiv::String8 const& readTime) {
  // Two bytes of the second row, low byte first: 0x34 and 0x12 give 0x1234.
  auto snapshot = static_cast<Kiv::U16>(psocEepromRow1Buffer_.at(9) | psocEepromRow1Buffer_.at(10) << 8);
  RM_NAMED_TRACE(1, "InputSnapShot: 0x" << std::hex << snapshot);
  // Rails are numbered from 0 internally and traced from 1.
  RM_NAMED_TRACE(0, "FaultRail: " << unsigned(faultRail()) + 1 << " FaultType: " << psocFaultTypeToString(faultType()));
  PsocCause result = doCalculatePsocReloadCause(snapshot);
  RM_NAMED_TRACE(0, "Reload Cause Is:" << result.cause);
  // The cause is worked out and traced in any case, but published only while the chip's state
  // machine is in its reload cause state.
  if (chipSm_ && chipSm_->state() == RailmarshalFace::readReloadCause) publishFirstRecord(result, dump, readTime);
}

// ---- the clear

void PsocReloadCauseSm::doClearPsocFaultsRequest() {
  RM_NAMED_TRACE(6, "doClearPsocFaultsRequest");
  auto r = clearPsocFaultsRequest();
  if (!r) return;
  resetRequest(*r);
  // Sent last, because the records could not be read again once cleared.
  queueSend(*r, Pmbus::psocClearFaultRecords);
  startRequest(*r);
}

void PsocReloadCauseSm::handleClearPsocFaultsRequest() {
  if (!succeeded(clearPsocFaultsRequest(), "handleClearPsocFaultsRequest")) return;
  // The pass ends only after a successful clear, including when there were no records to read.
  endPass();
}

void PsocReloadCauseSm::doCleanup() { cancelRequests(); }

}  // namespace Hardware::Ucd9012::Railmarshal
