// The request pattern every bus operation of the system follows: reset, one
// operation per transfer, start.
#pragma once

#include "Hardware/Ovra.h"

namespace Hardware::Ucd9012::Railmarshal {

inline void resetRequest(Hardware::OvraRequest& r) {
  r.stateIs(Kiv::Request::stateCancel);
  r.stateIs(Kiv::Request::stateReset);
}

// `length` counts a block's count byte.
inline void queueRead(Hardware::OvraRequest& r, Kiv::U8 command, void* buffer, Kiv::U32 length) {
  r.doMakeOp(Hardware::OvraOp::read, command, buffer, length, 1, static_cast<Kiv::U8>(length), 0);
}

// A write without data passes no buffer and 1 as its second count.
inline void queueWrite(Hardware::OvraRequest& r, Kiv::U8 command, void const* buffer, Kiv::U32 length) {
  r.doMakeOp(Hardware::OvraOp::write, command, buffer, length, 1, static_cast<Kiv::U8>(length ? length : 1), 0);
}

inline void startRequest(Hardware::OvraRequest& r) { r.stateIs(Kiv::Request::stateStart); }

// Status values a completion handler passes over without a trace.
inline bool statusIgnored(Kiv::U32 status) {
  return status == Kiv::Request::statusIdle || status == Kiv::Request::statusCancelled;
}

}  // namespace Hardware::Ucd9012::Railmarshal
