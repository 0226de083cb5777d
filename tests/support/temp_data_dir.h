// A fresh data directory for one test: "<tmp>/tarnex-test-XXXXXX/tarnex/", made the root of
// the data directory for the test's lifetime and removed afterwards with everything in it.
#pragma once

#include <string>

namespace tarnex::test {

class TempDataDir {
 public:
  TempDataDir();
  ~TempDataDir();
  TempDataDir(const TempDataDir&) = delete;
  TempDataDir& operator=(const TempDataDir&) = delete;

  // The data directory, ending in "/tarnex/".
  const std::string& path() const { return path_; }
  // Path of a file inside it.
  std::string file(const std::string& name) const { return path_ + name; }

  // Whole-file helpers for fixtures.
  static std::string read(const std::string& path);
  static void write(const std::string& path, const std::string& bytes);

 private:
  std::string base_;
  std::string path_;
  std::string previousRoot_;
};

}  // namespace tarnex::test
