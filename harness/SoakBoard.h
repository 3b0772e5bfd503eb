// The random-fault soak: a board of ten controllers of every kind and a
// timeline of faults and requests over a number of simulated days, made from
// a seed, then a quiet hour in which every fault is cleared and every
// request has settled. The same seed gives the same board, byte for byte.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace RailmarshalTest {

struct SoakBoard {
  nlohmann::ordered_json file;  // a board file (docs/board-file.md)
  double quietStart = 0;        // every fault is cleared here
  double end = 0;               // the quiet hour is over: what to check is settled
  // Rails whose margin level the quiet hour asks for anew, once every
  // controller is through its start-up (a margin change during start-up is
  // not remembered, so only these rails must margin as their configuration says).
  std::set<std::pair<std::string, unsigned>> settledRails;
};

SoakBoard soakBoard(std::uint32_t seed, unsigned days);

}  // namespace RailmarshalTest
