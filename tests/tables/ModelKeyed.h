// A test's per-model table of expected values, keyed by a model table: the
// suite runs once per model the table names, and a model without a row of
// expected values fails under its own name.
#pragma once

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace RailmarshalTest {

// The names of a model table's rows, as test parameters.
template <class Models>
std::vector<std::string> modelNames(Models const& models) {
  std::vector<std::string> names;
  for (auto const& m : models) names.emplace_back(m.name);
  return names;
}

// A parameter's name in the test's name: the model's.
inline std::string modelParamName(testing::TestParamInfo<std::string> const& info) { return info.param; }

// The row of `model` in `rows` (each naming its model in `model`); null, the
// test failed, when there is none.
template <class Rows>
auto expectedRow(Rows const& rows, std::string const& model) -> decltype(&*std::begin(rows)) {
  for (auto const& r : rows)
    if (model == r.model) return &r;
  ADD_FAILURE() << model << " is in the model table but has no expected values in this test's table";
  return nullptr;
}

}  // namespace RailmarshalTest
