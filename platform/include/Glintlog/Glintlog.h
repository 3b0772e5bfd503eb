// Ring-buffer tracing: compact binary-style records with a message descriptor
// declared once per message point. Records are kept in memory and can be
// listed by tests and tools.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Glintlog {

struct SizeSpec {
  std::uint32_t entries[10];
};

class TraceFile;

// An argument slot in a message descriptor's text.
struct Varg {};

class MsgDesc {
 public:
  MsgDesc(TraceFile* file, char const* source, int line);
  // Declares the format code of the next argument.
  class MsgFormatString {
   public:
    explicit MsgFormatString(MsgDesc* d) : d_(d) {}
    void put(char const* code);

   private:
    MsgDesc* d_;
  };
  MsgFormatString formatString() { return MsgFormatString(this); }
  MsgDesc& operator<<(char const* text);
  MsgDesc& operator<<(Varg);
  // Registers the descriptor and returns its message id (from 1).
  int finish();

 private:
  friend class MsgFormatString;
  TraceFile* file_;
  std::string source_;
  int line_;
  std::vector<std::string> codes_;
  std::vector<std::string> pieces_;  // literal texts; "\0" marks an argument slot
};

struct Record {
  int msgId;
  std::string text;  // the descriptor's text with the arguments in their slots
  std::vector<std::string> args;
};

// Keeps the newest `capacity` records. Each record gets the next number of a
// running sequence (from 0), so a reader can ask for what is new since it
// last looked, however often the ring has wrapped.
class RingBuf {
 public:
  explicit RingBuf(std::size_t capacity) : capacity_(capacity) {}
  void startMsg(TraceFile* file, int msgId);
  void putArg(std::string const& text);
  void endMsg();
  // The records the ring holds, oldest first.
  std::vector<Record> records() const;
  // The number the next record will get: how many were ever written.
  std::uint64_t nextSeq() const { return nextSeq_; }
  // The records numbered `seq` and later that the ring still holds, oldest
  // first (those overwritten meanwhile are gone).
  std::vector<Record> recordsSince(std::uint64_t seq) const;

 private:
  std::size_t capacity_;
  TraceFile* file_ = nullptr;
  Record open_{};
  bool inMsg_ = false;
  std::vector<Record> ring_;
  std::uint64_t nextSeq_ = 0;  // record n sits at ring_[n % capacity_]
};

class TraceFile {
 public:
  TraceFile(std::string fileName, SizeSpec const& sizes, std::string logDir, int flags, int lineWidth);
  std::string const& fileName() const { return fileName_; }
  SizeSpec const& sizes() const { return sizes_; }
  std::string const& logDir() const { return logDir_; }
  int flags() const { return flags_; }
  int lineWidth() const { return lineWidth_; }
  RingBuf* ringBuf() { return &ring_; }
  // The process keeps its message ids in an integer whose address it registers.
  void msgIdArrIs(int* ids) { msgIdArrs_.push_back(ids); }
  std::vector<int*> const& msgIdArrs() const { return msgIdArrs_; }
  int addDescriptor(std::vector<std::string> pieces);
  std::string render(int msgId, std::vector<std::string> const& args) const;

 private:
  std::string fileName_;
  SizeSpec sizes_;
  std::string logDir_;
  int flags_;
  int lineWidth_;
  RingBuf ring_;
  std::vector<int*> msgIdArrs_;
  std::vector<std::vector<std::string>> descriptors_;
};

// Null until initialize has been called.
extern TraceFile* theTraceFile;

void initialize(std::string const& fileName, SizeSpec const& sizes, char const* logDir, int flags, int lineWidth);
// Drops the trace file (tests start afresh).
void shutdown();

void put(RingBuf* ring, std::string const& text);

}  // namespace Glintlog
