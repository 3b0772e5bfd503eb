// The reload-cause debug file: its columns, its one header line and how it
// treats what it finds at its path.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>

#include "Railmarshal/DebugFile.h"
#include "TempDir.h"

namespace RM = Hardware::Ucd9012::Railmarshal;
using RailmarshalTest::readFile;
using RailmarshalTest::SettingIs;
using RailmarshalTest::TempDir;

namespace {

std::string line(char const* a, char const* b, char const* c, char const* d) {
  char buf[512];
  std::snprintf(buf, sizeof buf, "%-50s %-20s %-30s %s\n", a, b, c, d);
  return buf;
}

// The process's open file descriptors.
std::ptrdiff_t openDescriptors() {
  return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator());
}

class DebugFile : public ::testing::Test {
 protected:
  TempDir dir;
  std::string path = dir.file("reloadCauseDebugFile");
  SettingIs setting{reloadCauseDebugFile, path};
};

TEST_F(DebugFile, HeaderOnceThenOneLinePerCall) {
  auto descriptors = openDescriptors();
  mode_t umaskBefore = ::umask(022);
  RM::writeDebugInfoToFile("ucd0", "2024-03-05 07:08:09", "Logged fault on rail#3", "Fault 0x41");
  ::umask(umaskBefore);
  // Made as a plain file that its owner writes and everyone reads.
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  RM::writeDebugInfoToFile("ucd1", "2024-03-05 07:08:10", "Rail Type:rail Rail#4", "0x0a 0x00 ");
  EXPECT_EQ(readFile(path), line("Card", "Read Time", "Fault Type", "Fault Buffer") +
                                line("ucd0", "2024-03-05 07:08:09", "Logged fault on rail#3", "Fault 0x41") +
                                line("ucd1", "2024-03-05 07:08:10", "Rail Type:rail Rail#4", "0x0a 0x00 "));
  // Each call closes what it opened.
  EXPECT_EQ(openDescriptors(), descriptors);
}

TEST_F(DebugFile, NonEmptyFileGetsNoHeaderAndLongValuesStayWhole) {
  { std::ofstream(path) << "earlier\n"; }
  std::string card(60, 'c');
  RM::writeDebugInfoToFile(card, "t", "f", "b");
  EXPECT_EQ(readFile(path), "earlier\n" + card + " t" + std::string(19, ' ') + " f" + std::string(29, ' ') + " b\n");
}

TEST_F(DebugFile, UnusablePathsAreSkippedSilently) {
  {
    SettingIs missingDir(reloadCauseDebugFile, dir.file("no/such/dir/file"));
    RM::writeDebugInfoToFile("ucd0", "t", "f", "b");
  }
  // A link planted at the path is not followed, and what it points at stays untouched.
  std::string target = dir.file("target");
  { std::ofstream(target) << "keep\n"; }
  ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
  RM::writeDebugInfoToFile("ucd0", "t", "f", "b");
  EXPECT_EQ(readFile(target), "keep\n");
  ::unlink(path.c_str());
  // So is a hard link to another file.
  ASSERT_EQ(::link(target.c_str(), path.c_str()), 0);
  RM::writeDebugInfoToFile("ucd0", "t", "f", "b");
  EXPECT_EQ(readFile(target), "keep\n");
  ::unlink(path.c_str());
  // A FIFO would block the agent: it is refused as well.
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  RM::writeDebugInfoToFile("ucd0", "t", "f", "b");
  // Also when a reader holds it open: nothing but a plain file is written.
  int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  RM::writeDebugInfoToFile("ucd0", "t", "f", "b");
  char byte;
  EXPECT_LE(::read(reader, &byte, 1), 0);
  ::close(reader);
  ::unlink(path.c_str());
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(Timestamp, LocalTimeToTheSecond) {
  setenv("TZ", "UTC", 1);
  tzset();
  time_t before = time(nullptr);
  Kiv::String8 stamp = RM::getTimestamp();
  // "YYYY-MM-DD hh:mm:ss": digits everywhere but at the separators.
  ASSERT_EQ(stamp.size(), 19u) << stamp;
  for (std::size_t i = 0; i < stamp.size(); ++i) {
    char expected = i == 4 || i == 7 ? '-' : i == 10 ? ' ' : i == 13 || i == 16 ? ':' : '0';
    if (expected == '0')
      EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(stamp[i]))) << stamp;
    else
      EXPECT_EQ(stamp[i], expected) << stamp;
  }
  struct tm t {};
  ASSERT_NE(strptime(stamp.c_str(), "%Y-%m-%d %H:%M:%S", &t), nullptr);
  time_t read = timegm(&t);
  EXPECT_GE(read, before);
  EXPECT_LE(read, before + 2);
}

// Restores the time zone of the process when it goes.
class TimeZoneIs {
 public:
  explicit TimeZoneIs(char const* zone) {
    if (char const* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~TimeZoneIs() {
    if (old_)
      setenv("TZ", old_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

// In a zone 5 h 45 min east of UTC the stamp is that far ahead of UTC.
TEST(Timestamp, TakesTheLocalZone) {
  TimeZoneIs zone("XYZ-05:45");
  time_t before = time(nullptr);
  Kiv::String8 stamp = RM::getTimestamp();
  struct tm t {};
  ASSERT_NE(strptime(stamp.c_str(), "%Y-%m-%d %H:%M:%S", &t), nullptr) << stamp;
  time_t read = timegm(&t);
  EXPECT_GE(read, before + 20700);
  EXPECT_LE(read, before + 20700 + 2);
}

}  // namespace
