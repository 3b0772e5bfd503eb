// The system-controller FPGA library's reset-cause routine.
#pragma once

#include "Kiv/Types.h"
#include "ResetCauseSm/ResetCauseMounter.h"

namespace Jfd {

// Publishes the watchdog reset cause ("watchdog") for the card (none when
// empty) and returns its mounter, already mounted. This stand-in has no FPGA
// to consult: it keeps the flag it was given, as "true" or "false", in the
// cause's detail.
Kiv::Ptr<ResetCauseSm::ResetCauseMounter> setWatchdogResetCause(bool flag,
                                                                Kiv::Ptr<Korvel::EntityManager> const& entityManager,
                                                                Kiv::String8 const& card);

}  // namespace Jfd
