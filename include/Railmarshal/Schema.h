// The platform types the system works on.
#pragma once

#include "Environment/Power.h"
#include "Fru/Gpo.h"
#include "Hardware/Gpio/Pin.h"
#include "Hardware/Ovra.h"
#include "Hardware/PowerController/ControllerConfig.h"
#include "Hardware/Ucd9012/Config.h"
#include "Hardware/Ucd9012/ControllerConfig.h"
#include "Hardware/Ucd9012/ControllerStatus.h"
#include "Hardware/Ucd9012/Diag.h"
#include "Hardware/Ucd9012/Types.h"
#include "Jfd/Jfd.h"
#include "Korvel/EntityManager.h"
#include "Power/SoftwareFuse.h"
#include "PowerControllerShutdownAgent/PowerControllerShutdownSm.h"
#include "ResetCauseSm/ResetCauseMounter.h"
