/*
 * Registers AgentBase::ExtraArg with the entity framework through one macro.
 */
#include "AgentBase/CAgent.h"

KIV_REGISTER_ENTITY(AgentBase::ExtraArg);
