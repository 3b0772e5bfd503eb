// The system log messages, declared when the library is loaded.
#pragma once

#include "Kiv/Log.h"

namespace Hardware::Ucd9012::Railmarshal::Logs {

extern Kiv::LogHandle const HARDWARE_POWERCONTROLLER_BAD_OUTPUT_VOLTAGE;
extern Kiv::LogHandle const HARDWARE_POWERCONTROLLER_COMMUNICATION_ERROR;
extern Kiv::LogHandle const HARDWARE_CARD_BAD_INPUT_VOLTAGE;
extern Kiv::LogHandle const HARDWARE_WATCHDOG_ERROR;
extern Kiv::LogHandle const SYS_KERNEL_PANIC;
extern Kiv::LogHandle const HARDWARE_POWERCONTROLLER_BAD_STATUS;
extern Kiv::LogHandle const HARDWARE_POWERCONTROLLER_OUTPUT_VOLTAGE_RECOVERED;
extern Kiv::LogHandle const HARDWARE_KERNEL_PANIC_EEPROM_RW_FAIL;

}  // namespace Hardware::Ucd9012::Railmarshal::Logs

// The library's exported settings; the library reads the current value at each use.
extern "C" {
extern char* procKsymlookup;
extern char* reloadCauseDebugFile;
extern char* kernelPanicBackTraceFile;
}
