// The request pattern every bus operation of the system follows: reset, one
// operation per transfer, start. Each transfer names its command from
// Pmbus::commands and moves the command's length, never more than its buffer.
#pragma once

#include <algorithm>

#include "Hardware/Ovra.h"
#include "Kiv/Collections.h"
#include "Kiv/Exception.h"
#include "Railmarshal/PmbusCommands.h"

namespace Hardware::Ucd9012::Railmarshal {

inline void resetRequest(Hardware::OvraRequest& r) {
  r.stateIs(Kiv::Request::stateCancel);
  r.stateIs(Kiv::Request::stateReset);
}

namespace detail {

// `length` counts a block's count byte; a write without data passes no
// buffer and 1 as its second count.
inline void queueOp(Hardware::OvraRequest& r, Hardware::OvraOp::Opcode op, Pmbus::Command const& c, void const* buffer,
                    Kiv::U32 length) {
  r.doMakeOp(op, c.code, buffer, length, 1, static_cast<Kiv::U8>(length ? length : 1), 0);
}

template <class T>
constexpr std::size_t bufferBytes() {
  return sizeof(T);
}
// A byte array holds its capacity.
template <class T>
requires requires { T::capacity; }
constexpr std::size_t bufferBytes() {
  return T::capacity;
}

template <class T>
void const* bufferOf(T const& b) {
  if constexpr (requires { b.data(); })
    return b.data();
  else
    return &b;
}

// The command's whole length, which `buffer` must hold.
template <class T>
Kiv::U32 wholeLength(Pmbus::Command const& c) {
  KIV_ASSERT(c.length <= bufferBytes<T>());
  return c.length;
}

// A length the model or kind gives, cut to the command's longest and to the buffer.
template <class T>
Kiv::U32 clampedLength(Pmbus::Command const& c, Kiv::U32 length) {
  return static_cast<Kiv::U32>(std::min<std::size_t>({length, c.length, bufferBytes<T>()}));
}

}  // namespace detail

// Reads the command's whole length into `into` (a register value or a byte array).
template <class T>
void queueRead(Hardware::OvraRequest& r, Pmbus::Command const& c, T& into) {
  detail::queueOp(r, Hardware::OvraOp::read, c, detail::bufferOf(into), detail::wholeLength<T>(c));
}
// Reads a block of `length` bytes, count byte included.
template <class T>
void queueRead(Hardware::OvraRequest& r, Pmbus::Command const& c, T& into, Kiv::U32 length) {
  detail::queueOp(r, Hardware::OvraOp::read, c, detail::bufferOf(into), detail::clampedLength<T>(c, length));
}

template <class T>
void queueWrite(Hardware::OvraRequest& r, Pmbus::Command const& c, T const& from) {
  detail::queueOp(r, Hardware::OvraOp::write, c, detail::bufferOf(from), detail::wholeLength<T>(c));
}
template <class T>
void queueWrite(Hardware::OvraRequest& r, Pmbus::Command const& c, T const& from, Kiv::U32 length) {
  detail::queueOp(r, Hardware::OvraOp::write, c, detail::bufferOf(from),
                  detail::clampedLength<T>(c, length));
}

// A command without data.
inline void queueSend(Hardware::OvraRequest& r, Pmbus::Command const& c) {
  KIV_ASSERT(c.transfer == Pmbus::Transfer::send);
  detail::queueOp(r, Hardware::OvraOp::write, c, nullptr, 0);
}

// A write of `bytes` at an EEPROM's byte `offset`, which takes a command code's place.
template <std::size_t N>
void queueEepromWrite(Hardware::OvraRequest& r, Kiv::U8 offset, Kiv::U8 const (&bytes)[N]) {
  r.doMakeOp(Hardware::OvraOp::write, offset, bytes, N, 1, static_cast<Kiv::U8>(N), 0);
}

inline void startRequest(Hardware::OvraRequest& r) { r.stateIs(Kiv::Request::stateStart); }

// Status values a completion handler passes over without a trace.
inline bool statusIgnored(Kiv::U32 status) {
  return status == Kiv::Request::statusIdle || status == Kiv::Request::statusCancelled;
}

}  // namespace Hardware::Ucd9012::Railmarshal
