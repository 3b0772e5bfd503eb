// Decoding of one UCD fault-log entry (LOGGED_FAULT_DETAIL) and its text.
#pragma once

#include "Kiv/Collections.h"
#include "Kiv/Types.h"
#include "Railmarshal/PmbusCommands.h"
#include "Railmarshal/UcdModels.h"

namespace Hardware::Ucd9012::Railmarshal {

struct DecodedFaultLogEntry {
  Kiv::U32 paged = 0;      // 1: a fault of a page (rail)
  Kiv::U32 faultType = 0;  // 0 to 15
  Kiv::U32 faultPage = 0;  // rail, GPI or fan number, from 1
  Kiv::U16 faultValue = 0;
  Kiv::U32 faultMilliseconds = 0;
  Kiv::U32 faultDays = 0;
  bool operator==(DecodedFaultLogEntry const&) const = default;
};

// The LOGGED_FAULT_DETAIL block as read (byte 0 the block count), decoded by
// the model's record layout.
using FaultLogBlock = Kiv::DynArray<Kiv::U8, Pmbus::loggedFaultDetail.length>;
DecodedFaultLogEntry decodeFaultLogRecord(FaultLogBlock const& block, FaultRecord layout);

// The fault type's name by the model's group; "UNKNOWN" for a type no group names.
char const* faultTypeName(Kiv::String8 const& modelName, Kiv::U32 paged, Kiv::U32 faultType);

// "Fault: <local time>, paged:..., type:..., page:..., val: ..., " with the
// description and LINEAR16 exponent of the entry's rail.
Kiv::String8 faultText(DecodedFaultLogEntry const& e, Kiv::String8 const& modelName,
                       Kiv::String8 const& railDescription, int linearExponent);

}  // namespace Hardware::Ucd9012::Railmarshal
