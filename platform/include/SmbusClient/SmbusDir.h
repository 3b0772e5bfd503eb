// The process-wide SMBus client settings (a singleton: Kiv::singletonIs).
#pragma once

#include "Kiv/Entity.h"

namespace SmbusClient {

// Keeps client settings as attributes of one entity: two strings that start empty and a flag that
// starts true. The constructor takes only the name, so other values are set afterwards.
class SmbusDir : public Kiv::Entity {
#define SMBUS_DIR_ATTRS(X)                                   \
  X(VALUE, Kiv::String8, sysname, Sysname, "")               \
  X(VALUE, Kiv::String8, clientBaseName, ClientBaseName, "") \
  X(VALUE, bool, dieOnDisconnect, DieOnDisconnect, true)
  KIV_ENTITY(SmbusDir, Kiv::Entity, "SmbusClient::SmbusDir", SMBUS_DIR_ATTRS)
#undef SMBUS_DIR_ATTRS
 public:
  explicit SmbusDir(Kiv::Name const& name) : Kiv::Entity(name) {}
};

}  // namespace SmbusClient
