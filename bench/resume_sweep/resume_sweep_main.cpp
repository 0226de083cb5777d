// resume_sweep [--programs DIR] [--generated N] [--seed S] [--quick]
//
// Runs each program once without interruption and then with a pause at every point the sweep
// places (tools/resume_sweep.h): every program record at 30, 50 and 97 % of its time, with the
// controller's queue run dry, in the moves before the stream and in a resume's own return move,
// each resumed at once and each recorded as break point 6, given up and resumed from that file.
// The programs: program.nc of every folder under DIR (the interpreter's case folders), the
// built-in jobs below, and N generated ones (lines, arcs, helices, compensated contours, loops,
// dwells). Then each program (but a start-line job) from every one of its lines, as the window's
// start line starts it: the run must cut the uninterrupted run's last records from where that
// run stood before them, or be refused by the preview to the line. Prints one line per program
// and the totals; every point and start line that did not end exactly is listed with the first
// difference. Exit status 0 when every point and start line was exact (or refused), 1 otherwise.
//
// Single-threaded caller (the run's parse and feeder threads come and go); a data directory of
// its own under /tmp, removed at the end.
#include "bench/silenced_stdout.h"
#include "core/data_dir.h"
#include "core/host.h"
#include "gcode/errors.h"
#include "tools/resume_sweep.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace tarnex;
using namespace tarnex::sweep;
namespace fs = std::filesystem;

class SweepHost : public Host {
 public:
  void warn(const std::string&) override {}
  bool ask(const std::string&) override { return false; }
  std::string translate(const std::string& key) override { return key; }
  void addResultItem(const std::string&) override {}
  void post(std::function<void()> work) override {
    if (work) work();
  }
};

// A generated job: a few strokes of every kind around a 40 x 40 mm field.
std::string generated(std::mt19937& rnd) {
  std::uniform_real_distribution<double> at(2, 38), depth(-2, 0), feed(300, 1500);
  std::uniform_int_distribution<int> kind(0, 6);
  std::ostringstream p;
  p.setf(std::ios::fixed);
  p.precision(3);
  p << "G0 X" << at(rnd) << " Y" << at(rnd) << "\nG1 Z-0.5 F" << feed(rnd) << "\n";
  for (int i = 0; i < 8; ++i) {
    switch (kind(rnd)) {
      case 0: case 1: p << "G1 X" << at(rnd) << " Y" << at(rnd) << " F" << feed(rnd) << "\n"; break;
      case 2: p << "G2 X" << at(rnd) << " Y" << at(rnd) << " R25\n"; break;
      case 3: p << "G3 X" << at(rnd) << " Y" << at(rnd) << " R-30 Z" << depth(rnd) << "\n"; break;
      case 4: p << "G4 P0.3\n"; break;
      case 5: p << "G0 Z1\nG0 X" << at(rnd) << " Y" << at(rnd) << "\nG1 Z" << depth(rnd) << "\n"; break;
      default: p << "G1 Z" << depth(rnd) << "\n"; break;
    }
  }
  p << "G0 Z2\nG0 X0 Y0\n";
  return p.str();
}

std::vector<Job> builtInJobs() {
  return {
      {"lines and arcs", "G0 X5 Y5\nG1 X20 Y10 F900\nG1 Z-1\nG2 X30 Y10 I5 J0\nG3 X20 Y10 I-5 J0\nG1 X0 Y0 Z0\n"},
      {"helices", "G1 X10 F900\nG2 X10 Y0 I5 J0 Z-1\nG3 X10 Y0 I5 J0 Z-8\nG1 Z0\n"},
      {"steep helix", "G1 X1 F600\nG2 X1 Y0 I0.5 J0 Z-10\nG1 X3\n"},
      {"A axis", "G1 X10 A3 F900\nG1 Y5 A-2\nG0 X0 Y0 A0\n"},
      {"dwells and a stop", "G1 X5 F600\nG4 P0.5\nG1 X6\nM0\nG1 X7\nG1 Y3\n"},
      {"compensated square", "G41 P2 G1 X10 Y0 F600\nG1 Y10\nG1 X0\nG1 Y0\nG40 G1 X-5 Y-5\n"},
      {"compensated arc", "G41 P1 G1 X10 Y0 F600\nG1 Y10\nG3 X0 Y10 I-5 J0\nG1 Y0\nG40 G1 X-3 Y-3\n"},
      {"compensated, from a line", "G0 X-5 Y-5\nG42 P1.5 G1 X0 Y0 F600\nG1 X10 Y0\nG2 X15 Y5 I0 J5\nG1 Y12\n"
                                   "G3 X5 Y12 I-5 J0\nG1 X0 Y2\nG40 G1 X-5 Y-5\n", 5},
      {"loop", "#1=0\nWHILE [#1 LT 3] DO 1\nG91 G1 X2 F900\nG1 Y1\n#1=#1+1\nEND 1\nG90 G1 X0 Y0\n"},
      {"subprogram", "G1 X1 F900\nM98 P100\nG1 X0 Y0\nM30\nO100\nG1 Y3\nG1 X4\nM99\n"},
      {"from a line", "G0 X5 Y5\nG1 X20 Y10 F900\nG1 Z-1\nG2 X30 Y10 I5 J0\nG1 X0 Y0 Z0\n", 3},
      {"tool away from work zero", "G1 X10 Y5 F900\nG1 Z-1\nG1 X0 Y0 Z0\n", 0, {8000, 4000, 2000}},
      {"many short lines", [] {
         std::string t = "G1 F1200\n";
         for (int i = 0; i < 80; ++i) t += "G1 X" + std::to_string(i % 2 ? 3 : 1) + " Y" + std::to_string(i * 0.25) + "\n";
         return t + "G0 X0 Y0\n";
       }()},
  };
}

}  // namespace

int main(int argc, char** argv) {
  std::string programsDir;
  int generatedCount = 20;
  unsigned seed = 25;
  bool quick = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--programs" && i + 1 < argc) programsDir = argv[++i];
    else if (a == "--generated" && i + 1 < argc) generatedCount = std::atoi(argv[++i]);
    else if (a == "--seed" && i + 1 < argc) seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
    else if (a == "--quick") quick = true;
    else {
      std::fprintf(stderr, "usage: resume_sweep [--programs DIR] [--generated N] [--seed S] [--quick]\n");
      return 2;
    }
  }
  // The parse writes diagnostics to standard output; the figures go to the real one.
  std::fflush(stdout);
  std::FILE* report = fdopen(dup(STDOUT_FILENO), "w");
  if (!report) return 2;
  bench::SilencedStdout quiet;
  char base[] = "/tmp/resume-sweep-XXXXXX";
  if (!mkdtemp(base)) return 2;
  const std::string data = std::string(base) + "/tarnex/";
  fs::create_directories(data);
  datadir::setRoot(data);
  SweepHost sweepHost;
  setHost(&sweepHost);

  std::vector<std::pair<Job, MachineSettings>> jobs;
  if (!programsDir.empty()) {
    std::vector<fs::path> dirs;
    for (const auto& e : fs::directory_iterator(programsDir))
      if (fs::exists(e.path() / "program.nc")) dirs.push_back(e.path());
    std::sort(dirs.begin(), dirs.end());
    for (const auto& d : dirs) {
      std::ifstream in(d / "program.nc");
      std::stringstream text;
      text << in.rdbuf();
      jobs.push_back({Job{d.filename().string(), text.str()}, {}});
    }
  }
  for (const Job& j : builtInJobs()) jobs.push_back({j, {}});
  MachineSettings gauge;
  gauge.graCmdValid = 1;
  jobs.push_back({Job{"tool change", "G1 X5 F900\nM6 T2\nG1 X10\nG1 Y5\nG1 X0 Y0\n"}, gauge});
  std::mt19937 rnd(seed);
  for (int i = 0; i < generatedCount; ++i) jobs.push_back({Job{"generated " + std::to_string(i), generated(rnd)}, {}});

  const std::vector<double> fractions = {0.3, 0.5, 0.97};
  int points = 0, exact = 0, skipped = 0;
  int startLines = 0, startExact = 0, startRefused = 0, startEmpty = 0;
  std::map<std::string, std::pair<int, int>> byWhere;  // kind of point: points, exact
  std::vector<std::string> failures;
  for (const auto& [job, settings] : jobs) {
    Bench bench(settings);
    const Picture whole = bench.whole(job);
    if (!whole.reachedEnd) {
      std::fprintf(report, "%-28s not run (the program does not run to its end here)\n", job.name.c_str());
      continue;
    }
    int jobPoints = 0, jobExact = 0;
    for (const Point& p : bench.points(job, whole, fractions, !quick)) {
      const Picture other = bench.interrupted(job, p, whole);
      if (other.pauses.empty() && p.dry) {
        ++skipped;  // nothing was left to hold back: the queue never ran dry before the end
        continue;
      }
      const std::string why = Bench::compare(whole, other);
      std::string kind = p.where.substr(0, p.where.rfind(' '));
      kind += p.way == Way::BreakFile ? " / break file" : " / resumed";
      auto& k = byWhere[kind];
      ++k.first;
      ++jobPoints;
      if (why.empty()) {
        ++k.second;
        ++jobExact;
      } else {
        std::string at;
        for (double ms : p.pausesMs) at += " " + std::to_string(ms / 1000.0).substr(0, 7) + " s";
        failures.push_back(job.name + ": " + p.where + (p.way == Way::BreakFile ? " (break file)" : " (resumed)") +
                           " at" + at + ": " + why);
      }
    }
    points += jobPoints;
    exact += jobExact;
    std::fprintf(report, "%-28s %4d points, %4d exact\n", job.name.c_str(), jobPoints, jobExact);
    if (job.fromLine <= 1) {
      // Every start line of the program, the last first: exact when the run from it cuts the
      // whole run's last records from where the whole run stood before them, and no fewer than
      // the run from the line after it; refused when the preview to it reported an error (a line
      // that cannot be started from); a line with no motion after it has nothing to run.
      int lines = 0, lineExact = 0, refused = 0, empty = 0;
      const int fileLines = static_cast<int>(std::count(job.program.begin(), job.program.end(), '\n'));
      std::size_t fromNext = 0;  // records of the run from the line after
      for (int n = fileLines; n >= 2; --n) {
        Job from = job;
        from.fromLine = n;
        const Picture other = bench.whole(from);
        ++lines;
        if (!other.reachedEnd && other.trace.empty()) {
          ++(gcode::errorCount.load() > 0 ? refused : empty);
          continue;
        }
        std::string why = Bench::compareTail(whole, other, other.program.size());
        if (why.empty() && other.program.size() < fromNext)
          why = std::to_string(other.program.size()) + " records, fewer than from line " + std::to_string(n + 1);
        if (!why.empty()) {
          failures.push_back(job.name + ": from line " + std::to_string(n) + ": " + why);
          continue;
        }
        ++lineExact;
        fromNext = other.program.size();
      }
      std::fprintf(report, "%-28s %4d start lines, %4d exact, %d refused, %d without motion after them\n", "",
                   lines, lineExact, refused, empty);
      startLines += lines;
      startExact += lineExact;
      startRefused += refused;
      startEmpty += empty;
    }
    std::fflush(report);
  }
  std::fprintf(report, "\nby kind of point:\n");
  for (const auto& [kind, v] : byWhere) std::fprintf(report, "  %-36s %4d points, %4d exact\n", kind.c_str(), v.first, v.second);
  std::fprintf(report, "\n%zu programs, %d points, %d exact, %d not exact (%d queue-dry points skipped: no queue left to run dry)\n",
              jobs.size(), points, exact, points - exact, skipped);
  std::fprintf(report, "%d start lines, %d exact, %d refused, %d without motion after them, %d not exact\n",
               startLines, startExact, startRefused, startEmpty, startLines - startExact - startRefused - startEmpty);
  for (const auto& f : failures) std::fprintf(report, "NOT EXACT %s\n", f.c_str());
  setHost(nullptr);
  fs::remove_all(base);
  std::fclose(report);
  return exact == points && startExact + startRefused + startEmpty == startLines ? 0 : 1;
}
