// The mounted directories of the power controllers: their configurations and
// their status entries, each keyed by the controller's name.
#pragma once

#include "Hardware/Ovra.h"
#include "Hardware/Ucd9012/ControllerConfig.h"
#include "Hardware/Ucd9012/ControllerStatus.h"
#include "Kiv/Entity.h"

namespace Hardware::Ucd9012 {

// controller holds every controller; the real* collections hold the same
// configurations by model, as the board describes them.
class Config : public Kiv::Entity {
#define UCD9012_CONFIG_ATTRS(X)                                                             \
  X(COLL, ControllerConfig, controller, Controller, Kiv::Name)                              \
  X(COLL, Hardware::OvraDesc, ovraDesc, OvraDesc, Kiv::Name)                                \
  X(COLL, Ucd9012ControllerConfig, realUcd9012Controller, RealUcd9012Controller, Kiv::Name) \
  X(COLL, Ucd9032ControllerConfig, realUcd9032Controller, RealUcd9032Controller, Kiv::Name) \
  X(COLL, PsocControllerConfig, realPsocController, RealPsocController, Kiv::Name)
  KIV_ENTITY(Config, Kiv::Entity, "Hardware::Ucd9012::Config", UCD9012_CONFIG_ATTRS)
#undef UCD9012_CONFIG_ATTRS
 public:
  explicit Config(Kiv::Name const& n) : Kiv::Entity(n) {}
};

class Status : public Kiv::Entity {
#define UCD9012_STATUS_ATTRS(X) X(COLL, ControllerStatus, controller, Controller, Kiv::Name)
  KIV_ENTITY(Status, Kiv::Entity, "Hardware::Ucd9012::Status", UCD9012_STATUS_ATTRS)
#undef UCD9012_STATUS_ATTRS
 public:
  explicit Status(Kiv::Name const& n) : Kiv::Entity(n) {}
};

}  // namespace Hardware::Ucd9012
