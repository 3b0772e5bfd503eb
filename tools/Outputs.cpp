/*
 * Settles where a run's files go and writes them. checkOutputs gathers the paths the options lead
 * to, asks of each whether it can be written and compares them by resolved path; it creates and
 * truncates nothing. Messages are worded from errno, so it has to be read before another call
 * changes it. OutputFile wraps one stdio stream and turns its failures into exceptions.
 */
#include "Outputs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <vector>

#include "SimHarness.h"

namespace RailmarshalSim {

namespace fs = std::filesystem;

namespace {

std::string reason() { return std::strerror(errno); }

struct Output {
  std::string option;  // how the command line gives it
  std::string path;
};

std::vector<Output> outputsOf(Options const& o) {
  std::vector<Output> out;
  for (Output const& given :
       {Output{"--status-json", o.statusJson}, Output{"--bus-log", o.busLog}, Output{"--timeline-json", o.timelineJson},
        Output{"--trace-file", o.traceFile == "-" ? "" : o.traceFile}})
    if (!given.path.empty()) out.push_back(given);
  // The files the agent writes, where the harness points them.
  for (char const* name : RailmarshalTest::writtenFileSettings) {
    // A path set on the command line wins over the files directory; with neither, the file is left
    // out of the checks.
    auto set = o.settings.find(name);
    if (set != o.settings.end())
      out.push_back({"--setting " + std::string(name), set->second});
    else if (!o.filesDir.empty())
      out.push_back({"--files", (fs::path(o.filesDir) / name).string()});
  }
  return out;
}

// Why a file cannot be written at the path; empty when it can.
std::string unwritable(std::string const& path, struct stat const* st) {
  if (st) {
    if (S_ISDIR(st->st_mode)) return "is a directory";
    return ::access(path.c_str(), W_OK) == 0 ? "" : "cannot be written: " + reason();
  }
  // st is null when the caller's stat failed, and errno must still be that call's. ENOENT leaves
  // one question: whether the parent directory can take a new file.
  if (errno != ENOENT) return "cannot be written: " + reason();
  fs::path dir = fs::path(path).parent_path();
  if (dir.empty()) dir = ".";
  return ::access(dir.c_str(), W_OK | X_OK) == 0 ? "" : "cannot be made: " + reason();
}

fs::path identity(std::string const& path) {
  std::error_code error;
  // weakly_canonical resolves the part of the path that exists, so a file not made yet can still
  // be compared: "out" and "./out" come out the same.
  fs::path p = fs::weakly_canonical(fs::absolute(path), error);
  return error ? fs::path(path) : p;
}

}  // namespace

std::string givenFilesDirectory(std::string const& given) {
  std::string what = "--files " + given + ": ";
  if (::mkdir(given.c_str(), 0777) != 0 && errno != EEXIST) throw UsageError(what + "cannot be made: " + reason());
  struct stat st {};
  // mkdir reports EEXIST for a plain file of that name too, hence the look at the type.
  if (::stat(given.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) throw UsageError(what + "is not a directory");
  if (::access(given.c_str(), W_OK | X_OK) != 0) throw UsageError(what + "cannot be written: " + reason());
  return given;
}

std::string newFilesDirectory() {
  std::error_code error;
  fs::path tmp = fs::temp_directory_path(error);
  std::string pattern = ((error ? fs::path("/tmp") : tmp) / "railmarshal-sim-XXXXXX").string();
  // mkdtemp fills in the X's in place, so pattern then holds the new directory's name.
  if (!::mkdtemp(pattern.data()))
    throw std::runtime_error("cannot make a directory for the agent's files: " + pattern + ": " + reason());
  return pattern;
}

void checkOutputs(Options const& options) {
  fs::path board = identity(options.boardFile);
  std::map<fs::path, std::string> regular;  // by identity: the option that writes it
  for (Output const& o : outputsOf(options)) {
    std::string what = o.option + " " + o.path + ": ";
    struct stat st {};
    bool exists = ::stat(o.path.c_str(), &st) == 0;
    std::string why = unwritable(o.path, exists ? &st : nullptr);
    if (!why.empty()) throw UsageError(what + why);
    fs::path id = identity(o.path);
    if (id == board) throw UsageError(what + "is the board file");
    // A device such as /dev/null may take several outputs; a file would be overwritten.
    if (exists && !S_ISREG(st.st_mode)) continue;
    // A path not there yet is treated as a regular file. With "--status-json out --bus-log ./out"
    // the second emplace finds the first entry, and the message names both options.
    auto [seen, fresh] = regular.emplace(id, o.option);
    if (!fresh) throw UsageError(what + "is also given for " + seen->second);
  }
}

OutputFile::OutputFile(std::string path) : path_(std::move(path)), file_(std::fopen(path_.c_str(), "w")) {
  if (!file_) fail();
}

OutputFile::~OutputFile() {
  if (file_) std::fclose(file_);
}

void OutputFile::write(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) fail();
}

void OutputFile::close() {
  // file_ is cleared before fclose so that the destructor does not close it again when fail()
  // throws. Buffered text may fail to reach the file only here, which the destructor would not
  // report.
  std::FILE* f = file_;
  file_ = nullptr;
  if (std::fclose(f) != 0) fail();
}

void OutputFile::fail() const { throw std::runtime_error(path_ + ": cannot be written: " + reason()); }

}  // namespace RailmarshalSim
