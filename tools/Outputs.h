// What a run writes besides its timeline: the agent's files and the tool's
// output files, checked before the run starts and written as it goes.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "Options.h"

namespace RailmarshalSim {

// The directory given for the agent's files, made when absent. Throws
// UsageError when it cannot serve.
std::string givenFilesDirectory(std::string const& given);
// A new directory for them, "railmarshal-sim-XXXXXX" under TMPDIR (or /tmp),
// kept after the run. Throws std::runtime_error.
std::string newFilesDirectory();

// Refuses, with a UsageError, an output path of the run (the tool's output
// files, the agent's files where a setting or options.filesDir puts them;
// none in a files directory still to be made) that cannot be written, is a
// directory, is given for two outputs, or is the board file.
void checkOutputs(Options const& options);

// A file written as the run goes. A write that fails throws
// std::runtime_error naming the path and the system's reason.
class OutputFile {
 public:
  explicit OutputFile(std::string path);
  ~OutputFile();
  OutputFile(OutputFile const&) = delete;
  OutputFile& operator=(OutputFile const&) = delete;

  void write(std::string_view text);
  // Writes out what is buffered and closes the file.
  void close();

 private:
  [[noreturn]] void fail() const;

  std::string path_;
  std::FILE* file_;
};

}  // namespace RailmarshalSim
