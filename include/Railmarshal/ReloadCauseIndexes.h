// Bounded indexes of the reload-cause readers' transfer buffers.
#pragma once

#include "Railmarshal/Bounded.h"

namespace Hardware::Ucd9012::Railmarshal {

using FaultsArrayIndex = Bounded<Kiv::U8, 0, 38, "FaultsArrayIndex">;
using FaultLogIndexArrayIndex = Bounded<Kiv::U8, 0, 1, "FaultLogIndexArrayIndex">;
using FaultLogArrayIndex = Bounded<Kiv::U8, 0, 12, "FaultLogArrayIndex">;
using PsocEepromRowArrayIndex = Bounded<Kiv::U8, 0, 16, "PsocEepromRowArrayIndex">;

}  // namespace Hardware::Ucd9012::Railmarshal
