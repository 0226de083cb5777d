#include "files/file_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace tarnex::files {
namespace {

bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

ssize_t readSome(int fd, char* data, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

// The names in a directory, without "." and "..", read completely before anything is copied so
// that deep trees do not hold one open directory per level.
bool readNames(const std::string& dir, std::vector<std::string>* names) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return false;
  errno = 0;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names->push_back(name);
    errno = 0;
  }
  const bool ok = errno == 0;
  ::closedir(d);
  return ok;
}

// Ownership, then permissions (a chown may clear set-id bits), then times. Ownership is kept
// only where the process may set it; an ordinary user copying someone else's files becomes
// their owner, as with any copy.
bool applyAttributes(const std::string& target, const struct stat& st) {
  const bool isLink = S_ISLNK(st.st_mode);
  if (::lchown(target.c_str(), st.st_uid, st.st_gid) != 0 && errno != EPERM) return false;
  if (!isLink && ::chmod(target.c_str(), st.st_mode & 07777) != 0) return false;
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (::utimensat(AT_FDCWD, target.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
    // Some file systems cannot set a link's times; the link itself is still a faithful copy.
    if (!isLink) return false;
  }
  return true;
}

class TreeCopier {
 public:
  bool copy(const std::string& target, const std::string& source) {
    struct stat st;
    if (::lstat(source.c_str(), &st) != 0) return false;
    if (S_ISREG(st.st_mode)) {
      if (!copyFile(target, source)) return false;
    } else if (S_ISDIR(st.st_mode)) {
      if (!copyDir(target, source)) return false;
    } else if (S_ISLNK(st.st_mode)) {
      std::vector<char> buf(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
      const ssize_t n = ::readlink(source.c_str(), buf.data(), buf.size());
      if (n < 0 || static_cast<std::size_t>(n) >= buf.size()) return false;
      if (::symlink(std::string(buf.data(), static_cast<std::size_t>(n)).c_str(),
                    target.c_str()) != 0)
        return false;
    } else if (S_ISFIFO(st.st_mode)) {
      if (::mkfifo(target.c_str(), 0600) != 0) return false;
    } else {
      // Sockets and device nodes: a copy would not be the same thing.
      return false;
    }
    return applyAttributes(target, st);
  }

 private:
  bool copyDir(const std::string& target, const std::string& source) {
    // Owner-only while it fills up; the source's permission bits follow at the end, so a
    // read-only source directory still receives its contents.
    if (::mkdir(target.c_str(), 0700) != 0) return false;
    struct stat made;
    if (::lstat(target.c_str(), &made) != 0) return false;
    created_.insert({made.st_dev, made.st_ino});
    std::vector<std::string> names;
    if (!readNames(source, &names)) return false;
    for (const std::string& name : names) {
      const std::string from = source + "/" + name;
      struct stat st;
      if (::lstat(from.c_str(), &st) != 0) return false;
      // Pasting a folder somewhere inside itself: the copy appears in the source while it is
      // made and must not be copied into itself again.
      if (S_ISDIR(st.st_mode) && created_.count({st.st_dev, st.st_ino})) continue;
      if (!copy(target + "/" + name, from)) return false;
    }
    return true;
  }

  std::set<std::pair<dev_t, ino_t>> created_;
};

}  // namespace

bool copyFile(const std::string& target, const std::string& source) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat sourceStat;
  const bool haveStat = ::fstat(in, &sourceStat) == 0;
  // Truncating the target when it is the source itself would destroy the file.
  struct stat targetStat;
  if (haveStat && ::stat(target.c_str(), &targetStat) == 0 &&
      targetStat.st_dev == sourceStat.st_dev && targetStat.st_ino == sourceStat.st_ino) {
    ::close(in);
    return false;
  }
  // A new file only: whatever stands at `target` - a file the paste's check did not see yet, a
  // symbolic link put there since - is never truncated or written through.
  const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) {
    ::close(in);
    return false;
  }
  std::unique_ptr<char[]> block(new char[kCopyBlockBytes]);
  bool ok = true;
  for (;;) {
    const ssize_t n = readSome(in, block.get(), kCopyBlockBytes);
    if (n < 0) {
      ok = false;  // a read error is a failed copy, not a short last block
      break;
    }
    if (n == 0) break;
    if (!writeAll(out, block.get(), static_cast<std::size_t>(n))) {
      ok = false;
      break;
    }
  }
  if (ok && haveStat && ::fchmod(out, sourceStat.st_mode & 07777) != 0) ok = false;
  if (::close(out) != 0) ok = false;  // a full medium may only say so at close
  ::close(in);
  if (!ok) ::unlink(target.c_str());
  return ok;
}

bool copyTree(const std::string& target, const std::string& source) {
  struct stat st;
  if (::lstat(target.c_str(), &st) == 0) return false;  // never merge into or replace a target
  TreeCopier copier;
  if (copier.copy(target, source)) return true;
  removeTree(target);
  return false;
}

bool removeTree(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return ::unlink(path.c_str()) == 0;
  // A directory left read-only cannot lose its entries; it is going anyway.
  if ((st.st_mode & 0700) != 0700) ::chmod(path.c_str(), (st.st_mode & 07777) | 0700);
  std::vector<std::string> names;
  if (!readNames(path, &names)) return false;
  bool ok = true;
  for (const std::string& name : names) ok = removeTree(path + "/" + name) && ok;
  return ::rmdir(path.c_str()) == 0 && ok;
}

bool renameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  const int err = errno;
  struct stat a, b;
  const bool toExists = ::lstat(to.c_str(), &b) == 0;
  const bool sameFile =
      toExists && ::lstat(from.c_str(), &a) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
  if (err == EEXIST) {
    // "a.nc" -> "A.nc" on a case-insensitive medium: the "existing" target is the file itself.
    return sameFile && ::rename(from.c_str(), to.c_str()) == 0;
  }
  if (err == EINVAL || err == ENOSYS || err == ENOTSUP) {
    // A file system without the no-replace flag: check first, then rename.
    if (toExists && !sameFile) return false;
    return ::rename(from.c_str(), to.c_str()) == 0;
  }
  return false;
}

bool createNewFile(const std::string& path, bool* exists) {
  if (exists) *exists = false;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (exists) *exists = errno == EEXIST;
    return false;
  }
  return ::close(fd) == 0;
}

bool removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

}  // namespace tarnex::files
