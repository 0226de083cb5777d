// What tells that a program file changed: the file a path names (device and inode), its size
// and its modification time. The preview takes the stamp of the file it read; the run compares
// the file it opens, and the file it reads on, against it, so that nothing is cut that was not
// previewed.
//
// Threads: plain values and calls, no shared state.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace tarnex::gcode {

struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = -1;  // -1: no file (the stamp of nothing matches no file)
  std::int64_t mtimeNs = 0;
  bool valid() const { return size >= 0; }
  bool operator==(const FileStamp&) const = default;
};

inline FileStamp stampOfStat(const struct stat& st) {
  FileStamp f;
  f.device = st.st_dev;
  f.inode = st.st_ino;
  f.size = st.st_size;
  f.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  return f;
}

// The stamp of the file `path` names now; an invalid stamp when there is none.
inline FileStamp stampOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return stampOfStat(st);
}

// The stamp of an open file (what the reader really reads, whatever the path names meanwhile).
inline FileStamp stampOfDescriptor(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return {};
  return stampOfStat(st);
}

}  // namespace tarnex::gcode
