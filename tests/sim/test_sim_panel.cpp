// The "Simulated machine" panel: a record block written through MotionDevice moves the
// simulated tool and the panel shows it; the panel's inputs reach the machine.
#include "sim/panel/sim_panel.h"

#include "core/run_state.h"
#include "device/device_backend.h"
#include "device/motion_device.h"
#include "sim/sim_machine.h"
#include "tests/sim/records.h"
#include "tests/support/recording_host.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <memory>

// The system's font configuration library keeps a cache for the life of the process, which the
// leak checker of sanitizer builds would report; nothing of ours is hidden by this.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace tarnex::sim {
namespace {

class SimPanelTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "test_sim_panel";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) app = new QApplication(argc, argv);
  }
  void SetUp() override {
    resetRunState();
    setDeviceBackend(&machine);
    ASSERT_EQ(openDevice(false), 0);
    panel = std::make_unique<SimPanel>(machine);
    panel->show();
  }
  void TearDown() override {
    panel.reset();
    setDeviceBackend(nullptr);
  }
  template <class T>
  T* child(const char* name) {
    T* w = panel->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }

  static QApplication* app;
  test::RecordingHost host;
  SimMachine machine;
  std::unique_ptr<SimPanel> panel;
};
QApplication* SimPanelTest::app = nullptr;

TEST_F(SimPanelTest, ARecordBlockMovesTheToolVisiblyInThePanel) {
  test::Rec r;  // (1200, -300, 0, 0)
  r.ctl = test::kLinear | test::majorAxis(0) | test::kDirMajor | test::kDirMinor2 |
          test::kDirMinor3 | test::kFeed;
  r.step = r.fz1 = 1200;
  r.ff1 = -600;
  r.v = 500;
  ASSERT_EQ(openStream(), 0);
  const test::Block b = test::makeBlock({r});
  ASSERT_EQ(writeRecordBlock(b.data()), 2048);
  ASSERT_EQ(closeStream(), 0);
  machine.advance(300 * 500);
  panel->refresh();
  EXPECT_EQ(child<QLabel>("xToolLabel")->text(), "300");
  EXPECT_TRUE(child<QLabel>("queuedBitLabel")->isEnabled());
  EXPECT_TRUE(child<QLabel>("busyBitLabel")->isEnabled());
  ASSERT_TRUE(machine.runUntilIdle());
  panel->refresh();
  EXPECT_EQ(child<QLabel>("xToolLabel")->text(), "1200");
  EXPECT_EQ(child<QLabel>("yToolLabel")->text(), "-300");
  EXPECT_EQ(child<QLabel>("xCounterLabel")->text(), "1200");
  EXPECT_FALSE(child<QLabel>("queuedBitLabel")->isEnabled());
}

TEST_F(SimPanelTest, InputsReachTheMachine) {
  child<QSpinBox>("timeScaleSpinBox")->setValue(40);
  EXPECT_EQ(machine.snapshot().timeScale, 40);
  child<QPushButton>("powerOffButton")->click();
  EXPECT_EQ(readStatus() & kStatusShutdown, kStatusShutdown);
  panel->refresh();
  EXPECT_TRUE(child<QLabel>("shutdownBitLabel")->isEnabled());
  child<QPushButton>("powerOffButton")->click();
  EXPECT_EQ(readStatus() & kStatusShutdown, 0);

  setHandWheelAxes(handWheelWord(2));
  setHandWheelRatio(4);
  child<QPushButton>("handWheelPlusButton")->click();
  child<QPushButton>("handWheelPlusButton")->click();
  child<QPushButton>("handWheelMinusButton")->click();
  EXPECT_EQ(readPositionZ(), 4);
  panel->refresh();
  EXPECT_EQ(child<QLabel>("handWheelLabel")->text(), "Z, 4 steps");

  child<QSpinBox>("gaugeHeightSpinBox")->setValue(-1234);
  EXPECT_EQ(machine.snapshot().gaugeZSteps, -1234);

}

// A limit switch held from the panel stops the machine and keeps reporting until it is let go;
// a stream opened meanwhile (which clears an earlier report) does not hide it.
TEST_F(SimPanelTest, LimitSwitchesAreHeldAndReleased) {
  auto* plus = child<QPushButton>("limitPlusButton");
  auto* minus = child<QPushButton>("limitMinusButton");
  plus->click();
  EXPECT_TRUE(plus->isChecked());
  EXPECT_EQ(readStatus() & kStatusLimitMask, kStatusLimitPlus);
  ASSERT_EQ(openStream(), 0);
  EXPECT_EQ(readStatus() & kStatusLimitMask, kStatusLimitPlus);
  ASSERT_EQ(closeStream(), 0);
  minus->click();
  EXPECT_EQ(readStatus() & kStatusLimitMask, kStatusLimitPlus | kStatusLimitMinus);
  panel->refresh();
  EXPECT_TRUE(child<QLabel>("limitPlusBitLabel")->isEnabled());

  plus->click();
  EXPECT_FALSE(plus->isChecked());
  EXPECT_EQ(readStatus() & kStatusLimitMask, kStatusLimitMinus);
  minus->click();
  EXPECT_EQ(readStatus() & kStatusLimitMask, 0);
  panel->refresh();
  EXPECT_FALSE(child<QLabel>("limitPlusBitLabel")->isEnabled());
}

}  // namespace
}  // namespace tarnex::sim
