// The text forms of the controller states and polling states: the name, the
// quoted form, and the readers from a number and from a name.
#pragma once

#include <ostream>

#include "Railmarshal/RailmarshalStateMachine.h"

namespace Hardware::Ucd9012::Railmarshal {

// The name; a value without one gives "RailmarshalStateMachine::State(<n>)".
Kiv::String8 stringValue(RailmarshalStateMachine::State s);
Kiv::String8 stringValue(RailmarshalStateMachine::PollingState p);
std::ostream& operator<<(std::ostream& os, RailmarshalStateMachine::State s);
std::ostream& operator<<(std::ostream& os, RailmarshalStateMachine::PollingState p);
// The name between single quotes: 'running'.
Kiv::String8 valueToStrep(RailmarshalStateMachine::State const& s);
Kiv::String8 valueToStrep(RailmarshalStateMachine::PollingState const& p);

// Kiv::RangeException "RailmarshalStateMachine::State" for a number without a
// state, "State" for a text that names none (names compare exactly).
RailmarshalStateMachine::State stateInstance(Kiv::U32 n);
RailmarshalStateMachine::State stateInstance(Kiv::String8 const& name);
RailmarshalStateMachine::PollingState pollingStateInstance(Kiv::U32 n);
RailmarshalStateMachine::PollingState pollingStateInstance(Kiv::String8 const& name);

}  // namespace Hardware::Ucd9012::Railmarshal
