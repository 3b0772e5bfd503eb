// The model helper of the UCD90320 sequencer: one MFR_STATUS layout.
#pragma once

#include "Railmarshal/BaseHelper.h"
#include "Railmarshal/MfrStatus.h"
#include "Railmarshal/UcdModels.h"

namespace Hardware::Ucd9012::Railmarshal {

class Ucd9032Helper : public BaseHelper {
 public:
  // Data bytes after the block count; the read fills bytes 0 to 6 of MfrStatus6.
  static constexpr Kiv::U8 mfrStatusByteCount = ucdModel("UCD90320").mfrStatusBytes;

  static Kiv::Ptr<Ucd9032Helper> Ucd9032HelperIs(ControllerFace* chipSm) { return made<Ucd9032Helper>(chipSm); }
  using BaseHelper::BaseHelper;

  MfrStatus6 statusMfrStatus6Register(Kiv::U8 id) const;
  void statusMfrStatus6RegisterIs(Kiv::U8 id, MfrStatus6 v) { statusMfrStatus6Register_[id] = v; }

  void handleReadMfrStatusDetailRequest() override;
  void doReadMfrStatusDetailRequest() override;

 private:
  Kiv::HashMap<Kiv::U8, MfrStatus6> statusMfrStatus6Register_;
};

}  // namespace Hardware::Ucd9012::Railmarshal
