// timing_check: the preview's running time against the time the simulated machine takes to run
// the same program, in virtual time.
//
//   timing_check FILE...
//
// For each program file, with default settings and their ramp table uploaded to the simulated
// controller: the preview (as tarnex-check does it) gives the estimate; the run parse gives the
// records the feeder would send, which are then executed by the simulated machine - once as one
// stream, exactly as the feeder sends them, and once record by record, each alone in a stream of
// its own, to split the time by record class. Every figure is printed with the error of the
// host's own time formula per record class (what the preview adds up, record for record).
//
// Generate the team's workloads first: python3 ../shared/bench/gen.py DIR
#include "bench/silenced_stdout.h"
#include "core/host.h"
#include "core/run_state.h"
#include "device/device_backend.h"
#include "device/motion_device.h"
#include "gcode/errors.h"
#include "gcode/interpreter.h"
#include "gcode/lexer.h"
#include "gcode/parse_runs.h"
#include "gcode/parse_start.h"
#include "motion/record_time.h"
#include "motion/segments.h"
#include "motion/track_list.h"
#include "motion/updown_table.h"
#include "sim/sim_machine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tarnex;
using namespace tarnex::gcode;

using bench::SilencedStdout;

struct Sent {
  MotionRecord record;
  bool atSpeed;  // the node starts at a junction speed (traceControlBit)
};

// The run parse in a thread of its own, its released records taken as the feeder takes them.
// Nodes are retired a little behind the feed cursor (compensation may still look back at them),
// so the parse never waits at its 3000-node limit for long.
std::vector<Sent> runRecords() {
  ParseRequest request;
  request.kind = ParseKind::Run;
  startParse(request);
  std::vector<Sent> out;
  std::deque<TrackControl*> consumed;
  TrackControl* last = nullptr;
  for (;;) {
    const bool done = parseDone.load();
    if (!feedNode(runTrack)) setFeedCursorToFirst(runTrack);
    TrackControl* n = readyFeedNode(runTrack);
    if (n && n != last) {
      out.push_back({n->record, n->traceControlBit()});
      last = n;
    }
    if (n && advanceFeedCursor(runTrack)) {
      consumed.push_back(n);
      last = nullptr;
      while (consumed.size() > 64) {
        removeNode(runTrack, consumed.front());
        consumed.pop_front();
      }
      continue;
    }
    if (done) break;
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  return out;
}

std::uint64_t runOnMachine(sim::SimMachine& machine, const std::vector<MotionRecord>& records) {
  const std::size_t blocks = (records.size() + 15) / 16;
  std::vector<MotionRecord> stream(blocks * 16);
  std::copy(records.begin(), records.end(), stream.begin());
  for (std::size_t i = records.size(); i < stream.size(); ++i) stream[i].ctl = ctl::kEmpty;
  openStream();
  const std::uint64_t start = machine.nowTicks();
  for (std::size_t b = 0; b < blocks; ++b) writeRecordBlock(&stream[b * 16]);
  machine.runUntilIdle(~std::uint64_t{0} / 2);
  const std::uint64_t ticks = machine.nowTicks() - start;
  closeStream();
  return ticks;
}

struct ClassFigures {
  long records = 0;
  double hostSeconds = 0, machineSeconds = 0, worstMs = 0;
};

int check(const std::string& path, sim::SimMachine& machine) {
  {
    SilencedStdout quiet;
    ParseRequest request;
    request.kind = ParseKind::FileIndex;
    request.path = path;
    request.inCallerThread = true;
    startParse(request);
    programFlowFlag = lexer.flowFlag;
    if (errorCount.load() != 0) return 1;
    request.kind = ParseKind::Preview;
    startParse(request);
  }
  const double estimate = previewTrack.estimatedTime;
  std::vector<Sent> sent;
  {
    SilencedStdout quiet;
    setParseStartPoint(ResumeState{}, 0);
    sent = runRecords();
  }
  clearTrack(runTrack);
  const auto table = currentUpDownTable();

  std::vector<MotionRecord> records;
  for (const Sent& s : sent) records.push_back(s.record);
  const double streamSeconds =
      static_cast<double>(runOnMachine(machine, records)) / static_cast<double>(sim::kTicksPerSecond);

  std::map<std::string, ClassFigures> classes;
  double hostSum = 0, machineSum = 0;
  for (const Sent& s : sent) {
    const double host = segmentSeconds(s.record, table.get());
    const double onMachine = static_cast<double>(runOnMachine(machine, {s.record})) /
                             static_cast<double>(sim::kTicksPerSecond);
    ClassFigures& c = classes[timeClass(s.record, s.atSpeed)];
    ++c.records;
    c.hostSeconds += host;
    c.machineSeconds += onMachine;
    c.worstMs = std::max(c.worstMs, std::fabs(host - onMachine) * 1000.0);
    hostSum += host;
    machineSum += onMachine;
  }

  auto percent = [](double host, double machine) {
    return machine > 0 ? (host - machine) / machine * 100.0 : 0.0;
  };
  std::printf("%s: %zu records\n", path.c_str(), sent.size());
  std::printf("  preview estimate %.3f s, machine (one stream) %.3f s: %+.4f %%\n", estimate, streamSeconds,
              percent(estimate, streamSeconds));
  std::printf("  sum of the records: host %.3f s, machine %.3f s: %+.4f %%\n", hostSum, machineSum,
              percent(hostSum, machineSum));
  std::printf("  %-44s %8s %12s %12s %10s %12s\n", "record class", "records", "host s", "machine s", "error %",
              "worst ms");
  for (const auto& [name, c] : classes) {
    std::printf("  %-44s %8ld %12.3f %12.3f %+10.4f %12.4f\n", name.c_str(), c.records, c.hostSeconds,
                c.machineSeconds, percent(c.hostSeconds, c.machineSeconds), c.worstMs);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: timing_check FILE...\n");
    return 2;
  }
  QuietHost quietHost;
  setHost(&quietHost);
  resetRunState();
  dumpStoreAfterPreview = false;
  sim::MachineConfig config;
  config.queueCapacity = std::size_t{1} << 22;  // a whole program: the clock runs after writing
  config.travelMinSteps = {-1'000'000'000, -1'000'000'000, -1'000'000'000, -1'000'000'000};
  config.travelMaxSteps = {1'000'000'000, 1'000'000'000, 1'000'000'000, 1'000'000'000};
  sim::SimMachine machine(config);
  setDeviceBackend(&machine);
  if (openDevice(false) != 0) return 2;

  storeSettings(MachineSettings{});
  std::shared_ptr<UpDownTable> table;
  {
    SilencedStdout quiet;  // the S ramp's size line
    table = std::make_shared<UpDownTable>(computeUpDownTable(previewTrack.settings));
  }
  if (downloadUpDownTable(table->udUploadBuffer.data(), static_cast<std::uint32_t>(table->udUploadBuffer.size())) != 0)
    return 2;
  confirmUpDownTable(*table);
  setCurrentUpDownTable(table);
  setMotionControl(0);

  int status = 0;
  for (int i = 1; i < argc; ++i) {
    if (check(argv[i], machine) != 0) {
      std::fprintf(stderr, "%s: the program has errors\n", argv[i]);
      status = 1;
    }
  }
  closeDevice();
  setDeviceBackend(nullptr);
  setHost(nullptr);
  return status;
}
