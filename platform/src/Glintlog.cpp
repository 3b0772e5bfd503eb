/*
 * Builds trace messages from descriptors registered once and arguments supplied for each record.
 * MsgDesc collects literal text and slot markers, and finish stores them in a TraceFile and
 * returns a message id. RingBuf then takes startMsg, putArg and endMsg in that order; endMsg
 * renders the text and keeps the newest records.
 */
#include "Glintlog/Glintlog.h"

#include <algorithm>
#include <memory>

namespace Glintlog {

TraceFile* theTraceFile = nullptr;

namespace {
std::unique_ptr<TraceFile>& owned() {
  static std::unique_ptr<TraceFile> f;
  return f;
}
// render finds an argument's place by comparing pieces with this marker, so literal text must not
// equal it.
constexpr char kSlot[] = "\x01";
}  // namespace

MsgDesc::MsgDesc(TraceFile* file, char const* source, int line) : file_(file), source_(source), line_(line) {}

void MsgDesc::MsgFormatString::put(char const* code) { d_->codes_.emplace_back(code); }

MsgDesc& MsgDesc::operator<<(char const* text) {
  pieces_.emplace_back(text);
  return *this;
}

MsgDesc& MsgDesc::operator<<(Varg) {
  pieces_.emplace_back(kSlot);
  return *this;
}

int MsgDesc::finish() { return file_ ? file_->addDescriptor(pieces_) : 0; }

void RingBuf::startMsg(TraceFile* file, int msgId) {
  file_ = file;
  open_ = Record{msgId, "", {}};
  inMsg_ = true;
}

void RingBuf::putArg(std::string const& text) {
  if (inMsg_) open_.args.push_back(text);
}

void RingBuf::endMsg() {
  if (!inMsg_) return;
  inMsg_ = false;
  if (file_) open_.text = file_->render(open_.msgId, open_.args);
  // Nothing is kept at capacity 0, and the modulo below would divide by zero.
  if (capacity_ == 0) return;
  if (ring_.size() < capacity_)
    ring_.push_back(std::move(open_));
  else
    ring_[nextSeq_ % capacity_] = std::move(open_);
  // Counts stored records without wrapping to the capacity: with capacity 4, the record with
  // sequence 4 lands in slot 0, over the oldest.
  ++nextSeq_;
}

std::vector<Record> RingBuf::records() const { return recordsSince(0); }

std::vector<Record> RingBuf::recordsSince(std::uint64_t seq) const {
  // With ten records stored and four kept, oldest is 6, so asking from 3 starts at 6 and asking
  // from 10 returns nothing.
  std::uint64_t oldest = nextSeq_ - ring_.size();
  std::vector<Record> out;
  for (std::uint64_t n = std::max(seq, oldest); n < nextSeq_; ++n) out.push_back(ring_[n % capacity_]);
  return out;
}

TraceFile::TraceFile(std::string fileName, SizeSpec const& sizes, std::string logDir, int flags, int lineWidth)
    : fileName_(std::move(fileName)),
      sizes_(sizes),
      logDir_(std::move(logDir)),
      flags_(flags),
      lineWidth_(lineWidth),
      ring_(4096) {}

int TraceFile::addDescriptor(std::vector<std::string> pieces) {
  descriptors_.push_back(std::move(pieces));
  // Ids start at 1, which leaves 0 for a descriptor without a file; render turns that into empty
  // text.
  return static_cast<int>(descriptors_.size());
}

std::string TraceFile::render(int msgId, std::vector<std::string> const& args) const {
  if (msgId < 1 || static_cast<std::size_t>(msgId) > descriptors_.size()) return {};
  std::string out;
  // Arguments are used in order; slots beyond the last one render as nothing, and surplus
  // arguments are ignored.
  std::size_t next = 0;
  for (auto const& p : descriptors_[static_cast<std::size_t>(msgId - 1)]) {
    if (p == kSlot)
      out += next < args.size() ? args[next++] : "";
    else
      out += p;
  }
  return out;
}

void initialize(std::string const& fileName, SizeSpec const& sizes, char const* logDir, int flags, int lineWidth) {
  owned() = std::make_unique<TraceFile>(fileName, sizes, logDir ? logDir : "", flags, lineWidth);
  theTraceFile = owned().get();
}

void shutdown() {
  // Cleared first so that the global never points to a destroyed file.
  theTraceFile = nullptr;
  owned().reset();
}

void put(RingBuf* ring, std::string const& text) {
  if (ring) ring->putArg(text);
}

}  // namespace Glintlog
