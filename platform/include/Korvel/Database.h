// The in-process state database: entities by path, shared by every entity
// manager of the process, and the record of every mount asked of it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Kiv/Entity.h"
#include "Korvel/MountGroup.h"

namespace Korvel {

class Database {
 public:
  // Null when nothing is at the path.
  Kiv::Ptr<Kiv::Entity> entity(std::string const& path) const;
  std::map<std::string, Kiv::Ptr<Kiv::Entity>> const& entities() const { return entities_; }
  // Publishes an entity at a path, replacing what was there; null removes it.
  void entityIs(std::string const& path, Kiv::Ptr<Kiv::Entity> const& e);
  // Publishes a new T named after the last path component.
  template <class T>
  Kiv::Ptr<T> newEntity(std::string const& path) {
    auto e = Kiv::make<T>(Kiv::Name(leafName(path)));
    entityIs(path, e);
    return e;
  }
  // Counts every publication and removal, so a reader can tell that
  // something changed since it last looked.
  std::uint64_t changes() const { return changes_; }
  // The path of a published entity; empty when it is published nowhere.
  std::string pathOf(Kiv::Entity const* e) const;

  // A refused path fails every mount of it with mountStatusPermissionDenied.
  void pathRefusedIs(std::string const& path, bool refused);
  bool pathRefused(std::string const& path) const { return refused_.count(path) != 0; }

  // Every mount asked for since the last clear, in the order asked.
  std::vector<MountRecord> mounts() const;

  // Forgets entities, refused paths and the mount record.
  void clear();

  static std::string leafName(std::string const& path);

 private:
  friend class MountGroup;
  void recordMount(std::shared_ptr<MountRecord> const& r) { mounts_.push_back(r); }

  std::map<std::string, Kiv::Ptr<Kiv::Entity>> entities_;
  std::uint64_t changes_ = 0;
  std::set<std::string> refused_;
  std::vector<std::shared_ptr<MountRecord>> mounts_;
};

// The process-wide database; it lives until the process ends.
Database& database();

}  // namespace Korvel
