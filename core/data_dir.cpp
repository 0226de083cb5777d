#include "core/data_dir.h"

#include "core/safe_save.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnex::datadir {
namespace {

// A function-local static is built on first use, so a path asked for during another file's static
// initialisation still finds a valid root.
std::string& rootStorage() {
  static std::string r = kProductRoot;
  return r;
}

std::string in(const char* name) { return rootStorage() + name; }

// stat follows links, so a dangling link counts as absent, while a folder of that name counts as
// present.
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
  // The path functions append names without a separator, so "/tmp/tarnex" must become
  // "/tmp/tarnex/". The empty test comes first because back() on an empty string is undefined; an
  // empty dir ends up as "/".
  if (dir.empty() || dir.back() != '/') dir += '/';
  rootStorage() = std::move(dir);
}

std::string settingsFile() { return in(".curveSetting"); }
std::string coordinateFile() { return in(".coordinate"); }
std::string positionFile() { return in(".position"); }
std::string breakFile(int index) { return rootStorage() + ".break" + std::to_string(index); }
std::string mdiFile() { return in(".MDI"); }
std::string unsavedEditsFile() { return in(".unsaved.nc"); }
std::string systemLibraryFile() { return in(".systemLib.nc"); }
std::string rectMillerJob() { return in(".rectmiller.nc"); }
std::string circularMillerJob() { return in(".circularmiller.nc"); }
std::string holeJob() { return in(".hole.nc"); }
std::string programsDir() { return in("programs"); }
std::string translationFile() { return in(".tarnex-gb.qm"); }
std::string seedRecordFile() { return in(".seeded"); }

const std::vector<std::string>& seededFileNames() {
  static const std::vector<std::string> names = {
      ".systemLib.nc", ".rectmiller.nc", ".circularmiller.nc", ".hole.nc", ".tarnex-gb.qm",
  };
  return names;
}

namespace {

// FNV-1a, 64 bits: enough to tell whether a file is still the version that was seeded.
std::uint64_t contentHash(const std::string& bytes) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) {
    // These hashes persist in the seed record. Changing the constants or the order of the two
    // steps would make untouched files look edited, and they would no longer be updated.
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

bool readWhole(const std::string& path, std::string* bytes) {
  // Only a regular file: a FIFO in its place would block the start for ever.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream out;
  // Inserting an empty buffer sets failbit on out, so that state is not tested: an empty file is a
  // valid result with no bytes.
  out << in.rdbuf();
  if (in.bad()) return false;
  *bytes = std::move(out).str();
  return true;
}

// The seed record: one line "NAME HASH" (hash in hexadecimal) per seeded file.
std::map<std::string, std::uint64_t> readSeedRecord() {
  std::map<std::string, std::uint64_t> record;
  std::ifstream in(seedRecordFile());
  std::string name, hash;
  // A missing record file simply yields an empty map. If a name occurs twice, the last line wins.
  while (in >> name >> hash) {
    char* end = nullptr;
    const std::uint64_t h = std::strtoull(hash.c_str(), &end, 16);
    if (end && *end == '\0') record[name] = h;
  }
  return record;
}

bool writeSeedRecord(const std::map<std::string, std::uint64_t>& record, std::string* error) {
  std::string text;
  // 16 hexadecimal digits and the terminating null.
  char hex[17];
  for (const auto& [name, hash] : record) {
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    text += name + ' ' + hex + '\n';
  }
  return saveFileAtomically(seedRecordFile(), text, error);
}

// The names the safe save may leave a temporary file of.
std::vector<std::string> ownFileNames() {
  std::vector<std::string> names = seededFileNames();
  for (const char* n : {".curveSetting", ".coordinate", ".position", ".MDI", ".seeded"}) names.emplace_back(n);
  for (int k = 0; k < 6; ++k) names.push_back(".break" + std::to_string(k));
  return names;
}

// The safe save's marker and the six characters mkstemp puts in place of XXXXXX. Nothing else
// is ever taken for a temporary file: ".position.old001" or ".curveSetting.backup" are the
// operator's.
constexpr std::size_t kTempSuffixSize = std::char_traits<char>::length(kSaveTempMarker) + 6;

bool isTemporarySuffix(std::string_view s) {
  const std::string_view marker = kSaveTempMarker;
  if (s.size() != kTempSuffixSize || s.substr(0, marker.size()) != marker) return false;
  for (char c : s.substr(marker.size())) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace

int removeStaleTemporaryFiles(const std::string& only) {
  std::vector<std::string> names = ownFileNames();
  if (!only.empty()) {
    const bool own = std::find(names.begin(), names.end(), only) != names.end();
    names.assign(own ? 1 : 0, only);
  }
  DIR* dir = ::opendir(rootStorage().c_str());
  if (!dir) return 0;
  std::vector<std::string> stale;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view entry = e->d_name;
    for (const std::string& name : names) {
      if (entry.size() == name.size() + kTempSuffixSize && entry.substr(0, name.size()) == name &&
          isTemporarySuffix(entry.substr(name.size()))) {
        stale.emplace_back(entry);
        break;
      }
    }
  }
  ::closedir(dir);
  int removed = 0;
  for (const std::string& name : stale) {
    const std::string path = rootStorage() + name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.c_str()) == 0) ++removed;
  }
  return removed;
}

// An early return leaves the record unwritten although some files may already be replaced. The
// next run with the same shipped files finds those equal and records them then.
bool seedFrom(const std::string& sourceDir, std::string* error) {
  if (!makeDirs(rootStorage(), error)) return false;
  std::string src = sourceDir;
  if (!src.empty() && src.back() != '/') src += '/';
  std::map<std::string, std::uint64_t> record = readSeedRecord();
  bool recordChanged = false;
  for (const std::string& name : seededFileNames()) {
    if (!exists(src + name)) continue;
    std::string shipped;
    if (!readWhole(src + name, &shipped)) {
      if (error) *error = "cannot read " + src + name;
      return false;
    }
    const std::uint64_t shippedHash = contentHash(shipped);
    const std::string target = rootStorage() + name;
    const auto seeded = record.find(name);
    bool replace = !exists(target);
    if (!replace) {
      std::string current;
      if (!readWhole(target, &current)) continue;  // not ours to judge: left alone
      const std::uint64_t currentHash = contentHash(current);
      if (currentHash == shippedHash) {
        // Already the shipped version (also a file seeded before the record existed).
        if (seeded == record.end() || seeded->second != shippedHash) {
          record[name] = shippedHash;
          recordChanged = true;
        }
        continue;
      }
      // Unchanged since an earlier version was seeded: the new one takes its place.
      replace = seeded != record.end() && seeded->second == currentHash;
    }
    if (!replace) continue;  // the operator's own version
    if (!saveFileAtomically(target, shipped, error)) return false;
    record[name] = shippedHash;
    recordChanged = true;
  }
  // When nothing changed, the record file is not rewritten.
  return !recordChanged || writeSeedRecord(record, error);
}

}  // namespace tarnex::datadir
