/*
 * Provides the common base of the object framework: a count of live objects, notifiee
 * registration, error helpers and a registry of entity factories by type name. A notifiee sits in
 * its notifier's list only while it is registered and has a notifier, and its setters and
 * destructor keep that list in step.
 */
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "Kiv/Entity.h"
#include "Kiv/Exception.h"
#include "Kiv/Ptr.h"

namespace Kiv {

namespace {
std::atomic<long> liveObjects{0};
}  // namespace

PtrInterface::PtrInterface() noexcept { ++liveObjects; }
PtrInterface::~PtrInterface() { --liveObjects; }
long PtrInterface::kivLiveObjects() noexcept { return liveObjects; }

void PtrInterface::kivAddNotifiee(NotifieeConst* n) const {
  // Adding a notifiee again leaves a single entry, so one removal is enough.
  if (std::find(kivNotifiees_.begin(), kivNotifiees_.end(), n) == kivNotifiees_.end()) kivNotifiees_.push_back(n);
}

void PtrInterface::kivRemoveNotifiee(NotifieeConst* n) const {
  auto it = std::find(kivNotifiees_.begin(), kivNotifiees_.end(), n);
  if (it != kivNotifiees_.end()) kivNotifiees_.erase(it);
}

PtrInterface::NotifieeConst::~NotifieeConst() {
  if (registered_ && notifier_) notifier_->kivRemoveNotifiee(this);
}

void PtrInterface::NotifieeConst::notifierIs(Ptr<PtrInterface const> const& n) {
  if (n == notifier_) return;
  // The old notifier must drop this object before the pointer changes, since the destructor later
  // reaches only the current one.
  if (registered_ && notifier_) notifier_->kivRemoveNotifiee(this);
  notifier_ = n;
  if (registered_ && notifier_) notifier_->kivAddNotifiee(this);
}

void PtrInterface::NotifieeConst::isRegisteredNotifieeIs(bool on) {
  if (on == registered_) return;
  registered_ = on;
  if (!notifier_) return;
  if (on)
    notifier_->kivAddNotifiee(this);
  else
    notifier_->kivRemoveNotifiee(this);
}

void PtrInterface::NotifieeConst::hasNotificationActiveIs(bool on) {
  if (on == active_) return;
  active_ = on;
  if (!on) {
    // Saves the registration so that switching back on restores it; a notifiee that was
    // unregistered before stays so.
    wasRegistered_ = registered_;
    isRegisteredNotifieeIs(false);
  } else if (wasRegistered_) {
    isRegisteredNotifieeIs(true);
  }
}

void throwBoundsError(char const* type, char const* attr) {
  // For type "Rail" and attribute "level" the text is "Rail::level < Rail::min or > Rail::max not
  // allowed".
  std::string t(type), a(attr);
  throw RangeException(t + "::" + a + " < " + t + "::min or > " + t + "::max not allowed");
}

void assertionFailed(char const* expr, char const* file, int line, char const* function) {
  std::fprintf(stderr, "assertion failed: %s at %s:%d in %s\n", expr, file, line, function);
  std::fflush(stderr);
  std::abort();
}

namespace {
std::map<std::string, EntityFactory>& typeRegistry() {
  // Built on first use, so registrations made during static initialization find the map ready.
  static std::map<std::string, EntityFactory> r;
  return r;
}
}  // namespace

// A second registration under the same name replaces the first factory.
void registerEntityType(char const* typeName, EntityFactory factory) { typeRegistry()[typeName] = factory; }

EntityFactory entityFactory(std::string const& typeName) {
  auto it = typeRegistry().find(typeName);
  // An unknown name yields null, which callers must test before calling the result.
  return it == typeRegistry().end() ? nullptr : it->second;
}

std::vector<std::string> entityTypeNames() {
  std::vector<std::string> names;
  for (auto const& [n, f] : typeRegistry()) names.push_back(n);
  return names;
}

}  // namespace Kiv
