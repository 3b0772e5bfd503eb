// Physical units of the schema's measured values.
#pragma once

namespace Units {

// Volts are published as plain numbers; the name says what the number is.
using Volts = double;

}  // namespace Units
