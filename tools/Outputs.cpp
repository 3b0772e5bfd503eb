#include "Outputs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace RailmarshalSim {

namespace fs = std::filesystem;

namespace {

std::string reason() { return std::strerror(errno); }

}  // namespace

std::string filesDirectory(std::string const& given) {
  if (given.empty()) {
    std::error_code error;
    fs::path tmp = fs::temp_directory_path(error);
    std::string pattern = ((error ? fs::path("/tmp") : tmp) / "railmarshal-sim-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
      throw std::runtime_error("cannot make a directory for the agent's files: " + pattern + ": " + reason());
    return pattern;
  }
  std::string what = "--files " + given + ": ";
  if (::mkdir(given.c_str(), 0777) != 0 && errno != EEXIST) throw UsageError(what + "cannot be made: " + reason());
  struct stat st {};
  if (::stat(given.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) throw UsageError(what + "is not a directory");
  if (::access(given.c_str(), W_OK | X_OK) != 0) throw UsageError(what + "cannot be written: " + reason());
  return given;
}

}  // namespace RailmarshalSim
