// System log messages: handles declared when a library is loaded, raised with
// typed arguments. The logging policy (okToLog) belongs to the platform and can
// be set by tests; every emission is counted and goes to the observer, and the
// newest are kept for tests to read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "Kiv/Types.h"

namespace Kiv {

extern char const* const CallSupportIfPersists;

// A message argument keeps its type, so that %f, %u and %x print as they do
// in printf; the format itself is never built from configuration text.
using LogArg = std::variant<std::string, double, std::int64_t, std::uint64_t>;
inline LogArg logArg(std::string const& s) { return s; }
inline LogArg logArg(char const* s) { return std::string(s); }
inline LogArg logArg(double d) { return d; }
template <class T>
requires std::is_integral_v<T> LogArg logArg(T v) {
  if constexpr (std::is_signed_v<T>)
    return static_cast<std::int64_t>(v);
  else
    return static_cast<std::uint64_t>(v);
}

class LogHandle {
 public:
  LogHandle(char const* name, int severity, char const* format, char const* explanation, char const* recommendedAction,
            double minInterval, double burst, int rateLimitArgs);
  ~LogHandle();
  LogHandle(LogHandle const&) = delete;
  LogHandle& operator=(LogHandle const&) = delete;

  std::string const& name() const { return name_; }
  int severity() const { return severity_; }
  std::string const& format() const { return format_; }
  std::string const& explanation() const { return explanation_; }
  std::string const& recommendedAction() const { return recommendedAction_; }
  int rateLimitArgs() const { return rateLimitArgs_; }
  std::uint64_t idHash() const { return idHash_; }

  bool okToLog(std::uint64_t key) const;
  // Formats the message with the arguments in place of its conversions and records it.
  void log(std::uint64_t key, std::vector<LogArg> const& args) const;

 private:
  std::string name_;
  int severity_;
  std::string format_;
  std::string explanation_;
  std::string recommendedAction_;
  int rateLimitArgs_;
  std::uint64_t idHash_;
};

// One raised message as the logging service saw it.
struct LogRecord {
  std::string name;
  int severity;
  std::string text;
  double time;
};

// The platform policy: whether a message under a key may be logged now.
using LogPolicy = std::function<bool(LogHandle const&, std::uint64_t key)>;
void logPolicyIs(LogPolicy policy);  // null restores "always"
// The newest records, oldest first: at most logRecordsKept, so that a long
// run's messages cost no memory, as a switch's log service costs the agent
// none. logRecordCount() counts every one since the last clear.
inline constexpr std::size_t logRecordsKept = 1024;
std::deque<LogRecord> const& logRecords();
std::size_t logRecordCount();
void logRecordsClear();
// Called for each message logged (e.g. by a tool that prints a timeline).
void logObserverIs(std::function<void(LogRecord const&)> observer);
std::vector<LogHandle const*> logHandles();
LogHandle const* logHandle(std::string const& name);

std::string logArgText(LogArg const& a);
void raise(LogHandle const& h, std::vector<LogArg> const& args);

template <class... A>
void logMessage(LogHandle const& h, A const&... args) {
  raise(h, std::vector<LogArg>{logArg(args)...});
}

}  // namespace Kiv
