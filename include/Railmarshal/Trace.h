// The library's one debug trace handle, "Railmarshal".
#pragma once

#include "Kiv/Trace.h"

namespace Hardware::Ucd9012::Railmarshal {

Kiv::TraceHandle& traceHandle();

}  // namespace Hardware::Ucd9012::Railmarshal

// A trace line of the given level from the named source; the text is built
// only when the level is on.
#define RM_TRACE_FROM(source, lvl, expr) KIV_TRACE(::Hardware::Ucd9012::Railmarshal::traceHandle(), lvl, source, expr)
#define RM_TRACE(lvl, expr) RM_TRACE_FROM("Railmarshal", lvl, expr)
// A trace line of an object that has a name(): the name and ": " come first.
#define RM_NAMED_TRACE_FROM(source, lvl, expr) RM_TRACE_FROM(source, lvl, name() << ": " << expr)
#define RM_NAMED_TRACE(lvl, expr) RM_NAMED_TRACE_FROM("Railmarshal", lvl, expr)
