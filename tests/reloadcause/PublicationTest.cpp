// The final reload cause turned into the platform's reset cause: name,
// description with the card, recommended action, and the origin changes.
#include <gtest/gtest.h>

#include <optional>

#include "Kiv/Clock.h"
#include "Kiv/EventLoop.h"
#include "Kiv/Trace.h"
#include "Korvel/Database.h"
#include "Railmarshal/RailmarshalStateMachine.h"
#include "Railmarshal/ReloadCausePublisher.h"
#include "ResetCauseSm/ResetCauseMounter.h"

namespace RM = Hardware::Ucd9012::Railmarshal;
using Hardware::Ucd9012::ReloadCauses;

namespace {

// Starts with the newline, so twoLines can append it directly to the first sentence.
constexpr char kSecondLine[] = "\nIf the problem persists, contact your customer support representative.";

// A top-level state machine with no controllers, and so its publisher.
struct Agent {
  // The member initialisers below run before this body, so the state machine already exists when
  // the database and the captured trace are emptied. Whatever its construction traced is therefore
  // not seen by the tests.
  Agent() {
    Korvel::database().clear();
    Kiv::traceCaptureIs(true);
    Kiv::traceLevelIs(8);
    Kiv::traceLinesClear();
  }
  ~Agent() { Korvel::database().clear(); }
  Kiv::Ptr<Hardware::Ucd9012::Config> cfg = Kiv::make<Hardware::Ucd9012::Config>(Kiv::Name("config"));
  Kiv::Ptr<Hardware::Ucd9012::Status> status = Kiv::make<Hardware::Ucd9012::Status>(Kiv::Name("status"));
  Kiv::Ptr<Korvel::EntityManager> em = Kiv::make<Korvel::EntityManager>(Kiv::Name("test"));
  // Members are initialised in declaration order, so cfg, status and em must stay above this line,
  // and publisher, which is read out of sm, below it.
  Kiv::Ptr<RM::RailmarshalStateMachine> sm =
      RM::RailmarshalStateMachine::RailmarshalStateMachineIs(cfg, status, em, nullptr, true, nullptr);
  RM::ReloadCausePublisher& publisher = *sm->reloadCausePublisher();

  // Null until a first cause has been published, because the state machine holds no mounter before
  // that.
  Kiv::Ptr<ResetCauseSm::ResetCause> published() const {
    auto const& m = sm->resetCauseMounter();
    return m ? m->resetCause() : nullptr;
  }
};

// One row: the origin and info set before the cause, then what must be found afterwards. With a
// null name the description and action are not looked at.
struct Publication {
  unsigned value;
  char const* originBefore;
  char const* info;
  char const* originAfter;
  char const* name;  // null: nothing published
  char const* description;
  std::string action;  // for the watchdog routine: its flag
};

// The comparison is exact, so the space that ends the first sentence of the overTemp rows, just
// before the newline, is part of the expected text.
std::string twoLines(char const* first) { return std::string(first) + kSecondLine; }

// The card suffix follows the origin after the change, not the one before: 10 turns "x" into
// "upper" and the text ends "on the upper card", while 19 to 21 empty "lower" and the suffix
// disappears. Value 12 puts the info into the description, so an empty info leaves "failure on "
// with its trailing space. Values 22 and 4000000000 stand for numbers beyond the specific ones and
// come out as a watchdog with the flag "false"; only 3 and 21 carry "true".
std::vector<Publication> const kPublications = {
    {0, "x", "", "x", "watchdog", "The system rebooted due to a watchdog timeout on the x card", "false"},
    {1, "x", "", "x", nullptr, "", ""},
    {2, "lower", "", "lower", "powerLoss", "The system rebooted due to a Power Loss on the lower card",
     "No action necessary."},
    {3, "", "", "", "watchdog", "The system rebooted due to a watchdog timeout", "true"},
    {4, "", "", "", nullptr, "", ""},
    {5, "", "", "", nullptr, "", ""},
    {6, "", "", "", "overTemp", "Software shut down the system due to critical system temperature",
     twoLines("Software detected that the switch started overheating and hence turned off POS12V causing the "
              "switch to restart. ")},
    {7, "", "", "", "jfdSeuError", "The system rebooted due to an SEU error on the Jfd",
     twoLines("Software detected that the switch rebooted due to an SEU error on the Jfd.")},
    {8, "", "", "", "dpmSeuError", "The system rebooted due to an SEU error on the Dpm",
     twoLines("The system rebooted due to an SEU error on the Dpm.")},
    {9, "", "", "", "cpldSeuError", "The system rebooted due to an SEU error on the Cpld",
     twoLines("Software detected that the switch rebooted due to an SEU error on the Cpld.")},
    {10, "x", "", "upper", "dpmSeuError", "The system rebooted due to an SEU error on the Dpm on the upper card",
     twoLines("The system rebooted due to an SEU error on the Dpm.")},
    {11, "x", "", "upper", "jfdSeuError", "The system rebooted due to an SEU error on the Jfd on the upper card",
     twoLines("Software detected that the switch rebooted due to an SEU error on the Jfd.")},
    {12, "", "Rail#3", "", "internalRail", "The system rebooted due to an internal rail failure on Rail#3",
     twoLines("Software detected that the switch rebooted due to an internal rail failure.")},
    {12, "", "", "", "internalRail", "The system rebooted due to an internal rail failure on ",
     twoLines("Software detected that the switch rebooted due to an internal rail failure.")},
    {12, "lower", "Rail#0 Fault Type:0x0", "lower", "internalRail",
     "The system rebooted due to an internal rail failure on Rail#0 Fault Type:0x0 on the lower card",
     twoLines("Software detected that the switch rebooted due to an internal rail failure.")},
    {13, "", "", "", "plxError", "The system rebooted due to a PLX fatal error",
     twoLines("The system rebooted due to a PLX fatal error.")},
    {14, "", "", "", "fansMissing", "The system rebooted as fans were not detected",
     twoLines("The system rebooted as fans were not detected.")},
    {15, "", "", "", "watchdog", "The system rebooted due to a watchdog timeout", "false"},
    {16, "", "", "", "watchdog", "The system rebooted due to a watchdog timeout", "false"},
    {17, "", "", "", "watchdog", "The system rebooted due to a watchdog timeout", "false"},
    {18, "x", "", "lower", "jfdSeuError", "The system rebooted due to an SEU error on the Jfd on the lower card",
     twoLines("Software detected that the switch rebooted due to an SEU error on the Jfd.")},
    {19, "lower", "", "", "powerLoss", "The system rebooted due to a Power Loss", "No action necessary."},
    {20, "lower", "", "", "overTemp", "Software shut down the system due to critical system temperature",
     twoLines("Software detected that the switch started overheating and hence turned off POS12V causing the "
              "switch to restart. ")},
    {21, "lower", "", "", "watchdog", "The system rebooted due to a watchdog timeout", "true"},
    {22, "y", "", "y", "watchdog", "The system rebooted due to a watchdog timeout on the y card", "false"},
    {4000000000u, "", "", "", "watchdog", "The system rebooted due to a watchdog timeout", "false"},
};

TEST(Publication, EveryReloadCauseValue) {
  for (auto const& p : kPublications) {
    SCOPED_TRACE(::testing::Message() << "reload cause " << p.value << ", origin '" << p.originBefore << "'");
    // A fresh agent for each row, so that neither the origin nor a mounted cause carries over from
    // the row before.
    Agent a;
    // Only a change publishes, and the publisher starts at 0: step off it with a
    // value that publishes nothing.
    a.publisher.reloadCauseStringIs(ReloadCauses(p.value == 1 ? 4 : 1));
    // Stepping off 0 may trace a cause as well; clearing here means the line found below comes
    // from the row's own value.
    Kiv::traceLinesClear();
    // Origin and info go in before the cause, because setting the cause is what publishes and the
    // description is built from both.
    a.publisher.reloadOriginIs(p.originBefore);
    a.publisher.reloadInfoIs(p.info);
    a.publisher.reloadCauseStringIs(ReloadCauses(p.value));
    EXPECT_EQ(a.publisher.reloadOrigin(), p.originAfter);
    bool traced = false;
    // Checked ahead of the null-name exit, since a cause that publishes nothing is still traced.
    for (auto const& l : Kiv::traceLines()) traced = traced || l.text.find("Reload Cause is: ") != std::string::npos;
    EXPECT_TRUE(traced);
    auto cause = a.published();
    if (!p.name) {
      EXPECT_FALSE(cause);
      continue;
    }
    // A failed ASSERT returns from the whole test, so the remaining rows are not run; it guards
    // the dereferences below.
    ASSERT_TRUE(cause);
    EXPECT_EQ(cause->name(), p.name);
    EXPECT_EQ(cause->description(), p.description);
    // The reset cause is mounted where the platform looks for it.
    EXPECT_EQ(Korvel::database().entity(ResetCauseSm::ResetCauseMounter::pathOf(p.name)), cause);
    // The watchdog carries its flag in the detail, while the other causes carry text in the
    // recommended action.
    if (std::string(p.name) == "watchdog")
      EXPECT_EQ(cause->detail(), p.action);
    else
      EXPECT_EQ(cause->recommendedAction(), p.action);
  }
}

TEST(Publication, ACauseThatPublishesNothingKeepsTheLastResetCause) {
  Agent a;
  a.publisher.reloadCauseStringIs(ReloadCauses(2));
  // The mounter's address is kept so that the loop can tell that the same object is still held,
  // not an equal one built anew.
  ResetCauseSm::ResetCauseMounter const* held = a.sm->resetCauseMounter().ptr();
  ASSERT_TRUE(held);
  // These are the values with a null name in kPublications. Going 2, 1, 4, 5 makes each one a real
  // change, so none is skipped as a repeat.
  for (unsigned v : {1u, 4u, 5u}) {
    a.publisher.reloadCauseStringIs(ReloadCauses(v));
    EXPECT_EQ(a.sm->resetCauseMounter().ptr(), held);
  }
  // A later cause replaces it, and the one before is withdrawn.
  a.publisher.reloadCauseStringIs(ReloadCauses(6));
  EXPECT_EQ(a.published()->name(), "overTemp");
  EXPECT_FALSE(Korvel::database().entity(ResetCauseSm::ResetCauseMounter::pathOf("powerLoss")));
}

// The reset cause carries the clock's time and is mounted through the agent's
// entity manager; the chosen cause and the description are traced at their levels.
TEST(Publication, TimeEntityManagerAndTraces) {
  // The two values cover both forms of publication: 6 gives a cause with a recommended action, 3 a
  // watchdog cause with a flag.
  for (unsigned value : {6u, 3u}) {
    SCOPED_TRACE(value);
    Agent a;
    // Moves the clock off its starting point, so a time that was never filled in would not pass
    // for the current one. The loop does not run again before the comparison with utcNow, which
    // can therefore be exact.
    Kiv::eventLoop().runFor(1234.5);
    a.publisher.reloadCauseStringIs(ReloadCauses(value));
    auto const& m = a.sm->resetCauseMounter();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->entityManager(), a.em);
    EXPECT_EQ(m->resetCause()->time(), Kiv::utcNow());
    // Empty until a matching line is found, so a missing trace fails the comparison instead of
    // passing as level 0.
    std::optional<int> causeLevel, descriptionLevel;
    for (auto const& l : Kiv::traceLines()) {
      // rfind with position 0 matches only at the start of the line; if several lines match, the
      // last one's level is kept.
      if (l.text.rfind("Reload Cause is: ", 0) == 0) causeLevel = l.level;
      if (l.text.rfind("reloadDescription: ", 0) == 0) descriptionLevel = l.level;
    }
    EXPECT_EQ(causeLevel, 0);
    // The level of the description's trace is asserted for the overTemp value only.
    if (value == 6) {
      EXPECT_EQ(descriptionLevel, 3);
    }
  }
}

}  // namespace
