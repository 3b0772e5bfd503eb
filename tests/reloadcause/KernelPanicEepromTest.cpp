// The kernel-panic EEPROM record on a simulated board: the back-trace file
// with the looked-up symbols, the erase under lifted write protection, and
// the state published in the controller status.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "BoardFixture.h"

namespace RailmarshalTest {
namespace {

constexpr unsigned kEepromAddress = 0x50;

class KernelPanicEeprom : public BoardFixture {
 protected:
  KernelPanicEeprom() {
    ControllerPlan s;
    s.name = "ucd0";
    s.rails = {{1, 1.0}};
    s.kernelPanicEepromAddress = kEepromAddress;
    c = &h.addController(s);
    c->eeprom->erase();
    // The lookup answers with more than fits: the address, then the symbol text.
    std::ofstream(lookupPath) << std::string(16, '0') << std::string(200, 'S');
  }

  void expectUnsavedRecordKept(std::string const& trace);
  void run() {
    h.start();
    SimHarness::runFor(10);
  }
  std::vector<Sim::BusLogRecord> eepromWrites() const {
    std::vector<Sim::BusLogRecord> out;
    for (auto const& r : h.busLog())
      if (r.address == kEepromAddress && r.dir == Sim::Transfer::Dir::Write) out.push_back(r);
    return out;
  }
  std::size_t eepromReads() const {
    std::size_t n = 0;
    for (auto const& r : h.busLog()) n += r.address == kEepromAddress && r.dir == Sim::Transfer::Dir::Read;
    return n;
  }
  std::size_t readWriteFailures(std::string const& text) const {
    std::size_t n = 0;
    for (auto const& l : SimHarness::logs()) n += l.name == "HARDWARE_KERNEL_PANIC_EEPROM_RW_FAIL" && l.text == text;
    return n;
  }

  Controller* c = nullptr;
  std::string lookupPath = h.sandboxFile("procKsymlookup");
  std::string backTrace = h.sandboxFile("kernelPanicBackTraceFile");
};

// The answer of one lookup: the address written over the file's start, and
// the rest of the file, up to 128 bytes in all.
std::string line(char const* address) {
  return "[" + std::string(address) + "] " + address + std::string(112, 'S') + "\n";
}

TEST_F(KernelPanicEeprom, RecordIsSavedThenErasedUnderLiftedProtection) {
  c->eeprom->wordIs(0, 0x81234567);
  c->eeprom->wordIs(2, 0x8100abcd);
  c->eeprom->wordIs(15, 0x8100fedc);  // the record's last word
  run();
  EXPECT_EQ(readFile(backTrace), line("ffffffff81234567") + line("ffffffff8100abcd") + line("ffffffff8100fedc"));
  // Readable by every user, as a file made under the usual umask.
  struct stat st {};
  ASSERT_EQ(::stat(backTrace.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(c->status->kernelPanicEepromState(), 1u);
  EXPECT_TRUE(c->status->kernelPanicEepromCleared());
  // 32 two-byte writes of FF FF over the whole record, all of them stored.
  auto writes = eepromWrites();
  ASSERT_EQ(writes.size(), 32u);
  for (std::size_t i = 0; i < writes.size(); ++i) {
    EXPECT_EQ(writes[i].command, 2 * i);
    EXPECT_EQ(writes[i].data, (std::vector<std::uint8_t>{0xFF, 0xFF}));
  }
  EXPECT_EQ(c->eeprom->ignoredWrites(), 0u);
  for (std::size_t w = 0; w < Sim::Eeprom::PanicRecordWords; ++w) EXPECT_EQ(c->eeprom->word(w), 0xFFFFFFFFu);
  EXPECT_TRUE(c->eepromWriteProtect->asserted());
  EXPECT_EQ(readWriteFailures("Failed to write kernel panic eeprom "), 0u);
}

// The start-up's controller-state decision lets a slow erase finish.
TEST_F(KernelPanicEeprom, ControllerStateDecisionLetsTheEraseFinish) {
  c->eeprom->wordIs(0, 0x81234567);
  c->eeprom->faults().delayRequests(20.0, 1, 2);  // the erase request touches offset 2
  run();
  EXPECT_TRUE(SimHarness::traced("ucd0: state has changed to waitForControllerConfigState"));
  EXPECT_FALSE(c->status->kernelPanicEepromCleared());
  SimHarness::runFor(20);
  EXPECT_TRUE(c->status->kernelPanicEepromCleared());
  EXPECT_TRUE(c->eepromWriteProtect->asserted());
}

// The controller's removal cuts an erase short and protects the EEPROM again.
TEST_F(KernelPanicEeprom, RemovalDuringTheEraseProtectsTheEepromAgain) {
  c->eeprom->wordIs(0, 0x81234567);
  c->eeprom->faults().delayRequests(20.0, 1, 2);
  run();
  auto writeProtect = c->eepromWriteProtect;  // the controller's pieces go with it
  EXPECT_FALSE(writeProtect->asserted());
  h.removeController("ucd0");
  SimHarness::runFor(30);
  EXPECT_TRUE(writeProtect->asserted());
}

// A configuration that names no write-protect output: the record is saved
// and erased all the same, and a removal during the erase goes cleanly.
TEST_F(KernelPanicEeprom, WithoutAWriteProtectOutputTheEraseRunsAndARemovalGoesCleanly) {
  c->config->kernelPanicEepromWpIs(nullptr);
  c->eeprom->wordIs(0, 0x81234567);
  c->eeprom->faults().delayRequests(20.0, 1, 2);
  run();
  EXPECT_EQ(readFile(backTrace), line("ffffffff81234567"));
  auto status = c->status;  // the controller's pieces go with it
  EXPECT_EQ(status->kernelPanicEepromState(), 1u);
  EXPECT_EQ(eepromWrites().size(), 32u);
  h.removeController("ucd0");
  SimHarness::runFor(30);
  EXPECT_FALSE(status->kernelPanicEepromCleared());
}

TEST_F(KernelPanicEeprom, ClearRecordIsOnlyMarked) {
  c->eeprom->wordIs(1, 0x81000000);  // word 0 decides
  run();
  EXPECT_TRUE(SimHarness::traced("ucd0: kernel panic eeprom is clear"));
  EXPECT_EQ(c->status->kernelPanicEepromState(), 2u);
  EXPECT_TRUE(c->status->kernelPanicEepromCleared());
  EXPECT_TRUE(eepromWrites().empty());
  EXPECT_FALSE(std::filesystem::exists(backTrace));
}

// A back trace that could not be saved is not reported as saved, and the
// record is kept for the next start rather than erased unsaved: whether the
// symbol lookup or the back-trace file cannot be opened.
void KernelPanicEeprom::expectUnsavedRecordKept(std::string const& trace) {
  c->eeprom->wordIs(0, 0x81234567);
  run();
  EXPECT_TRUE(SimHarness::traced(trace));
  EXPECT_EQ(c->status->kernelPanicEepromState(), 0u);
  EXPECT_FALSE(c->status->kernelPanicEepromCleared());
  EXPECT_TRUE(eepromWrites().empty());
  EXPECT_EQ(c->eeprom->word(0), 0x81234567u);
  EXPECT_FALSE(std::filesystem::exists(backTrace));
}

TEST_F(KernelPanicEeprom, UnsavedRecordIsKept) {
  std::filesystem::remove(lookupPath);
  expectUnsavedRecordKept("ucd0: failed to open [" + lookupPath + "]. errno 2");
}

// A lookup that takes the address but answers nothing is a failed save
// (errno is 0 then, reported as EIO): the record stays for the next start.
TEST_F(KernelPanicEeprom, RecordIsKeptWhenTheLookupAnswersNothing) {
  h.settingIs("procKsymlookup", "/dev/null");
  c->eeprom->wordIs(0, 0x81234567);
  run();
  EXPECT_TRUE(SimHarness::traced("ucd0: read failed. errno 5"));
  EXPECT_EQ(c->status->kernelPanicEepromState(), 0u);
  EXPECT_TRUE(eepromWrites().empty());
  EXPECT_EQ(c->eeprom->word(0), 0x81234567u);
  EXPECT_EQ(readFile(backTrace), "");
}

TEST_F(KernelPanicEeprom, RecordIsKeptWhenTheBackTraceFileCannotBeMade) {
  backTrace = h.sandboxFile("missing") + "/kernelPanicBackTraceFile";
  h.settingIs("kernelPanicBackTraceFile", backTrace);
  expectUnsavedRecordKept("ucd0: open for write failed. errno 2");
}

// A back trace whose buffered lines cannot be written out (here: beyond the
// process's file-size limit, so the flush fails and the close does not) is
// not put in place, and the record is kept.
TEST_F(KernelPanicEeprom, RecordIsKeptWhenTheBackTraceCannotBeWrittenOut) {
  struct FileSizeLimit {
    explicit FileSizeLimit(rlim_t bytes) : handler(std::signal(SIGXFSZ, SIG_IGN)) {
      ::getrlimit(RLIMIT_FSIZE, &old);
      rlimit small = old;
      small.rlim_cur = bytes;
      ::setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit() {
      ::setrlimit(RLIMIT_FSIZE, &old);
      std::signal(SIGXFSZ, handler);
    }
    void (*handler)(int);
    rlimit old{};
  } limit(100);  // a line is 148 bytes
  expectUnsavedRecordKept("ucd0: Failed to save the kernel panic back trace::[27]. The eeprom is kept.");
}

TEST_F(KernelPanicEeprom, EarlierSaveWithoutEraseErasesAgain) {
  c->eeprom->wordIs(0, 0x81234567);
  c->status->kernelPanicEepromStateIs(1);
  run();
  EXPECT_TRUE(SimHarness::traced("ucd0: kernelPanicEprom is already read. it is [0x1]"));
  EXPECT_EQ(eepromReads(), 0u);
  EXPECT_EQ(eepromWrites().size(), 32u);
  EXPECT_TRUE(c->status->kernelPanicEepromCleared());
  EXPECT_FALSE(std::filesystem::exists(backTrace));
}

// A failed read is logged once and not retried; the record stays unread.
TEST_F(KernelPanicEeprom, FailedReadIsLoggedAndLeavesTheRecordAlone) {
  c->eeprom->wordIs(0, 0x81234567);
  c->eeprom->faults().nackRequests(0, 1);  // the read; the erase would touch offset 0 too
  run();
  EXPECT_EQ(readWriteFailures("Failed to read kernel panic eeprom "), 1u);
  EXPECT_EQ(eepromReads(), 1u);
  EXPECT_TRUE(eepromWrites().empty());
  EXPECT_EQ(c->status->kernelPanicEepromState(), 0u);
  EXPECT_FALSE(c->status->kernelPanicEepromCleared());
  EXPECT_EQ(c->eeprom->word(0), 0x81234567u);
}

TEST_F(KernelPanicEeprom, FailedEraseRestoresTheProtectionAndIsLogged) {
  c->eeprom->wordIs(0, 0x81234567);
  c->eeprom->faults().nackRequests(2, 1);  // the erase request, not the read
  run();
  EXPECT_EQ(readWriteFailures("Failed to write kernel panic eeprom "), 1u);
  EXPECT_TRUE(c->eepromWriteProtect->asserted());
  EXPECT_EQ(c->status->kernelPanicEepromState(), 1u);
  EXPECT_FALSE(c->status->kernelPanicEepromCleared());
}

TEST_F(KernelPanicEeprom, PlantedLinkAtTheBackTracePathIsReplacedNotFollowed) {
  std::string target = h.sandboxFile("target");
  std::ofstream(target) << "keep\n";
  ASSERT_EQ(::symlink(target.c_str(), backTrace.c_str()), 0);
  c->eeprom->wordIs(0, 0x81234567);
  run();
  EXPECT_EQ(readFile(target), "keep\n");
  struct stat st {};
  ASSERT_EQ(::lstat(backTrace.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(readFile(backTrace), line("ffffffff81234567"));
}

}  // namespace
}  // namespace RailmarshalTest
