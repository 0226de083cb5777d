#include "tools/check_run.h"

#include "device/device_backend.h"
#include "device/motion_device.h"
#include "gcode/parse_runs.h"
#include "machine/soft_limits.h"
#include "motion/segments.h"
#include "motion/track_list.h"
#include "motion/updown_table.h"
#include "tools/headless_run.h"

namespace tarnex {

int checkRun(std::FILE* report) {
  sim::SimMachine machine;
  setDeviceBackend(&machine);
  if (openDevice(false) != 0) {
    setDeviceBackend(nullptr);
    return 3;
  }
  // The controller gets the ramp table the preview planned with, as at the window's start-up.
  if (auto table = currentUpDownTable(); table && !table->udUploadBuffer.empty()) {
    downloadUpDownTable(table->udUploadBuffer.data(),
                        static_cast<std::uint32_t>(table->udUploadBuffer.size()));
  }
  // The soft limits of the settings, as the window sends them at start-up.
  sendLimits(previewTrack.settings);
  RunSession run;
  run.program = gcode::selectedProgram.load();
  const std::int32_t atOrigin[3] = {0, 0, 0};
  if (!withinSoftLimits(run, atOrigin)) {
    std::fputs("tarnex-check: limit check error! the program leaves the soft limits\n", stderr);
    closeDevice();
    setDeviceBackend(nullptr);
    return 3;
  }
  setParseStartAtTop(run.program);
  HeadlessOptions options;
  const HeadlessResult r = runHeadless(machine, run, options);
  clearTrack(runTrack);
  closeDevice();
  setDeviceBackend(nullptr);

  std::fprintf(report, "run records %d %d\n", r.recordsSent, r.recordsExecuted);
  std::fprintf(report, "run end %d %d %d %d\n", r.endCounters[0], r.endCounters[1], r.endCounters[2],
               r.endCounters[3]);
  std::fprintf(report, "run time %.3f\n", r.machineSeconds);
  std::fprintf(report, "run dry %llu\n", static_cast<unsigned long long>(r.queueRanDry));
  return r.reachedEnd ? 0 : 3;
}

}  // namespace tarnex
