/*
 * Appends reload-cause lines to a debug file and supplies the local-time stamp used in them. Each
 * write opens the file, checks it, adds a header if it is empty, and closes it again. Failures are
 * silent, because debug output must not disturb the caller.
 */
#include "Railmarshal/DebugFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "Railmarshal/FormatText.h"
#include "Railmarshal/LogCatalogue.h"

namespace Hardware::Ucd9012::Railmarshal {

namespace {

constexpr char kLineFormat[] = "%-50s %-20s %-30s %s\n";

// The file lives in a world-writable directory: a planted link (symbolic or
// hard) must not redirect the write, and a planted FIFO must not block the
// event loop.
FILE* openForAppend(char const* path) {
  // O_NOFOLLOW refuses a symbolic link in the last path component; with O_NONBLOCK, opening a FIFO
  // that has no reader fails at once instead of waiting.
  int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  struct stat st {};
  // Checked on the open descriptor rather than the path, so the file examined is the one written.
  // A link count other than 1 rules out hard links.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
    ::close(fd);
    return nullptr;
  }
  FILE* f = ::fdopen(fd, "a");
  // Once fdopen succeeds the stream owns the descriptor; only on failure must it be closed here.
  if (!f) ::close(fd);
  return f;
}

bool isEmpty(FILE* f) {
  struct stat st {};
  // A failed fstat counts as not empty, so the header is left out.
  return ::fstat(::fileno(f), &st) == 0 && st.st_size == 0;
}

}  // namespace

void writeDebugInfoToFile(Kiv::String8 const& card, Kiv::String8 const& readTime, Kiv::String8 const& faultType,
                          Kiv::String8 const& faultBuffer) {
  char const* path = reloadCauseDebugFile;
  if (!path) return;
  FILE* f = openForAppend(path);
  if (!f) return;
  if (isEmpty(f)) std::fprintf(f, kLineFormat, "Card", "Read Time", "Fault Type", "Fault Buffer");
  std::fprintf(f, kLineFormat, card.c_str(), readTime.c_str(), faultType.c_str(), faultBuffer.c_str());
  std::fflush(f);
  std::fclose(f);
}

Kiv::String8 getTimestamp() {
  struct timeval tv {};
  ::gettimeofday(&tv, nullptr);
  time_t seconds = tv.tv_sec;
  struct tm local {};
  ::localtime_r(&seconds, &local);
  // tm_year counts from 1900 and tm_mon from 0, hence the offsets.
  return formatText("%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                    local.tm_hour, local.tm_min, local.tm_sec);
}

}  // namespace Hardware::Ucd9012::Railmarshal
