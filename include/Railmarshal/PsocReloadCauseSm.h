// The fault-record reader of a PSoC controller: one pass reads the fault count
// and the fault rows of its EEPROM, applies the PSoC rules and clears it.
#pragma once

#include "Hardware/Ovra.h"
#include "Railmarshal/ControllerFace.h"
#include "Railmarshal/PmbusCommands.h"
#include "Railmarshal/ReactorParts.h"
#include "Railmarshal/ReloadCauseIndexes.h"
#include "Railmarshal/ReloadCausePass.h"
#include "Railmarshal/ReloadCausePublisher.h"

namespace Hardware::Ucd9012::Railmarshal {

// "None", "UV", "OV", ...; "Unknown (<code>)" for a code without a name.
Kiv::String8 psocFaultTypeToString(Kiv::U8 code);

class PsocReloadCauseSm : public Parts::Holder<PsocReloadCauseSm, ReloadCauseReader> {
 public:
  using Request = Hardware::OvraRequest;
  using RequestPtr = Kiv::Ptr<Hardware::OvraRequest>;
  using RowBuffer = Kiv::DynArray<Kiv::U8, Pmbus::psocReadRow.length>;

  static constexpr Kiv::U32 maxFaultCount = 48;

  static Kiv::Ptr<PsocReloadCauseSm> PsocReloadCauseSmIs(ControllerFace* chipSm,
                                                         Kiv::Ptr<ControllerConfig> const& ucd9012Config,
                                                         RequestPtr const& readPsocEepromFaultCountRequest,
                                                         RequestPtr const& readPsocEepromRowRequest,
                                                         RequestPtr const& clearPsocFaultsRequest);
  // The requests are bound by the factory, through Reactors.
  using Holder::Holder;
  ~PsocReloadCauseSm() override;

  // Every PSoC controller reports with sort key 1 under "upper" or "lower".
  ReloadCauseListKey reloadCauseListKey(Kiv::String8 const& origin) const { return {1, origin}; }

  RowBuffer const& psocEepromRow0Buffer() const { return psocEepromRow0Buffer_; }
  RowBuffer const& psocEepromRow1Buffer() const { return psocEepromRow1Buffer_; }
  RowBuffer const& psocEepromFaultCountBuffer() const { return psocEepromFaultCountBuffer_; }
  Kiv::U32 psocEepromFaultIndex() const { return psocEepromFaultIndex_; }
  void psocEepromFaultIndexIs(Kiv::U32 i) { psocEepromFaultIndex_ = i; }
  Kiv::U32 psocEepromFaultCount() const { return psocEepromFaultCount_; }
  void psocEepromFaultCountIs(Kiv::U32 n) { psocEepromFaultCount_ = n; }

  // The pass: the fault count, the records, the clear.
  void doReadPsocEepromFaultCount();
  void handleReadPsocEepromFaultCount();
  void doReadPsocEepromRow();
  void handleReadPsocEepromRow();
  void doClearPsocFaultsRequest();
  void handleClearPsocFaultsRequest();
  void doReadPass() override { doReadPsocEepromFaultCount(); }
  void doCleanup() override;

  // The rules of the first record read at start-up.
  PsocCause doCalculatePsocReloadCause(Kiv::U16 input) const;
  bool checkInternalRailFailures(Kiv::String8 const& timeStamp, ReloadCauses myCause);
  void publishInternalRailAsCause(Kiv::U8 rail, Kiv::U8 fault, Kiv::String8 const& timestamp);

  using KivReadPsocEepromFaultCountRequest =
      Hardware::RequestReactor<PsocReloadCauseSm, &PsocReloadCauseSm::handleReadPsocEepromFaultCount>;
  using KivReadPsocEepromRowRequest =
      Hardware::RequestReactor<PsocReloadCauseSm, &PsocReloadCauseSm::handleReadPsocEepromRow>;
  using KivClearPsocFaultsRequest =
      Hardware::RequestReactor<PsocReloadCauseSm, &PsocReloadCauseSm::handleClearPsocFaultsRequest>;
  RM_REQUEST_ATTR(KivReadPsocEepromFaultCountRequest, readPsocEepromFaultCountRequest, ReadPsocEepromFaultCountRequest)
  RM_REQUEST_ATTR(KivReadPsocEepromRowRequest, readPsocEepromRowRequest, ReadPsocEepromRowRequest)
  RM_REQUEST_ATTR(KivClearPsocFaultsRequest, clearPsocFaultsRequest, ClearPsocFaultsRequest)

 public:
  // The pass's requests, in the order of the factory's parameters (see
  // Ucd9012ReloadCauseSm::Reactors).
  struct Reactors : Parts::List<Parts::Request<&PsocReloadCauseSm::readPsocEepromFaultCountRequest_>,
                                Parts::Request<&PsocReloadCauseSm::readPsocEepromRowRequest_>,
                                Parts::Request<&PsocReloadCauseSm::clearPsocFaultsRequest_>> {};

 private:
  Kiv::String8 traceRows();
  void handleFirstRecord(Kiv::String8 const& dump, Kiv::String8 const& readTime);
  void publishFirstRecord(PsocCause const& result, Kiv::String8 const& dump, Kiv::String8 const& readTime);
  bool isTollvikPlatform() const;
  bool isMainController() const { return ucd9012Config_ && ucd9012Config_->isMainController(); }
  Kiv::U8 faultRail() const { return psocEepromRow0Buffer_.at(8); }
  Kiv::U8 faultType() const { return psocEepromRow0Buffer_.at(9); }

  RowBuffer psocEepromRow0Buffer_;
  RowBuffer psocEepromRow1Buffer_;
  RowBuffer psocEepromFaultCountBuffer_;
  Kiv::U32 psocEepromFaultIndex_ = 0;
  Kiv::U32 psocEepromFaultCount_ = 0;
};

}  // namespace Hardware::Ucd9012::Railmarshal
