// Types that are only mounted: the state database makes them by type name.
#include "EntityMib/Status.h"
#include "Hardware/PciDeviceStatusDir.h"
#include "Kiv/Dir.h"

namespace Kiv {
KIV_REGISTER_ENTITY(Dir);
}

namespace EntityMib {
KIV_REGISTER_ENTITY(Status);
}

namespace Hardware {
KIV_REGISTER_ENTITY(PciDeviceStatusDir);
}
