// The kernel-panic EEPROM record: read at start-up, its back trace saved with
// the kernel's symbols, then erased under lifted write protection.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <string>

#include "Railmarshal/FormatText.h"
#include "Railmarshal/KivUcdCfg.h"
#include "Railmarshal/LogCatalogue.h"
#include "Railmarshal/RequestOps.h"
#include "Railmarshal/Trace.h"

namespace Hardware::Ucd9012::Railmarshal {

using KivUcdCfg = RailmarshalStateMachine::KivUcdCfg;

namespace {

constexpr Kiv::U32 kEmptyWord = 0xFFFFFFFF;
constexpr std::size_t kRecordWords = 16;
constexpr std::size_t kMaxAnswer = 128;
constexpr Kiv::U8 kErased[2] = {0xFF, 0xFF};

// errno, or EIO where the call failed without setting it, so that a failure
// is never returned as 0.
int lastError() { return errno ? errno : EIO; }

// The back-trace file lives in a world-writable directory: it is written to a
// fresh file of a random name and renamed over the target, so a planted link
// or file cannot redirect the write.
class ReplacedFile {
 public:
  explicit ReplacedFile(std::string path) : path_(std::move(path)), temp_(path_ + ".XXXXXX") {}

  bool open() {
    int fd = ::mkostemp(temp_.data(), O_CLOEXEC);
    if (fd < 0) return false;
    ::fchmod(fd, 0644);
    file_ = ::fdopen(fd, "w");
    if (!file_) {
      int e = errno;
      ::close(fd);
      ::unlink(temp_.c_str());
      errno = e;
    }
    return file_ != nullptr;
  }
  bool write(std::string const& text) {
    errno = 0;
    return std::fwrite(text.data(), 1, text.size(), file_) == text.size();
  }
  // Flushes, closes and puts the file in place: 0, or the errno of the failure.
  int commit() {
    errno = 0;
    bool ok = std::fflush(file_) == 0;
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    if (ok && ::rename(temp_.c_str(), path_.c_str()) == 0) return 0;
    int e = lastError();
    ::unlink(temp_.c_str());
    return e;
  }

 private:
  std::string path_;
  std::string temp_;
  FILE* file_ = nullptr;
};

// Word i of the record, least significant byte first.
Kiv::U32 recordWord(Kiv::DynArray<Kiv::U8, 64> const& record, std::size_t i) {
  std::size_t b = 4 * i;
  return Kiv::U32(record.at(b)) | Kiv::U32(record.at(b + 1)) << 8 | Kiv::U32(record.at(b + 2)) << 16 |
         Kiv::U32(record.at(b + 3)) << 24;
}

// Looks up one address in the kernel's symbol-lookup file and writes its
// line: 0, or the errno of the failure.
int saveSymbol(Kiv::Name const& name, int lookup, Kiv::U32 word, ReplacedFile& backTrace) {
  char address[17];
  std::snprintf(address, sizeof address, "%llx", 0xFFFFFFFF00000000ull | word);
  RM_TRACE(5, name << ": " << formatText("get symbol for addr %s\n", address));
  errno = 0;
  if (::write(lookup, address, 16) != 16) {
    int e = lastError();
    RM_TRACE(0, name << ": " << formatText("write failed. errno %d\n", e));
    return e;
  }
  ::lseek(lookup, 0, SEEK_SET);
  char answer[kMaxAnswer];
  errno = 0;
  ssize_t got = ::read(lookup, answer, sizeof answer);
  if (got <= 0) {
    int e = lastError();
    RM_TRACE(0, name << ": " << formatText("read failed. errno %d\n", e));
    return e;
  }
  ::lseek(lookup, 0, SEEK_SET);
  // The answer is raw bytes, not a terminated string.
  if (!backTrace.write("[" + std::string(address) + "] " + std::string(answer, static_cast<std::size_t>(got)) + "\n")) {
    int e = lastError();
    RM_TRACE(0, name << ": " << formatText("fprintf failed. errno %d\n", e));
    return e;
  }
  return 0;
}

}  // namespace

void KivUcdCfg::doReadKernelPanicEeprom() {
  RM_NAMED_TRACE(6, "doReadKernelPanicEeprom");
  KIV_ASSERT(initialized());
  auto request = readKernelPanicEepromRequest();
  auto const& status = ucd9012Status();
  if (!request || !status) return;
  if (status->kernelPanicEepromState() != 0) {
    RM_NAMED_TRACE(3, formatText("kernelPanicEprom is already read. it is [0x%x]", status->kernelPanicEepromState()));
    if (!status->kernelPanicEepromCleared()) doClearKernelPanicEeprom();
    return;
  }
  resetRequest(*request);
  RM_NAMED_TRACE(5, "before eprom read Ovra");
  // Bytes a short answer leaves out read as erased.
  std::fill(kernelPanicEeprom_.data(), kernelPanicEeprom_.data() + kernelPanicEeprom_.size(), Kiv::U8(0xFF));
  // The 64-byte EEPROM read takes 1 as its second count.
  request->doMakeOp(Hardware::OvraOp::read, 0, kernelPanicEeprom_.data(), kernelPanicEeprom_.size(), 1, 1, 0);
  startRequest(*request);
}

void KivUcdCfg::handleReadKernelPanicEepromRequest() {
  auto request = readKernelPanicEepromRequest();
  if (!request) return;
  Kiv::U32 s = request->status();
  if (statusIgnored(s)) return;
  RM_NAMED_TRACE(7, "handleReadKernelPanicEepromRequest " << Kiv::statusText(s));
  if (s == Kiv::Request::statusFailed) {
    Kiv::logMessage(Logs::HARDWARE_KERNEL_PANIC_EEPROM_RW_FAIL, "read");
    return;
  }
  auto const& status = ucd9012Status();
  if (s != Kiv::Request::statusSuccess || !status) return;
  if (recordWord(kernelPanicEeprom_, 0) == kEmptyWord) {
    RM_NAMED_TRACE(5, "kernel panic eeprom is clear");
    status->kernelPanicEepromClearedIs(true);
    status->kernelPanicEepromStateIs(2);
    return;
  }
  RM_NAMED_TRACE(5, "save kernel backtrace to file");
  int result = saveKernelPanicBackTrace();
  if (result != 0) {
    // Erasing now would lose the only copy of the record: it stays for the next start.
    RM_NAMED_TRACE(0, "Failed to save the kernel panic back trace::[" << result << "]. The eeprom is kept.");
    return;
  }
  RM_NAMED_TRACE(3, "Done with reading eprom::[" << result << "]. Clear now.");
  status->kernelPanicEepromStateIs(1);
  doClearKernelPanicEeprom();
}

int KivUcdCfg::saveKernelPanicBackTrace() {
  RM_NAMED_TRACE(6, "saveKernelPanicBackTrace");
  char const* lookupPath = procKsymlookup ? procKsymlookup : "";
  int lookup = ::open(lookupPath, O_RDWR | O_CLOEXEC);
  if (lookup < 0) {
    int e = lastError();
    RM_NAMED_TRACE(0, formatText("failed to open [%s]. errno %d\n", lookupPath, e));
    return -e;
  }
  ReplacedFile backTrace(kernelPanicBackTraceFile ? kernelPanicBackTraceFile : "");
  if (!backTrace.open()) {
    int e = lastError();
    ::close(lookup);
    RM_NAMED_TRACE(0, formatText("open for write failed. errno %d\n", e));
    return -e;
  }
  int result = 0;
  for (std::size_t i = 0; i < kRecordWords && result == 0; ++i) {
    Kiv::U32 word = recordWord(kernelPanicEeprom_, i);
    if (word != kEmptyWord) result = saveSymbol(name(), lookup, word, backTrace);
  }
  int committed = backTrace.commit();
  ::close(lookup);
  return result != 0 ? result : committed;
}

void KivUcdCfg::doClearKernelPanicEeprom() {
  RM_NAMED_TRACE(6, "doClearKernelPanicEeprom");
  KIV_ASSERT(initialized());
  auto request = clearKernelPanicEepromRequest();
  if (!request) return;
  resetRequest(*request);
  RM_NAMED_TRACE(5, "before gpo->doClear()");
  if (auto const& wp = ucd9012Config()->kernelPanicEepromWp()) wp->impl()->doClear();
  RM_NAMED_TRACE(5, "before eprom clear");
  for (std::size_t offset = 0; offset < kernelPanicEeprom_.size(); offset += 2)
    queueEepromWrite(*request, static_cast<Kiv::U8>(offset), kErased);
  startRequest(*request);
}

void KivUcdCfg::handleClearKernelPanicEepromRequest() {
  auto request = clearKernelPanicEepromRequest();
  if (!request) return;
  Kiv::U32 s = request->status();
  if (s == Kiv::Request::statusIdle) return;
  Kiv::Ptr<Fru::Gpo> wp = ucd9012Config() ? ucd9012Config()->kernelPanicEepromWp() : nullptr;
  if (s == Kiv::Request::statusCancelled) {
    // An erase cut short by a cleanup must not leave the EEPROM writable.
    if (wp) wp->impl()->doSet();
    return;
  }
  RM_NAMED_TRACE(7, "handleClearKernelPanicEepromRequest " << Kiv::statusText(s));
  if (s == Kiv::Request::statusFailed) {
    if (wp) wp->impl()->doSet();
    Kiv::logMessage(Logs::HARDWARE_KERNEL_PANIC_EEPROM_RW_FAIL, "write");
    return;
  }
  if (s != Kiv::Request::statusSuccess) return;
  RM_NAMED_TRACE(5, "kernelPanicEeprom is cleared");
  if (ucd9012Status()) ucd9012Status()->kernelPanicEepromClearedIs(true);
  if (wp) wp->impl()->doSet();
}

}  // namespace Hardware::Ucd9012::Railmarshal
