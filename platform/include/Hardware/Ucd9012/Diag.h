// The voltage-diagnostics handshake of a power controller: a client writes a
// command and a new epoch into the command entry; the agent writes the result
// and then copies the epoch into the status entry.
#pragma once

#include "Hardware/Ucd9012/Types.h"
#include "Kiv/Entity.h"

namespace Hardware::Ucd9012 {

// command: 0 and 4 none, 1 margin low, 2 margin high, 3 nominal, 5 read the
// rail voltages; parameter: decimal texts by index.
class Ucd9012DiagConfig : public Kiv::Entity {
#define UCD9012_DIAG_CONFIG_ATTRS(X)                     \
  X(VALUE, Kiv::U32, command, Command, 0)                \
  X(VCOLL, Kiv::String8, parameter, Parameter, Kiv::U32) \
  X(VALUE, Kiv::U32, epoch, Epoch, 0)
  KIV_ENTITY(Ucd9012DiagConfig, Kiv::Entity, "Hardware::Ucd9012::Ucd9012DiagConfig", UCD9012_DIAG_CONFIG_ATTRS)
#undef UCD9012_DIAG_CONFIG_ATTRS
 public:
  explicit Ucd9012DiagConfig(Kiv::Name const& n) : Kiv::Entity(n) {}
};

class Ucd9012DiagModeConfig : public Kiv::Entity {
#define UCD9012_DIAG_MODE_CONFIG_ATTRS(X)                                              \
  X(VALUE, OperationalMode, operationalMode, OperationalMode, OperationalMode::normal) \
  X(PTR, Ucd9012DiagConfig, diagCommandConfig, DiagCommandConfig, 0)
  KIV_ENTITY(Ucd9012DiagModeConfig, Kiv::Entity, "Hardware::Ucd9012::Ucd9012DiagModeConfig",
             UCD9012_DIAG_MODE_CONFIG_ATTRS)
#undef UCD9012_DIAG_MODE_CONFIG_ATTRS
 public:
  explicit Ucd9012DiagModeConfig(Kiv::Name const& n) : Kiv::Entity(n) {}

  // The command entry named n: the one held, or a new one in its place.
  Kiv::Ptr<Ucd9012DiagConfig> diagCommandConfigIs(Kiv::Name const& n);
};

class Ucd9012DiagStatus : public Kiv::Entity {
#define UCD9012_DIAG_STATUS_ATTRS(X)                                      \
  X(VALUE, Ucd9012DiagResult, result, Result, Ucd9012DiagResult::success) \
  X(VALUE, Kiv::String8, data, Data, "")                                  \
  X(VALUE, Kiv::U32, epoch, Epoch, 0)
  KIV_ENTITY(Ucd9012DiagStatus, Kiv::Entity, "Hardware::Ucd9012::Ucd9012DiagStatus", UCD9012_DIAG_STATUS_ATTRS)
#undef UCD9012_DIAG_STATUS_ATTRS
 public:
  explicit Ucd9012DiagStatus(Kiv::Name const& n) : Kiv::Entity(n) {}
};

}  // namespace Hardware::Ucd9012
