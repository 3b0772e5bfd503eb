// What an agent asks of the state database: mounts of paths, and their outcome.
#pragma once

#include "Kiv/Text.h"
#include "Kiv/Types.h"

namespace Korvel {

// The outcome of a mount, and of a mount group (the first mount that failed,
// else success).
enum MountStatus : Kiv::U32 {
  mountStatusUnknown = 0,           // not completed yet
  mountStatusInProgress = 1,        // requested, the group is closed, the database is working on it
  mountStatusPermissionDenied = 2,  // the database refuses this path to the agent
  mountStatusTypeMismatch = 3,      // type unknown to the registry, or the path holds another type
  mountStatusSuccess = 4,
};

constexpr MountStatus mountSuccess() { return mountStatusSuccess; }

char const* kivEnumName(MountStatus s);
bool kivEnumFromName(std::string const& name, MountStatus& s);

// One mount: the path, the entity type expected there and the mode letters
// (recorded as given; this in-process database does not enforce them).
struct Mount {
  Kiv::String8 path;
  Kiv::String8 typeName;
  Kiv::String8 mode;
};

}  // namespace Korvel
