// What the agent publishes about one power controller.
#pragma once

#include "Hardware/PowerController/ControllerConfig.h"
#include "Hardware/Ucd9012/Diag.h"
#include "Kiv/Entity.h"

namespace Hardware::Ucd9012 {

// kernelPanicEepromState: 0 not read yet, 1 a record was found and saved, 2 found clear.
class ControllerStatus : public Kiv::Entity {
 public:
  using PowerStatus = PowerController::PowerStatus;

// Writing 7 to generationIdReadVoltageAck twice notifies once, because the second call finds the
// value unchanged. Code that waits for an acknowledgement has to compare the number and can't
// count callbacks.
#define UCD9012_CONTROLLER_STATUS_ATTRS(X)                                      \
  X(VALUE, PowerStatus, powerStatus, PowerStatus, PowerStatus::unknown)         \
  X(VALUE, bool, psocInitDone, PsocInitDone, false)                             \
  X(VALUE, Kiv::String8, firmwareVersion, FirmwareVersion, "")                  \
  X(VALUE, Kiv::String8, serialNumber, SerialNumber, "")                        \
  X(VALUE, Kiv::String8, mfrDate, MfrDate, "")                                  \
  X(VALUE, Kiv::U32, kernelPanicEepromState, KernelPanicEepromState, 0)         \
  X(VALUE, bool, kernelPanicEepromCleared, KernelPanicEepromCleared, false)     \
  X(VALUE, Kiv::U32, generationIdReadVoltageAck, GenerationIdReadVoltageAck, 0) \
  X(VALUE, Kiv::String8, resetInfo, ResetInfo, "")                              \
  X(COLL, Ucd9012DiagStatus, diagStatus, DiagStatus, Kiv::Name)
  // onDiagStatus(k) tells that an entry was added, replaced or removed. A new result or epoch
  // inside an entry is reported by that Ucd9012DiagStatus to its own reactors, so a client has to
  // watch the entry as well as this status.
  KIV_ENTITY(ControllerStatus, Kiv::Entity, "Hardware::Ucd9012::ControllerStatus", UCD9012_CONTROLLER_STATUS_ATTRS)
#undef UCD9012_CONTROLLER_STATUS_ATTRS
 public:
  explicit ControllerStatus(Kiv::Name const& n) : Kiv::Entity(n) {}
};

}  // namespace Hardware::Ucd9012
