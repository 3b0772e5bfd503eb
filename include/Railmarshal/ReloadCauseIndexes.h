// Bounded indexes of the reload-cause readers' transfer buffers.
#pragma once

#include "Railmarshal/Bounded.h"
#include "Railmarshal/PmbusCommands.h"

namespace Hardware::Ucd9012::Railmarshal {

using FaultsArrayIndex = Bounded<Kiv::U8, 0, Pmbus::loggedFaults.length - 1, "FaultsArrayIndex">;
using FaultLogIndexArrayIndex = Bounded<Kiv::U8, 0, 1, "FaultLogIndexArrayIndex">;
using FaultLogArrayIndex = Bounded<Kiv::U8, 0, Pmbus::loggedFaultDetail.length - 1, "FaultLogArrayIndex">;
using PsocEepromRowArrayIndex = Bounded<Kiv::U8, 0, Pmbus::psocReadRow.length - 1, "PsocEepromRowArrayIndex">;

}  // namespace Hardware::Ucd9012::Railmarshal
