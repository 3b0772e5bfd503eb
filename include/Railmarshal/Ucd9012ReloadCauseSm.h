// The fault-log reader of a UCD controller: one pass reads LOGGED_FAULTS, the
// fault-log index and entries, reports to the publisher and clears the record.
#pragma once

#include <optional>

#include "Hardware/Ovra.h"
#include "Railmarshal/ControllerFace.h"
#include "Railmarshal/FaultLogEntry.h"
#include "Railmarshal/ReactorParts.h"
#include "Railmarshal/ReloadCauseIndexes.h"
#include "Railmarshal/ReloadCausePass.h"
#include "Railmarshal/ReloadCausePublisher.h"
#include "Railmarshal/UcdModels.h"

namespace Hardware::Ucd9012::Railmarshal {

class Ucd9012ReloadCauseSm : public Parts::Holder<Ucd9012ReloadCauseSm, ReloadCauseReader> {
 public:
  using Request = Hardware::OvraRequest;
  using RequestPtr = Kiv::Ptr<Hardware::OvraRequest>;

  static Kiv::Ptr<Ucd9012ReloadCauseSm> Ucd9012ReloadCauseSmIs(ControllerFace* chipSm,
                                                               Kiv::Ptr<ControllerConfig> const& ucd9012Config,
                                                               RequestPtr const& readFaultsRequest,
                                                               RequestPtr const& readFaultLogIndexRequest,
                                                               RequestPtr const& readFaultLogEntryRequest,
                                                               RequestPtr const& clearReloadCauseRequest);
  // The requests are bound by the factory, through Reactors.
  using Holder::Holder;
  ~Ucd9012ReloadCauseSm() override;

  ReloadCauseListKey reloadCauseListKey(Kiv::String8 const& origin) const;

  CauseType causeType() const { return causeType_; }
  void causeTypeIs(CauseType t) { causeType_ = t; }
  Kiv::U32 causeId() const { return causeId_; }
  void causeIdIs(Kiv::U32 id) { causeId_ = id; }

  using FaultsBuffer = Kiv::DynArray<Kiv::U8, Pmbus::loggedFaults.length>;
  FaultsBuffer const& faultsBuffer() const { return faultsBuffer_; }
  FaultsBuffer const& clearFaultsBuffer() const { return clearFaultsBuffer_; }
  Kiv::DynArray<Kiv::U8, Pmbus::loggedFaultDetailIndex.length> const& faultLogIndexBuffer() const {
    return faultLogIndexBuffer_;
  }
  void faultLogIndexBufferIs(FaultLogIndexArrayIndex i, Kiv::U8 v) { faultLogIndexBuffer_[i] = v; }
  FaultLogBlock const& faultLogBuffer() const { return faultLogBuffer_; }

  // The pass: LOGGED_FAULTS, then the fault-log index, the entries and the clear.
  void doReadFaultsRequest();
  void handleReadFaultsRequest();
  void doReadFaultLogIndexRequest();
  void handleReadFaultLogIndexRequest();
  void doReadFaultLogEntryRequest();
  void handleReadFaultLogEntryRequest();
  void doClearReloadCauseRequest();
  void handleClearReloadCauseRequest();
  void doReadPass() override { doReadFaultsRequest(); }
  void doCleanup() override;

  Kiv::String8 faultToString(Kiv::U32 paged, Kiv::U32 faultType, Kiv::U32 faultPage, Kiv::U16 faultValue,
                             Kiv::U32 faultMilliseconds, Kiv::U32 faultDays) const;

  using KivReadFaultsRequest =
      Hardware::RequestReactor<Ucd9012ReloadCauseSm, &Ucd9012ReloadCauseSm::handleReadFaultsRequest>;
  using KivReadFaultLogIndexRequest =
      Hardware::RequestReactor<Ucd9012ReloadCauseSm, &Ucd9012ReloadCauseSm::handleReadFaultLogIndexRequest>;
  using KivReadFaultLogEntryRequest =
      Hardware::RequestReactor<Ucd9012ReloadCauseSm, &Ucd9012ReloadCauseSm::handleReadFaultLogEntryRequest>;
  using KivClearReloadCauseRequest =
      Hardware::RequestReactor<Ucd9012ReloadCauseSm, &Ucd9012ReloadCauseSm::handleClearReloadCauseRequest>;
  RM_REQUEST_ATTR(KivReadFaultsRequest, readFaultsRequest, ReadFaultsRequest)
  RM_REQUEST_ATTR(KivReadFaultLogIndexRequest, readFaultLogIndexRequest, ReadFaultLogIndexRequest)
  RM_REQUEST_ATTR(KivReadFaultLogEntryRequest, readFaultLogEntryRequest, ReadFaultLogEntryRequest)
  RM_REQUEST_ATTR(KivClearReloadCauseRequest, clearReloadCauseRequest, ClearReloadCauseRequest)

 public:
  // The pass's requests, in the order of the factory's parameters: the helper
  // makes them, the factory binds them and the owner compares them in it, and
  // the cleanup cancels them in it.
  struct Reactors : Parts::List<Parts::Request<&Ucd9012ReloadCauseSm::readFaultsRequest_>,
                                Parts::Request<&Ucd9012ReloadCauseSm::readFaultLogIndexRequest_>,
                                Parts::Request<&Ucd9012ReloadCauseSm::readFaultLogEntryRequest_>,
                                Parts::Request<&Ucd9012ReloadCauseSm::clearReloadCauseRequest_>> {};

 private:
  Kiv::String8 model() const;
  // The block lengths of the chip's model; all 0 for a model not known.
  UcdModel const& chipModel() const;
  // The common start of every completion handler: true on success.
  // This controller's entry in the publisher's list, under its location.
  void publish(ReloadTypeAndInfo const& value);
  // Publishes every matching page fault; the cause of the last one, or none.
  ReloadCauses walkPageFaultCauses();
  std::optional<Kiv::U8> pageFaultByte(Kiv::U32 key, PageFaultCause const& cause) const;
  void publishPageFault(PageFaultCause const& cause, Kiv::U8 byte, Kiv::String8 const& readTime);
  void noteCauseKind(DecodedFaultLogEntry const& e);
  void reportFirstEntry(Kiv::U8 recordLength, Kiv::String8 const& railText);
  ReloadCauses matchingCause(bool& setsOrigin) const;
  void endEntries();

  CauseType causeType_ = CauseType::none;
  Kiv::U32 causeId_ = 0;
  FaultsBuffer faultsBuffer_;
  FaultsBuffer clearFaultsBuffer_;
  Kiv::DynArray<Kiv::U8, Pmbus::loggedFaultDetailIndex.length> faultLogIndexBuffer_;
  FaultLogBlock faultLogBuffer_;
};

}  // namespace Hardware::Ucd9012::Railmarshal
