// The board-file reader's JSON: what a string's escapes and bytes become, and
// the texts it refuses. Names and descriptions in a board file reach the
// configuration as they are decoded here.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "BoardFileJson.h"

namespace RailmarshalTest::BoardReading {
namespace {

// One row of the decoding table. The json field is a whole document, outer quotes included, and
// decoded is the expected bytes. Both are built from C strings, so a row cannot hold a zero byte.
struct Text {
  char const* what;
  std::string json;
  std::string decoded;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its raw
// bytes.
void PrintTo(Text const& t, std::ostream* os) { *os << t.what; }

class DecodedString : public ::testing::TestWithParam<Text> {};

TEST_P(DecodedString, IsTheTextTheEscapesAndBytesStandFor) {
  auto const& c = GetParam();
  Json j = parseJson(c.json, "board.json");
  // Stops here for a value of another type, so that the text is asked only of a string.
  ASSERT_TRUE(j.is_string()) << c.json;
  EXPECT_EQ(j.get<std::string>(), c.decoded);
}

// The escape rows take the first and last code point of a UTF-8 length where they can. In the
// pair, D83D DE00 is 0x10000 + (0x3D << 10) + 0x200 = U+1F600, hence F0 9F 98 80.
INSTANTIATE_TEST_SUITE_P(
    Table, DecodedString,
    ::testing::Values(Text{"SimpleEscapes", R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
                      Text{"OneByte", R"("a\u0041\u007f")", "aA\x7F"},
                      Text{"TwoBytes", R"("\u0080\u00e9\u07FF")", "\xC2\x80\xC3\xA9\xDF\xBF"},
                      Text{"ThreeBytes", R"("\u0800\u20AC\uFFFF")", "\xE0\xA0\x80\xE2\x82\xAC\xEF\xBF\xBF"},
                      Text{"SurrogatePair", R"("\uD83D\uDE00\uDBFF\uDFFF")", "\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
                      Text{"Utf8PassesAsItIs", "\"\xC3\xA9\xE2\x82\xAC\xED\x9F\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF\"",
                           "\xC3\xA9\xE2\x82\xAC\xED\x9F\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
                      Text{"ByteOrderMarkSkipped", "\xEF\xBB\xBF\"x\"", "x"}),
    [](auto const& info) { return info.param.what; });

struct Refused {
  char const* what;
  std::string json;
  std::string message;  // the error must contain this
};

void PrintTo(Refused const& r, std::ostream* os) { *os << r.what; }

class RefusedString : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedString, NamesWhatWasExpected) {
  auto const& c = GetParam();
  try {
    parseJson(c.json, "board.json");
    // Reached only when the parser returns, so an accepted text fails the test.
    FAIL() << "accepted: " << c.json;
  } catch (BoardFileError const& e) {
    std::string m = e.what();
    // Searching backwards from position 0 can match only at the start, so this is a test for a
    // prefix.
    EXPECT_EQ(m.rfind("board.json: ", 0), 0u) << m;
    EXPECT_NE(m.find(c.message), std::string::npos) << m;
  }
}

// The overlong rows spell a code point in more bytes than it needs: E0 9F BF would be U+07FF,
// which fits in two. F4 90 80 80 would be U+110000, one past the last code point. CutShort ends
// right after a lead byte, without even the closing quote.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedString,
    ::testing::Values(Refused{"UnknownEscape", R"("\x41")", "expected an escape"},
                      Refused{"ShortHex", R"("\u12G4")", "expected 4 hex digits after \\u"},
                      Refused{"LoneLowSurrogate", R"("\uDC00")", "expected a high surrogate before the low one"},
                      Refused{"HighSurrogateAlone", R"("\uD800x")", "expected \\u and a low surrogate"},
                      Refused{"HighSurrogateThenNotLow", R"("\uD800\u0041")",
                              "expected a low surrogate after the high one"},
                      Refused{"OverlongTwoBytes", "\"\xC0\x80\"", "expected a text in UTF-8"},
                      Refused{"OverlongThreeBytes", "\"\xE0\x9F\xBF\"", "expected a text in UTF-8"},
                      Refused{"SurrogateInUtf8", "\"\xED\xA0\x80\"", "expected a text in UTF-8"},
                      Refused{"OverlongFourBytes", "\"\xF0\x8F\xBF\xBF\"", "expected a text in UTF-8"},
                      Refused{"BeyondU10FFFF", "\"\xF4\x90\x80\x80\"", "expected a text in UTF-8"},
                      Refused{"LeadPastF4", "\"\xF5\x80\x80\x80\"", "expected a text in UTF-8"},
                      Refused{"BadContinuation", "\"\xE2\x82\x41\"", "expected a text in UTF-8"},
                      Refused{"CutShort", "\"\xC3", "expected a text in UTF-8"}),
    [](auto const& info) { return info.param.what; });

}  // namespace
}  // namespace RailmarshalTest::BoardReading
