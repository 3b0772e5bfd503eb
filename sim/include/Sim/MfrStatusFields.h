#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace Sim {

// One named fault field of a controller's manufacturer status, where the
// chip's data sheet puts it: data byte `byte` (1 is the first after the block
// count of MFR_STATUS; the PSoC's STATUS_MFR_SPECIFIC is the one byte 1) and
// its bit. Names as the agent traces them.
struct MfrStatusField {
  char const* name;
  uint8_t byte;
  uint8_t bit;
};

// The fields of an MFR_STATUS of `dataBytes` data bytes (2 or 4: UCD9012
// family, 6: UCD90320), or of the PSoC's register for 1; empty otherwise.
std::span<const MfrStatusField> mfrStatusFields(uint8_t dataBytes);

// The field called `name`; throws std::invalid_argument, naming the known
// fields, when there is none.
MfrStatusField const& mfrStatusField(uint8_t dataBytes, std::string const& name);

}  // namespace Sim
