/*
 * Holds the process's log handles, the latest records, a total count, and an optional policy and
 * observer in one shared state. Handles enter the list when constructed and leave it when
 * destroyed. raise builds a key from the handle and its leading arguments and asks okToLog; if
 * that agrees, log formats the message, stores the record and passes it to the observer.
 */
#include "Kiv/Log.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "Kiv/Clock.h"

namespace Kiv {

char const* const CallSupportIfPersists = "If this message persists, contact your customer support representative.";

namespace {
struct LogState {
  std::vector<LogHandle const*> handles;
  std::deque<LogRecord> records;
  std::size_t count = 0;
  LogPolicy policy;
  std::function<void(LogRecord const&)> observer;
};
LogState& state() {
  static LogState* s = new LogState;  // outlives every handle, whatever the unload order
  return *s;
}

// Substitutes each printf conversion of the format with the next argument,
// formatted by that conversion when the argument's type fits it.
std::string formatMessage(std::string const& format, std::vector<LogArg> const& args) {
  std::string out;
  std::size_t next = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (c != '%') {
      out += c;
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    while (j < format.size() && std::string("-+ #0123456789.lhzjt").find(format[j]) != std::string::npos) ++j;
    // A conversion cut off by the end of the format is dropped, so "load 50%" gives "load 50".
    if (j >= format.size()) break;
    char conv = format[j];
    std::string conversion = format.substr(i, j - i);
    // Length modifiers go, because the arguments are held as double or 64-bit integers whatever
    // the format says. "%08lx" is reduced to "%08" here, and "ll" and "x" are appended below.
    conversion.erase(std::remove_if(conversion.begin(), conversion.end(),
                                    [](char x) { return std::string("lhzjt").find(x) != std::string::npos; }),
                     conversion.end());
    i = j;
    // A conversion with no argument left prints nothing; arguments beyond the last conversion are
    // ignored.
    if (next >= args.size()) continue;
    LogArg const& a = args[next++];
    // snprintf cuts a number wider than 127 characters to fit.
    char buf[128];
    if ((conv == 'f' || conv == 'e' || conv == 'g') && std::holds_alternative<double>(a)) {
      std::snprintf(buf, sizeof buf, (conversion + conv).c_str(), std::get<double>(a));
      out += buf;
    } else if ((conv == 'u' || conv == 'x' || conv == 'X' || conv == 'd' || conv == 'i') &&
               !std::holds_alternative<std::string>(a) && !std::holds_alternative<double>(a)) {
      // A signed value passes through unsigned and back without changing its bits: -1 prints as -1
      // with %d and as sixteen f digits with %x.
      unsigned long long v = std::holds_alternative<std::uint64_t>(a)
                                 ? std::get<std::uint64_t>(a)
                                 : static_cast<unsigned long long>(std::get<std::int64_t>(a));
      if (conv == 'd' || conv == 'i')
        std::snprintf(buf, sizeof buf, (conversion + "lld").c_str(), static_cast<long long>(v));
      else
        std::snprintf(buf, sizeof buf, (conversion + "ll" + conv).c_str(), v);
      out += buf;
    } else {
      // Strings, and arguments whose type doesn't fit the conversion, are printed plainly; width
      // and precision are lost, so "%5s" does not pad.
      out += logArgText(a);
    }
  }
  return out;
}

std::uint64_t fnv1a(std::string const& s) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}
}  // namespace

LogHandle::LogHandle(char const* name, int severity, char const* format, char const* explanation,
                     char const* recommendedAction, double, double, int rateLimitArgs)
    : name_(name),
      severity_(severity),
      format_(format),
      explanation_(explanation),
      recommendedAction_(recommendedAction),
      rateLimitArgs_(rateLimitArgs),
      idHash_(fnv1a(name)) {
  state().handles.push_back(this);
}

LogHandle::~LogHandle() {
  auto& h = state().handles;
  h.erase(std::remove(h.begin(), h.end(), this), h.end());
}

// Without a policy every message may be logged.
bool LogHandle::okToLog(std::uint64_t key) const { return !state().policy || state().policy(*this, key); }

void LogHandle::log(std::uint64_t, std::vector<LogArg> const& args) const {
  LogRecord r{name_, severity_, formatMessage(format_, args), now()};
  auto& s = state();
  s.records.push_back(r);
  // Drops the oldest record beyond the limit, while count goes on counting the dropped ones.
  if (s.records.size() > logRecordsKept) s.records.pop_front();
  ++s.count;
  // The observer gets the local record, not the stored one, so it stays valid even if the observer
  // clears the records.
  if (s.observer) s.observer(r);
}

std::string logArgText(LogArg const& a) {
  if (auto const* s = std::get_if<std::string>(&a)) return *s;
  if (auto const* d = std::get_if<double>(&a)) {
    char b[64];
    std::snprintf(b, sizeof b, "%f", *d);
    return b;
  }
  if (auto const* u = std::get_if<std::uint64_t>(&a)) return std::to_string(*u);
  return std::to_string(std::get<std::int64_t>(a));
}

void raise(LogHandle const& h, std::vector<LogArg> const& args) {
  // Brings the number of key arguments into range: a negative setting counts as 0, and a setting
  // of 3 with two arguments uses two.
  std::size_t keyArgs = std::min<std::size_t>(static_cast<std::size_t>(std::max(h.rateLimitArgs(), 0)), args.size());
  std::string keyText;
  for (std::size_t i = 0; i < keyArgs; ++i) keyText += logArgText(args[i]);
  // Mixing in the handle's hash separates handles raised with equal arguments. With no key
  // arguments, all messages of a handle share one key.
  std::uint64_t key = fnv1a(keyText) ^ h.idHash();
  if (h.okToLog(key)) h.log(key, args);
}

void logPolicyIs(LogPolicy policy) { state().policy = std::move(policy); }
std::deque<LogRecord> const& logRecords() { return state().records; }
std::size_t logRecordCount() { return state().count; }
void logRecordsClear() {
  state().records.clear();
  state().count = 0;
}
void logObserverIs(std::function<void(LogRecord const&)> observer) { state().observer = std::move(observer); }
std::vector<LogHandle const*> logHandles() { return state().handles; }

// When several handles share a name, the one registered first is found; null means that there is
// none.
LogHandle const* logHandle(std::string const& name) {
  for (auto const* h : state().handles)
    if (h->name() == name) return h;
  return nullptr;
}

}  // namespace Kiv
