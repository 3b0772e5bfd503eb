#include "Sim/UcdModel.h"

#include <array>
#include <stdexcept>

namespace Sim {

namespace {

const std::array<UcdModel, 8> models{{
    {"UCD90120", 13, 2, 10, 2},
    {"UCD90120A", 14, 3, 10, 4},
    {"UCD90124", 13, 2, 10, 2},
    {"UCD90124A", 15, 4, 10, 4},
    {"UCD90160", 18, 3, 10, 4},
    {"UCD9090", 12, 3, 10, 4},
    {"UCD90910", 14, 5, 10, 4},
    {"UCD90320", 37, 6, 12, 6},
}};

}  // namespace

const UcdModel& ucdModel(const std::string& name) {
    for (const auto& m : models) {
        if (m.name == name) return m;
    }
    throw std::invalid_argument("unknown UCD model '" + name + "'");
}

}  // namespace Sim
