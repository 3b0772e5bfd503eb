#pragma once

#include "Sim/FaultScript.h"
#include "Sim/Transfer.h"

namespace Sim {

// A device on a simulated bus. transfer() carries out one transfer at virtual
// time `now` and returns false for a NACK: an unknown command, a write of the
// wrong length or with data the device refuses.
class Device {
 public:
  virtual ~Device() = default;
  virtual bool transfer(Transfer& transfer, double now) = 0;

  // Faults scripted on this device; the bus applies them around transfer().
  FaultScript& faults() { return faults_; }

 private:
  FaultScript faults_;
};

}  // namespace Sim
