// tarnex-check --import: the import of import/cam_import.h with the checks of this program.
#include "tools/check_import.h"

#include "core/safe_save.h"
#include "import/cam_import.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Rewrites a program in memory, lets a child process of the same executable judge it, and puts a
// file at OUT only when that check exits with 0. importMain drives the steps: an original that
// already loads is copied unchanged, refusals end the run with status 1, and any other rewrite
// goes into a temporary file, is checked and then renamed. runCheck collects the child's error
// rows through a pipe, and rows about the rewrite are mapped back to lines of the input before
// they are printed.
extern char** environ;

namespace tarnex {
namespace {

// At most this many error rows of a check are kept (a file that is no program may have one per
// line).
constexpr std::size_t kMaxErrorRows = 200;

// Returns 2 so that callers can report and leave in one statement; failures to read or write files
// take this way too. A null message prints the usage line alone.
int usage(const char* message) {
  if (message) std::fprintf(stderr, "tarnex-check: %s\n", message);
  std::fputs("usage: tarnex-check --import IN OUT [--accept-motion-changes] [--data-dir DIR]\n", stderr);
  return 2;
}

struct CheckOutcome {
  int status = -1;  // the check's exit status, -1 when it did not run or end normally
  struct Row {
    int line;
    std::string message;
  };
  std::vector<Row> errors;
};

// "error CODE line LINE: FILE(LINE):MESSAGE" -> LINE and MESSAGE.
bool errorRow(const std::string& row, const std::string& file, CheckOutcome::Row* out) {
  if (row.rfind("error ", 0) != 0) return false;
  const auto at = row.find(" line ");
  if (at == std::string::npos) return false;
  out->line = std::atoi(row.c_str() + at + 6);
  const auto colon = row.find(": ", at);
  std::string text = colon == std::string::npos ? row : row.substr(colon + 2);
  if (text.rfind(file, 0) == 0) {
    const auto close = text.find("):", file.size());
    if (close != std::string::npos) text = text.substr(close + 2);
  }
  out->message = text;
  return true;
}

// Runs this program's check on `file` as a child process.
CheckOutcome runCheck(const std::string& self, const std::string& dataDir, const std::string& file) {
  CheckOutcome outcome;
  int pipeFds[2];
  // Close-on-exec keeps the pipe's own descriptors out of the child; the copy that dup2 makes as
  // its standard output does not carry the flag and stays open.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return outcome;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args = {self};
  if (!dataDir.empty()) {
    args.push_back("--data-dir");
    args.push_back(dataDir);
  }
  args.push_back(file);
  std::vector<char*> argv;
  // These pointers lead into the strings of args, so args must not change or go away before the
  // spawn.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  // posix_spawn returns its error number; the outcome still holds status -1 here, which callers
  // take as a check that did not run.
  if (rc != 0) {
    ::close(pipeFds[0]);
    return outcome;
  }
  // The rows are read as they come: only the first ones are kept.
  std::string pending;
  char buf[8192];
  // End of file arrives only because the parent closed its own write end above; with it open, read
  // would block forever after the child's exit.
  for (;;) {
    const ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buf, static_cast<std::size_t>(n));
    std::size_t start = 0, end;
    while ((end = pending.find('\n', start)) != std::string::npos) {
      CheckOutcome::Row row;
      // Rows beyond the limit are still read and dropped, so the child never stalls on a full
      // pipe.
      if (outcome.errors.size() < kMaxErrorRows && errorRow(pending.substr(start, end - start), file, &row))
        outcome.errors.push_back(row);
      start = end + 1;
    }
    // Only complete lines are removed; the beginning of a line split between two reads waits here
    // for its rest.
    pending.erase(0, start);
    if (pending.size() > 65536) pending.clear();  // an over-long row is not one of ours
  }
  ::close(pipeFds[0]);
  int raw = 0;
  // The child is waited for after its output has ended; waiting first could deadlock once the pipe
  // was full.
  while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {}
  outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return outcome;
}

bool readWhole(const std::string& path, std::string* out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
  // fread returns 0 both at the end and on an error, so ferror has to tell them apart.
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

bool regularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

std::string selfPath(const char* argv0) {
  char buf[4096];
  // posix_spawn does not search PATH, so a bare argv[0] might not be found. readlink adds no
  // terminator, hence the explicit length.
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) return std::string(buf, static_cast<std::size_t>(n));
  return argv0;
}

}  // namespace

bool isImportCommand(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--import") == 0) return true;
  }
  return false;
}

int importMain(int argc, char** argv) {
  std::string in, out, dataDir;
  camimport::Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Both operands must follow: a lone "--import IN" falls through to the next branch and its
    // message.
    if (a == "--import" && i + 2 < argc) {
      in = argv[++i];
      out = argv[++i];
    } else if (a == "--import") {
      return usage("--import needs IN and OUT");
    } else if (a == "--accept-motion-changes") {
      options.acceptMotionChanges = true;
    } else if (a == "--data-dir" && i + 1 < argc) {
      dataDir = argv[++i];
    } else if (a == "-h" || a == "--help") {
      return usage(nullptr);
    } else {
      return usage(("unknown argument " + a + " for --import").c_str());
    }
  }
  // IN is opened more than once, by the importer and by the child check, so a pipe, which can be
  // read only once, would not do.
  if (!regularFile(in)) return usage(("cannot read " + in).c_str());
  const std::string self = selfPath(argv[0]);

  // [Rewrite] first: when it mended what the dialect refuses, the original does not load, and
  // only the rewrite needs a check.
  std::string text;
  struct stat st {};
  // Room for a quarter of growth, for example 10000 bytes for an input of 8000; a failed stat only
  // loses this reservation.
  if (::stat(in.c_str(), &st) == 0 && st.st_size > 0) text.reserve(static_cast<std::size_t>(st.st_size) * 5 / 4);
  const camimport::Result result =
      camimport::importFile(in, options, [&](std::string_view piece) { text.append(piece); });
  if (result.readFailed) return usage(("cannot read " + in).c_str());
  std::string error;

  // [Already loads] copied as it is.
  if (!result.originalFails) {
    const CheckOutcome before = runCheck(self, dataDir, in);
    if (before.status == 2 || before.status < 0) return usage(("cannot check " + in).c_str());
    // A clean check wins over the rewrite: the original bytes are written and the text and changes
    // gathered above are dropped.
    if (before.status == 0) {
      std::string bytes;
      if (!readWhole(in, &bytes)) return usage(("cannot read " + in).c_str());
      if (!saveFileAtomically(out, bytes, &error)) return usage(("cannot write " + out + ": " + error).c_str());
      return 0;
    }
    if (!result.refused() && result.changes.empty()) {
      // Nothing to mend: the errors are the program's own.
      for (const auto& e : before.errors) std::printf("%s\n", camimport::refusalRow({e.line, e.message}).c_str());
      if (before.errors.empty())
        std::printf("line 1: refused: the program does not load, and import changes nothing in it\n");
      return 1;
    }
  }
  if (result.refused()) {
    for (const auto& r : result.refusals) std::printf("%s\n", camimport::refusalRow(r).c_str());
    return 1;
  }

  // [Check the rewrite] in a file beside OUT, renamed to OUT when it loads.
  std::string temp = out + ".import-XXXXXX";
  // mkstemp fills in the X's in place, so temp holds the real name afterwards. Lying beside OUT
  // keeps the later rename within one directory.
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return usage(("cannot write beside " + out + ": " + std::strerror(errno)).c_str());
  ::close(fd);
  if (!saveFileAtomically(temp, text, &error)) {
    ::unlink(temp.c_str());
    return usage(("cannot write " + out + ": " + error).c_str());
  }
  const CheckOutcome after = runCheck(self, dataDir, temp);
  if (after.status != 0) {
    ::unlink(temp.c_str());
    for (const auto& e : after.errors) {
      const int line = e.line > 0 && static_cast<std::size_t>(e.line) < result.sourceLine.size()
                           ? result.sourceLine[static_cast<std::size_t>(e.line)]
                           : e.line;
      std::printf("%s\n", camimport::refusalRow({line, e.message + " (in the rewritten program)"}).c_str());
    }
    if (after.errors.empty())
      std::printf("line 1: refused: the rewritten program does not end (check status %d)\n", after.status);
    return 1;
  }
  // The mask can be read only by setting it, so it is set to 0 and put back at once. mkstemp
  // creates files with mode 0600; a mask of 022 makes this one 0644, like an ordinarily created
  // file.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::chmod(temp.c_str(), 0666 & ~mask);
  if (std::rename(temp.c_str(), out.c_str()) != 0) {
    // The reason is saved first, because unlink may overwrite errno.
    const std::string why = std::strerror(errno);
    ::unlink(temp.c_str());
    return usage(("cannot write " + out + ": " + why).c_str());
  }
  // Changes are listed only after the rename, so these rows never appear for a file that was not
  // written.
  for (const auto& c : result.changes) std::printf("%s\n", camimport::changeRow(c).c_str());
  return 0;
}

}  // namespace tarnex
