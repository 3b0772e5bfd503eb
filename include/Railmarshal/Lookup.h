// Reading a keyed table that need not hold the key.
#pragma once

namespace Hardware::Ucd9012::Railmarshal {

// The value stored under `key`; the value type's default when there is none.
template <class Map, class Key>
typename Map::mapped_type valueAt(Map const& m, Key const& key) {
  auto it = m.find(key);
  return it == m.end() ? typename Map::mapped_type() : it->second;
}

}  // namespace Hardware::Ucd9012::Railmarshal
