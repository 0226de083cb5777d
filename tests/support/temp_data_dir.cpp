/*
 * Creates a unique directory tree and makes it the data root, keeping the former root so
 * destruction can restore it before deleting the tree.
 */
#include "tests/support/temp_data_dir.h"

#include "core/data_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tarnex::test {

TempDataDir::TempDataDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarnex-test-XXXXXX";
  // mkdtemp fills in the X's in place, so pattern then holds the real name.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  base_ = pattern;
  path_ = base_ + "/tarnex/";
  std::filesystem::create_directories(path_);
  previousRoot_ = datadir::root();
  datadir::setRoot(path_);
}

TempDataDir::~TempDataDir() {
  datadir::setRoot(previousRoot_);
  // With an error_code, a failed removal doesn't throw from the destructor.
  std::error_code ec;
  std::filesystem::remove_all(base_, ec);
}

std::string TempDataDir::read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  // An unopened file yields an empty string.
  s << in.rdbuf();
  return s.str();
}

void TempDataDir::write(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace tarnex::test
