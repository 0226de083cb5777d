// A job on the simulated machine for the run fuzz targets: a fixed program previewed, the
// controller in manual virtual time behind the device seam with the ramp table and the soft
// limits sent, and the checks every run must pass whatever the input did: the run ends, the
// machine rests, and the tool never left the soft limits (Z may stand at most the safe lift
// above the Z+ limit) nor the step range.
#pragma once

#include "core/host.h"
#include "core/run_state.h"
#include "device/device_backend.h"
#include "device/motion_device.h"
#include "gcode/lexer.h"
#include "machine/soft_limits.h"
#include "motion/step_range.h"
#include "sim/sim_machine.h"
#include "tests/fuzz/preview_support.h"
#include "tools/headless_run.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <memory>

namespace tarnex::fuzz {

// A job of lines, arcs, a helix and a plunge, about 12 s of machine time, inside the limits.
inline constexpr const char* kRunJob =
    "G0 X2 Y2\nG1 Z-1 F300\nG1 X30 Y2 F600\nG2 X40 Y12 R10\nG1 X40 Y30\nG3 X30 Y40 R10\n"
    "G1 X5 Y40\nG2 X5 Y20 I0 J-10 Z-2\nG1 X5 Y10\nG0 Z3\nM30\n";

class RunBench {
 public:
  // For LLVMFuzzerInitialize: the program file holding the job, a data directory with the system
  // library, `host` in force (it must outlive the fuzzing) and the settings of the preview.
  void setUp(Host& host) {
    setUpProgramFile();
    setUpDataDirectory(true);
    setHost(&host);
    setUpPreview();
    writeProgramFile(reinterpret_cast<const std::uint8_t*>(kRunJob), std::strlen(kRunJob));
  }

  // A fresh machine at the origin with the job previewed, as the window has it before Start.
  void freshMachine() {
    resetRunState();
    machine_ = std::make_unique<sim::SimMachine>();
    setDeviceBackend(machine_.get());
    if (openDevice(false) != 0) std::abort();
    auto table = currentUpDownTable();
    if (!table || table->udUploadBuffer.empty()) std::abort();
    downloadUpDownTable(table->udUploadBuffer.data(), static_cast<std::uint32_t>(table->udUploadBuffer.size()));
    sendLimits(previewTrack.settings);
    previewKept();
  }

  // The preview of the job, kept (extents and time in previewTrack) as the window keeps it.
  void previewKept() {
    using namespace tarnex::gcode;
    resetRunState();
    resetInterpreterState();
    setParseStartPoint(ResumeState{}, 0);
    programFlowFlag = false;
    ParseRequest request;
    request.path = programPath();
    request.inCallerThread = true;
    startParse(request);
    programFlowFlag = lexer.flowFlag;
    programParsed = errorCount.load() == 0;
    if (!programParsed.load()) std::abort();
  }

  sim::SimMachine& machine() { return *machine_; }
  std::array<std::int32_t, 4> counters() const { return machine_->snapshot().counters; }

  // The tool stands inside the soft limits (Z up to the lift above Z+) and the step range.
  void checkInside(const char* when) const {
    const auto c = counters();
    const MachineSettings& s = previewTrack.settings;
    for (int a = 0; a < 4; ++a) {
      if (!fitsStepRange(std::int64_t{c[a]})) {
        std::fprintf(stderr, "%s: axis %d at %d, outside the step range\n", when, a, c[a]);
        std::abort();
      }
    }
    for (int a = 0; a < 3; ++a) {
      const double mm = static_cast<double>(c[a]) / s.stepPulse[a];
      const double lift = a == 2 ? s.returnZeroZHigh : 0.0;
      if (mm < s.workspaceLimitMinus[a] - 1e-9 || mm > s.workspaceLimitPlus[a] + lift + 1e-9) {
        std::fprintf(stderr, "%s: axis %d at %.3f mm, outside the soft limits\n", when, a, mm);
        std::abort();
      }
    }
  }

  // Waits for the run's threads, then clears what a run leaves.
  void finish() {
    for (int i = 0; i < 200000 && (feederRunning.load() || !parseDone.load()); ++i) {
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    if (feederRunning.load() || !parseDone.load()) {
      std::fputs("the run's threads did not end\n", stderr);
      std::abort();
    }
    if (!machine_->runUntilIdle()) {
      std::fputs("the machine did not come to rest\n", stderr);
      std::abort();
    }
    clearTrack(runTrack);
    closeDevice();
    setDeviceBackend(nullptr);
  }

 private:
  std::unique_ptr<sim::SimMachine> machine_;
};

}  // namespace tarnex::fuzz
