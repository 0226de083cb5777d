// Standard output sent to /dev/null for as long as the object lives: the parse copies comment
// text and diagnostics there, which are no part of a benchmark's or a check's report.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace tarnex::bench {

class SilencedStdout {
 public:
  SilencedStdout() {
    std::fflush(stdout);
    saved_ = ::dup(STDOUT_FILENO);
    const int devNull = ::open("/dev/null", O_WRONLY);
    ::dup2(devNull, STDOUT_FILENO);
    ::close(devNull);
  }
  ~SilencedStdout() {
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }
  SilencedStdout(const SilencedStdout&) = delete;
  SilencedStdout& operator=(const SilencedStdout&) = delete;

 private:
  int saved_;
};

}  // namespace tarnex::bench
