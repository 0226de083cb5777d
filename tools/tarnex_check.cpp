// tarnex-check: checks a G-code program the way the window's "preview" does, without a window
// and without a machine.
//
//   tarnex-check [--run [--break K] [--journal] [--from-line N] [--at T:ACTION]... [--trace FILE]
//                [--eta-every S] [--max-seconds N]] [--data-dir DIR] [--program N] [--max-lines N] FILE
//   tarnex-check --version                prints "tarnex-check VERSION" and exits 0
//   tarnex-check --import IN OUT [--accept-motion-changes] [--data-dir DIR]
//                                         rewrites a program of another control (check_import.h)
//
// Reads the settings and coordinate files of DIR (default: the product's data directory; a
// missing file means defaults), indexes DIR's system library when there is one, and runs the
// index pass ("Preview1") and the run pass in preview mode ("Preview2") for program N (default:
// the program the window selects after loading FILE). Nothing is written into DIR (but see
// --journal), and no debug dump is left in the working directory. Standard output, in this order:
//   error CODE line LINE: TEXT            one per error; TEXT is the row the window lists
//   Preview1 Success! | Preview1 found N error!
//   Preview2 Success! | Preview2 found N error!     when the run pass ran
//   programs N ...                        the program list, in the window's order
//   extents X MIN MAX Y MIN MAX Z MIN MAX  mm, when the preview succeeded
//   time SECONDS                          when the preview succeeded
// With --run, a preview without errors is followed by a run of the program on the simulated
// machine in virtual time and its "run ..." lines (tools/check_run.h): run records, run
// end, run time, run dry, and run peak (each axis' highest speed and acceleration, SPEED/ACC in
// mm/min and mm/s², over a 20 ms window). --break K resumes the
// job from break file K (0..5: ".break0" .. ".break5") of DIR instead, the tool first carried to
// the break point; --journal keeps DIR's break point 6 current during the run, as the window
// does (the only case in which something is written into DIR). --from-line N starts the run at
// line N as the window's start line does, answering its questions with the first button offered
// ("Yes": go on from line N; "Yes": start at the current point). --at T:ACTION (repeatable) is
// the operator script (tools/operator_script.h), T counted from the first stream the controller
// opens; --trace FILE writes the simulated machine's own trace (tools/headless_run.h);
// --eta-every S prints "eta T REMAINING" every S seconds of machine time on the same clock: the
// remaining time the window shows (machine/run_eta.h), with the overrides in force.
// A program that runs on for ever (N1 GOTO 1) is stopped after --max-lines executed lines
// (default 100 000 000): the Preview2 row then says so, and no extents or time are given. A run
// is stopped after --max-seconds N seconds of wall-clock time (default 86400), exit 3.
// Values of DIR's settings and coordinate files that are out of range are replaced by their
// defaults, and standard error names each file and line.
// Exit status: 0 no errors (and with --run: the run reached the program end), 1 errors, 2 FILE
// cannot be opened, is not a regular file, has no program N, or the arguments are wrong, 3 the
// preview was stopped at --max-lines, or the run ended otherwise (limit, controller error,
// program file changed, a resume with nothing to run or outside its segment, stop,
// --max-seconds), with the reason on standard error. An empty
// program runs as a clean end: exit 0, zero records.
//
// Single-threaded: the parse runs are called directly, so the parse state is this thread's.
#include "core/data_dir.h"
#include "core/host.h"
#include "core/run_state.h"
#include "core/version.h"
#include "gcode/errors.h"
#include "gcode/interpreter.h"
#include "gcode/lexer.h"
#include "gcode/parser.h"
#include "gcode/parse_runs.h"
#include "gcode/parse_start.h"
#include "gcode/program_store.h"
#include "machine/coordinate_file.h"
#include "machine/file_problems.h"
#include "machine/machine_frame.h"
#include "motion/segments.h"
#include "motion/settings_file.h"
#include "motion/updown_table.h"
#include "tools/check_import.h"
#include "tools/check_run.h"
#include "tools/qm_catalogue.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace tarnex;
using namespace tarnex::gcode;

struct ErrorRow {
  int code = -1;
  std::string text;
};

// Collects the result rows with the code each one was reported with: the reporter translates the
// error's key immediately before it adds the row, on this one thread.
class CheckHost : public Host {
 public:
  void warn(const std::string&) override {}
  bool ask(const std::string&) override { return false; }
  std::string translate(const std::string& key) override {
    lastKey = key;
    if (auto t = catalogue.translate("TarnexForm", key)) return *t;
    return key;
  }
  void addResultItem(const std::string& text) override { rows.push_back({codeOf(lastKey), text}); }
  void post(std::function<void()> work) override {
    if (work) work();
  }

  static int codeOf(const std::string& key) {
    for (int code = 0; code < kErrorCodes; ++code) {
      if (errorKey(code) == key) return code;
    }
    if (key.rfind("err", 0) == 0) return std::atoi(key.c_str() + 3);
    return -1;
  }

  std::vector<ErrorRow> rows;
  std::string lastKey;
  QmCatalogue catalogue;
};

int usage(const char* message) {
  if (message) std::fprintf(stderr, "tarnex-check: %s\n", message);
  std::fputs("usage: tarnex-check [--data-dir DIR] [--program N] [--max-lines N] FILE\n"
             "       tarnex-check --run [--break K | --from-line N] [--journal] [--at T:ACTION]... [--trace FILE]\n"
             "                    [--eta-every S] [--max-seconds N]\n"
             "                    [--data-dir DIR] [--program N] [--max-lines N] FILE\n"
             "       tarnex-check --version\n", stderr);
  std::fputs("       tarnex-check --import IN OUT [--accept-motion-changes] [--data-dir DIR]\n"
             "              rewrite IN, a program of another control, into OUT: 'line N: ...' per change,\n"
             "              'line N: refused: ...' per refusal; exit 0 written, 1 refused, 2 arguments/files\n"
             "       --accept-motion-changes  with --import: make the rewrites that move the machine differently\n",
             stderr);
  std::fputs("       --data-dir DIR  the data directory; without it /tarnex/, or, where that has no catalogue,\n"
             "                       the shipped files in <bin>/../share/tarnex/ (standard error names the one used)\n",
             stderr);
  std::fputs("       --run  then run the program on the simulated machine (virtual time); prints\n"
             "              run records SENT EXECUTED, run end X Y Z A, run time S, run dry N and\n"
             "              run peak X Y Z A (each SPEED/ACC: mm/min and mm/s^2 over a 20 ms window) and\n"
             "              run spindle off|cw|ccw coolant off|on (as the program's records left them)\n",
             stderr);

  std::fputs("       --break K  with --run: resume the job from break file K (0..5) of DIR; a break point\n"
             "                  that cannot be used (none, damaged, outside the soft limits, its job finished,\n"
             "                  or recorded by an earlier version inside an XZ arc) exits 2 with the reason\n",
             stderr);
  std::fputs("       --journal  with --run: keep break point 6 of DIR current, as the window does\n",
             stderr);
  std::fputs("       --from-line N  with --run: start at line N as the window does, answering its questions\n"
             "                      with the first button offered: Yes to \"go on from line N?\" and Yes to\n"
             "                      \"start at current?\" (the tool is carried from the origin to line N)\n",
             stderr);
  std::fputs("       --at T:ACTION  with --run, repeatable: at T machine seconds after the first stream opened,\n"
             "                      ACTION one of pause, resume, stop, feed=PCT (10..150), rapid=PCT (10..100),\n"
             "                      limit=AXIS+ or limit=AXIS- (press and hold a limit switch; AXIS X Y Z A),\n"
             "                      release (let the switches go). A resume waits until a pause has been taken\n"
             "                      and the machine rests. A pause the program asks for (M0, M1, M6, G4 without P)\n"
             "                      is resumed by the next scripted resume, or 1 s later when none is left.\n",
             stderr);
  std::fputs("       --trace FILE   with --run: the simulated machine's trace into FILE, one line each:\n"
             "                      record X Y Z A (a program record finished, its end counters),\n"
             "                      move start|pause|resume|end X Y Z A (a positioning record),\n"
             "                      pause T X Y Z A, stop T X Y Z A, limit T X Y Z A (where it came to rest)\n",
             stderr);
  std::fputs("       --eta-every S  with --run: print \"eta T REMAINING\" (seconds, 3 decimals) every S seconds\n"
             "                      of machine time, T on the --at clock: the remaining time the window shows\n",
             stderr);
  std::fputs("       --max-lines N  stop a program after N executed lines (default 100000000), exit 3\n",
             stderr);
  std::fputs("       --max-seconds N  with --run: stop the run after N seconds of wall-clock time\n"
             "                        (default 86400), exit 3\n",
             stderr);
  std::fputs("  --run prints one \"run pause T LINE X Y Z A\" line per pause taken, the \"eta T REMAINING\"\n"
             "  lines, then \"run records SENT EXECUTED\", \"run end X Y Z A\" (only when the run reached the\n"
             "  program's end), \"run time S\", \"run dry N\", \"run peak X Y Z A\",\n"
             "  \"run spindle off|cw|ccw coolant off|on\";\n"
             "  a run that ends in the limit alarm says so on standard error, with the side it names.\n",
             stderr);
  std::fputs("  exit 0 no errors (with --run: the program's end reached), 1 errors, 2 FILE or arguments,\n"
             "  3 stopped at --max-lines, or a run that ended otherwise (limit, controller error, program\n"
             "  file changed, a resume with nothing to run or outside its segment, stop, --max-seconds),\n"
             "  with the reason on standard error\n",
             stderr);
  return 2;
}

// The line number of a row "<file>(<line>):<message>".
int rowLine(const std::string& row, const std::string& file) {
  if (row.compare(0, file.size(), file) != 0 || row.size() <= file.size() || row[file.size()] != '(')
    return errorRowLine(row);
  return std::atoi(row.c_str() + file.size() + 1);
}

bool parseInt(const char* text, int* out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (!*text || *end || v < -1 || v > 2147483647L) return false;
  *out = static_cast<int>(v);
  return true;
}

bool parseCount(const char* text, long long* out) {
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text, &end, 10);
  if (!*text || *end || errno != 0 || v < 1) return false;
  *out = v;
  return true;
}

// 0 when `path` opens as a regular file, 1 when it is something else (a FIFO would block the
// check for ever: it is not even opened for reading), 2 when it cannot be opened.
int openableProgram(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) ? 1 : 2;
  }
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  return regular ? 0 : 1;
}

// The shipped data files beside this program: <bin>/../share/tarnex/, as tarnex and tarnex-sim
// find theirs (empty when the program's own path cannot be read).
std::string shippedDataDir() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string self(buf, static_cast<std::size_t>(n));
  const auto slash = self.rfind('/');
  if (slash == std::string::npos) return {};
  return self.substr(0, slash) + "/../share/tarnex/";
}

bool hasCatalogue(const std::string& dir) {
  struct stat st {};
  const std::string qm = dir + ".tarnex-gb.qm";
  return ::stat(qm.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Without --data-dir: the product's data directory, or, where it is missing or has no catalogue
// (a development machine, a package not yet started once), the shipped files beside this
// program, so that messages are texts and the cycles find the system library. A run that
// resumes from or journals into break files stays with the product's directory: the shipped
// folder is not the operator's. Says on standard error which directory it took.
std::string chooseDataDir(bool needsOperatorFiles) {
  const std::string product = datadir::kProductRoot;
  if (needsOperatorFiles || hasCatalogue(product)) {
    std::fprintf(stderr, "tarnex-check: data directory %s\n", product.c_str());
    return product;
  }
  const std::string shipped = shippedDataDir();
  if (!shipped.empty() && hasCatalogue(shipped)) {
    std::fprintf(stderr, "tarnex-check: data directory %s (%s has no catalogue)\n", shipped.c_str(),
                 product.c_str());
    return shipped;
  }
  std::fprintf(stderr, "tarnex-check: data directory %s (no catalogue there or in %s: messages are keys)\n",
               product.c_str(), shipped.empty() ? "the shipped files" : shipped.c_str());
  return product;
}

}  // namespace

int main(int argc, char** argv) {
  if (isImportCommand(argc, argv)) return importMain(argc, argv);
  std::string dataDir;  // empty: chooseDataDir
  std::string file;
  int program = -2;  // not given
  bool run = false;
  CheckRunOptions runOptions;
  long long maxLines = 100'000'000;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--data-dir" && i + 1 < argc) {
      dataDir = argv[++i];
    } else if (a == "--program" && i + 1 < argc) {
      if (!parseInt(argv[++i], &program)) return usage("--program needs a program number");
    } else if (a == "--version") {
      std::printf("tarnex-check %s\n", kVersion);
      return 0;
    } else if (a == "--run") {
      run = true;
    } else if (a == "--break" && i + 1 < argc) {
      if (!parseInt(argv[++i], &runOptions.breakSlot) || runOptions.breakSlot < 0 ||
          runOptions.breakSlot > 5)
        return usage("--break needs a break point 0 to 5");
    } else if (a == "--journal") {
      runOptions.journal = true;
    } else if (a == "--from-line" && i + 1 < argc) {
      if (!parseInt(argv[++i], &runOptions.fromLine) || runOptions.fromLine < 1)
        return usage("--from-line needs a line number of at least 1");
    } else if (a == "--at" && i + 1 < argc) {
      OperatorAction action;
      const std::string why = parseOperatorAction(argv[++i], &action);
      if (!why.empty()) return usage(("--at " + std::string(argv[i]) + ": " + why).c_str());
      runOptions.script.push_back(action);
    } else if (a == "--trace" && i + 1 < argc) {
      runOptions.traceFile = argv[++i];
      if (runOptions.traceFile.empty()) return usage("--trace needs a file name");
    } else if (a == "--eta-every" && i + 1 < argc) {
      double ms = 0;
      if (!parseMachineSeconds(argv[++i], &ms) || ms < 1.0)
        return usage("--eta-every needs seconds of at least 0.001");
      runOptions.etaEverySeconds = ms / 1000.0;
    } else if (a == "--max-seconds" && i + 1 < argc) {
      long long seconds = 0;
      if (!parseCount(argv[++i], &seconds)) return usage("--max-seconds needs a count of at least 1");
      runOptions.maxWallSeconds = static_cast<double>(seconds);
    } else if (a == "--max-lines" && i + 1 < argc) {
      if (!parseCount(argv[++i], &maxLines)) return usage("--max-lines needs a count of at least 1");
    } else if (a == "-h" || a == "--help") {
      return usage(nullptr);
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      return usage(("unknown option " + a).c_str());
    } else if (file.empty()) {
      file = a;
    } else {
      return usage("only one FILE");
    }
  }
  if (file.empty()) return usage("no FILE");
  if (!run && (runOptions.breakSlot >= 0 || runOptions.journal || runOptions.fromLine > 0 ||
               !runOptions.script.empty() || !runOptions.traceFile.empty() || runOptions.etaEverySeconds > 0))
    return usage("--break, --journal, --from-line, --at, --trace and --eta-every go with --run");
  if (runOptions.breakSlot >= 0 && runOptions.fromLine > 1)
    return usage("--from-line and --break are two ways to start; give one");
  switch (openableProgram(file)) {
    case 0: break;
    case 1: return usage((file + " is not a regular file").c_str());
    default: return usage(("cannot open " + file).c_str());
  }

  // The parse runs write diagnostics and comment text to standard output; the report keeps the
  // real one to itself.
  std::fflush(stdout);
  const int reportFd = dup(STDOUT_FILENO);
  const int nullFd = open("/dev/null", O_WRONLY);
  if (reportFd < 0 || nullFd < 0) return usage("cannot set up the output");
  dup2(nullFd, STDOUT_FILENO);
  close(nullFd);
  std::FILE* report = fdopen(reportFd, "w");

  if (dataDir.empty()) {
    dataDir = chooseDataDir(runOptions.breakSlot >= 0 || runOptions.journal);
    // The shipped folder is not the operator's: a pause of a run there records no break point.
    runOptions.recordsBreakPoints = dataDir == datadir::kProductRoot;
  }
  datadir::setRoot(dataDir);
  CheckHost checkHost;
  checkHost.catalogue.load(datadir::translationFile());
  setHost(&checkHost);

  std::vector<valuefile::FileProblem> problems;
  MachineSettings settings = loadSettingsFile(&problems);
  std::int32_t workSystem = 0;
  loadCoordinateFile(workSystem, settings, &problems);
  if (!problems.empty()) {
    const std::string text =
        describeFileProblems(problems, [&](const std::string& t) { return checkHost.translate(t); });
    std::fprintf(stderr, "tarnex-check: %s\n", text.c_str());
  }
  if (workSystem < 0 || workSystem > 5) workSystem = 0;
  storeSettings(settings);
  storeCoordinateSettings(settings);
  selectedWorkSystem = workSystem;
  {
    auto table = std::make_shared<UpDownTable>(computeUpDownTable(previewTrack.settings));
    confirmUpDownTable(*table);
    setCurrentUpDownTable(table);
  }
  // The controller's work zero is the selected system's offset, as after selecting it in the
  // window, so that the program starts in that system without a further shift.
  std::int32_t workOffset[3];
  for (int k = 0; k < 3; ++k) {
    workOffset[k] = workOffsetSteps(previewTrack.settings.stepPulse[k],
                                    previewTrack.settings.workOffsets[workSystem][k]);
  }
  dumpStoreAfterPreview = false;

  indexSystemLibrary();

  // preview_slot: a clean list and error count, the store cleared for the library itself.
  const bool isLibrary = file == datadir::systemLibraryFile();
  auto runPreview = [&](int n) {
    checkHost.rows.clear();
    if (isLibrary) store.clearStore();
    setRunLineLimit(maxLines);
    ParseRequest request;
    request.kind = ParseKind::Preview;
    request.path = file;
    request.program = n;
    request.nullRun = false;
    std::copy(workOffset, workOffset + 3, request.workOffset.begin());
    request.inCallerThread = true;
    startParse(request);
  };
  // Without --program: the program the window selects after loading the file, the first row of
  // its program list (program 0 when the file has one). The preview's own index pass tells; only
  // a file without program 0 needs a second preview.
  runPreview(program == -2 ? 0 : program);
  if (program != -2 && errorCount.load() == 0 && !store.findProgram(program)) {
    setHost(nullptr);
    return usage(("no program " + std::to_string(program) + " in " + file).c_str());
  }
  if (program == -2) {
    int current = 0;
    const auto list = programListRows(0, &current);
    program = list.empty() ? 0 : selectedProgramNumber(list[static_cast<std::size_t>(current)]);
    if (program != 0) runPreview(program);
  }

  std::vector<std::string> rows = {file, checkHost.translate("Preview...")};
  for (const auto& r : checkHost.rows) rows.push_back(r.text);
  const bool runPass = parseContext.parseMode == 1;
  const ParseOutcome outcome = updateParseRows(rows, [&](const std::string& k) { return checkHost.translate(k); });

  for (const auto& r : checkHost.rows) {
    std::fprintf(report, "error %d line %d: %s\n", r.code, rowLine(r.text, file), r.text.c_str());
  }
  std::fprintf(report, "%s\n", rows[1].c_str());
  const bool errors = errorCount.load() > 0;
  const bool stopped = runLineLimitReached();
  if (stopped) {
    std::fprintf(report, "Preview2 stopped after %lld executed lines (--max-lines)\n", maxLines);
  } else if ((!errors || runPass) && rows.size() > 2) {
    std::fprintf(report, "%s\n", rows[2].c_str());
  }
  std::fputs("programs", report);
  for (const auto& row : programListRows(program, nullptr)) {
    const auto open = row.find('[');
    const auto close = row.find(']', open == std::string::npos ? 0 : open);
    if (open != std::string::npos && close != std::string::npos)
      std::fprintf(report, " %s", row.substr(open + 1, close - open - 1).c_str());
  }
  std::fputs("\n", report);
  if (outcome == ParseOutcome::Succeeded && !stopped) {
    const ProgramExtents& e = previewTrack.extents;
    const auto& spm = previewTrack.settings.stepPulse;
    auto mm = [&](std::int32_t steps, int k) { return static_cast<double>(steps) / spm[k]; };
    std::fprintf(report, "extents X %.3f %.3f Y %.3f %.3f Z %.3f %.3f\n", mm(e.min[0], 0), mm(e.max[0], 0),
                 mm(e.min[1], 1), mm(e.max[1], 1), mm(e.min[2], 2), mm(e.max[2], 2));
    std::fprintf(report, "time %.3f\n", static_cast<double>(previewTrack.estimatedTime));
  }
  int status = errors ? 1 : 0;
  if (run && outcome == ParseOutcome::Succeeded && !stopped) {
    runOptions.programFile = file;
    bool lineReached = true;
    if (runOptions.fromLine > 1) {
      // curve_slot with a start line: "go on from line N?" Yes, and a preview up to that line,
      // which leaves the parse start at its first block.
      checkHost.rows.clear();
      setRunLineLimit(maxLines);
      ParseRequest request;
      request.kind = ParseKind::StartLinePreview;
      request.path = file;
      request.program = program;
      request.startLine = runOptions.fromLine - 1;
      std::copy(workOffset, workOffset + 3, request.workOffset.begin());
      request.inCallerThread = true;
      startParse(request);
      for (const auto& r : checkHost.rows)
        std::fprintf(report, "error %d line %d: %s\n", r.code, rowLine(r.text, file), r.text.c_str());
      lineReached = errorCount.load() == 0 && startBlockReached.load();
      if (errorCount.load() == 0 && !startBlockReached.load()) {
        std::fprintf(stderr, "tarnex-check: no motion after line %d to start from\n", runOptions.fromLine);
        status = 2;
      } else if (!lineReached) {
        status = 1;
      }
    }
    if (lineReached) {
      for (int k = 0; k < 3; ++k) runOptions.workOffset[k] = workOffset[k];
      setRunLineLimit(maxLines);  // the run counts its own lines
      status = checkRun(report, runOptions);
    }
  }
  std::fflush(report);
  clearTrack(previewTrack);
  clearTrack(runTrack);
  store.clearStore();
  setHost(nullptr);
  if (stopped) return 3;
  return status;
}
