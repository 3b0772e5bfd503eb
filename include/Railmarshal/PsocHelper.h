// The model helper of a PSoC power controller: MFR_DATE and MFR_SERIAL for its
// identification, STATUS_MFR_SPECIFIC for its manufacturer status, and the
// PSoC fault-record reader.
#pragma once

#include "Railmarshal/BaseHelper.h"
#include "Railmarshal/MfrStatus.h"

namespace Hardware::Ucd9012::Railmarshal {

class PsocHelper : public BaseHelper {
 public:
  using MfrDateBuffer = Kiv::DynArray<Kiv::U8, FirmwareMfrDateLen::max + 1>;

  static Kiv::Ptr<PsocHelper> PsocHelperIs(ControllerFace* chipSm) { return made<PsocHelper>(chipSm); }
  using BaseHelper::BaseHelper;

  MfrDateBuffer const& firmwareMfrDateBuffer() const { return firmwareMfrDateBuffer_; }
  MfrStatus1 statusMfrStatus1Register(Kiv::U8 id) const;
  void statusMfrStatus1RegisterIs(Kiv::U8 id, MfrStatus1 v) { statusMfrStatus1Register_[id] = v; }

  void handleReadFirmwareInfoRequest() override;
  void doReadFirmwareInfo() override;
  void handleReadMfrStatusDetailRequest() override;
  void doReadMfrStatusDetailRequest() override;

 protected:
  Kiv::Ptr<ReloadCauseReader> heldReader() const override;
  Kiv::Ptr<ReloadCauseReader> newReader() override;
  char const* recordName() const override { return "fault-record"; }

 private:
  MfrDateBuffer firmwareMfrDateBuffer_;
  Kiv::HashMap<Kiv::U8, MfrStatus1> statusMfrStatus1Register_;
};

}  // namespace Hardware::Ucd9012::Railmarshal
