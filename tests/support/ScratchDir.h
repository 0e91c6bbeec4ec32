// A directory of its own under the system's temporary directory, removed
// with everything in it when the object goes. A static one lives until the
// program ends, so the tests, the benchmarks and the fuzz targets leave
// nothing behind in /tmp (unless they are killed).
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

class TScratchDir {
 public:
  // prefix: the start of the directory's name, e.g. "p16test"
  explicit TScratchDir(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary directory in " + pattern);
    Path_ = pattern;
  }
  ~TScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(Path_, ec);
  }
  TScratchDir(const TScratchDir&) = delete;
  TScratchDir& operator=(const TScratchDir&) = delete;

  // without a trailing slash
  const std::string& Path() const { return Path_; }

 private:
  std::string Path_;
};
