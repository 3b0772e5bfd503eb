/*
 * Keeps a process-wide table of entities by path, along with refused paths and a history of mount
 * records, and converts mount statuses to and from their names. Storing a null entity removes its
 * path.
 */
#include "Korvel/Database.h"

namespace Korvel {

namespace {
struct StatusName {
  MountStatus status;
  char const* name;
};
constexpr StatusName statusNames[] = {
    {mountStatusUnknown, "mountStatusUnknown"},
    {mountStatusInProgress, "mountStatusInProgress"},
    {mountStatusPermissionDenied, "mountStatusPermissionDenied"},
    {mountStatusTypeMismatch, "mountStatusTypeMismatch"},
    {mountStatusSuccess, "mountStatusSuccess"},
};
}  // namespace

char const* kivEnumName(MountStatus s) {
  for (auto const& n : statusNames)
    if (n.status == s) return n.name;
  return "mountStatusUnknown";
}

// An unknown name returns false and leaves s untouched.
bool kivEnumFromName(std::string const& name, MountStatus& s) {
  for (auto const& n : statusNames) {
    if (name == n.name) {
      s = n.status;
      return true;
    }
  }
  return false;
}

Kiv::Ptr<Kiv::Entity> Database::entity(std::string const& path) const {
  auto it = entities_.find(path);
  return it == entities_.end() ? Kiv::Ptr<Kiv::Entity>() : it->second;
}

void Database::entityIs(std::string const& path, Kiv::Ptr<Kiv::Entity> const& e) {
  // Counts calls rather than real differences: erasing an absent path or storing the same entity
  // again also raises it.
  ++changes_;
  if (e)
    entities_[path] = e;
  else
    entities_.erase(path);
}

std::string Database::pathOf(Kiv::Entity const* e) const {
  // Searches linearly; an entity stored under several paths yields the first one met, and an
  // absent one yields an empty string.
  for (auto const& [path, entity] : entities_)
    if (entity.ptr() == e) return path;
  return {};
}

void Database::pathRefusedIs(std::string const& path, bool refused) {
  if (refused)
    refused_.insert(path);
  else
    refused_.erase(path);
}

std::vector<MountRecord> Database::mounts() const {
  std::vector<MountRecord> out;
  out.reserve(mounts_.size());
  // Copies each record, so the caller's list does not follow later status changes.
  for (auto const& r : mounts_) out.push_back(*r);
  return out;
}

void Database::clear() {
  ++changes_;
  entities_.clear();
  refused_.clear();
  mounts_.clear();
}

std::string Database::leafName(std::string const& path) {
  auto slash = path.rfind('/');
  // "/a/b" gives "b", a path without a slash is returned whole, and a trailing slash gives an
  // empty name.
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

Database& database() {
  // Never destroyed: entities may outlive static destruction order.
  static Database* db = new Database;
  return *db;
}

}  // namespace Korvel
