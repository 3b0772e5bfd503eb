/*
 * Maps manufacturer status field names to their byte and bit, with one table for each supported
 * data length. The tables are built on first use and then live until the program ends, so the
 * spans and references handed out stay valid. Byte numbers start at 1 and bits at 0, the lowest.
 */
#include "Sim/MfrStatusFields.h"

#include <stdexcept>
#include <vector>

namespace Sim {

namespace {

// The position in the array is the bit number, so the order must not change. The two sequencing
// lists differ: the 2-byte layout has one timeout at bit 1, the longer ones have separate on and
// off timeouts at bits 1 and 2.
char const* const sequencing2[] = {"slaveFault",      "sequencingTimeout", "hardcodedParms",        "pkgidMismtach",
                                   "resequenceError", "configInvalid",     "loggedFaultDetailFull", "invalidLogs"};
char const* const sequencing[] = {"slaveFault",    "sequenceOnTimeout", "sequenceOffTimeout",    "hardcodedParms",
                                  "pkgidMismtach", "resequenceError",   "loggedFaultDetailFull", "invalidLogs"};
char const* const watchdog[] = {"watchdogTimeout", "storeDefaultAllDone", "storeDefaultAllError",
                                "systemWatchdogTimeout"};

void addByte(std::vector<MfrStatusField>& out, uint8_t byte, char const* const* names, unsigned count) {
  // count may be less than the array holds: the 2-byte layout takes just the first three watchdog
  // names.
  for (unsigned b = 0; b < count; ++b) out.push_back({names[b], byte, static_cast<uint8_t>(b)});
}

// Eight GPI inputs from `first` in one byte, the lowest number in bit 0.
void addGpis(std::vector<MfrStatusField>& out, uint8_t byte, unsigned first) {
  // Static, and filled completely before use, so the character pointers taken from it below remain
  // valid after the call.
  static std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (unsigned i = 1; i <= 32; ++i) n.push_back("gpi" + std::to_string(i) + "Fault");
    return n;
  }();
  // first must lie in 1 to 25 to stay within the 32 names.
  for (unsigned b = 0; b < 8; ++b) out.push_back({names[first - 1 + b].c_str(), byte, static_cast<uint8_t>(b)});
}

std::vector<MfrStatusField> twoBytes() {
  std::vector<MfrStatusField> f;
  addByte(f, 1, watchdog, 3);
  addByte(f, 2, sequencing2, 8);
  return f;
}

// Byte 1 of the 4-byte layout has no field.
std::vector<MfrStatusField> fourBytes() {
  std::vector<MfrStatusField> f;
  addGpis(f, 2, 1);
  addByte(f, 3, watchdog, 4);
  addByte(f, 4, sequencing, 8);
  return f;
}

std::vector<MfrStatusField> sixBytes() {
  std::vector<MfrStatusField> f;
  // The highest inputs come first, so gpi10Fault is byte 3, bit 1.
  addGpis(f, 1, 25);
  addGpis(f, 2, 17);
  addGpis(f, 3, 9);
  addGpis(f, 4, 1);
  addByte(f, 5, watchdog, 4);
  addByte(f, 6, sequencing, 8);
  return f;
}

// Bit 6 has no field.
std::vector<MfrStatusField> psoc() {
  std::vector<MfrStatusField> f;
  char const* const pins[] = {"controlPin1", "controlPin2", "controlPin3", "controlPin4", "controlPin5", "controlPin6"};
  addByte(f, 1, pins, 6);
  f.push_back({"smbusTimeout", 1, 7});
  return f;
}

}  // namespace

std::span<const MfrStatusField> mfrStatusFields(uint8_t dataBytes) {
  static const std::vector<MfrStatusField> one = psoc(), two = twoBytes(), four = fourBytes(), six = sixBytes();
  switch (dataBytes) {
    case 1:
      return one;
    case 2:
      return two;
    case 4:
      return four;
    case 6:
      return six;
    // An unsupported length gives an empty span, so a lookup by name then throws with an empty
    // list of known fields.
    default:
      return {};
  }
}

MfrStatusField const& mfrStatusField(uint8_t dataBytes, std::string const& name) {
  auto fields = mfrStatusFields(dataBytes);
  std::string known;
  for (auto const& f : fields) {
    // The reference points into the static table, not into the local span.
    if (f.name == name) return f;
    known += (known.empty() ? "" : ", ") + std::string(f.name);
  }
  throw std::invalid_argument("no manufacturer status field '" + name + "'; known: " + known);
}

}  // namespace Sim
