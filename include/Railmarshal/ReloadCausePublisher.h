// The agent-wide collection of reload causes reported by the controllers, the
// choice of the final cause once every controller has reported, and its
// publication to the platform's reset-cause service.
#pragma once

#include <compare>
#include <ostream>

#include "Kiv/Collections.h"
#include "Railmarshal/Schema.h"

namespace Hardware::Ucd9012::Railmarshal {

class RailmarshalFace;

// The key of one reported entry: the controller's rank, then its report name.
struct ReloadCauseListKey {
  Kiv::U32 sortKey = 0;
  Kiv::String8 name;

  ReloadCauseListKey() = default;
  ReloadCauseListKey(Kiv::U32 k, Kiv::String8 n) : sortKey(k), name(std::move(n)) {}
  // Reads the text form that valueToStrep writes.
  ReloadCauseListKey(Kiv::String8::const_iterator& it, Kiv::String8::const_iterator end);
  bool operator==(ReloadCauseListKey const&) const = default;
  bool operator<(ReloadCauseListKey const& o) const {
    return sortKey != o.sortKey ? sortKey < o.sortKey : name < o.name;
  }
  bool operator<=(ReloadCauseListKey const& o) const { return !(o < *this); }
  bool operator>(ReloadCauseListKey const& o) const { return !(*this <= o); }
  bool operator>=(ReloadCauseListKey const& o) const { return !(*this < o); }
};

// The value of one entry: the cause a controller found (1: none) and free text about it.
struct ReloadTypeAndInfo {
  ReloadCauses reloadType = ReloadCauses(0);
  Kiv::String8 info;

  ReloadTypeAndInfo() = default;
  ReloadTypeAndInfo(ReloadCauses t, Kiv::String8 i) : reloadType(t), info(std::move(i)) {}
  ReloadTypeAndInfo(Kiv::String8::const_iterator& it, Kiv::String8::const_iterator end);
  bool operator==(ReloadTypeAndInfo const&) const = default;
};

Kiv::String8 valueToStrep(ReloadCauseListKey const& k);
Kiv::String8 valueToStrep(ReloadTypeAndInfo const& v);
std::ostream& operator<<(std::ostream& os, ReloadCauseListKey const& k);
std::ostream& operator<<(std::ostream& os, ReloadTypeAndInfo const& v);

class ReloadCausePublisher : public Kiv::PtrInterface {
 public:
  using ReloadCauseList = Kiv::RbTreeMap<ReloadCauseListKey, ReloadTypeAndInfo>;

  static Kiv::Ptr<ReloadCausePublisher> ReloadCausePublisherIs(RailmarshalFace* sm);
  explicit ReloadCausePublisher(RailmarshalFace* sm) : railmarshalStateMachine_(sm) {}
  ~ReloadCausePublisher() override;

  RailmarshalFace* railmarshalStateMachine() const { return railmarshalStateMachine_; }

  ReloadCauseList const& reloadCauseList() const { return reloadCauseList_; }
  ReloadTypeAndInfo reloadCauseList(ReloadCauseListKey const& k) const;
  void reloadCauseListIs(ReloadCauseListKey const& k, ReloadTypeAndInfo const& v);
  ReloadCauseList::iterator newReloadCauseList(ReloadCauseListKey const& k, ReloadTypeAndInfo const& v);
  ReloadTypeAndInfo reloadCauseListDel(ReloadCauseListKey const& k);
  ReloadTypeAndInfo reloadCauseListDel(ReloadCauseList::iterator it);
  void reloadCauseListDelAll();
  void reloadCauseListNotify(ReloadCauseListKey const&) {}

  Kiv::String8 const& reloadOrigin() const { return reloadOrigin_; }
  void reloadOriginIs(Kiv::String8 const& s) { reloadOrigin_ = s; }
  Kiv::String8 const& reloadInfo() const { return reloadInfo_; }
  void reloadInfoIs(Kiv::String8 const& s) { reloadInfo_ = s; }
  ReloadCauses reloadCauseString() const { return reloadCauseString_; }
  // A change publishes at once.
  void reloadCauseStringIs(ReloadCauses value);

  void handleReloadCauseList();
  void publishReloadCauseToKorvel();

  bool hasNotificationActive() const { return hasNotificationActive_; }
  void hasNotificationActiveIs(bool on) { hasNotificationActive_ = on; }
  void kivDoZombieReactors(bool on) {
    if (kivMarkedForDeletion() != on) kivMarkedForDeletionIs(on);
  }

 private:
  RailmarshalFace* railmarshalStateMachine_;
  ReloadCauseList reloadCauseList_;
  Kiv::String8 reloadOrigin_;
  Kiv::String8 reloadInfo_;
  ReloadCauses reloadCauseString_ = ReloadCauses(0);
  bool hasNotificationActive_ = false;
};

// Mounts a reset cause: the description completed with the card, when there is one.
Kiv::Ptr<ResetCauseSm::ResetCauseMounter> setResetCause(Kiv::Ptr<Korvel::EntityManager> const& em,
                                                        Kiv::String8 description, Kiv::Name const& name,
                                                        Kiv::String8 const& card,
                                                        Kiv::String8 const& recommendedAction);

}  // namespace Hardware::Ucd9012::Railmarshal
