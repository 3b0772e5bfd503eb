// The reload-cause debug file: one line per fault a reader found, for a person
// to read after the reboot. Its path is the exported setting
// reloadCauseDebugFile, read at every write.
#pragma once

#include "Kiv/Types.h"

namespace Hardware::Ucd9012::Railmarshal {

// Appends one line (and the header line to an empty file). A file that cannot
// be opened is skipped silently.
void writeDebugInfoToFile(Kiv::String8 const& card, Kiv::String8 const& readTime, Kiv::String8 const& faultType,
                          Kiv::String8 const& faultBuffer);

// The local time as "YYYY-MM-DD hh:mm:ss".
Kiv::String8 getTimestamp();

}  // namespace Hardware::Ucd9012::Railmarshal
