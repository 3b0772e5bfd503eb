// Keyed collections and fixed-capacity arrays. Element addresses stay valid
// while the element exists, so bus transfers may write straight into them.
// The maps' nodes come from the node pool, so a map's elements lie close
// together.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <unordered_map>

#include "Kiv/Exception.h"
#include "Kiv/Pool.h"

namespace Kiv {

template <class K, class V>
using HashMap = std::unordered_map<K, V, std::hash<K>, std::equal_to<K>, PoolAllocator<std::pair<K const, V>>>;

template <class K, class V>
using RbTreeMap = std::map<K, V, std::less<K>, PoolAllocator<std::pair<K const, V>>>;

// A fixed-capacity byte (or value) buffer indexed by a bounded type whose
// `value` is the position; an index beyond the capacity is refused.
template <class T, std::size_t N>
class DynArray {
 public:
  static constexpr std::size_t capacity = N;
  template <class Index>
  T& operator[](Index const& i) {
    return at(position(i));
  }
  template <class Index>
  T const& operator[](Index const& i) const {
    return at(position(i));
  }
  T& at(std::size_t i) {
    check(i);
    return data_[i];
  }
  T const& at(std::size_t i) const {
    check(i);
    return data_[i];
  }
  T* data() { return data_.data(); }
  T const* data() const { return data_.data(); }
  constexpr std::size_t size() const { return N; }

 private:
  template <class Index>
  static std::size_t position(Index const& i) {
    if constexpr (std::is_integral_v<Index>)
      return static_cast<std::size_t>(i);
    else
      return static_cast<std::size_t>(i.value);
  }
  static void check(std::size_t i) {
    if (i >= N)
      throw RangeException("DynArray index " + std::to_string(i) + " beyond capacity " + std::to_string(N) +
                           " not allowed");
  }
  std::array<T, N> data_{};
};

}  // namespace Kiv
