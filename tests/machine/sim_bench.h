// A simulated machine on the bench: the controller in manual virtual time behind the device
// seam, the device opened, and a settings commit as the window makes one - both track lists get
// the settings, the ramp table is built, uploaded and put in force.
#pragma once

#include "core/run_state.h"
#include "device/device_backend.h"
#include "device/motion_device.h"
#include "motion/segments.h"
#include "motion/track_list.h"
#include "motion/updown_table.h"
#include "sim/sim_machine.h"

#include <gtest/gtest.h>

#include <memory>

namespace tarnex::test {

class SimBench : public ::testing::Test {
 protected:
  void SetUp() override {
    resetRunState();
    machine = std::make_unique<sim::SimMachine>(config);
    setDeviceBackend(machine.get());
    ASSERT_EQ(openDevice(false), 0);
    commit(MachineSettings{});
  }
  void TearDown() override {
    clearTrack(runTrack);
    clearTrack(previewTrack);
    setCurrentUpDownTable(nullptr);
    closeDevice();
    setDeviceBackend(nullptr);
    resetRunState();
  }
  // Stores `s` into both lists and uploads its ramp table.
  void commit(const MachineSettings& s) {
    storeSettings(s);
    storeCoordinateSettings(s);
    auto t = std::make_shared<UpDownTable>(computeUpDownTable(previewTrack.settings));
    ASSERT_FALSE(t->udUploadBuffer.empty());
    ASSERT_EQ(downloadUpDownTable(t->udUploadBuffer.data(),
                                  static_cast<std::uint32_t>(t->udUploadBuffer.size())),
              0);
    confirmUpDownTable(*t);
    setCurrentUpDownTable(t);
  }
  std::array<std::int32_t, 4> counters() const { return machine->snapshot().counters; }

  sim::MachineConfig config;
  std::unique_ptr<sim::SimMachine> machine;
};

}  // namespace tarnex::test
