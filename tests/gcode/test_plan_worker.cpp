// The preview's plan worker: the hand-over itself (every node stepped once, in order, with a
// bounded lag, and no thread left after stop), and whole previews planned on the worker against
// the same previews planned on the parse thread - with compensation, dwells and pauses, an
// error, a compensation error, the cut after 100 errors, a start line, a stop in the middle and
// previews back to back.
#include "core/run_state.h"
#include "gcode/plan_worker.h"
#include "tests/gcode/interp_fixture.h"

#include <atomic>
#include <bit>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <sched.h>
#include <thread>

namespace tarnex::gcode::test {
namespace {

using Mode = PlanWorker::Mode;

// Threads of this process (Linux: the entries of /proc/self/task).
int threadCount() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// The count once it reaches `expected` (a joined thread's entry may linger for a moment), or
// whatever it is about a second later.
int settledThreadCount(int expected) {
  int n = threadCount();
  for (int i = 0; i < 100 && n != expected; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    n = threadCount();
  }
  return n;
}

// The count before a test: after one thread was started and joined, so that a runtime's own
// helper thread (the thread sanitizer starts one) is counted already, and once it holds still.
int threadsAtRest() {
  std::thread([] {}).join();
  int n = threadCount();
  for (int i = 0; i < 20; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const int m = threadCount();
    if (m == n) break;
    n = m;
  }
  return n;
}

struct ModeGuard {
  explicit ModeGuard(Mode m) { PlanWorker::setModeForTest(m); }
  ~ModeGuard() { PlanWorker::setModeForTest(Mode::Batched); }
};

// ---- The hand-over ----------------------------------------------------------------------------

// What the step function saw; written by whichever thread steps, read after drain or stop.
struct StepLog {
  std::vector<const TrackControl*> order;
  std::atomic<std::uint32_t> handed{0};
  std::atomic<std::uint32_t> stepped{0};
  std::uint32_t maxLag = 0;
  bool onOtherThread = false;
  std::thread::id parseThread;
  bool slow = false;
};
StepLog stepLog;

void logStep(TrackControl* node) {
  const std::uint32_t lag = stepLog.handed.load() - static_cast<std::uint32_t>(stepLog.order.size());
  stepLog.maxLag = std::max(stepLog.maxLag, lag);
  stepLog.onOtherThread = stepLog.onOtherThread || std::this_thread::get_id() != stepLog.parseThread;
  stepLog.order.push_back(node);
  stepLog.stepped.fetch_add(1);
  if (stepLog.slow && stepLog.order.size() % 64 == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
}

TEST(PlanWorker, EveryNodeIsSteppedOnceInOrderWithABoundedLag) {
  std::vector<TrackControl> nodes(5000);
  const int threadsBefore = threadsAtRest();
  for (Mode mode : {Mode::Batched, Mode::EveryNode, Mode::Inline}) {
    ModeGuard guard(mode);
    // Counts around the batch and ring sizes, handed in pieces with drains in between; the slow
    // step makes the ring fill up, so that the parse side must wait for room.
    for (const bool slow : {false, true}) {
      for (const std::size_t count : {0u, 1u, 31u, 32u, 255u, 256u, 257u, 1023u, 1024u, 1025u, 5000u}) {
        SCOPED_TRACE(::testing::Message() << "mode " << static_cast<int>(mode) << ", count " << count
                                          << (slow ? ", slow" : ""));
        stepLog.order.clear();
        stepLog.handed = 0;
        stepLog.maxLag = 0;
        stepLog.onOtherThread = false;
        stepLog.parseThread = std::this_thread::get_id();
        stepLog.slow = slow;
        PlanWorker worker(&logStep);
        for (std::size_t i = 0; i < count; ++i) {
          stepLog.handed.fetch_add(1);
          worker.hand(&nodes[i]);
          if (i == count / 2) {
            worker.drain();
            ASSERT_EQ(stepLog.order.size(), i + 1);
          }
        }
        worker.stop();
        EXPECT_FALSE(worker.workerRunning());
        ASSERT_EQ(stepLog.order.size(), count);
        for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(stepLog.order[i], &nodes[i]) << i;
        EXPECT_LE(stepLog.maxLag, PlanWorker::kCapacity + 1);
        // Less than a batch never starts a worker, and inline there is none.
        if (mode == Mode::Inline || (mode == Mode::Batched && count < PlanWorker::kWakeBatch)) {
          EXPECT_FALSE(stepLog.onOtherThread);
        }
        // After stop the same worker takes a new pass.
        stepLog.order.clear();
        stepLog.handed = 0;
        for (std::size_t i = 0; i < 600; ++i) {
          stepLog.handed.fetch_add(1);
          worker.hand(&nodes[i]);
        }
        worker.stop();
        ASSERT_EQ(stepLog.order.size(), 600u);
        EXPECT_EQ(stepLog.order.back(), &nodes[599]);
      }
    }
  }
  EXPECT_EQ(settledThreadCount(threadsBefore), threadsBefore);
}

// Whether this process may run on more than one processor (taskset may give it only one).
bool severalProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 1;
}

// With several processors a worker takes the steps once a batch waits; with one, none is
// started and the parse thread takes them when it drains.
TEST(PlanWorker, AWorkerTakesTheStepsOnceABatchWaits) {
  const bool several = severalProcessors();
  std::vector<TrackControl> nodes(300);
  for (Mode mode : {Mode::Batched, Mode::EveryNode}) {
    ModeGuard guard(mode);
    stepLog.order.clear();
    stepLog.handed = 0;
    stepLog.stepped = 0;
    stepLog.onOtherThread = false;
    stepLog.parseThread = std::this_thread::get_id();
    stepLog.slow = false;
    PlanWorker worker(&logStep);
    for (TrackControl& n : nodes) {
      stepLog.handed.fetch_add(1);
      worker.hand(&n);
    }
    EXPECT_EQ(worker.workerRunning(), several);
    if (several) {
      // Without a drain only the worker steps: at least the batch that started it, while this
      // thread waits.
      for (int i = 0; i < 1000 && stepLog.stepped.load() < PlanWorker::kWakeBatch; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      EXPECT_GE(stepLog.stepped.load(), PlanWorker::kWakeBatch);
    } else {
      EXPECT_EQ(stepLog.stepped.load(), 0u);
    }
    worker.stop();
    EXPECT_EQ(stepLog.onOtherThread, several);
    EXPECT_EQ(stepLog.order.size(), nodes.size());
  }
}

// ---- Whole previews ---------------------------------------------------------------------------

// A program of about 3000 blocks: collinear runs longer than a planning chain, corners, arcs,
// dwells and pauses, M1 stops and closed contours with cutter compensation. `change(i, line)`
// may replace or extend block i.
template <class Change>
std::string bigProgram(Change change) {
  std::string text = "G90 G17 G21\n";
  int i = 0;
  double x = 0.0, y = 0.0;
  auto add = [&](std::string line) {
    change(i++, line);
    text += line + "\n";
  };
  char buf[96];
  for (int round = 0; round < 2; ++round) {
    for (int k = 0; k < 1100; ++k) {  // one direction: the chain is cut after 1000 junctions
      x += 0.05;
      std::snprintf(buf, sizeof buf, "G1 X%.3f Y%.3f F%d", x, y, 900 + 100 * (k % 3));
      add(buf);
      if (k % 97 == 40) add("G4 P0.2");
      if (k % 131 == 70) add("G4");
      if (k % 173 == 90) add("M1");
    }
    for (int k = 0; k < 200; ++k) {  // zigzag corners of every size
      x += 0.2;
      y += (k % 2 ? 1.0 : -1.0) * (0.05 + 0.01 * (k % 17));
      std::snprintf(buf, sizeof buf, "G1 X%.3f Y%.3f", x, y);
      add(buf);
    }
    for (int k = 0; k < 100; ++k) {  // half circles both ways
      x += 2.0;
      std::snprintf(buf, sizeof buf, "%s X%.3f Y%.3f R1 F1200", k % 2 ? "G3" : "G2", x, y);
      add(buf);
      if (k % 29 == 10) add("G4 P0.1");
    }
    for (int k = 0; k < 20; ++k) {  // compensated squares
      const double bx = x + 20.0 * k, by = y;
      std::snprintf(buf, sizeof buf, "G0 X%.3f Y%.3f", bx, by);
      add(buf);
      std::snprintf(buf, sizeof buf, "G41 P2 G1 X%.3f Y%.3f F600", bx + 10, by);
      add(buf);
      std::snprintf(buf, sizeof buf, "G1 Y%.3f", by + 10);
      add(buf);
      if (k % 3 == 0) add("G4 P0.3");
      std::snprintf(buf, sizeof buf, "G1 X%.3f", bx);
      add(buf);
      if (k % 4 == 1) add("G4");
      std::snprintf(buf, sizeof buf, "G1 Y%.3f", by);
      add(buf);
      std::snprintf(buf, sizeof buf, "G40 G1 X%.3f Y%.3f", bx - 5, by - 5);
      add(buf);
    }
    x += 400.0;
    std::snprintf(buf, sizeof buf, "G0 X%.3f Y%.3f", x, y);
    add(buf);
  }
  return text;
}

struct Outcome {
  std::vector<ReportedError> errors;
  std::uint32_t timeBits = 0;
  ProgramExtents extents;
  bool startReached = false;
  std::vector<unsigned char> resume;  // the resume state's fields, byte for byte

  bool operator==(const Outcome&) const = default;
};

std::vector<unsigned char> resumeBytes(const ResumeState& r) {
  std::vector<unsigned char> out;
  auto put = [&](const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    out.insert(out.end(), b, b + n);
  };
  put(&r.filePos, sizeof r.filePos);
  put(&r.physicalLine, sizeof r.physicalLine);
  put(&r.lineNo, sizeof r.lineNo);
  put(r.programPos, sizeof r.programPos);
  put(r.travelPos, sizeof r.travelPos);
  put(r.appliedOffset, sizeof r.appliedOffset);
  put(&r.workSystemIndex, sizeof r.workSystemIndex);
  put(&r.g92Active, sizeof r.g92Active);
  put(r.savedBlock, sizeof r.savedBlock);
  out.push_back(r.valid ? 1 : 0);
  return out;
}

class GcodePlanWorkerTest : public GcodeInterpTest {
 protected:
  Outcome previewOf(const std::string& text, int start) {
    host.results.clear();
    errorCount = 0;
    previewTrack.estimatedTime = 0.0f;
    resumeState = ResumeState{};
    startLine = start;
    ::testing::internal::CaptureStdout();
    preview(text);
    ::testing::internal::GetCapturedStdout();
    startLine = -1;
    // Nothing of the pass is left: no node, no planning thread.
    EXPECT_EQ(previewTrack.first, nullptr);
    EXPECT_EQ(previewTrack.count.load(), 0);
    Outcome o;
    o.errors = errors();
    o.timeBits = std::bit_cast<std::uint32_t>(previewTrack.estimatedTime);
    o.extents = previewTrack.extents;
    o.startReached = startBlockReached.load();
    o.resume = resumeBytes(resumeState);
    return o;
  }
};

TEST_F(GcodePlanWorkerTest, PreviewsOnTheWorkerMatchPlanningOnTheParseThread) {
  struct Case {
    const char* what;
    std::string text;
    int startLine = -1;
  };
  auto none = [](int, std::string&) {};
  const std::vector<Case> cases = {
      {"whole program", bigProgram(none)},
      {"an error in the middle",
       bigProgram([](int i, std::string& l) {
         if (i == 1500) l = "G1 X1 F0";
       })},
      {"a compensation error in the middle",
       bigProgram([](int i, std::string& l) {
         if (i == 1800) l = "G41 P2 G0 X1 Y1";
       })},
      {"the cut after 100 errors",
       bigProgram([](int i, std::string& l) {
         if (i % 15 == 7) l += " S5";
       })},
      {"a start line", bigProgram(none), 2000},
      {"a start line inside a compensated contour", bigProgram(none), 1414},
  };
  const int threadsBefore = threadsAtRest();
  std::vector<Outcome> reference;
  {
    ModeGuard guard(Mode::Inline);
    for (const Case& c : cases) reference.push_back(previewOf(c.text, c.startLine));
  }
  EXPECT_EQ(reference[0].errors, std::vector<ReportedError>{});
  EXPECT_GT(std::bit_cast<float>(reference[0].timeBits), 10.0f);
  EXPECT_EQ(reference[1].errors.size(), 1u);
  EXPECT_EQ(reference[2].errors.size(), 1u);
  EXPECT_GE(reference[3].errors.size(), 100u);
  EXPECT_TRUE(reference[4].startReached);
  EXPECT_NE(reference[4].resume, reference[5].resume);
  // Back to back, forwards and then backwards, in each way of handing over.
  for (Mode mode : {Mode::Batched, Mode::EveryNode}) {
    ModeGuard guard(mode);
    for (int round = 0; round < 2; ++round) {
      for (std::size_t k = 0; k < cases.size(); ++k) {
        const std::size_t i = round == 0 ? k : cases.size() - 1 - k;
        SCOPED_TRACE(::testing::Message() << cases[i].what << ", mode " << static_cast<int>(mode)
                                          << ", round " << round);
        EXPECT_EQ(previewOf(cases[i].text, cases[i].startLine), reference[i]);
      }
    }
  }
  EXPECT_EQ(settledThreadCount(threadsBefore), threadsBefore);
}

TEST_F(GcodePlanWorkerTest, AStopInTheMiddleLeavesNothingBehind) {
  std::string text;
  for (int k = 0; k < 6; ++k) text += bigProgram([](int, std::string&) {});
  const int threadsBefore = threadsAtRest();
  const Outcome whole = previewOf(text, -1);
  for (const int delayUs : {0, 300, 3000}) {
    SCOPED_TRACE(delayUs);
    previewTrack.estimatedTime = 12.5f;
    std::thread stopper([delayUs] {
      std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
      abortRun = true;
    });
    host.results.clear();
    errorCount = 0;
    ::testing::internal::CaptureStdout();
    preview(text);
    ::testing::internal::GetCapturedStdout();
    stopper.join();
    EXPECT_EQ(previewTrack.first, nullptr);
    EXPECT_EQ(previewTrack.count.load(), 0);
    // Stopped in time, the preview keeps the time it had; otherwise it finished normally.
    const float t = previewTrack.estimatedTime;
    EXPECT_TRUE(t == 12.5f || std::bit_cast<std::uint32_t>(t) == whole.timeBits) << t;
    abortRun = false;
    EXPECT_EQ(settledThreadCount(threadsBefore), threadsBefore);
    EXPECT_EQ(previewOf(text, -1), whole);
  }
}

}  // namespace
}  // namespace tarnex::gcode::test
