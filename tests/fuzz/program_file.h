// The program file of the fuzz targets: one temporary file, removed at exit, that every input is
// written to before it is parsed. Comment text, which the parse writes to standard output, goes
// to /dev/null so that the fuzzer's console stays readable.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace tarnex::fuzz {

inline std::string& programPath() {
  static std::string path;
  return path;
}

// For LLVMFuzzerInitialize.
inline void setUpProgramFile() {
  const int devNull = ::open("/dev/null", O_WRONLY);
  if (devNull >= 0) ::dup2(devNull, STDOUT_FILENO);
  char name[] = "/tmp/tarnex-fuzz-XXXXXX";
  const int fd = ::mkstemp(name);
  if (fd < 0) std::abort();
  ::close(fd);
  programPath() = name;
  std::atexit([] { ::unlink(programPath().c_str()); });
}

inline void writeProgramFile(const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(programPath().c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

}  // namespace tarnex::fuzz
