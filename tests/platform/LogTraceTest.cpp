#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iomanip>
#include <memory>
#include <sstream>

#include "Glintlog/Glintlog.h"
#include "Kiv/Log.h"
#include "Kiv/Trace.h"

namespace {

TEST(LogHandle, FormatsTypedArgumentsAndRecords) {
  Kiv::LogHandle h("TEST_BAD_VOLTAGE", 3, "On %s voltage %f on %s (Rail%u) status %x.", "expl",
                   Kiv::CallSupportIfPersists, 0.0, 1.0, 0);
  Kiv::logRecordsClear();
  // The argument "VDD %s" comes out as it is: arguments are not read as format text. %f gives six
  // decimals, and %x turns 255 into ff.
  Kiv::logMessage(h, Kiv::Name("ucd1"), 0.85, Kiv::String8("VDD %s"), Kiv::U32(3), Kiv::U32(255));
  ASSERT_EQ(Kiv::logRecords().size(), 1u);
  EXPECT_EQ(Kiv::logRecords()[0].text, "On ucd1 voltage 0.850000 on VDD %s (Rail3) status ff.");
  EXPECT_EQ(Kiv::logRecords()[0].severity, 3);
  EXPECT_EQ(Kiv::logHandle("TEST_BAD_VOLTAGE"), &h);
}

// Each printf conversion takes the next argument, formatted by the conversion
// when the argument's type fits it, and shown as its plain text when not.
TEST(LogHandle, ConversionsFormatTheArgumentsTheyFit) {
  struct Case {
    char const* format;
    std::vector<Kiv::LogArg> args;
    char const* text;
  };
  using I = std::int64_t;
  using U = std::uint64_t;
  Case const cases[] = {
      {"100%% sure of %s", {"x"}, "100% sure of x"},
      {"at 100%%", {}, "at 100%"},
      {"%5.2f|%e|%g", {3.14159, 1500.0, 0.5}, " 3.14|1.500000e+03|0.5"},
      {"%+d %03i %4u", {I(7), I(7), U(42)}, "+7 007   42"},
      {"%d", {I(-5)}, "-5"},
      {"%x %X %lu %08x", {U(255), U(255), U(42), U(0xBEEF)}, "ff FF 42 0000beef"},
      {"%4u and %+d and %f", {2.5, "x", "abc"}, "2.500000 and x and abc"},
      {"%s and %s", {"a"}, "a and "},
      {"50%", {"x"}, "50"},
  };
  for (auto const& k : cases) {
    Kiv::LogHandle h("TEST_FORMAT", 3, k.format, "", "", 0.0, 1.0, 0);
    Kiv::logRecordsClear();
    h.log(0, k.args);
    ASSERT_EQ(Kiv::logRecords().size(), 1u) << k.format;
    EXPECT_EQ(Kiv::logRecords()[0].text, k.text) << k.format;
  }
}

TEST(LogHandle, PolicyKeyFollowsLeadingArguments) {
  // The final 1 makes the first argument alone form the key, so ("a", "x") and ("a", "y") share a
  // key while ("b", "x") gets another.
  Kiv::LogHandle h("TEST_KEYED", 3, "%s %s", "", "", 0.0, 1.0, 1);
  std::vector<std::uint64_t> keys;
  Kiv::logPolicyIs([&](Kiv::LogHandle const&, std::uint64_t k) {
    keys.push_back(k);
    // Returning false suppresses the record, which is why the log is still empty after three
    // messages.
    return false;
  });
  Kiv::logRecordsClear();
  Kiv::logMessage(h, "a", "x");
  Kiv::logMessage(h, "a", "y");
  Kiv::logMessage(h, "b", "x");
  // The policy refers to the local `keys`, so it must be removed before the test ends. That
  // happens ahead of the ASSERT, which can leave the function early.
  Kiv::logPolicyIs(nullptr);
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0], keys[1]);
  EXPECT_NE(keys[0], keys[2]);
  EXPECT_TRUE(Kiv::logRecords().empty());
}

// A handle is found by its name while it lives; of two of one name the later
// is found, and the earlier one going leaves it so.
TEST(TraceHandle, FoundByNameWhileItLives) {
  {
    Kiv::TraceHandle t("TestGone", false);
    EXPECT_EQ(Kiv::traceHandle("TestGone"), &t);
  }
  EXPECT_EQ(Kiv::traceHandle("TestGone"), nullptr);
  auto first = std::make_unique<Kiv::TraceHandle>("TestTwice", false);
  Kiv::TraceHandle second("TestTwice", false);
  first.reset();
  EXPECT_EQ(Kiv::traceHandle("TestTwice"), &second);
}

// Each line reaches the trace file as it is written, so a reader of the file
// sees it while the process runs.
TEST(TraceHandle, EachLineReachesTheOutputFileAtOnce) {
  std::string dir = (std::filesystem::temp_directory_path() / "trace-XXXXXX").string();
  ASSERT_TRUE(::mkdtemp(dir.data()));
  std::string path = dir + "/trace.txt";
  Kiv::TraceHandle t("TestFile", false);
  Kiv::traceOutputIs(path);
  t.trace(0, "TestFile", 1, "", "first line");
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  Kiv::traceOutputIs("");
  std::filesystem::remove_all(dir);
  EXPECT_NE(text.str().find("TestFile 0 first line\n"), std::string::npos) << text.str();
}

TEST(TraceHandle, LevelsAndNumberForm) {
  Kiv::TraceHandle t("TestTrace", false);
  Kiv::traceCaptureIs(true);
  Kiv::traceLinesClear();
  t.levelIs(5);
  // A line is kept when its level is at most the handle's, so 5 passes and 6 does not. Twelve
  // significant digits hide the rounding error in 0.1 + 0.2.
  KIV_TRACE(t, 5, "Src", "value " << 1.0 << " " << 0.1 + 0.2 << " " << 2.5);
  KIV_TRACE(t, 6, "Src", "hidden");
  ASSERT_EQ(Kiv::traceLines().size(), 1u);
  EXPECT_EQ(Kiv::traceLines()[0].text, "value 1 0.3 2.5");
  EXPECT_EQ(Kiv::traceHandle("TestTrace"), &t);
  Kiv::traceCaptureIs(false);
}

// Each line starts from an empty stream in the first format, whatever the line
// before did to its stream, and a line's expression may trace a line itself.
TEST(TraceHandle, EachLineStartsAfresh) {
  Kiv::TraceHandle t("TestTrace", false);
  Kiv::traceCaptureIs(true);
  Kiv::traceLinesClear();
  t.levelIs(5);
  // Called while the outer line is still being put together. The inner line is finished first and
  // so comes first in the list, and the outer text must come through intact.
  auto inner = [&t] {
    KIV_TRACE(t, 5, "Src", "inner " << 7);
    return "x";
  };
  // Leaves base, fill and precision changed. 0xff already fills the width of 4, so no zeros are
  // added; the next line must again print 255 and 2.5.
  KIV_TRACE(t, 5, "Src",
            std::hex << std::showbase << std::setfill('0') << std::setw(4) << 255 << std::fixed << std::setprecision(2)
                     << " " << 2.5);
  KIV_TRACE(t, 5, "Src", "outer " << inner() << " " << 255 << " " << 2.5 << " " << 1.0 / 3);
  std::vector<std::string> texts;
  for (auto const& l : Kiv::traceLines()) texts.push_back(l.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"0xff 2.50", "inner 7", "outer x 255 2.5 0.333333333333"}));
  Kiv::traceCaptureIs(false);
}

TEST(Glintlog, RecordsRenderTheirDescriptor) {
  Glintlog::SizeSpec sizes{{8, 8, 8, 8, 8, 8, 8, 8, 8, 8}};
  Glintlog::initialize("agent.glg", sizes, nullptr, 0, 80);
  ASSERT_NE(Glintlog::theTraceFile, nullptr);
  Glintlog::MsgDesc d(Glintlog::theTraceFile, "Railmarshal", 10);
  d.formatString().put("p");
  d.formatString().put("p");
  d << Glintlog::Varg() << ": state has changed to " << Glintlog::Varg();
  int id = d.finish();
  auto* ring = Glintlog::theTraceFile->ringBuf();
  ring->startMsg(Glintlog::theTraceFile, id);
  Glintlog::put(ring, "ucd1");
  Glintlog::put(ring, "running");
  ring->endMsg();
  // A message ends once: what comes after its end belongs to no record.
  ring->endMsg();
  Glintlog::put(ring, "stray");
  auto recs = ring->records();
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].text, "ucd1: state has changed to running");
  EXPECT_EQ(recs[0].args, (std::vector<std::string>{"ucd1", "running"}));
  // A number no descriptor has renders nothing.
  EXPECT_EQ(Glintlog::theTraceFile->render(0, {"x"}), "");
  EXPECT_EQ(Glintlog::theTraceFile->render(id + 1, {"x"}), "");
  Glintlog::shutdown();
  EXPECT_EQ(Glintlog::theTraceFile, nullptr);
}

// A reader that asks for what is new keeps up however often the ring wraps,
// and loses only what was overwritten before it looked.
TEST(Glintlog, RingNumbersRecordsForReadersThatAskWhatIsNew) {
  // Holds three records. Numbering starts at 0 and goes on through wraps; nextSeq() is the number
  // that the next record will get, and recordsSince(n) returns the kept records numbered n and up.
  Glintlog::RingBuf ring(3);
  auto write = [&ring](std::string const& arg) {
    ring.startMsg(nullptr, 1);
    ring.putArg(arg);
    ring.endMsg();
  };
  auto firstArgs = [](std::vector<Glintlog::Record> const& records) {
    std::string out;
    for (auto const& r : records) out += r.args.at(0);
    return out;
  };
  EXPECT_EQ(ring.nextSeq(), 0u);
  EXPECT_TRUE(ring.recordsSince(0).empty());
  for (char const* a : {"a", "b"}) write(a);
  EXPECT_EQ(firstArgs(ring.recordsSince(0)), "ab");
  EXPECT_EQ(firstArgs(ring.recordsSince(1)), "b");
  std::uint64_t seen = ring.nextSeq();
  EXPECT_EQ(seen, 2u);
  EXPECT_TRUE(ring.recordsSince(seen).empty());
  // These take numbers 2, 3 and 4 and fill all three slots. A reader that had stopped at 2 misses
  // nothing, while one asking from 0 gets what is left.
  for (char const* a : {"c", "d", "e"}) write(a);  // wraps: a and b are gone
  EXPECT_EQ(ring.nextSeq(), 5u);
  EXPECT_EQ(firstArgs(ring.recordsSince(seen)), "cde");
  EXPECT_EQ(firstArgs(ring.recordsSince(4)), "e");
  EXPECT_EQ(firstArgs(ring.recordsSince(0)), "cde");
  EXPECT_EQ(firstArgs(ring.records()), "cde");
  write("f");
  EXPECT_EQ(firstArgs(ring.records()), "def");
  EXPECT_EQ(firstArgs(ring.recordsSince(5)), "f");
}

// The smallest ring keeps the newest record.
TEST(Glintlog, ARingOfOneKeepsTheNewestRecord) {
  Glintlog::RingBuf ring(1);
  for (char const* a : {"a", "b"}) {
    ring.startMsg(nullptr, 1);
    ring.putArg(a);
    ring.endMsg();
  }
  auto records = ring.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].args, std::vector<std::string>{"b"});
  EXPECT_EQ(ring.nextSeq(), 2u);
}

}  // namespace
