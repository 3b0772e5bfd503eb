/*
 * Builds small entity graphs, dumps them with Korvel::dumpJson and compares the parsed result with
 * JSON written out by hand. DumpRail and DumpBoard supply plain values, pointers and collections,
 * enough to produce references between published entities, inline copies of unpublished ones, and
 * cycles. The text cases send one description through the dump and back, with readBack playing the
 * part of a consumer. The tests share the process-wide database, so each clears it before it
 * starts and again at the end.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Kiv/EventLoop.h"
#include "Korvel/Database.h"
#include "Korvel/Dump.h"

namespace {

using Json = nlohmann::ordered_json;

class DumpRail : public Kiv::Entity {
// limit defaults to infinity, which JSON numbers cannot express, so the dump writes it as the
// string "inf". parent takes any Kiv::Entity, which lets a rail point back at its board and close
// a cycle.
#define DUMP_RAIL_ATTRS(X)                             \
  X(VALUE, double, voltage, Voltage, 0.0)              \
  X(VALUE, Kiv::String8, description, Description, "") \
  X(VALUE, double, limit, Limit, Kiv::kInfinity)       \
  X(PTR, Kiv::Entity, parent, Parent, 0)
  KIV_ENTITY(DumpRail, Kiv::Entity, "Test::DumpRail", DUMP_RAIL_ATTRS)
 public:
  explicit DumpRail(Kiv::Name const& n) : Kiv::Entity(n) {}
};

class DumpBoard : public Kiv::Entity {
#define DUMP_BOARD_ATTRS(X)                \
  X(VALUE, bool, ready, Ready, false)      \
  X(VALUE, Kiv::U16, slot, Slot, 0)        \
  X(PTR, DumpRail, main, Main, 0)          \
  X(PTR, DumpBoard, peer, Peer, 0)         \
  X(COLL, DumpRail, rail, Rail, Kiv::Name) \
  X(VCOLL, Kiv::U8, code, Code, Kiv::U8)
  KIV_ENTITY(DumpBoard, Kiv::Entity, "Test::DumpBoard", DUMP_BOARD_ATTRS)
 public:
  explicit DumpBoard(Kiv::Name const& n) : Kiv::Entity(n) {}
};

// The rail and code collections are left out because the dump omits a collection with no elements,
// while a null pointer is written as null.
Json defaultBoard(char const* name) {
  return {{"type", "Test::DumpBoard"},
          {"name", name},
          {"attributes", {{"ready", false}, {"slot", 0}, {"main", nullptr}, {"peer", nullptr}}}};
}

TEST(Dump, PublishedEntitiesByPathWithReferencesAndChildren) {
  auto& db = Korvel::database();
  db.clear();
  auto a = db.newEntity<DumpBoard>("boards/a");
  auto b = db.newEntity<DumpBoard>("boards/b");
  a->readyIs(true);
  a->slotIs(3);
  a->peerIs(b);
  a->codeIs(1, 7);
  auto r1 = a->newRail("r1");
  r1->voltageIs(1.25);
  r1->descriptionIs("say \"hi\"");
  r1->parentIs(a);
  // An unpublished rail, written inline, whose board points back at it.
  auto main = Kiv::make<DumpRail>(Kiv::Name("main"));
  auto loose = Kiv::make<DumpBoard>(Kiv::Name("loose"));
  main->parentIs(loose);
  loose->mainIs(main);
  // The dump now goes from a to main, inline, then to loose, inline, and from there to main again.
  // main is still being written at that point, so it appears as "$cycle" with its name instead of
  // recursing for ever.
  a->mainIs(main);

  Json r1Json = {
      {"type", "Test::DumpRail"},
      {"name", "r1"},
      {"attributes",
       {{"voltage", 1.25}, {"description", "say \"hi\""}, {"limit", "inf"}, {"parent", {{"$ref", "boards/a"}}}}}};
  Json looseJson = defaultBoard("loose");
  looseJson["attributes"]["main"] = {{"$cycle", "main"}};
  // The JSON library compares integers and floating-point numbers by value, so 0 here matches a
  // voltage of 0.0.
  Json mainJson = {{"type", "Test::DumpRail"},
                   {"name", "main"},
                   {"attributes", {{"voltage", 0}, {"description", ""}, {"limit", "inf"}, {"parent", looseJson}}}};
  Json aJson = {{"type", "Test::DumpBoard"},
                {"name", "a"},
                {"attributes",
                 {{"ready", true},
                  {"slot", 3},
                  {"main", mainJson},
                  {"peer", {{"$ref", "boards/b"}}},
                  {"rail", {{"r1", r1Json}}},
                  {"code", {{"1", 7}}}}}};
  // ordered_json keeps members in sequence and compares them in sequence, so this also fixes the
  // order in which attributes and paths are written.
  Json expected = {{"boards/a", aJson}, {"boards/b", defaultBoard("b")}};

  EXPECT_EQ(Json::parse(Korvel::dumpJson()), expected);
  // A negative indent puts the whole dump on one line.
  EXPECT_EQ(Korvel::dumpJson(-1).find('\n'), std::string::npos);

  // Break the cycles the test made, then leave the database empty.
  loose->mainIs(nullptr);
  r1->parentIs(nullptr);
  db.clear();
  EXPECT_EQ(Korvel::dumpJson(-1), "{}");
}

// Text that is not UTF-8 (bytes a chip answered) is written in a form that
// reads back to the same bytes; UTF-8 text, backslashes and all, stays a
// plain string, so the two never meet.
struct TextCase {
  char const* what;
  std::string text;
  Json written;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in TextCase's namespace. It
// prints the case name in place of the raw bytes.
void PrintTo(TextCase const& c, std::ostream* os) { *os << c.what; }

// What a reader of the dump makes of a text value.
std::string readBack(Json const& v) {
  if (v.is_string()) return v.get<std::string>();
  std::string in = v.at("$bytes").get<std::string>(), out;
  // In a "$bytes" text a doubled backslash stands for one backslash, and \x with two hex digits
  // for one byte. The text a\\xFF\xFE thus reads as a, a backslash, the letters xFF and the byte
  // FE. at() throws if the text ends in a lone backslash.
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '\\') {
      out += in[i];
    } else if (in.at(++i) == 'x') {
      out += static_cast<char>(std::stoi(in.substr(i + 1, 2), nullptr, 16));
      // i stands on the x; this moves it to the second digit, and the loop's own step goes past
      // it.
      i += 2;
    } else {
      out += in[i];
    }
  }
  return out;
}

class DumpText : public testing::TestWithParam<TextCase> {};

TEST_P(DumpText, ReadsBackToTheSameBytes) {
  auto const& c = GetParam();
  auto& db = Korvel::database();
  db.clear();
  db.newEntity<DumpRail>("rails/r")->descriptionIs(c.text);
  Json value = Json::parse(Korvel::dumpJson())["rails/r"]["attributes"]["description"];
  // Both checks are needed: the first fixes the written form, the second shows that no byte is
  // lost in it.
  EXPECT_EQ(value, c.written);
  EXPECT_EQ(readBack(value), c.text);
  db.clear();
}

// The double braces make an object with one member; single braces would make an array of two
// strings.
Json bytes(char const* escaped) { return {{"$bytes", escaped}}; }

// Some cases sit on the edges of UTF-8: F4 8F BF BF is U+10FFFF and stays plain, F4 90 80 80 would
// be U+110000 and is escaped. A C++ \x escape takes in all hex digits that follow it, so the
// letter after one, like the N in "S\xFFN", must not be a hex digit. The text with a NUL needs its
// length given, or it would end after the a.
INSTANTIATE_TEST_SUITE_P(
    Dump, DumpText,
    testing::Values(TextCase{"Ascii", "SIM000000001", "SIM000000001"},
                    TextCase{"Utf8WithBackslash", "caf\xC3\xA9 \\xFF \xF0\x9F\x98\x80",
                             "caf\xC3\xA9 \\xFF \xF0\x9F\x98\x80"},
                    TextCase{"NulAndControl", std::string("a\0\b", 3), std::string("a\0\b", 3)},
                    TextCase{"ErasedByte", "S\xFFN", bytes("S\\xFFN")},
                    TextCase{"AllErased", "\xFF\xFF", bytes("\\xFF\\xFF")},
                    TextCase{"BackslashBesideAByte", "a\\xFF\xFE", bytes("a\\\\xFF\\xFE")},
                    TextCase{"CutSequence", "\xC3\xA9\xC3", bytes("\xC3\xA9\\xC3")},
                    TextCase{"LoneContinuation", "\x80z", bytes("\\x80z")},
                    TextCase{"Overlong", "\xC0\xAF\xE0\x80\xAF", bytes("\\xC0\\xAF\\xE0\\x80\\xAF")},
                    TextCase{"Surrogate", "\xED\xA0\x80", bytes("\\xED\\xA0\\x80")},
                    TextCase{"AboveTheLastCodePoint", "\xF4\x90\x80\x80", bytes("\\xF4\\x90\\x80\\x80")},
                    TextCase{"LastCodePoint", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"}),
    [](auto const& info) { return std::string(info.param.what); });

// An unpublished entity is a cycle only while it is being written: reached
// again from elsewhere, it is written there in full too.
TEST(Dump, AnUnpublishedEntityReachedTwiceIsWrittenAtEachPlace) {
  auto& db = Korvel::database();
  db.clear();
  auto a = db.newEntity<DumpBoard>("boards/a");
  auto b = db.newEntity<DumpBoard>("boards/b");
  auto shared = Kiv::make<DumpRail>(Kiv::Name("shared"));
  shared->voltageIs(3.3);
  a->mainIs(shared);
  b->mainIs(shared);
  Json sharedJson = {{"type", "Test::DumpRail"},
                     {"name", "shared"},
                     {"attributes", {{"voltage", 3.3}, {"description", ""}, {"limit", "inf"}, {"parent", nullptr}}}};
  // Board a is finished before b is begun, so shared is no longer being written when b reaches it
  // and no "$cycle" appears.
  auto dump = Json::parse(Korvel::dumpJson());
  EXPECT_EQ(dump["boards/a"]["attributes"]["main"], sharedJson);
  EXPECT_EQ(dump["boards/b"]["attributes"]["main"], sharedJson);
  db.clear();
}

}  // namespace
