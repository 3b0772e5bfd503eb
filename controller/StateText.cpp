/*
 * Turns controller states and polling states into text, and turns numbers or names back into them.
 * Output goes through text(), which accepts any value, while the stateInstance and
 * pollingStateInstance functions throw Kiv::RangeException for a number or name they do not know.
 */
#include "Railmarshal/StateText.h"

#include "Kiv/Exception.h"

namespace Hardware::Ucd9012::Railmarshal {

using SM = RailmarshalStateMachine;

namespace {

// Both bounds must be the highest enumerator: a state added above diagsMode would print as type
// and number, and stateInstance would refuse it.
constexpr Kiv::U32 lastState = SM::diagsMode;
constexpr Kiv::U32 lastPollingState = SM::pollingReadVoltage;

template <class E>
Kiv::String8 text(E v, Kiv::U32 last, char const* (*name)(E), char const* type) {
  if (static_cast<Kiv::U32>(v) <= last) return name(v);
  // name() is not called beyond last: with last at 8, a value of 9 prints as the type followed by
  // "(9)".
  return Kiv::String8(std::string(type) + "(" + std::to_string(static_cast<Kiv::U32>(v)) + ")");
}

template <class E>
E fromName(Kiv::String8 const& s, Kiv::U32 last, char const* (*name)(E), char const* error) {
  // Calls name() for each number from 0 to last, so it must cope with any gap; the first match
  // wins.
  for (Kiv::U32 v = 0; v <= last; ++v)
    if (s == name(static_cast<E>(v))) return static_cast<E>(v);
  throw Kiv::RangeException(error);
}

}  // namespace

Kiv::String8 stringValue(SM::State s) { return text(s, lastState, stateName, "RailmarshalStateMachine::State"); }
Kiv::String8 stringValue(SM::PollingState p) {
  return text(p, lastPollingState, pollingStateName, "RailmarshalStateMachine::PollingState");
}
std::ostream& operator<<(std::ostream& os, SM::State s) { return os << stringValue(s); }
std::ostream& operator<<(std::ostream& os, SM::PollingState p) { return os << stringValue(p); }
Kiv::String8 valueToStrep(SM::State const& s) { return "'" + stringValue(s) + "'"; }
Kiv::String8 valueToStrep(SM::PollingState const& p) { return "'" + stringValue(p) + "'"; }

SM::State stateInstance(Kiv::U32 n) {
  if (n > lastState) throw Kiv::RangeException("RailmarshalStateMachine::State");
  return static_cast<SM::State>(n);
}
SM::State stateInstance(Kiv::String8 const& name) { return fromName(name, lastState, stateName, "State"); }

SM::PollingState pollingStateInstance(Kiv::U32 n) {
  if (n > lastPollingState) throw Kiv::RangeException("RailmarshalStateMachine::PollingState");
  return static_cast<SM::PollingState>(n);
}
SM::PollingState pollingStateInstance(Kiv::String8 const& name) {
  return fromName(name, lastPollingState, pollingStateName, "PollingState");
}

}  // namespace Hardware::Ucd9012::Railmarshal
