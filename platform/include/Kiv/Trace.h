// Debug text traces: named handles with a level (0 to 8) set per handle.
#pragma once

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace Kiv {

class TraceHandle {
 public:
  TraceHandle(char const* name, bool enabledByDefault);
  ~TraceHandle();
  TraceHandle(TraceHandle const&) = delete;
  TraceHandle& operator=(TraceHandle const&) = delete;

  std::string const& name() const { return name_; }
  // Lines at or below the level are written; -1 writes none.
  int level() const { return level_; }
  void levelIs(int level) { level_ = level; }
  bool enabled(int level) const { return level <= level_; }
  void trace(int level, char const* source, int line, char const* function, std::string text) const;

 private:
  std::string name_;
  int level_;
};

struct TraceLine {
  std::string handle;
  int level;
  std::string source;
  std::string text;
  double time;
};

TraceHandle* traceHandle(std::string const& name);
// Level given to handles as they are made, and to the existing ones.
void traceLevelIs(int level);
void traceLevelIs(std::string const& handle, int level);
// Captured lines (tests read them); capture is off unless asked for.
void traceCaptureIs(bool on);
std::vector<TraceLine> const& traceLines();
void traceLinesClear();
// Where lines are written: a file path, "-" for stderr, "" for nowhere.
void traceOutputIs(std::string const& path);

// A stream that prints numbers as traces do: 12 significant digits.
class TraceStream : public std::ostringstream {
 public:
  TraceStream() { precision(12); }
};

// Lends a trace line a stream, empty and in its first format, from a pool
// kept for the thread (one per nesting depth: a trace line's expression may
// itself trace), so that a line costs no stream construction.
class TraceBuffer {
 public:
  TraceBuffer();
  ~TraceBuffer();
  TraceBuffer(TraceBuffer const&) = delete;
  TraceBuffer& operator=(TraceBuffer const&) = delete;
  std::ostream& stream() { return stream_; }
  std::string text() const { return stream_.str(); }

 private:
  TraceStream& stream_;
};

}  // namespace Kiv

// Builds the text only when the level is on.
#define KIV_TRACE(handle, lvl, source, expr)                                        \
  do {                                                                              \
    if ((handle).enabled(lvl)) {                                                    \
      ::Kiv::TraceBuffer kivTb;                                                     \
      kivTb.stream() << expr;                                                       \
      (handle).trace((lvl), (source), __LINE__, __PRETTY_FUNCTION__, kivTb.text()); \
    }                                                                               \
  } while (0)
