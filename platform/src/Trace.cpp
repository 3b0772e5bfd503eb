/*
 * Routes trace lines from named handles to an optional output file and an optional in-memory list.
 * Handles enter a shared map when constructed and leave it when destroyed, which lets levels be
 * set by name or for all at once. Message text is built in per-thread streams that are reused from
 * line to line.
 */
#include "Kiv/Trace.h"

#include <cstdio>
#include <map>
#include <memory>

#include "Kiv/Clock.h"

namespace Kiv {

namespace {
struct TraceState {
  std::map<std::string, TraceHandle*> handles;
  int defaultLevel = -1;
  bool capture = false;
  std::vector<TraceLine> lines;
  std::string outputPath;
  std::FILE* out = nullptr;
};
TraceState& state() {
  static TraceState* s = new TraceState;  // outlives every handle, whatever the unload order
  return *s;
}
}  // namespace

// A new handle starts at the current default level, so a level set for all earlier also reaches
// handles created later.
TraceHandle::TraceHandle(char const* name, bool) : name_(name), level_(state().defaultLevel) {
  state().handles[name_] = this;
}

TraceHandle::~TraceHandle() {
  // A second handle of the same name replaces the first in the map, so the older one must not
  // erase the newer one's entry.
  auto it = state().handles.find(name_);
  if (it != state().handles.end() && it->second == this) state().handles.erase(it);
}

// The level is only recorded here, not compared with the handle's own level.
void TraceHandle::trace(int level, char const* source, int, char const*, std::string text) const {
  TraceState& s = state();
  double t = now();
  if (s.out) {
    std::fprintf(s.out, "%12.6f %s %d %s\n", t, name_.c_str(), level, text.c_str());
    // Flushed per line so that the output survives a crash.
    std::fflush(s.out);
  }
  // The text is moved away here, so this has to follow the print.
  if (s.capture) s.lines.push_back(TraceLine{name_, level, source, std::move(text), t});
}

namespace {
struct TraceStreams {
  // Held by pointer so that borrowed references stay valid when the vector grows.
  std::vector<std::unique_ptr<TraceStream>> pool;
  std::size_t inUse = 0;
};
thread_local TraceStreams traceStreams;

TraceStream& borrowStream() {
  auto& s = traceStreams;
  // Streams are lent like a stack: a trace made while another line is being built takes the next
  // one, and the pool grows to the deepest nesting.
  if (s.inUse == s.pool.size()) s.pool.push_back(std::make_unique<TraceStream>());
  TraceStream& stream = *s.pool[s.inUse++];
  // Empty, and in a fresh stream's format whatever the last line did to it.
  stream.str(std::string());
  stream.clear();
  stream.flags(std::ios_base::skipws | std::ios_base::dec);
  stream.precision(12);
  stream.width(0);
  stream.fill(' ');
  return stream;
}
}  // namespace

TraceBuffer::TraceBuffer() : stream_(borrowStream()) {}
// Gives back the top stream, so buffers must end in reverse order of creation, on the thread that
// made them.
TraceBuffer::~TraceBuffer() { --traceStreams.inUse; }

TraceHandle* traceHandle(std::string const& name) {
  auto it = state().handles.find(name);
  return it == state().handles.end() ? nullptr : it->second;
}

void traceLevelIs(int level) {
  state().defaultLevel = level;
  for (auto& [n, h] : state().handles) h->levelIs(level);
}

void traceLevelIs(std::string const& handle, int level) {
  if (auto* h = traceHandle(handle)) h->levelIs(level);
}

void traceCaptureIs(bool on) { state().capture = on; }
std::vector<TraceLine> const& traceLines() { return state().lines; }
void traceLinesClear() { state().lines.clear(); }

void traceOutputIs(std::string const& path) {
  TraceState& s = state();
  // stderr is not ours to close.
  if (s.out && s.out != stderr) std::fclose(s.out);
  // Stays null for an empty path or a failed open, which turns the output off.
  s.out = nullptr;
  s.outputPath = path;
  if (path == "-")
    s.out = stderr;
  else if (!path.empty())
    s.out = std::fopen(path.c_str(), "w");
}

}  // namespace Kiv
