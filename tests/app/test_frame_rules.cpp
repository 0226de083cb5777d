// The machine frame's rules in the window, offscreen, on the simulated machine in virtual time:
// one work zero in force whatever the operator did last (a job starts at read-out 0 and returns
// there), the frame and settings controls in each machine state, the homing order, the start
// refusals and the save questions.
#include "app/prompter.h"
#include "app/tarnex_form.h"
#include "app/window_host.h"

#include "core/data_dir.h"
#include "core/run_state.h"
#include "device/motion_device.h"
#include "gcode/parse_runs.h"
#include "gcode/program_store.h"
#include "machine/coordinate_file.h"
#include "machine/direct_moves.h"
#include "machine/run_engine.h"
#include "motion/track_list.h"
#include "motion/updown_table.h"
#include "sim/sim_machine.h"
#include "tests/app/form_globals.h"
#include "tests/app/qt_support.h"
#include "tests/app/window_run_support.h"
#include "tests/support/temp_data_dir.h"

#include <QCheckBox>
#include <QLabel>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace tarnex {
namespace {

using test::TempDataDir;

QString q(const std::string& s) { return QString::fromStdString(s); }

class FrameRules : public ::testing::Test {
 protected:
  void SetUp() override {
    test::qtApp();
    resetRunState();
    gcode::store.clearStore();
    gcode::dumpStoreAfterPreview = false;
    setDeviceBackend(&machine);
    setPrompter(&prompts);
    make();
  }
  void TearDown() override {
    if (runActive.load()) form->suddenlyStop_slot();
    runTimers([] { return !feederRunning.load() && !mdiMode.load(); });
    settle();
    drop();
    setPrompter(nullptr);
    closeDevice();
    setDeviceBackend(nullptr);
    setCurrentUpDownTable(nullptr);
    previewTrack.settings = runTrack.settings = MachineSettings{};
    test::resetParseGlobals();
  }
  // A new window, as at a start of the program (the old one goes without closing: a kill).
  void make() {
    drop();
    selectedWorkSystem = 0;
    setHost(&host);
    form = std::make_unique<TarnexForm>();
    host.setResultList(form->parseResultList);
    host.setDialogParent(form.get());
  }
  void drop() {
    if (!form) return;
    form.reset();
    QCoreApplication::processEvents();
    setHost(nullptr);
  }
  void settle() { test::settleParses(form.get()); }
  // The window's two 40 ms timers against the machine's clock until `done`; `each` sees every
  // tick's counters.
  void runTimers(const std::function<bool()>& done,
                 const std::function<void(const std::array<std::int32_t, 4>&)>& each = {}) {
    test::runWindowTimers(*form, machine, done, each);
  }
  // Until the machine rests, with at least a few ticks of both timers (the end of a job sends
  // its return from the monitor's tick).
  void rest() {
    int ticks = 0;
    runTimers([&] { return ++ticks > 3 && (machine.snapshot().status & kStatusBusyMask) == 0; });
    form->paintTimer_slot();
  }
  // Loads the program and previews it, as an operator does before a Start (a Start of a
  // program never previewed previews it first, and only the end of that preview starts it).
  void load(const std::string& text, const std::string& name = "job.nc") {
    const std::string path = data.file(name);
    TempDataDir::write(path, text);
    ASSERT_TRUE(form->loadProgram(q(path)));
    settle();
    form->preview_slot();
    settle();
  }
  QStringList rows() const { return test::resultRows(form->parseResultList); }
  bool ended() const { return !runActive.load() && rows().contains(formText("curve end!")); }
  // The read-out's work coordinates, steps.
  std::array<std::int32_t, 3> readOut() const {
    std::array<std::int32_t, 3> w{};
    for (int k = 0; k < 3; ++k) w[k] = form->position[k] - form->machineZero[k] - form->workOffset[k];
    return w;
  }
  // A jog-like positioning move by (dx, dy) mm, as the operator would make before setting a zero.
  void moveByMm(double dx, double dy) {
    moveRelative(static_cast<int>(dx * 400), static_cast<int>(dy * 400), 0, 0, 0);
    rest();
  }

  TempDataDir data;
  sim::SimMachine machine;
  ScriptedPrompter prompts;
  WindowHost host;
  std::unique_ptr<TarnexForm> form;
};

// After each operation that touches the work zero, a job must start where the read-out says 0
// and its end return must come back there: the table entry of the selected system, the offset
// in force and the machine all agree.
TEST_F(FrameRules, AfterEveryWorkZeroOperationAJobStartsAtReadOutZeroAndReturnsThere) {
  struct Case {
    const char* what;
    std::function<void()> operation;
    std::int32_t workZeroX, workZeroY;  // expected machine position of the work zero, steps
  };
  const Case cases[] = {
      {"type G55 X 50 and select G55",
       [&] {
         form->g55XEdit->setText("50");
         form->g55RadioButton->click();
       },
       20000, 0},
      {"change G55 X to 60 and save the coordinates",
       [&] {
         form->g55XEdit->setText("60");
         form->SaveCoordinateMsgButton->click();
       },
       24000, 0},
      {"jog and set work zero (an odd step count: 0.0025 mm steps)",
       [&] {
         moveByMm(-7.0025, 3.0075);  // from work zero X 60: machine X 52.9975, Y 3.0075
         form->setWorkZeroButton->click();
       },
       21199, 1203},
      {"type G56 and select it",
       [&] {
         form->g56XEdit->setText("-5");
         form->g56YEdit->setText("2.5");
         form->g56RadioButton->click();
       },
       -2000, 1000},
      {"apply settings",
       [&] {
         form->g0SpeedEdit->setText("2500");
         form->settingButton->click();
       },
       -2000, 1000},
      {"select G55 and kill the program, then start again",
       [&] {
         form->g55RadioButton->click();
         prompts.answers = {0};  // the abnormal-end question: the stored positions hold
         make();
       },
       21199, 1203},
  };
  // The dwell holds the tool at program X2 for the samples of the run's ticks.
  const std::string kJob = "G1 X2 Y1 F1200\nG4 P0.5\nG1 X1\nM30\n";
  load(kJob);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.operation();
    rest();
    if (!form->fileNameLabel->text().endsWith("job.nc")) load(kJob);
    // The read-out's zero is where the table says.
    form->returnWorkZero_slot();
    rest();
    EXPECT_EQ(readOut(), (std::array<std::int32_t, 3>{0, 0, 0}));
    EXPECT_EQ(machine.snapshot().counters[0], c.workZeroX);
    EXPECT_EQ(machine.snapshot().counters[1], c.workZeroY);
    // The job starts there without the origin question, cuts program X2 at work zero + 2 mm and
    // returns there.
    prompts.prompts.clear();
    form->gCodeLineEdit->setText("1");
    form->curve_slot();
    EXPECT_TRUE(prompts.prompts.empty()) << prompts.prompts[0].text.toStdString();
    std::int32_t maxX = -2147483647;
    runTimers([&] { return ended(); }, [&](const auto& counters) { maxX = std::max(maxX, counters[0]); });
    runTimers([&] { return form->curveButton->isEnabled(); });
    rest();
    EXPECT_EQ(maxX, c.workZeroX + 800);
    // The end return after M30: X and Y at the work zero, Z at the safe height above it.
    EXPECT_EQ(machine.snapshot().counters[0], c.workZeroX);
    EXPECT_EQ(machine.snapshot().counters[1], c.workZeroY);
    EXPECT_EQ(readOut(), (std::array<std::int32_t, 3>{0, 0, 1200}));
  }
}

// Whatever is under way - a parse, a job (running or paused), an MDI line, a homing, a jog, a
// tool setting - the frame and settings controls are unusable, and a job brings back the
// process panel with Stop, Pause and the overrides.
TEST_F(FrameRules, TheFrameAndSettingsControlsWaitUntilNothingIsUnderWay) {
  auto tick = [&] {
    machine.advance(sim::kTicksPerSecond / 25);
    form->displayCurveProcess_slot();
    form->paintTimer_slot();
    QCoreApplication::processEvents();
  };
  auto expectAll = [&](bool on, const char* state) {
    for (QWidget* w : form->frameControls())
      EXPECT_EQ(w->isEnabled(), on) << w->objectName().toStdString() << " while " << state;
  };
  load("G1 X30 F600\nG1 X0\n");
  tick();
  expectAll(true, "idle");

  struct State {
    const char* name;
    std::function<void()> begin;
  };
  const State states[] = {
      {"a preview parses", [&] { form->preview_slot(); }},
      {"a job runs",
       [&] {
         form->showSettingButton->click();  // the settings panel in place of the process panel
         ASSERT_TRUE(form->mainFrame->isHidden());
         form->gCodeLineEdit->setText("1");
         form->curve_slot();
         tick();
         EXPECT_FALSE(form->mainFrame->isHidden()) << "Stop, Pause and the overrides are back";
         EXPECT_TRUE(form->suddenlyStopButton->isVisibleTo(form.get()));
         EXPECT_TRUE(form->pauseButton->isVisibleTo(form.get()));
         EXPECT_TRUE(form->g1AdjustSpeedSlider->isVisibleTo(form.get()));
         EXPECT_TRUE(form->suddenlyStopButton->isEnabled());
       }},
      {"a job is paused",
       [&] {
         form->gCodeLineEdit->setText("1");
         form->curve_slot();
         for (int i = 0; i < 10; ++i) tick();
         form->pauseButton->click();
         for (int i = 0; i < 100; ++i) tick();
         ASSERT_TRUE(form->pauseButton->isChecked());
       }},
      {"an MDI line runs",
       [&] {
         form->MDIEdit->setText("G91 G1 X20 F600");
         form->MDI_slot();
       }},
      {"the machine homes", [&] {
         moveRelative(8000, 0, -2000, 0, 0);
         machine.runUntilIdle();
         tick();
         form->returnMachZero_slot();
       }},
      {"a jog is held", [&] {
         form->lowButton->click();
         form->xHandUp_slot();
       }},
      {"the tool is set", [&] {
         form->graSignalValidCheckBox->setChecked(true);
         form->settingButton->click();
         prompts.answers = {0};
         form->toKnife_slot();
         ASSERT_TRUE(form->toolSetting.running());
       }},
  };
  for (const State& st : states) {
    SCOPED_TRACE(st.name);
    form->returnWorkZero_slot();  // a job then starts without the origin question
    rest();
    st.begin();
    tick();
    expectAll(false, st.name);
    EXPECT_FALSE(form->showSettingButton->isChecked());
    // Reached past the disabled buttons (a shortcut), the slots change nothing either.
    const std::array<std::int32_t, 4> offset = {form->workOffset[0], form->workOffset[1],
                                                 form->workOffset[2], form->workOffset[3]};
    form->g54XEdit->setText("7");
    form->setWorkZero_slot();
    form->saveCoordinateMsg_slot();
    form->setting_slot();
    EXPECT_EQ((std::array<std::int32_t, 4>{form->workOffset[0], form->workOffset[1], form->workOffset[2],
                                           form->workOffset[3]}),
              offset);
    EXPECT_EQ(runTrack.settings.workOffsets[0][0], 0.0f);
    form->g54XEdit->setText("0.000");
    // The end: Stop, and everything comes back once the machine rests.
    if (st.name == std::string("a jog is held")) {
      form->releaseHand_slot();
    } else if (st.name != std::string("a preview parses")) {
      form->suddenlyStop_slot();
    }
    settle();
    runTimers([&] {
      return !form->frameBusy(machine.snapshot().status) && !feederRunning.load();
    });
    form->paintTimer_slot();
    expectAll(true, "idle again");
  }
}

// Homing never drives Z into the work: Z first and alone when its zero is above the tool, X and
// Y first at the tool's height when it is below; with a Z switch at the top Z goes first. Every
// tick of the machine's clock is checked against the phase it belongs to.
TEST_F(FrameRules, HomingMovesZAloneAndNeverWhileXOrYTravel) {
  struct Case {
    const char* what;
    bool switches;
    std::int32_t startZ;  // counters; X 8000, Y 4000
    bool zFirst;
  };
  const Case cases[] = {
      {"stored zero above the tool", false, -3200, true},
      {"stored zero below the tool", false, 2000, false},
      {"Z switch at the top", true, -3200, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.switches) {
      form->machZeroValidCheckBox->setChecked(true);
      form->zzMachZeroDirRadioButton->setChecked(true);
      form->settingButton->click();
    }
    const auto start = machine.snapshot().counters;
    moveRelative(8000 - start[0], 4000 - start[1], c.startZ - start[2], 0, 0);
    machine.runUntilIdle();
    form->paintTimer_slot();
    form->returnMachZero_slot();
    ASSERT_TRUE(form->homing.running());
    // Which axes have left their start, tick by tick.
    bool zMoved = false, xyMoved = false, zMovedAfterXy = false, xyMovedWhileZ = false;
    auto previous = machine.snapshot().counters;
    runTimers([&] { return !form->homing.running() && (machine.snapshot().status & kStatusBusyMask) == 0; },
              [&](const auto& now) {
                const bool z = now[2] != previous[2];
                const bool xy = now[0] != previous[0] || now[1] != previous[1];
                if (z && xy) xyMovedWhileZ = true;
                if (z && xyMoved) zMovedAfterXy = true;
                zMoved |= z;
                xyMoved |= xy;
                previous = now;
              });
    EXPECT_FALSE(xyMovedWhileZ) << "Z never travels together with X or Y";
    EXPECT_TRUE(zMoved);
    EXPECT_TRUE(xyMoved);
    EXPECT_EQ(zMovedAfterXy, !c.zFirst);
    if (!c.switches) {
      EXPECT_EQ(machine.snapshot().counters, (std::array<std::int32_t, 4>{0, 0, 0, 0}));
    }
  }
}

// A limit that stops a homing names the axis, and no further phase starts.
TEST_F(FrameRules, ALimitDuringHomingNamesTheAxis) {
  moveRelative(8000, 4000, -3200, 0, 0);
  machine.runUntilIdle();
  form->paintTimer_slot();
  form->returnMachZero_slot();  // Z first
  for (int i = 0; i < 5; ++i) {
    machine.advance(sim::kTicksPerSecond / 25);
    form->paintTimer_slot();
  }
  machine.tripLimitSwitch(true);
  runTimers([&] { return !form->homing.running(); });
  QCoreApplication::processEvents();
  const QString text = "Homing stopped: Z reached its + limit.\nMove it back inside its travel and home again.";
  EXPECT_TRUE(rows().contains(text)) << rows().join("|").toStdString();
  ASSERT_FALSE(prompts.prompts.empty());
  EXPECT_EQ(prompts.prompts.back().text, text);
  const auto c = machine.snapshot().counters;
  EXPECT_EQ(c[0], 8000) << "X and Y never started";
  EXPECT_EQ(c[1], 4000);
}

// A program whose preview found errors is refused at Start, with the first error's line and
// the count, until it previews cleanly.
TEST_F(FrameRules, StartRefusesAProgramWithKnownErrorsUntilItPreviewsCleanly) {
  load("G1 X1 F600\nG1 X=\nG1 X2\n");
  form->preview_slot();
  settle();
  ASSERT_GT(form->knownErrors.count, 0);
  const int count = form->knownErrors.count;
  prompts.prompts.clear();
  form->gCodeLineEdit->setText("1");
  form->curve_slot();
  ASSERT_EQ(prompts.prompts.size(), 1u);
  EXPECT_EQ(prompts.prompts[0].text.toStdString(),
            QString("The program has %1 known error(s), the first in line 2.\n"
                    "Preview it without errors before starting.").arg(count).toStdString());
  EXPECT_FALSE(runActive.load());
  rest();
  EXPECT_EQ(machine.snapshot().counters, (std::array<std::int32_t, 4>{0, 0, 0, 0}));
  // Mended in the editor and saved at the preview's question: the clean preview lets it run.
  form->gCodeEdit->setPlainText("G1 X1 F600\nG1 X2\n");
  prompts.answers = {0};
  form->preview_slot();
  settle();
  EXPECT_EQ(form->knownErrors.count, 0);
  form->gCodeLineEdit->setText("1");
  form->curve_slot();
  settle();  // the saved file has no preview's plan yet: Start previews it, and that starts it
  QCoreApplication::processEvents();
  EXPECT_TRUE(runActive.load());
  runTimers([&] { return ended(); });
  EXPECT_EQ(machine.snapshot().counters[0], 800);
}

// Start with unsaved edits: Save runs the edits, "Run the saved file" runs the file on disk and
// keeps the edits, Cancel (and Escape, and a closed box) starts and moves nothing.
TEST_F(FrameRules, StartOfAnEditedProgramAsksAndCancelMovesNothing) {
  struct Case {
    int answer;
    bool runs;
    std::int32_t endX;  // counters after the job
    const char* onDisk;
  };
  const Case cases[] = {{2, false, 0, "G1 X1 F1200\n"},
                        {-1, false, 0, "G1 X1 F1200\n"},
                        {1, true, 400, "G1 X1 F1200\n"},
                        {0, true, 1200, "G1 X3 F1200\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    form->returnWorkZero_slot();
    rest();
    load("G1 X1 F1200\n");
    form->gCodeEdit->setPlainText("G1 X3 F1200\n");
    ASSERT_EQ(form->fileChanged, 1);
    prompts.prompts.clear();
    prompts.answers = {c.answer};
    form->gCodeLineEdit->setText("1");
    form->curve_slot();
    ASSERT_GE(prompts.prompts.size(), 1u);
    EXPECT_EQ(prompts.prompts[0].buttons, (QStringList{"Save", "Run the saved file", "Cancel"}));
    EXPECT_EQ(prompts.prompts[0].safeButton, 2);
    if (c.answer == 0) {
      // The saved program is previewed first; the clean preview starts it.
      EXPECT_FALSE(runActive.load());
      settle();
      QCoreApplication::processEvents();
    }
    EXPECT_EQ(runActive.load(), c.runs);
    if (c.runs) runTimers([&] { return ended(); });
    rest();
    EXPECT_EQ(machine.snapshot().counters[0], c.endX);
    EXPECT_EQ(TempDataDir::read(data.file("job.nc")), c.onDisk);
    EXPECT_EQ(form->gCodeEdit->toPlainText(), "G1 X3 F1200\n") << "the edits are never lost";
    EXPECT_EQ(form->fileChanged, c.answer == 0 ? 0 : 1);
    runTimers([&] { return form->curveButton->isEnabled(); });
  }
}

// The questions answered before the machine moves - the start line and the origin - each have
// a Cancel that Enter and Escape choose, and which neither starts nor moves anything.
TEST_F(FrameRules, QuestionsBeforeAMoveCancelWithoutMoving) {
  load("G1 X1 F1200\nG1 X2\nG1 X3\n");
  const std::array<std::int32_t, 4> off = {400, 200, 0, 0};
  moveRelative(off[0], off[1], 0, 0, 0);
  rest();
  struct Case {
    const char* line;
    const char* question;
  };
  const Case cases[] = {{"2", "qishihan bu wei 0\nshifuo jingxin bujiagong?\n"},
                        {"1", "current point not is origin!\nstart at current?"}};
  for (const Case& c : cases) {
    for (int answer : {2, -1}) {
      SCOPED_TRACE(std::string(c.line) + " " + std::to_string(answer));
      prompts.prompts.clear();
      prompts.answers = {answer};
      form->gCodeLineEdit->setText(c.line);
      form->curve_slot();
      ASSERT_EQ(prompts.prompts.size(), 1u);
      EXPECT_EQ(prompts.prompts[0].text, formText(c.question));
      EXPECT_EQ(prompts.prompts[0].buttons, (QStringList{"Yes", "No", "Cancel"}));
      EXPECT_EQ(prompts.prompts[0].safeButton, 2);
      settle();
      EXPECT_FALSE(runActive.load());
      rest();
      EXPECT_EQ(machine.snapshot().counters, off);
      EXPECT_TRUE(form->openButton->isEnabled()) << "idle again";
    }
  }
}

// Closing with unsaved edits: Save, Discard or Cancel, which keeps the window open; closed by a
// stop signal, the edits are kept in the data directory.
TEST_F(FrameRules, ClosingWithUnsavedEditsAsks) {
  struct Case {
    int answer;
    bool ask;
    bool closes;
    const char* onDisk;
  };
  const Case cases[] = {{2, true, false, "G1 X1\n"},
                        {-1, true, false, "G1 X1\n"},
                        {1, true, true, "G1 X1\n"},
                        {0, true, true, "G1 X5\n"},
                        {-1, false, true, "G1 X1\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.answer) + (c.ask ? " asked" : " signal"));
    make();
    load("G1 X1\n");
    form->gCodeEdit->setPlainText("G1 X5\n");
    form->askBeforeClosing = c.ask;
    prompts.prompts.clear();
    prompts.answers = {c.answer};
    QCloseEvent e;
    QCoreApplication::sendEvent(form.get(), &e);
    EXPECT_EQ(e.isAccepted(), c.closes);
    EXPECT_EQ(prompts.prompts.size(), c.ask ? 1u : 0u);
    if (c.ask) {
      EXPECT_EQ(prompts.prompts[0].buttons, (QStringList{"Save", "Discard", "Cancel"}));
      EXPECT_EQ(prompts.prompts[0].safeButton, 2);
    } else {
      EXPECT_EQ(TempDataDir::read(datadir::unsavedEditsFile()), "G1 X5\n");
    }
    EXPECT_EQ(TempDataDir::read(data.file("job.nc")), c.onDisk);
  }
}

}  // namespace
}  // namespace tarnex
