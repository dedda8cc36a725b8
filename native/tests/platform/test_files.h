/*
 * Ties a fresh directory under /tmp to the lifetime of a TempDir, whose path a test extends with
 * file names for the free functions. Those raise no error of their own: a missing file reads as an
 * empty string and a missing directory lists no names.
 */
#pragma once
// A temporary directory per test, removed with everything in it, and small
// file helpers for the suites that work on real files.

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tolvek::testing_support {

// Not copyable, since two owners would both remove the same directory.
class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/tolvek-tests-XXXXXX";
    // mkdtemp fills in the X's in place, so the pattern must be a writable array.
    path_ = mkdtemp(pattern);
  }
  ~TempDir() { (void)std::system(("rm -rf '" + path_ + "'").c_str()); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

inline std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void write_text(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline bool exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

// Names come in the order readdir gives them, unsorted.
inline std::vector<std::string> list_dir(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(path.c_str())) {
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  return names;
}

}  // namespace tolvek::testing_support
