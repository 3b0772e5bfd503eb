/*
 * Traces the name of each listed register field whose bit is set in a value.
 */
#include "Railmarshal/StatusRegisters.h"

#include "Railmarshal/Trace.h"

namespace Hardware::Ucd9012::Railmarshal {

void traceSetFields(char const* source, Kiv::Name const& name, char const* prefix, Kiv::U64 value,
                    std::span<RegisterField const> fields) {
  for (auto const& f : fields) {
    // A bit number must stay below 64; 0x5 reports bits 0 and 2.
    if ((value >> f.bit) & 1) RM_TRACE_FROM(source, 6, name << ": " << prefix << f.name << " is set");
  }
}

}  // namespace Hardware::Ucd9012::Railmarshal
