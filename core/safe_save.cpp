#include "core/safe_save.h"

#include "core/data_dir.h"
#include "core/host.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>

namespace tarnex {
namespace {

// Reads errno, so it must run before any other call can change it.
bool fail(std::string* error, const std::string& what, const std::string& path) {
  if (error) *error = what + " " + path + ": " + std::strerror(errno);
  return false;
}

// "/a/b.txt" gives "/a", "/b.txt" gives "/" and a bare "b.txt" gives ".".
std::string folderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

namespace {

// The failed saves already said, by file: the cause (the step and the system's reason).
std::mutex& saidMutex() {
  static std::mutex m;
  return m;
}
std::map<std::string, std::string>& saidFailures() {
  static std::map<std::string, std::string> said;
  return said;
}

// A file of the data directory that could not be saved is said once per file and cause, as a
// row of the result list; its next good save forgets the failure, so that a new one is said
// again.
void noteSave(const std::string& path, bool ok, const std::string& cause) {
  const std::string& rootDir = datadir::root();
  if (rootDir.empty() || path.compare(0, rootDir.size(), rootDir) != 0) return;
  {
    std::lock_guard lock(saidMutex());
    auto& said = saidFailures();
    if (ok) {
      said.erase(path);
      return;
    }
    auto [at, inserted] = said.emplace(path, cause);
    if (!inserted) {
      if (at->second == cause) return;
      at->second = cause;
    }
  }
  host().addResultItem(host().translate(kSaveFailedText) + " " + cause);
}

bool saveInFolder(const std::string& path, std::string_view bytes, std::string* error);

}  // namespace

bool saveFileAtomically(const std::string& path, std::string_view bytes, std::string* error) {
  std::string why;
  const bool ok = saveInFolder(path, bytes, &why);
  noteSave(path, ok, why);
  if (!ok && error) *error = why;
  return ok;
}

namespace {

bool saveInFolder(const std::string& path, std::string_view bytes, std::string* error) {
  std::string tmp = path + kSaveTempMarker + "XXXXXX";
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) return fail(error, "cannot create a temporary file for", path);

  auto abandon = [&](const char* what) {
    const int saved = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    errno = saved;
    return fail(error, what, path);
  };

  // mkstemp creates 0600; give the new file the old file's bits, or the usual ones.
  struct stat old {};
  mode_t mode;
  if (::stat(path.c_str(), &old) == 0) {
    mode = old.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(fd, mode) != 0) return abandon("cannot set the permissions of");

  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return abandon("cannot write");
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return abandon("cannot flush");
  if (::close(fd) != 0) {
    const int saved = errno;
    ::unlink(tmp.c_str());
    errno = saved;
    return fail(error, "cannot close", path);
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    const int saved = errno;
    ::unlink(tmp.c_str());
    errno = saved;
    return fail(error, "cannot replace", path);
  }
  // Make the rename itself durable.
  const int dir = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace

}  // namespace tarnex
