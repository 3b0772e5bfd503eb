/*
 * Registers SmbusDir with the entity and singleton registries through two macros.
 */
#include "SmbusClient/SmbusDir.h"

#include "Kiv/Singleton.h"

KIV_REGISTER_ENTITY(SmbusClient::SmbusDir);
KIV_REGISTER_SINGLETON(SmbusClient::SmbusDir, "smbusClient");
