// Turns the final reload cause into the platform's reset cause.
#include <cstdio>

#include "Railmarshal/RailmarshalFace.h"
#include "Railmarshal/ReloadCausePublisher.h"
#include "Kiv/Clock.h"
#include "Railmarshal/Trace.h"

namespace Hardware::Ucd9012::Railmarshal {

namespace {

// The leading newline puts this sentence on a line of its own below whichever action text it is
// appended to.
constexpr char kSecondLine[] = "\nIf the problem persists, contact your customer support representative.";

// The texts of one platform reset cause. The description is a starting point:
// publishReloadCauseToKorvel and setResetCause may append a rail and a card to it. Rows refer to
// these objects by address, so they have to live as long as the table does.
struct ResetCauseText {
  char const* name;
  char const* description;
  std::string action;
};

// The one cause whose action leaves out kSecondLine.
ResetCauseText const kPowerLoss{"powerLoss", "The system rebooted due to a Power Loss", "No action necessary."};
ResetCauseText const kOverTemp{"overTemp", "Software shut down the system due to critical system temperature",
                               std::string("Software detected that the switch started overheating and hence turned "
                                           "off POS12V causing the switch to restart. ") +
                                   kSecondLine};
ResetCauseText const kJfdSeu{
    "jfdSeuError", "The system rebooted due to an SEU error on the Jfd",
    std::string("Software detected that the switch rebooted due to an SEU error on the Jfd.") + kSecondLine};
ResetCauseText const kDpmSeu{"dpmSeuError", "The system rebooted due to an SEU error on the Dpm",
                             std::string("The system rebooted due to an SEU error on the Dpm.") + kSecondLine};
ResetCauseText const kCpldSeu{
    "cpldSeuError", "The system rebooted due to an SEU error on the Cpld",
    std::string("Software detected that the switch rebooted due to an SEU error on the Cpld.") + kSecondLine};
// Its address also serves as a marker: publishReloadCauseToKorvel compares the row's text pointer
// with it to decide whether reloadInfo_ belongs in the description. A copy of this text in another
// row would not be recognised.
ResetCauseText const kInternalRail{
    "internalRail", "The system rebooted due to an internal rail failure",
    std::string("Software detected that the switch rebooted due to an internal rail failure.") + kSecondLine};
ResetCauseText const kPlx{"plxError", "The system rebooted due to a PLX fatal error",
                          std::string("The system rebooted due to a PLX fatal error.") + kSecondLine};
ResetCauseText const kFans{"fansMissing", "The system rebooted as fans were not detected",
                           std::string("The system rebooted as fans were not detected.") + kSecondLine};

enum class Publication { nothing, resetCause, watchdog };
// What happens to the reload origin before publishing: keep leaves what the controllers reported,
// upper and lower replace it with that word, and clear empties it, so that setResetCause names no
// card.
enum class Origin { keep, upper, lower, clear };

// One table entry per cause number. The position in kRows is the number itself, so a row inserted
// in the middle would shift the meaning of those after it. The text pointer is null unless the
// publication is resetCause.
struct Row {
  Publication publication;
  ResetCauseText const* text;  // for a reset cause
  bool watchdogFlag;
  Origin origin;
};

constexpr Row watchdog(bool flag, Origin o = Origin::keep) { return {Publication::watchdog, nullptr, flag, o}; }
constexpr Row cause(ResetCauseText const& t, Origin o = Origin::keep) {
  return {Publication::resetCause, &t, false, o};
}
constexpr Row kNothing{Publication::nothing, nullptr, false, Origin::keep};

// Indexed by the reload-cause number; numbers beyond the table take the watchdog with false.
Row const kRows[] = {
    watchdog(false),                   // 0
    kNothing,                          // 1
    cause(kPowerLoss),                 // 2
    watchdog(true),                    // 3
    kNothing,                          // 4
    kNothing,                          // 5
    cause(kOverTemp),                  // 6
    cause(kJfdSeu),                    // 7
    cause(kDpmSeu),                    // 8
    cause(kCpldSeu),                   // 9
    cause(kDpmSeu, Origin::upper),     // 10
    cause(kJfdSeu, Origin::upper),     // 11
    cause(kInternalRail),              // 12
    cause(kPlx),                       // 13
    cause(kFans),                      // 14
    watchdog(false),                   // 15
    watchdog(false),                   // 16
    watchdog(false),                   // 17
    cause(kJfdSeu, Origin::lower),     // 18
    cause(kPowerLoss, Origin::clear),  // 19
    cause(kOverTemp, Origin::clear),   // 20
    watchdog(true, Origin::clear),     // 21
};

// Cause 3 yields watchdog(true), while 22, the first number past the table, yields the fallback. A
// negative value turns into a huge unsigned one in the cast and lands there too. The fallback is
// static because a reference to it is returned.
Row const& rowFor(ReloadCauses value) {
  static Row const beyond = watchdog(false);
  auto n = static_cast<std::size_t>(value);
  return n < std::size(kRows) ? kRows[n] : beyond;
}

}  // namespace

// Expects reloadCauseString_ and reloadInfo_ to be stored already, since it reads both. The origin
// is adjusted before the mounter is built because both publishing branches read reloadOrigin_. For
// cause 10 the origin becomes "upper" and the description ends in "on the Dpm on the upper card".
void ReloadCausePublisher::publishReloadCauseToKorvel() {
  RM_TRACE(6, "publishReloadCauseToKorvel");
  auto em = railmarshalStateMachine_ ? railmarshalStateMachine_->entityManager() : Kiv::Ptr<Korvel::EntityManager>();
  RM_TRACE(0, "Reload Cause is: " << reloadCauseString_);
  Row const& row = rowFor(reloadCauseString_);
  switch (row.origin) {
    case Origin::upper:
      reloadOriginIs("upper");
      break;
    case Origin::lower:
      reloadOriginIs("lower");
      break;
    case Origin::clear:
      reloadOriginIs("");
      break;
    case Origin::keep:
      break;
  }
  Kiv::Ptr<ResetCauseSm::ResetCauseMounter> mounter;
  if (row.publication == Publication::resetCause) {
    Kiv::String8 description = row.text->description;
    // The rail detail goes in here, ahead of the card that setResetCause appends.
    if (row.text == &kInternalRail) description = description + " on " + reloadInfo_;
    mounter = setResetCause(em, description, Kiv::Name(row.text->name), reloadOrigin_, row.text->action);
  } else if (row.publication == Publication::watchdog) {
    mounter = Jfd::setWatchdogResetCause(row.watchdogFlag, em, reloadOrigin_);
  } else {
    // Causes 1, 4 and 5 end here, so the state machine's current mounter stays in place.
    return;
  }
  if (railmarshalStateMachine_) railmarshalStateMachine_->resetCauseMounterIs(mounter);
}

// Builds the full description, then creates and mounts the entry. The mounter comes back already
// mounted, and the caller keeps hold of it. An empty card leaves the description as it was passed
// in.
Kiv::Ptr<ResetCauseSm::ResetCauseMounter> setResetCause(Kiv::Ptr<Korvel::EntityManager> const& em,
                                                        Kiv::String8 description, Kiv::Name const& name,
                                                        Kiv::String8 const& card,
                                                        Kiv::String8 const& recommendedAction) {
  if (!card.empty()) description = description + " on the " + card + " card";
  RM_TRACE(6, "setResetCause");
  RM_TRACE(3, "reloadDescription: " << description);
  double now = Kiv::utcNow();
  auto mounter =
      Kiv::make<ResetCauseSm::ResetCauseMounter>(name, description, now, Kiv::String8(""), recommendedAction, em);
  mounter->doMount();
  return mounter;
}

}  // namespace Hardware::Ucd9012::Railmarshal
