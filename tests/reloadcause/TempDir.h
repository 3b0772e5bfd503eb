// A fresh temporary directory for one test, removed with its files after it,
// and the exported path settings pointed into it for the test's duration.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Railmarshal/LogCatalogue.h"

namespace RailmarshalTest {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "reloadcause-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::string file(std::string const& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Points an exported setting at a path for the life of the object.
class SettingIs {
 public:
  SettingIs(char*& setting, std::string value) : setting_(setting), old_(setting), value_(std::move(value)) {
    setting_ = value_.data();
  }
  ~SettingIs() { setting_ = old_; }

 private:
  char*& setting_;
  char* old_;
  std::string value_;
};

inline std::string readFile(std::string const& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace RailmarshalTest
