/*
 * Runs the choice of a reload cause in a started cell agent, then checks the text forms and
 * ordering of its records. The choice tests configure controllers, start the agent, take the
 * publisher from the top-level machine and feed it entries by hand. The choice runs when the
 * number of entries, not of reports, equals the number of controllers. The record tests need no
 * agent.
 */
#include "AgentFixture.h"
#include "Hardware/Ucd9012/Config.h"
#include "Railmarshal/ReloadCausePublisher.h"
#include "ResetCauseSm/ResetCauseMounter.h"

namespace Railtest {
namespace {

using Hardware::Ucd9012::ReloadCauses;
using RM::ReloadCauseListKey;
using RM::ReloadTypeAndInfo;

// sortKey and name form the entry's key, cause and info its value, so a second report under an
// equal key replaces the first instead of adding an entry.
struct Report {
  Kiv::U32 sortKey;
  char const* name;
  unsigned cause;
  char const* info;
};

struct ChoiceCase {
  char const* what;
  int controllers;
  // Name whose entry is preferred unless its cause is none; an empty or unmatched name leaves the
  // choice to key order.
  char const* origin;
  std::vector<Report> reports;
  unsigned finalCause;
  char const* finalInfo;
};

// Serves the parameterised test and the plain ones alike; GetParam() may be called in the former
// only.
class PublisherTest : public AgentFixture, public ::testing::WithParamInterface<ChoiceCase> {
 protected:
  // The controllers are called c0, c1 and so on, while the tests report under names such as a and
  // b: their number matters to the choice, not a match of names. The publisher belongs to the
  // agent's machine, so the reference is good only while the agent lives.
  RM::ReloadCausePublisher& publisher(int controllers) {
    auto cfg = Korvel::database().newEntity<Hardware::Ucd9012::Config>(cellConfigPath(3));
    Korvel::database().newEntity<Hardware::Ucd9012::Status>(cellStatusPath(3));
    for (int i = 0; i < controllers; ++i)
      cfg->newController<Hardware::Ucd9012::Ucd9012ControllerConfig>(Kiv::Name("c" + std::to_string(i)));
    root = start("cell");
    return *root->ucd9012Sm()->reloadCausePublisher();
  }
  static void report(RM::ReloadCausePublisher& p, Report const& r) {
    p.reloadCauseListIs(ReloadCauseListKey(r.sortKey, r.name), ReloadTypeAndInfo(ReloadCauses(r.cause), r.info));
  }
  RM::Root* root = nullptr;
};

TEST_P(PublisherTest, ChoosesOnceEveryControllerHasReported) {
  auto const& c = GetParam();
  auto& p = publisher(c.controllers);
  // Set before the reports, because the report that completes the count triggers the choice, and a
  // published choice is not made again.
  p.reloadOriginIs(c.origin);
  for (auto const& r : c.reports) report(p, r);
  EXPECT_EQ(static_cast<unsigned>(p.reloadCauseString()), c.finalCause) << c.what;
  EXPECT_EQ(p.reloadInfo(), c.finalInfo) << c.what;
}

// Cause 1 counts as none and 0 as undecided. Entries are taken in key order: with keys 2 and 1
// carrying causes 6 and 7, the result is 7 although 6 arrived first. If all are none, the info is
// empty. In the last case keys 1 and 3 reach the count of 2 but yield 0, so the choice stays open;
// the third entry then exceeds the count and its cause 6 is not taken.
INSTANTIATE_TEST_SUITE_P(
    Cases, PublisherTest,
    ::testing::Values(
        ChoiceCase{"first cause other than none", 2, "", {{1, "a", 1, "ia"}, {2, "b", 6, "ib"}}, 6, "ib"},
        ChoiceCase{"origin reported none", 2, "b", {{1, "a", 7, "ia"}, {2, "b", 1, "ib"}}, 7, "ia"},
        ChoiceCase{"origin wins", 2, "b", {{1, "a", 7, "ia"}, {2, "b", 9, "ib"}}, 9, "ib"},
        ChoiceCase{
            "the first entry of the origin's name wins", 2, "b", {{1, "b", 7, "i1"}, {2, "b", 9, "i2"}}, 7, "i1"},
        ChoiceCase{"unknown origin", 2, "zz", {{1, "a", 1, ""}, {2, "b", 13, "ib"}}, 13, "ib"},
        ChoiceCase{"all none", 2, "", {{1, "a", 1, "x"}, {2, "b", 1, "y"}}, 1, ""},
        ChoiceCase{"not all reported", 3, "", {{1, "a", 6, "ia"}, {2, "b", 7, "ib"}}, 0, ""},
        ChoiceCase{"same key shares one entry", 2, "", {{1, "a", 6, "ia"}, {1, "a", 7, "ib"}}, 0, ""},
        ChoiceCase{"smaller key wins a tie of causes", 2, "", {{2, "a", 6, "late"}, {1, "b", 7, "early"}}, 7, "early"},
        ChoiceCase{"a zero cause keeps the choice open", 1, "", {{1, "a", 0, "z"}}, 0, "z"},
        ChoiceCase{"more entries than controllers never choose",
                   2,
                   "",
                   {{1, "a", 1, ""}, {3, "z", 0, ""}, {2, "b", 6, "ib"}},
                   0,
                   ""}));

// A removal runs the choice again; the count of controllers is taken as one
// byte, so 256 of them count as none.
TEST_F(PublisherTest, RemovingAnEntryChoosesAgain) {
  struct Case {
    char const* what;
    int controllers;
    std::vector<Report> reports;
    unsigned finalCause;
  };
  Case const cases[] = {
      {"back to as many entries as controllers", 2, {{1, "a", 1, ""}, {3, "z", 0, ""}, {2, "b", 6, "ib"}}, 6},
      {"256 controllers count as none", 256, {{1, "a", 6, "ia"}}, 1},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    // Both cases share one test body, so each round sets up again and drops its host at the end.
    SetUp();
    auto& p = publisher(c.controllers);
    for (auto const& r : c.reports) report(p, r);
    // Still undecided, so the cause checked below must come from the removal. In the first case
    // keys 2 and 3 remain and 2 carries 6. In the second no entry is left, which matches a count
    // of zero and gives none, 1.
    ASSERT_EQ(p.reloadCauseString(), ReloadCauses(0));
    EXPECT_EQ(p.reloadCauseListDel(ReloadCauseListKey(1, "a")),
              ReloadTypeAndInfo(ReloadCauses(c.reports[0].cause), c.reports[0].info));
    EXPECT_EQ(static_cast<unsigned>(p.reloadCauseString()), c.finalCause);
    host.reset();
  }
}

TEST_F(PublisherTest, ChoiceIsMadeOnceAndRepeatsAreIgnored) {
  auto& p = publisher(1);
  report(p, {1, "a", 2, "rail 3"});
  EXPECT_EQ(p.reloadCauseString(), ReloadCauses(2));
  Kiv::traceLinesClear();
  report(p, {1, "a", 2, "rail 3"});  // the same value: nothing runs
  EXPECT_TRUE(traces("handleReloadCauseList").empty());
  // A new value under the same key does run the handler, yet the published cause stands.
  report(p, {1, "a", 6, "x"});
  EXPECT_EQ(traces("reloadCause already published.").size(), 1u);
  EXPECT_EQ(p.reloadCauseString(), ReloadCauses(2));
  // The published reset cause stays mounted while the top-level machine holds it.
  EXPECT_TRUE(root->ucd9012Sm()->resetCauseMounter());
}

// Reading the text raises the range error with that text.
template <class T>
void expectRefused(char const* text, char const* error) {
  Kiv::String8 t = text;
  auto it = t.cbegin();
  try {
    T value(it, t.cend());
    ADD_FAILURE() << text;
  } catch (Kiv::RangeException const& e) {
    EXPECT_STREQ(e.what(), error);
  }
}

TEST(ReloadCauseRecords, TextFormsReadBack) {
  ReloadCauseListKey k(7, "upper card's");
  Kiv::String8 text = RM::valueToStrep(k);
  EXPECT_EQ(text,
            "Value('Hardware::Ucd9012::Railmarshal::ReloadCauseListKey', ** {'sortKey': 7, 'name': 'upper card\\'s'})");
  // The constructor moves the iterator past what it reads, hence the named variable and the check
  // that it stops at the end.
  auto it = text.cbegin();
  EXPECT_EQ(ReloadCauseListKey(it, text.cend()), k);
  EXPECT_EQ(it, text.cend());

  ReloadTypeAndInfo v(ReloadCauses(12), "Rail 3");
  Kiv::String8 vt = RM::valueToStrep(v);
  auto vit = vt.cbegin();
  EXPECT_EQ(ReloadTypeAndInfo(vit, vt.cend()), v);

  expectRefused<ReloadCauseListKey>("Value('Hardware::Ucd9012::Railmarshal::ReloadCauseListKey', ** {'sortKey': 7",
                                    "premature end of value type ReloadCauseListKey");
  expectRefused<ReloadCauseListKey>("Value('Hardware::Ucd9012::Railmarshal::ReloadCauseListKey', ** {'colour': 'x'})",
                                    "ReloadCauseListKey has no such attribute: colour");
  expectRefused<ReloadTypeAndInfo>("Value('Hardware::Ucd9012::Railmarshal::ReloadTypeAndInfo', ** {'info': 'x'",
                                   "premature end of value type ReloadTypeAndInfo");
  expectRefused<ReloadTypeAndInfo>("Value('Hardware::Ucd9012::Railmarshal::ReloadTypeAndInfo', ** {'rail': 'x'})",
                                   "ReloadTypeAndInfo has no such attribute: rail");
  // Blanks may stand around every separator, also in an empty attribute list.
  struct Spelling {
    char const* text;
    ReloadCauseListKey key;
  } const spellings[] = {
      {"Value('Hardware::Ucd9012::Railmarshal::ReloadCauseListKey', ** {\t })", ReloadCauseListKey(0, "")},
      {"Value( 'Hardware::Ucd9012::Railmarshal::ReloadCauseListKey' , ** { 'sortKey' : 5 , 'name' : 'x' } )",
       ReloadCauseListKey(5, "x")},
  };
  for (auto const& sp : spellings) {
    Kiv::String8 st = sp.text;
    auto sit = st.cbegin();
    EXPECT_EQ(ReloadCauseListKey(sit, st.cend()), sp.key) << sp.text;
    EXPECT_EQ(sit, st.cend()) << sp.text;
  }
  // Later entries override earlier ones; missing ones keep their default.
  Kiv::String8 t = "Value('Hardware::Ucd9012::Railmarshal::ReloadCauseListKey', ** {'sortKey': 1, 'sortKey': 2})";
  auto tit = t.cbegin();
  EXPECT_EQ(ReloadCauseListKey(tit, t.cend()), ReloadCauseListKey(2, ""));
}

TEST(ReloadCauseRecords, KeysOrderBySortKeyThenName) {
  EXPECT_LT(ReloadCauseListKey(1, "z"), ReloadCauseListKey(2, "a"));
  EXPECT_LT(ReloadCauseListKey(1, "a"), ReloadCauseListKey(1, "b"));
  EXPECT_LE(ReloadCauseListKey(1, "a"), ReloadCauseListKey(1, "a"));
  // Sort keys compare as unsigned: as a signed 32-bit number 4000000000 would be -294967296 and
  // sort first.
  EXPECT_GT(ReloadCauseListKey(4000000000u, ""), ReloadCauseListKey(1, "zzz"));
  EXPECT_GE(ReloadCauseListKey(1, "b"), ReloadCauseListKey(1, "a"));
}

}  // namespace
}  // namespace Railtest
