#include "core/data_dir.h"

#include "core/safe_save.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace tarnex::datadir {
namespace {

std::string& rootStorage() {
  static std::string r = kProductRoot;
  return r;
}

std::string in(const char* name) { return rootStorage() + name; }

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// mkdir -p for the root folder.
bool makeDirs(const std::string& dir, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    if (error) *error = "cannot create " + dir + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace

const std::string& root() { return rootStorage(); }

void setRoot(std::string dir) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  rootStorage() = std::move(dir);
}

std::string settingsFile() { return in(".curveSetting"); }
std::string coordinateFile() { return in(".coordinate"); }
std::string positionFile() { return in(".position"); }
std::string breakFile(int index) { return rootStorage() + ".break" + std::to_string(index); }
std::string mdiFile() { return in(".MDI"); }
std::string systemLibraryFile() { return in(".systemLib.nc"); }
std::string rectMillerJob() { return in(".rectmiller.nc"); }
std::string circularMillerJob() { return in(".circularmiller.nc"); }
std::string holeJob() { return in(".hole.nc"); }
std::string translationFile() { return in(".tarnex-gb.qm"); }

const std::vector<std::string>& seededFileNames() {
  static const std::vector<std::string> names = {
      ".systemLib.nc", ".rectmiller.nc", ".circularmiller.nc", ".hole.nc", ".tarnex-gb.qm",
  };
  return names;
}

bool seedFrom(const std::string& sourceDir, std::string* error) {
  if (!makeDirs(rootStorage(), error)) return false;
  std::string src = sourceDir;
  if (!src.empty() && src.back() != '/') src += '/';
  for (const std::string& name : seededFileNames()) {
    const std::string target = rootStorage() + name;
    if (exists(target) || !exists(src + name)) continue;
    std::ifstream in(src + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in.good() && !in.eof()) {
      if (error) *error = "cannot read " + src + name;
      return false;
    }
    if (!saveFileAtomically(target, bytes.str(), error)) return false;
  }
  return true;
}

}  // namespace tarnex::datadir
