// The model helper of the UCD9012-family sequencers: MFR_STATUS of 2 or 4
// data bytes, chosen by the model name read from DEVICE_ID.
#pragma once

#include "Railmarshal/BaseHelper.h"
#include "Railmarshal/MfrStatus.h"

namespace Hardware::Ucd9012::Railmarshal {

class Ucd9012Helper : public BaseHelper {
 public:
  static Kiv::Ptr<Ucd9012Helper> Ucd9012HelperIs(ControllerFace* chipSm) { return made<Ucd9012Helper>(chipSm); }
  using BaseHelper::BaseHelper;

  MfrStatus2 statusMfrStatus2Register(Kiv::U8 id) const;
  void statusMfrStatus2RegisterIs(Kiv::U8 id, MfrStatus2 v) { statusMfrStatus2Register_[id] = v; }
  MfrStatus4 statusMfrStatus4Register(Kiv::U8 id) const;
  void statusMfrStatus4RegisterIs(Kiv::U8 id, MfrStatus4 v) { statusMfrStatus4Register_[id] = v; }

  void handleReadMfrStatusDetailRequest() override;
  void doReadMfrStatusDetailRequest() override;

 private:
  // MFR_STATUS data bytes of the chip's model; its layout is known for 2 and 4.
  Kiv::U8 modelByteCount() const;

  // Read destinations: entries stay in place while a transfer may land in them.
  Kiv::HashMap<Kiv::U8, MfrStatus2> statusMfrStatus2Register_;
  Kiv::HashMap<Kiv::U8, MfrStatus4> statusMfrStatus4Register_;
};

}  // namespace Hardware::Ucd9012::Railmarshal
