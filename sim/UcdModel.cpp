/*
 * Holds the fixed table of supported UCD models and finds one by its name.
 */
#include "Sim/UcdModel.h"

#include <stdexcept>

namespace Sim {

namespace {

// Values go by position. The number before the layout is the record length, 10 for ucd9012 and 12
// for ucd90320, and must agree with recordLayout().
constexpr UcdModel models[] = {
    {"UCD90120", 2, 13, 2, 10, FaultRecord::ucd9012, FaultNameGroup::first, 1970},
    {"UCD90120A", 4, 14, 3, 10, FaultRecord::ucd9012, FaultNameGroup::second, 1970},
    {"UCD90124", 2, 13, 2, 10, FaultRecord::ucd9012, FaultNameGroup::first, 1970},
    {"UCD90124A", 4, 15, 4, 10, FaultRecord::ucd9012, FaultNameGroup::second, 1970},
    {"UCD90160", 4, 18, 3, 10, FaultRecord::ucd9012, FaultNameGroup::second, 1970},
    {"UCD9090", 4, 12, 3, 10, FaultRecord::ucd9012, FaultNameGroup::second, 1970},
    {"UCD90910", 4, 14, 5, 10, FaultRecord::ucd9012, FaultNameGroup::second, 1970},
    {"UCD90320", 6, 37, 6, 12, FaultRecord::ucd90320, FaultNameGroup::second, 2000},
};

}  // namespace

std::span<const UcdModel> ucdModels() { return models; }

// Compares whole names, so UCD90120 does not find UCD90120A; the reference stays valid because the
// table has static storage.
UcdModel const& ucdModel(std::string const& name) {
  for (auto const& m : models) {
    if (m.name == name) return m;
  }
  throw std::invalid_argument("unknown UCD model '" + name + "'");
}

}  // namespace Sim
