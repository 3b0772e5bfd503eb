/*
 * Holds the agent's process-wide data: three file paths with C linkage, the shared trace handle,
 * and the log handles passed to Kiv::logMessage. A log handle fixes its message's format string,
 * so callers must pass arguments that match its placeholders in number, order and type. The log
 * handles are built when the library loads, while the trace handle is built on first use.
 */
#include "Railmarshal/LogCatalogue.h"

#include "Railmarshal/Trace.h"

extern "C" {
// The casts are needed because string literals are const and these pointers are plain char*. The
// pointers may be changed to point elsewhere, but writing through them to the literal text is
// undefined behaviour.
char* procKsymlookup = const_cast<char*>("/proc/ksymlookup");
char* reloadCauseDebugFile = const_cast<char*>("/var/tmp/reloadCauseDebugFile");
char* kernelPanicBackTraceFile = const_cast<char*>("/var/tmp/kernelPanicBackTrace");
}

namespace Hardware::Ucd9012::Railmarshal {

// A function-local static is built on the first call, so code that runs during static
// initialisation in other files can trace without depending on load order.
Kiv::TraceHandle& traceHandle() {
  static Kiv::TraceHandle handle("Railmarshal", false);
  return handle;
}

namespace Logs {

// Built in this order at load time and destroyed in reverse at unload.
Kiv::LogHandle const HARDWARE_POWERCONTROLLER_BAD_OUTPUT_VOLTAGE(
    "HARDWARE_POWERCONTROLLER_BAD_OUTPUT_VOLTAGE", 3,
    "The power controller on %s detected a bad output voltage of %f on rail %s (Rail%u).",
    "Software detected that the power controller is not supplying the correct voltage on one or more of its rails.",
    Kiv::CallSupportIfPersists, 0.0, 1.0, 0);
// Both placeholders take strings: handleOvraRequestFailure passes the controller name, then the
// name of the handler that saw the last failure.
Kiv::LogHandle const HARDWARE_POWERCONTROLLER_COMMUNICATION_ERROR(
    "HARDWARE_POWERCONTROLLER_COMMUNICATION_ERROR", 3, "Communication error with the power controller on %s (%s).",
    "An error occurred while giving commands over SMBus to a power controller.", Kiv::CallSupportIfPersists, 0.0, 1.0,
    0);
// The voltage is a %s here, so the caller must format it as text first; the bad output voltage
// message above takes a floating-point %f.
Kiv::LogHandle const HARDWARE_CARD_BAD_INPUT_VOLTAGE("HARDWARE_CARD_BAD_INPUT_VOLTAGE", 3,
                                                     "%s supply voltage is incorrect (voltage is %s)",
                                                     "Software detected that the card has a power supply problem",
                                                     Kiv::CallSupportIfPersists, 0.0, 1.0, 0);
Kiv::LogHandle const HARDWARE_WATCHDOG_ERROR(
    "HARDWARE_WATCHDOG_ERROR", 4, "Reboot due to system watchdog", "The system rebooted due to a watchdog timeout.",
    "Harmless if seen infrequently, but may indicate a serious hardware or software problem if seen often.", 0.0, 1.0,
    0);
Kiv::LogHandle const SYS_KERNEL_PANIC(
    "SYS_KERNEL_PANIC", 3, "Reboot due to kernel panic", "The system rebooted due to a kernel panic.",
    "This may indicate a serious hardware or software problem. Contact your customer support representative.", 0.0, 1.0,
    0);
// The %x needs an unsigned integer after the name string.
Kiv::LogHandle const HARDWARE_POWERCONTROLLER_BAD_STATUS(
    "HARDWARE_POWERCONTROLLER_BAD_STATUS", 4,
    "The %s power controller reports a status that indicates an error (status is %x)",
    "Software detected that the there is a power controller problem. By itself this message does not indicate a "
    "problem, but will help diagnose a more serious power controller issue.",
    Kiv::CallSupportIfPersists, 0.0, 1.0, 0);
// Takes only the controller name, because doSanityCheckRails logs it once for the whole
// controller, not once for a rail.
Kiv::LogHandle const HARDWARE_POWERCONTROLLER_OUTPUT_VOLTAGE_RECOVERED(
    "HARDWARE_POWERCONTROLLER_OUTPUT_VOLTAGE_RECOVERED", 3,
    "The %s power controller recovered from bad output voltage.",
    "Software detected that the power controller has recovered from not supplying the correct voltage on one or more "
    "of its rails.",
    Kiv::CallSupportIfPersists, 0.0, 1.0, 0);
Kiv::LogHandle const HARDWARE_KERNEL_PANIC_EEPROM_RW_FAIL("HARDWARE_KERNEL_PANIC_EEPROM_RW_FAIL", 6,
                                                          "Failed to %s kernel panic eeprom ",
                                                          "Software encountered failure in eeprom read/write operation",
                                                          Kiv::CallSupportIfPersists, 0.0, 1.0, 0);

}  // namespace Logs
}  // namespace Hardware::Ucd9012::Railmarshal
