// Run control in the window, offscreen, on the simulated machine in virtual time: the start-line
// question both ways, a job from Start to "curve end!" with the enable patterns on the way, the
// soft-limit refusal, the override captions and an MDI line.
#include "app/prompter.h"
#include "app/tarnex_form.h"
#include "app/window_host.h"

#include "core/run_state.h"
#include "device/device_backend.h"
#include "device/motion_device.h"
#include "gcode/errors.h"
#include "gcode/parse_runs.h"
#include "gcode/program_store.h"
#include "gcode/record_plan.h"
#include "machine/direct_moves.h"
#include "machine/limit_alarm.h"
#include "machine/position_file.h"
#include "motion/segments.h"
#include "motion/track_list.h"
#include "motion/updown_table.h"
#include "sim/sim_machine.h"
#include "tests/app/form_globals.h"
#include "tests/app/qt_support.h"
#include "tests/app/window_run_support.h"
#include "core/data_dir.h"
#include "tests/support/temp_data_dir.h"

#include <QApplication>
#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace tarnex {
namespace {

using test::TempDataDir;

QString q(const std::string& s) { return QString::fromStdString(s); }

class RunSlots : public ::testing::Test {
 protected:
  void SetUp() override {
    test::qtApp();
    resetRunState();
    gcode::store.clearStore();
    gcode::dumpStoreAfterPreview = false;
    setDeviceBackend(&machine);
    setPrompter(&prompts);
    form = std::make_unique<TarnexForm>();
    host.setResultList(form->parseResultList);
    host.setDialogParent(form.get());
    setHost(&host);
  }
  void TearDown() override {
    if (runActive.load()) form->suddenlyStop_slot();
    runTimers([] { return !feederRunning.load() && !mdiMode.load(); });
    settle();
    form.reset();
    QCoreApplication::processEvents();
    setHost(nullptr);
    setPrompter(nullptr);
    closeDevice();
    setDeviceBackend(nullptr);
    setCurrentUpDownTable(nullptr);
    test::resetParseGlobals();
  }
  // Lets parse runs and the editor load end, as the event loop does.
  void settle() { test::settleParses(form.get()); }
  // The window's two 40 ms timers against the machine's clock until `done`.
  template <typename Done>
  void runTimers(Done done) {
    test::runWindowTimers(*form, machine, done);
  }
  // Loads the program and previews it, as an operator does before a Start (a Start of a
  // program never previewed previews it first, and only the end of that preview starts it).
  void load(const std::string& text) {
    loadOnly(text);
    form->preview_slot();
    settle();
  }
  void loadOnly(const std::string& text) {
    const std::string path = data.file("job.nc");
    TempDataDir::write(path, text);
    ASSERT_TRUE(form->loadProgram(q(path)));
    settle();
  }
  QStringList rows() const { return test::resultRows(form->parseResultList); }
  bool ended() const { return !runActive.load() && rows().contains(formText("curve end!")); }

  TempDataDir data;
  sim::SimMachine machine;
  ScriptedPrompter prompts;
  WindowHost host;
  std::unique_ptr<TarnexForm> form;
};

TEST_F(RunSlots, StartRunsTheJobToItsEndWithTheEnablePatternsOnTheWay) {
  load("G1 X4 F1200\nG1 Y2\nG1 X0\n");
  form->gCodeLineEdit->setText("1");
  form->curve_slot();
  EXPECT_TRUE(prompts.prompts.empty()) << "line 1 starts without a question";
  EXPECT_TRUE(runActive.load());
  EXPECT_FALSE(form->openButton->isEnabled());
  EXPECT_FALSE(form->curveButton->isEnabled());
  EXPECT_TRUE(form->pauseButton->isEnabled());
  runTimers([&] { return ended(); });
  EXPECT_EQ(machine.snapshot().counters[0], 0);
  // 2 mm at 400 steps per mm; X went out to 4 mm and came back to 0.
  EXPECT_EQ(machine.snapshot().counters[1], 800);
  // The controls may come back some ticks after the end row, so they are awaited separately.
  runTimers([&] { return form->openButton->isEnabled() && form->curveButton->isEnabled(); });
  EXPECT_FALSE(form->pauseButton->isChecked());
  EXPECT_EQ(form->gCodeLineEdit->text(), "3") << "the marker stays on the last line run";
}

TEST_F(RunSlots, TheLineMarkerShowsTheLineThatExecutes) {
  // Three lines of 4 s each: at 2, 6 and 10 s of machine time the marker is on line 1, 2, 3.
  load("G1 X4 F60\nG1 Y4\nG1 X0\n");
  form->gCodeLineEdit->setText("1");
  form->curve_slot();
  const char* expected[] = {"G1 X4 F60", "G1 Y4", "G1 X0"};
  for (int i = 0; i < 3; ++i) {
    const std::uint64_t at = static_cast<std::uint64_t>(2 + 4 * i) * sim::kTicksPerSecond;
    runTimers([&] { return machine.snapshot().ticks >= at; });
    EXPECT_EQ(form->gCodeEdit->textCursor().selectedText().toStdString(), expected[i]) << "at " << 2 + 4 * i << " s";
    EXPECT_EQ(form->gCodeLineEdit->text(), QString::number(i + 1));
  }
  runTimers([&] { return ended(); });
}

// Space pauses and resumes as the Pause button does; Escape stops as Stop does, also with a box
// open, which then closes with its safe answer.
TEST_F(RunSlots, SpacePausesAndResumesAndEscapeStopsAlsoThroughABox) {
  auto key = [](int k) {
    // Where the keyboard's events go: into an open box, else to the focus.
    QWidget* target = QApplication::activeModalWidget();
    QWidget* focus = QApplication::focusWidget();
    if (focus && (!target || target->isAncestorOf(focus))) target = focus;
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
  };
  load("G1 X20 F300\nG1 Y20\nG1 X0\n");
  form->show();
  QApplication::setActiveWindow(form.get());
  form->gCodeLineEdit->setText("1");
  form->curve_slot();
  form->curveButton->setFocus();
  runTimers([&] { return machine.snapshot().ticks >= sim::kTicksPerSecond; });
  key(Qt::Key_Space);
  EXPECT_TRUE(form->pauseButton->isChecked()) << "paused";
  runTimers([&] { return form->pauseButton->isEnabled(); });
  const auto stoppedAt = machine.snapshot().counters;
  key(Qt::Key_Space);
  EXPECT_FALSE(form->pauseButton->isChecked()) << "resumed";
  runTimers([&] { return machine.snapshot().counters[0] > stoppedAt[0] + 400; });
  ASSERT_TRUE(runActive.load());

  // A real box: Escape reaches the stop before the box takes it.
  setPrompter(nullptr);
  QTimer::singleShot(0, [&] { key(Qt::Key_Escape); });
  prompter().warn(form.get(), "linux Tarnex", "a box over the running job", "OK");
  setPrompter(&prompts);
  EXPECT_TRUE(rows().contains(formText("system suddenly!")));
  runTimers([&] { return !runActive.load(); });
  const auto stopped = machine.snapshot().counters;
  machine.advance(sim::kTicksPerSecond);
  EXPECT_EQ(machine.snapshot().counters, stopped) << "the machine stands";
  EXPECT_TRUE(form->curveButton->isEnabled() || !parseDone.load());
}

// A question that lets the window's timers run five ticks while it is open, as a real box does,
// and lists which of the controls a running job holds were enabled behind it.
class TimersBehindTheBox final : public Prompter {
 public:
  TimersBehindTheBox(TarnexForm& form, sim::SimMachine& machine, int answer)
      : form_(form), machine_(machine), answer_(answer) {}
  int prompt(Kind, QWidget*, const QString&, const QString&, const QStringList&, int) override {
    for (int tick = 0; tick < 5; ++tick) {
      machine_.advance(sim::kTicksPerSecond / 25);
      form_.displayCurveProcess_slot();
      form_.paintTimer_slot();
    }
    for (const QToolButton* b : {form_.curveButton, form_.breakCurveButton, form_.settingButton,
                                 form_.showSettingButton, form_.setWorkZeroButton, form_.openButton})
      if (b->isEnabled()) enabledBehind.push_back(b->objectName().toStdString());
    ++asked;
    return answer_;
  }
  std::vector<std::string> enabledBehind;
  int asked = 0;

 private:
  TarnexForm& form_;
  sim::SimMachine& machine_;
  int answer_;
};

// Behind the question where the program starts, the controls of a running job stay held (the
// timers enabled Start, Curve Break, the settings and Set work zero again, as no run had begun
// yet); once answered, Space pauses the job even when the focus was left in the start line field
// (the box gave it back there, where Space is typing).
TEST_F(RunSlots, BehindTheOriginQuestionTheControlsStayHeldAndThenSpacePauses) {
  load("G1 X20 F300\nG1 Y20\nG1 X0\n");
  form->show();
  QApplication::setActiveWindow(form.get());
  for (const int answer : {0, 1}) {  // start where the tool is; return to work zero first
    SCOPED_TRACE(answer == 0 ? "start at current" : "to work zero first");
    QApplication::setActiveWindow(form.get());
    moveRelative(800 - machine.snapshot().counters[0], 400 - machine.snapshot().counters[1], 0, 0, 0);
    runTimers([&] { return !(machine.snapshot().status & kStatusBusyMask); });
    TimersBehindTheBox box(*form, machine, answer);
    setPrompter(&box);
    form->gCodeLineEdit->setText("1");
    form->gCodeLineEdit->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), form->gCodeLineEdit);
    form->curve_slot();
    EXPECT_EQ(box.asked, 1);
    EXPECT_EQ(box.enabledBehind, std::vector<std::string>{});
    ASSERT_TRUE(runActive.load());
    form->suddenlyStop_slot();
    runTimers([] { return !feederRunning.load(); });
    settle();

    // The same with a real box, which gives the focus back to the window as it closes.
    moveRelative(800 - machine.snapshot().counters[0], 400 - machine.snapshot().counters[1], 0, 0, 0);
    runTimers([&] { return !(machine.snapshot().status & kStatusBusyMask); });
    setPrompter(nullptr);
    form->gCodeLineEdit->setFocus();
    QTimer::singleShot(0, [answer] {
      QWidget* modal = QApplication::activeModalWidget();
      ASSERT_NE(modal, nullptr);
      auto* button = modal->findChild<QAbstractButton*>(QString("promptButton%1").arg(answer));
      ASSERT_NE(button, nullptr);
      button->click();
    });
    form->curve_slot();
    setPrompter(&prompts);
    ASSERT_TRUE(runActive.load());
    QApplication::setActiveWindow(form.get());  // as the window system does once the box is gone
    QCoreApplication::processEvents();
    runTimers([&] { return machine.snapshot().ticks >= sim::kTicksPerSecond; });
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
    EXPECT_TRUE(form->pauseButton->isChecked()) << "paused";
    form->suddenlyStop_slot();
    runTimers([] { return !feederRunning.load(); });
    settle();
  }
}

// Behind the question whether to go on from the start line the same controls stay held, for
// every answer: Cancel starts nothing, No runs from the top, Yes previews to the line first.
TEST_F(RunSlots, BehindTheStartLineQuestionTheControlsStayHeld) {
  load("G1 X4 F1200\nG1 Y2\nG1 X0\n");
  form->show();
  for (const int answer : {2, 1, 0}) {
    SCOPED_TRACE(answer == 2 ? "cancel" : answer == 1 ? "no: from the top" : "yes: from the line");
    moveRelative(-machine.snapshot().counters[0], -machine.snapshot().counters[1], 0, 0, 0);
    runTimers([&] { return !(machine.snapshot().status & kStatusBusyMask) && form->curveButton->isEnabled(); });
    TimersBehindTheBox box(*form, machine, answer);
    setPrompter(&box);
    form->gCodeLineEdit->setText("3");
    form->curve_slot();
    setPrompter(&prompts);
    EXPECT_EQ(box.asked, 1);
    EXPECT_EQ(box.enabledBehind, std::vector<std::string>{});
    if (answer == 2) {
      EXPECT_FALSE(runActive.load());
      EXPECT_EQ(form->gCodeLineEdit->text(), "3");
    } else {
      settle();  // Yes: the preview to the line ends, and its end starts the run
      EXPECT_TRUE(runActive.load());
    }
    runTimers([&] { return !runActive.load() && !feederRunning.load(); });
    settle();
  }
}

TEST_F(RunSlots, TheStatusLineShowsTheRemainingTimeShareDoneAndFinish) {
  load("G1 X20 F300\nG1 Y20\nG1 X0\n");  // 12 s at 100 %
  form->preview_slot();  // the planned record times come from the preview
  settle();
  const double planned = previewTrack.estimatedTime;
  ASSERT_GT(planned, 10.0);
  form->gCodeLineEdit->setText("1");
  form->curve_slot();
  runTimers([&] { return machine.snapshot().ticks >= 4 * sim::kTicksPerSecond; });
  const QString line = form->gCodeMsgLabel->text();
  // "remaining H:MM:SS  P%  finish hh:mm": no more than planned, some of it done.
  const QRegularExpression shape("^remaining (\\d+):(\\d\\d):(\\d\\d)  (\\d+)%  finish \\d\\d:\\d\\d$");
  const QRegularExpressionMatch m = shape.match(line);
  ASSERT_TRUE(m.hasMatch()) << line.toStdString();
  const int left = m.captured(1).toInt() * 3600 + m.captured(2).toInt() * 60 + m.captured(3).toInt();
  EXPECT_LE(left, static_cast<int>(std::ceil(planned)));
  EXPECT_GE(left, 1);
  EXPECT_LT(m.captured(4).toInt(), 100);
  runTimers([&] { return ended(); });
}

// A Start of a program that was never previewed previews it first, so that the remaining time
// counts down from its plan there too; the end of that preview starts the job, once.
TEST_F(RunSlots, AStartOfAProgramNeverPreviewedShowsTheRemainingTimeToo) {
  loadOnly("G1 X20 F300\nG1 Y20\nG1 X0\n");
  ASSERT_EQ(gcode::plannedRecordsOf(gcode::programFilePath(), 0), nullptr);
  form->gCodeLineEdit->setText("1");
  form->curve_slot();
  EXPECT_FALSE(runActive.load()) << "the preview runs first";
  settle();
  QCoreApplication::processEvents();
  ASSERT_TRUE(runActive.load());
  EXPECT_TRUE(form->runSession.eta.active());
  runTimers([&] { return machine.snapshot().ticks >= 4 * sim::kTicksPerSecond; });
  EXPECT_TRUE(form->gCodeMsgLabel->text().startsWith("remaining ")) << form->gCodeMsgLabel->text().toStdString();
  runTimers([&] { return ended(); });
  EXPECT_EQ(machine.snapshot().counters[0], 0);
  EXPECT_EQ(machine.snapshot().counters[1], 8000);
}

TEST_F(RunSlots, ADryRunSaysWhatItDoesAsItStarts) {
  load("G1 X4 F1200\nG1 Y2\n");
  form->nullRunCheckBox->setChecked(true);
  EXPECT_TRUE(form->nullRunCheckBox->toolTip().contains("highest feed"));
  form->gCodeLineEdit->setText("1");
  form->curve_slot();
  EXPECT_TRUE(rows().contains(formText("dry run: every move at the highest feed, at full depth")));
  runTimers([&] { return ended(); });
}

TEST_F(RunSlots, TheStartLineQuestionBothWays) {
  load("G1 X4 F1200\nG1 Y2\nG1 X0\n");
  const QString question = formText("qishihan bu wei 0\nshifuo jingxin bujiagong?\n");
  // "No": the line goes back to 1 and the job runs from the top.
  form->gCodeLineEdit->setText("3");
  // Answers are button indexes: 0 is "Yes", 1 is "No".
  prompts.answers = {1};
  form->curve_slot();
  ASSERT_EQ(prompts.prompts.size(), 1u);
  EXPECT_EQ(prompts.prompts[0].text, question);
  EXPECT_EQ(form->gCodeLineEdit->text(), "1");
  EXPECT_TRUE(runActive.load());
  runTimers([&] { return ended(); });
  EXPECT_EQ(machine.snapshot().counters[1], 800);
  runTimers([&] { return form->curveButton->isEnabled(); });

  // "Yes": a preview to line 3 first; its end starts the run there, from the work origin.
  moveRelative(0, -800, 0, 0, 0);
  machine.runUntilIdle();
  form->paintTimer_slot();
  form->gCodeLineEdit->setText("3");
  prompts.answers = {0};
  form->curve_slot();
  EXPECT_FALSE(runActive.load()) << "the preview runs first";
  // Ends the preview and, through its end, starts the run; no second curve_slot call is needed.
  settle();
  EXPECT_TRUE(runActive.load());
  runTimers([&] { return ended(); });
  EXPECT_EQ(machine.snapshot().counters[0], 0);
  EXPECT_EQ(machine.snapshot().counters[1], 800);
}

// A start line inside a cutter-compensated contour: the run starts on the offset path where the
// whole job stands before that line and ends where the whole job ends (it went to the line's
// programmed end and cut the rest displaced); a line the compensation passes over (a Z move)
// is refused with a row at the start, nothing moving.
TEST_F(RunSlots, AStartLineInsideACompensatedContourStartsOnItsOffsetPath) {
  load("G41 P2 G1 X10 Y0 F600\nG1 Y10\nG1 X0\nG1 Z-1\nG1 Y0\nG40 G1 X-5 Y-5\n");
  const std::array<std::int32_t, 4> origin = machine.snapshot().counters;
  form->gCodeLineEdit->setText("3");
  prompts.answers = {0};
  form->curve_slot();
  settle();
  ASSERT_TRUE(runActive.load());
  runTimers([&] { return ended(); });
  EXPECT_EQ(machine.snapshot().counters[0], origin[0] - 2000);
  EXPECT_EQ(machine.snapshot().counters[1], origin[1] - 2000);
  runTimers([&] { return form->curveButton->isEnabled(); });

  moveRelative(origin[0] - machine.snapshot().counters[0], origin[1] - machine.snapshot().counters[1],
               origin[2] - machine.snapshot().counters[2], 0, 0);
  machine.runUntilIdle();
  form->paintTimer_slot();
  form->gCodeLineEdit->setText("4");
  prompts.answers = {0};
  form->curve_slot();
  settle();
  EXPECT_FALSE(runActive.load());
  const QStringList refused = rows();  // one list: begin and end of the same one
  EXPECT_TRUE(std::any_of(refused.begin(), refused.end(), [](const QString& r) { return r.contains("(4)"); }))
      << refused.join("|").toStdString();
  machine.runUntilIdle();
  EXPECT_EQ(machine.snapshot().counters, origin);
}

// Start pressed right after Stop, or right after the end of a job, while the last run's feeder
// still holds the device: the start follows once it has let go - never the device's "already
// opened" box.
TEST_F(RunSlots, StartRightAfterStopOrEndWaitsForTheLastRunToLetGo) {
  load("G1 X10 F300\n");
  const QString busy = formText(kDeviceBusyText);
  auto deviceBoxes = [&] {
    int n = 0;
    for (const auto& p : prompts.prompts) n += p.text == busy;
    return n;
  };
  struct Case {
    const char* name;
    bool stop;  // Stop in the middle of the job; else wait for its end
  };
  for (const Case& c : {Case{"after Stop", true}, Case{"after the end", false}}) {
    SCOPED_TRACE(c.name);
    prompts.prompts.clear();
    prompts.answers = {0};  // the tool is not at work zero: start where it is
    form->gCodeLineEdit->setText("1");
    form->curve_slot();
    if (c.stop) {
      runTimers([&] { return machine.snapshot().counters[0] > 400; });
      form->suddenlyStop_slot();
    } else {
      runTimers([&] { return rows().contains(formText("curve end!")); });
    }
    const std::int32_t from = machine.snapshot().counters[0];
    prompts.answers = {0};
    form->curve_slot();
    EXPECT_EQ(deviceBoxes(), 0);
    runTimers([&] { return rows().contains(formText("curve process...")); });
    runTimers([&] { return ended(); });
    EXPECT_EQ(deviceBoxes(), 0);
    EXPECT_EQ(machine.snapshot().counters[0], from + 4000) << "the second start ran the job";
    runTimers([&] { return form->curveButton->isEnabled(); });
  }
}

// A second MDI line entered as soon as the first has let go of the device, while its feeder still
// winds down: it runs as an MDI line too (the first feeder's end must not take it over).
TEST_F(RunSlots, AnMdiLineRightAfterAnotherRunsAsAnMdiLine) {
  const std::int32_t x0 = machine.snapshot().counters[0];
  form->MDIEdit->setText("G91 G0 X1");
  form->MDI_slot();
  runTimers([] { return !runActive.load(); });
  ASSERT_TRUE(mdiMode.load()) << "the feeder is still winding down";
  // Long enough (10 s of machine time) for the first feeder's end to fall inside it.
  form->MDIEdit->setText("G91 G1 X10 F60");
  form->MDI_slot();
  runTimers([&] { return form->pendingStart_ == nullptr; });
  runTimers([] { return !mdiMode.load() && !runActive.load() && !feederRunning.load(); });
  EXPECT_EQ(machine.snapshot().counters[0], x0 + 400 + 4000);
  EXPECT_FALSE(rows().contains(formText("curve end!"))) << "no program end rows for MDI lines";
  runTimers([&] { return form->openButton->isEnabled(); });
}

// A stopped MDI line gives the controls back once its feeder has let go, also when the feeder
// is gone before the monitor's next tick sees the stop (a busy window thread, or a stop before
// the stream opened): Open and the jog buttons were left disabled for good.
TEST_F(RunSlots, StoppingAnMdiLineGivesTheControlsBack) {
  struct Case {
    const char* name;
    bool moving;  // stopped in the middle of the move; else before any monitor tick
  };
  for (const Case& c : {Case{"before its stream opened", false}, Case{"while it moves", true}}) {
    SCOPED_TRACE(c.name);
    const std::int32_t x0 = machine.snapshot().counters[0];
    form->MDIEdit->setText("G91 G1 X20 F300");
    form->MDI_slot();
    ASSERT_TRUE(mdiMode.load());
    ASSERT_FALSE(form->openButton->isEnabled());
    if (c.moving) runTimers([&] { return machine.snapshot().counters[0] > x0 + 400; });
    form->suddenlyStop_slot();
    // The feeder winds down with no monitor tick in between.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (feederRunning.load() || runActive.load() || mdiMode.load()) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the feeder did not let go";
      machine.advance(sim::kTicksPerSecond / 250);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    int ticks = 0;
    runTimers([&] { return ++ticks > 5; });
    EXPECT_TRUE(form->openButton->isEnabled());
    for (QWidget* jog : {static_cast<QWidget*>(form->xzMoveButton), static_cast<QWidget*>(form->xfMoveButton),
                         static_cast<QWidget*>(form->zzMoveButton)})
      EXPECT_TRUE(jog->isEnabled()) << jog->objectName().toStdString();
    EXPECT_TRUE(form->curveButton->isEnabled());
    EXPECT_LT(machine.snapshot().counters[0], x0 + 8000) << "the line was stopped";
    if (!c.moving) {
      EXPECT_EQ(machine.snapshot().counters[0], x0) << "nothing moved";
    }
  }
}

TEST_F(RunSlots, AProgramReachingASoftLimitIsRefused) {
  load("G1 X400 F1200\n");  // exactly the default X+ limit
  form->preview_slot();
  settle();
  ASSERT_TRUE(programParsed.load());
  // Drops anything asked so far, so the count below covers the start alone.
  prompts.prompts.clear();
  form->gCodeLineEdit->setText("1");
  form->curve_slot();
  ASSERT_EQ(prompts.prompts.size(), 1u);
  EXPECT_EQ(prompts.prompts[0].text, formText("limit check error!\nplease reset limit size.\n"));
  EXPECT_FALSE(runActive.load());
  EXPECT_TRUE(form->openButton->isEnabled()) << "idle again";
}

TEST_F(RunSlots, OverrideCaptionsAndAnMdiLine) {
  form->g1AdjustSpeedSlider->setValue(15);
  EXPECT_EQ(form->g1AdjustSpeedEdit->text(), "150%");
  form->g1AdjustSpeedSlider->setValue(1);
  EXPECT_EQ(form->g1AdjustSpeedEdit->text(), "10%");
  // The machine receives the slider position, not the percentage: 1 stands for 10%.
  EXPECT_EQ(machine.snapshot().g1Override, 1);
  form->g1AdjustSpeedSlider->setValue(10);
  form->g0AdjustSpeedSlider->setValue(5);
  EXPECT_EQ(form->g0AdjustSpeedEdit->text(), "50%");
  EXPECT_EQ(machine.snapshot().g0Override, 5);

  form->MDIEdit->setText("G91 G1 X2 Y-1 F900");
  form->MDI_slot();
  EXPECT_TRUE(mdiMode.load());
  EXPECT_FALSE(form->openButton->isEnabled());
  runTimers([] { return !mdiMode.load() && !runActive.load(); });
  // Relative moves from 0: 2 mm gives 800 steps, -1 mm gives -400.
  EXPECT_EQ(machine.snapshot().counters[0], 800);
  EXPECT_EQ(machine.snapshot().counters[1], -400);
  EXPECT_EQ(TempDataDir::read(data.file(".MDI")), "G91 G1 X2 Y-1 F900");
  runTimers([&] { return form->openButton->isEnabled(); });

  // A line with an error moves nothing and gives the controls back.
  form->MDIEdit->setText("G1 X=");
  form->MDI_slot();
  EXPECT_FALSE(mdiMode.load());
  EXPECT_TRUE(form->openButton->isEnabled());
  EXPECT_FALSE(runActive.load());
}

// The spindle and coolant buttons run their MDI line; the spindle start reaches the controller
// in a record of its own with the run-up as its dwell, and the buttons are refused during a job.
TEST_F(RunSlots, SpindleAndCoolantButtonsRunTheirMdiLines) {
  struct Case {
    QToolButton* button;
    const char* line;
    bool startsSpindle;
    bool cwShown, ccwShown;
  };
  const Case cases[] = {{form->mainAxisZButton, "M3", true, true, false},
                        {form->mainAxisFButton, "M4", true, false, true},
                        {form->floodButton, "M9", false, false, true},
                        {form->mainAxisStopButton, "M5", false, false, false}};
  const double runUp = previewTrack.settings.mainAxisTime;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::uint64_t before = machine.snapshot().ticks;
    c.button->click();
    EXPECT_EQ(form->MDIEdit->text(), c.line);
    EXPECT_TRUE(mdiMode.load()) << "the line runs";
    runTimers([] { return !mdiMode.load() && !runActive.load(); });
    runTimers([&] { return form->openButton->isEnabled(); });
    // (A block of 16: the command's record and the padding; a line that sent nothing runs none.)
    EXPECT_GT(doneCount.load(), 0) << "the command reached the controller";
    const double took = double(machine.snapshot().ticks - before) / sim::kTicksPerSecond;
    if (c.startsSpindle) {
      EXPECT_GE(took, runUp) << "the spindle's run-up";
    }
    EXPECT_EQ(form->mainAxisZButton->isChecked(), c.cwShown);
    EXPECT_EQ(form->mainAxisFButton->isChecked(), c.ccwShown);
    EXPECT_TRUE(prompts.prompts.empty());
  }
  // During a job: refused with a box, the job and the shown state untouched.
  load("G1 X20 F300\n");
  form->gCodeLineEdit->setText("1");
  form->curve_slot();
  ASSERT_TRUE(runActive.load());
  form->mainAxisZButton->click();
  ASSERT_EQ(prompts.prompts.size(), 1u);
  EXPECT_EQ(prompts.prompts[0].text, formText("spindle and coolant: refused while a job runs or the machine moves!\n"));
  EXPECT_FALSE(mdiMode.load());
  EXPECT_FALSE(form->mainAxisZButton->isChecked());
  runTimers([&] { return ended(); });
}

// A start line in a job whose spindle runs: the move to the start runs the spindle up before its
// descent, and the window shows the spindle as commanded from then on - during that run-up and
// through the cut that follows, which commands it no more (the indicator stayed off all job).
TEST_F(RunSlots, TheSpindleShowsAsCommandedByTheRunUpOfTheMoveToTheStart) {
  load("M3 S10000\nG1 X10 F300\nG1 X20\nG1 X30\n");
  ASSERT_FALSE(form->mainAxisZButton->isChecked());
  form->gCodeLineEdit->setText("3");
  prompts.answers = {0};  // go on from line 3
  form->curve_slot();
  settle();
  ASSERT_TRUE(runActive.load());
  ASSERT_GT(lastSpindleRunUpSent().count, 0u) << "the move carries the run-up";
  const std::uint64_t started = machine.snapshot().ticks;
  std::vector<double> offAt;  // machine seconds of the ticks that showed the spindle off
  const auto off = [&] {  // after each tick of the window's timers
    if (machine.snapshot().ticks == started) return false;
    if (!form->mainAxisZButton->isChecked() || form->mainAxisFButton->isChecked())
      offAt.push_back(double(machine.snapshot().ticks - started) / sim::kTicksPerSecond);
    return false;
  };
  runTimers([&] { return off() || ended(); });
  EXPECT_EQ(offAt, std::vector<double>{}) << "shown as commanded from the move's first tick on";
  EXPECT_EQ(machine.snapshot().counters[0], 12000);
}

// A job that switches its spindle: the indicator follows each spindle code from the tick the
// controller begins its record - the M3 through its run-up, not once the run-up is over.
TEST_F(RunSlots, TheSpindleShowsAsCommandedFromTheRecordThatSwitchesIt) {
  load("M3 S10000\nG1 X10 F300\nM5\nG1 X0\n");
  form->gCodeLineEdit->setText("1");
  form->curve_slot();
  ASSERT_TRUE(runActive.load());
  const double runUp = previewTrack.settings.mainAxisTime;
  ASSERT_GT(runUp, 0.2);
  double firstOn = -1, firstOffAfterOn = -1;  // machine seconds since the stream opened
  runTimers([&] {
    if (!streamStarted.load()) return ended();
    const double t = double(machine.snapshot().ticks - machine.log().lastStreamOpenTick) / sim::kTicksPerSecond;
    const bool on = form->mainAxisZButton->isChecked();
    if (on && firstOn < 0) firstOn = t;
    if (!on && firstOn >= 0 && firstOffAfterOn < 0) firstOffAfterOn = t;
    return ended();
  });
  EXPECT_GE(firstOn, 0);
  EXPECT_LT(firstOn, runUp / 2) << "shown during the run-up";
  EXPECT_GT(firstOffAfterOn, firstOn + runUp) << "the M5 comes after X10";
  EXPECT_FALSE(form->mainAxisZButton->isChecked());
}

// A job's closing M5 / M9 after its last move reach the controller at the end, and the window's
// spindle indicator, on through the job, goes off with them.
TEST_F(RunSlots, TheClosingCodesTurnTheSpindleOffAtTheJobsEnd) {
  load("M3 S10000\nM8\nG1 X10 F600\nG0 Z5\nM5\nM9\nM30\n");
  form->gCodeLineEdit->setText("1");
  form->curve_slot();
  ASSERT_TRUE(runActive.load());
  bool shownOn = false, machineOn = false;
  runTimers([&] {
    shownOn = shownOn || form->mainAxisZButton->isChecked();
    machineOn = machineOn || machine.snapshot().spindle == 3;
    return ended();
  });
  EXPECT_TRUE(shownOn && machineOn) << "the spindle ran in the job";
  machine.runUntilIdle();
  EXPECT_EQ(machine.snapshot().spindle, 0);
  EXPECT_FALSE(machine.snapshot().coolant);
  EXPECT_FALSE(form->mainAxisZButton->isChecked());
  EXPECT_FALSE(form->mainAxisFButton->isChecked());
}

// An MDI line starts from the tool's work position: G90 words are absolute in the work system
// in force (here with work zero 2 mm, 1 mm from machine zero), G91 words relative to the tool.
TEST_F(RunSlots, MdiLinesMoveFromTheToolsWorkPosition) {
  const std::int32_t workZero[4] = {800, 400, 0, 0};
  for (int k = 0; k < 4; ++k) form->workOffset[k] = workZero[k];
  struct Case {
    const char* line;
    double x, y, z;  // work position in mm after the line, from (30, 25, 0)
  };
  const Case cases[] = {
      {"G90 G0 X0 Y0", 0, 0, 0},
      {"G0 X10 Y10", 10, 10, 0},
      {"G0 X10", 10, 25, 0},
      {"G91 G0 X10 Y-5", 40, 20, 0},
      {"G1 Z-1 F600", 30, 25, -1},
      {"G90 G1 X30.5 Y24 Z2 F900", 30.5, 24, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const auto now = machine.snapshot().counters;
    moveRelative(workZero[0] + 12000 - now[0], workZero[1] + 10000 - now[1], -now[2], 0, 0);
    machine.runUntilIdle();
    form->paintTimer_slot();
    form->MDIEdit->setText(c.line);
    form->MDI_slot();
    ASSERT_TRUE(mdiMode.load()) << rows().join("|").toStdString();
    runTimers([] { return !mdiMode.load() && !runActive.load(); });
    const auto end = machine.snapshot().counters;
    EXPECT_EQ(end[0] - workZero[0], static_cast<std::int32_t>(c.x * 400));
    EXPECT_EQ(end[1] - workZero[1], static_cast<std::int32_t>(c.y * 400));
    EXPECT_EQ(end[2] - workZero[2], static_cast<std::int32_t>(c.z * 400));
    runTimers([&] { return form->openButton->isEnabled(); });
  }
  // A work system of the line's own: G55's zero (5 mm, 6 mm from machine zero) whatever the
  // system in force.
  previewTrack.settings.workOffsets[1][0] = 5.0f;
  previewTrack.settings.workOffsets[1][1] = 6.0f;
  form->MDIEdit->setText("G55 G0 X0 Y0");
  form->MDI_slot();
  ASSERT_TRUE(mdiMode.load());
  runTimers([] { return !mdiMode.load() && !runActive.load(); });
  EXPECT_EQ(machine.snapshot().counters[0], 2000);
  EXPECT_EQ(machine.snapshot().counters[1], 2400);
}

// A job runs X into the + limit switch: the window stays in the limit alarm while the switch is
// pressed - every command that would move the machine by itself is refused naming X+, a jog
// away is free - and the alarm ends once the switch is released and the operator confirms.
TEST_F(RunSlots, ALimitTripHoldsTheWindowInAnAlarmUntilReleasedAndConfirmed) {
  load("G1 X20 F600\n");
  form->gCodeLineEdit->setText("1");
  form->curve_slot();
  runTimers([&] { return machine.snapshot().counters[0] > 2000; });
  machine.setLimitSwitch(true, true);
  runTimers([&] { return !runActive.load() && !feederRunning.load(); });
  const QString pressed = formText(kLimitAlarmPressedText).arg("X+");
  EXPECT_TRUE(rows().contains(formText("limit protected!\n")));
  EXPECT_TRUE(rows().contains(pressed));
  EXPECT_EQ(form->gCodeMsgLabel->text(), pressed);

  const QString refused = formText(kLimitAlarmRefusedText).arg("X+");
  struct Command {
    const char* name;
    std::function<void()> press;
  };
  const Command held[] = {
      {"Start", [&] { form->curve_slot(); }},
      {"MDI", [&] { form->MDIEdit->setText("G0 X0"); form->MDI_slot(); }},
      {"return to work zero", [&] { form->returnWorkZero_slot(); }},
      {"X to work zero", [&] { form->xReturnWorkZero_slot(); }},
      {"return to machine zero", [&] { form->returnMachZero_slot(); }},
      {"Z to machine zero", [&] { form->zReturnMachZero_slot(); }},
      {"jog X+ in steps", [&] { form->handSet5_slot(); form->xHandUp_slot(); }},
      {"jog X+ continuously", [&] { form->handSet1_slot(); form->xHandUp_slot(); form->releaseHand_slot(); }},
  };
  for (const Command& c : held) {
    SCOPED_TRACE(c.name);
    const auto before = machine.snapshot().counters;
    prompts.prompts.clear();
    c.press();
    ASSERT_EQ(prompts.prompts.size(), 1u);
    EXPECT_EQ(prompts.prompts[0].text, refused);
    EXPECT_FALSE(runActive.load() || mdiMode.load());
    runTimers([&, n = 0]() mutable { return ++n > 5; });
    EXPECT_EQ(machine.snapshot().counters, before);
  }

  // Pressed on the panel: the refusal's box takes the release, so the button must not stay down.
  prompts.prompts.clear();
  QTest::mousePress(form->xzMoveButton, Qt::LeftButton);
  EXPECT_EQ(prompts.prompts.size(), 1u);
  EXPECT_FALSE(form->xzMoveButton->isDown());
  QTest::mouseRelease(form->xzMoveButton, Qt::LeftButton);

  // A jog away from the switch moves; so does one on another axis.
  prompts.prompts.clear();
  const auto before = machine.snapshot().counters;
  form->handSet5_slot();
  form->xHandDown_slot();
  machine.runUntilIdle();
  form->yHandUp_slot();
  machine.runUntilIdle();
  EXPECT_TRUE(prompts.prompts.empty());
  EXPECT_EQ(machine.snapshot().counters[0], before[0] - 400);
  EXPECT_EQ(machine.snapshot().counters[1], before[1] + 400);

  // Released: the operator is asked; "No" keeps the alarm, and the next Start asks again - "Yes"
  // ends it there, and the job starts where the tool is.
  prompts.answers = {1};
  machine.setLimitSwitch(true, false);
  runTimers([&] { return !prompts.prompts.empty(); });
  const QString question = formText(kLimitAlarmQuestion).arg("X+");
  EXPECT_EQ(prompts.prompts[0].text, question);
  EXPECT_EQ(form->gCodeMsgLabel->text(), formText(kLimitAlarmReleasedText).arg("X+"));
  runTimers([&, n = 0]() mutable { return ++n > 5; });
  EXPECT_EQ(prompts.prompts.size(), 1u) << "asked once";
  prompts.prompts.clear();
  prompts.answers = {0, 0};  // end the alarm; start at the tool's position
  form->curve_slot();
  ASSERT_GE(prompts.prompts.size(), 1u);
  EXPECT_EQ(prompts.prompts[0].text, question);
  EXPECT_TRUE(rows().contains(formText(kLimitAlarmEndedText)) || runActive.load());
  EXPECT_TRUE(form->gCodeMsgLabel->text().isEmpty());
  EXPECT_TRUE(runActive.load());
  const std::int32_t startX = machine.snapshot().counters[0];
  runTimers([&] { return ended(); });
  EXPECT_EQ(machine.snapshot().counters[0], startX + 8000);
}

// An MDI line run with limits turned off may cross the soft limits, but a hard limit that stops
// the controller ends it (it waited for ever with the controls held) and raises the alarm.
TEST_F(RunSlots, AnMdiLineWithLimitsOffEndsAtAHardLimit) {
  form->limitValidButton->setChecked(true);
  form->MDIEdit->setText("G91 G0 Z60");  // Z+ ends at 52.5 mm of travel
  form->MDI_slot();
  ASSERT_TRUE(mdiMode.load());
  runTimers([] { return !runActive.load() && !mdiMode.load(); });
  EXPECT_EQ(machine.snapshot().counters[2], 21000);
  EXPECT_TRUE(rows().contains(formText("limit protected!\n")));
  EXPECT_EQ(form->gCodeMsgLabel->text(), formText(kLimitAlarmPressedText).arg("Z+"));
  runTimers([&] { return form->openButton->isEnabled(); });
}

TEST_F(RunSlots, TheOriginQuestionRunsWhereTheToolIsOrGoesToWorkZeroFirst) {
  load("G1 X2 F1200\n");
  const QString question = formText("current point not is origin!\nstart at current?");
  struct Case {
    int answer;             // 0 "Yes", 1 "No"
    std::int32_t endX;      // counters when the job has ended
  };
  // The tool stands 1 mm right of work zero (X 400 steps).
  for (const Case& c : {Case{0, 400 + 800}, Case{1, 800}}) {
    SCOPED_TRACE(c.answer);
    // The move is relative, so the current counter is subtracted: 400 on the first pass, then 400
    // - 1200 = -800 on the second.
    moveRelative(400 - machine.snapshot().counters[0], 0, 0, 0, 0);
    machine.runUntilIdle();
    form->paintTimer_slot();
    prompts.prompts.clear();
    prompts.answers = {c.answer};
    form->gCodeLineEdit->setText("1");
    form->curve_slot();
    ASSERT_EQ(prompts.prompts.size(), 1u);
    EXPECT_EQ(prompts.prompts[0].text, question);
    runTimers([&] { return ended(); });
    // "Yes" adds the 2 mm to where the tool stands, 400 + 800 = 1200. "No" goes to zero first and
    // ends at 800.
    EXPECT_EQ(machine.snapshot().counters[0], c.endX);
    runTimers([&] { return form->curveButton->isEnabled(); });
  }
}

// A program with G53 moves does not start from where the tool stands: its machine points would
// stay put while the rest moved with the origin. Previewed, Yes to "start at current?" is refused
// before anything moves; not previewed, the run stops at the G53 block (error 53) before it
// moves; No goes to work zero and runs the whole program.
TEST_F(RunSlots, AProgramWithG53MovesRunsOnlyFromWorkZero) {
  loadOnly("G1 X2 F1200\nG53 G0 Z0\nG1 X0\n");
  const QString refusal = formText(
      "This program moves in machine coordinates (G53): it runs from work zero or from its break point, not from "
      "where the tool stands.");
  const auto toolAtX1 = [&] {
    moveRelative(400 - machine.snapshot().counters[0], -machine.snapshot().counters[1],
                 -machine.snapshot().counters[2], 0, 0);
    machine.runUntilIdle();
    form->paintTimer_slot();
    prompts.prompts.clear();
    form->gCodeLineEdit->setText("1");
  };
  // Previewed or not: a Start of a program never previewed previews it first, and the end of
  // that preview goes on with the start, which refuses it before anything moves.
  for (const bool previewed : {false, true}) {
    SCOPED_TRACE(previewed);
    if (previewed) {
      form->preview_slot();
      settle();
    }
    toolAtX1();
    prompts.answers = {0};
    form->curve_slot();
    settle();
    QCoreApplication::processEvents();
    ASSERT_EQ(prompts.prompts.size(), 2u);
    EXPECT_EQ(prompts.prompts[1].text, refusal);
    EXPECT_FALSE(runActive.load());
    machine.runUntilIdle();
    EXPECT_EQ(machine.snapshot().counters[0], 400) << "nothing moved";
    runTimers([&] { return form->curveButton->isEnabled(); });
  }
  toolAtX1();
  prompts.answers = {1};
  form->curve_slot();
  ASSERT_EQ(prompts.prompts.size(), 1u);
  runTimers([&] { return ended(); });
  EXPECT_EQ(machine.snapshot().counters[0], 0);
  runTimers([&] { return form->curveButton->isEnabled(); });
}

// A preview places a program's G53 moves from the work zero in force: once the work zero has
// moved, Start previews the program again, so that the soft-limit check sees where those moves
// go now. Here the retract to machine Z 55 passes the Z+ limit of 50 mm whatever the work zero,
// but the preview made at machine zero, shifted to a work zero 10 mm lower, put it at 45.
TEST_F(RunSlots, AStartAfterTheWorkZeroMovedPreviewsAProgramWithG53MovesAgain) {
  load("G1 X2 F1200\nG53 G0 Z55\nG1 X0\n");
  ASSERT_TRUE(programParsed.load());
  EXPECT_EQ(form->filezzEdit->text().toDouble(), 55.0);
  moveRelative(-machine.snapshot().counters[0], -machine.snapshot().counters[1],
               -4000 - machine.snapshot().counters[2], 0, 0);
  machine.runUntilIdle();
  form->paintTimer_slot();
  prompts.prompts.clear();
  prompts.answers = {0, 0, 0};
  form->setWorkZero_slot();
  ASSERT_EQ(form->workOffset[2], -4000);
  prompts.prompts.clear();
  form->gCodeLineEdit->setText("1");
  form->curve_slot();
  settle();
  QCoreApplication::processEvents();
  ASSERT_FALSE(prompts.prompts.empty());
  EXPECT_EQ(prompts.prompts.back().text, formText("limit check error!\nplease reset limit size.\n"));
  EXPECT_FALSE(runActive.load());
  machine.runUntilIdle();
  EXPECT_EQ(machine.snapshot().counters[2], -4000) << "nothing moved";
  EXPECT_EQ(form->filezzEdit->text().toDouble(), 65.0) << "the extents of this work zero";
  runTimers([&] { return form->curveButton->isEnabled(); });
}

// The position file follows the machine to rest, so that a program killed after a jog (no
// orderly close) starts again with the counters where the tool is, not where it was at the last
// start.
TEST_F(RunSlots, APositionKilledAfterAJogIsRestoredAtTheNextStart) {
  form->handSet5_slot();
  form->xHandUp_slot();
  form->paintTimer_slot();  // under way: not yet
  EXPECT_EQ(TempDataDir::read(data.file(".position")).find("\n400\n"), std::string::npos);
  machine.runUntilIdle();
  form->paintTimer_slot();
  const std::string journal = TempDataDir::read(data.file(".position"));
  EXPECT_EQ(journal.substr(0, 2), "0\n") << "a journal, not an orderly end";
  EXPECT_NE(journal.find("\n400\n"), std::string::npos) << journal;

  // Killed: no close, and the controller lost its counters with the power.
  form.reset();
  host.setDialogParent(nullptr);
  host.setResultList(nullptr);
  setPositions(0, 0, 0, 0);
  prompts.prompts.clear();
  prompts.answers = {0};  // "Yes": load the position of the abnormal end
  form = std::make_unique<TarnexForm>();
  host.setResultList(form->parseResultList);
  host.setDialogParent(form.get());
  ASSERT_FALSE(prompts.prompts.empty());
  EXPECT_EQ(prompts.prompts[0].text, formText(kAbnormalEndQuestion));
  const auto c = machine.snapshot().counters;
  EXPECT_EQ(c[0], 400);
}

TEST_F(RunSlots, AShutdownRequestStopsAndSavesThePositionsOnceTheMachineRests) {
  machine.setShutdownRequest(true);
  form->paintTimer_slot();
  EXPECT_EQ(form->shutdownLatched, 1);
  EXPECT_EQ(form->shutdownSaved, 1) << "at rest already: saved in the same tick";
  EXPECT_EQ(machine.snapshot().hostState, 3);
  const std::string text = TempDataDir::read(data.file(".position"));
  // A leading 1 marks an orderly end; with 0 there, the next start-up asks about the position.
  EXPECT_EQ(text.substr(0, 2), "1\n");
  // The request is still set, so a second save would overwrite this text and show up below.
  TempDataDir::write(data.file(".position"), "changed");
  form->paintTimer_slot();
  EXPECT_EQ(TempDataDir::read(data.file(".position")), "changed") << "once only";
}

// The MDI line goes through the safe save: a ".MDI" that is a link is replaced by the line, and
// the file it pointed to is left as it was.
TEST_F(RunSlots, TheMdiLineIsNeverWrittenThroughALink) {
  const std::string mdi = datadir::mdiFile();
  const std::string victim = datadir::root() + "victim.nc";
  test::TempDataDir::write(victim, "G1 X100 F600\n");
  std::remove(mdi.c_str());
  ASSERT_EQ(::symlink(victim.c_str(), mdi.c_str()), 0);
  const std::int32_t x0 = machine.snapshot().counters[0];
  form->MDIEdit->setText("G91 G0 X1");
  form->MDI_slot();
  runTimers([] { return !mdiMode.load() && !runActive.load() && !feederRunning.load(); });
  EXPECT_EQ(test::TempDataDir::read(victim), "G1 X100 F600\n");
  struct stat st {};
  ASSERT_EQ(::lstat(mdi.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(test::TempDataDir::read(mdi), "G91 G0 X1");
  EXPECT_EQ(machine.snapshot().counters[0], x0 + 400);
}

}  // namespace
}  // namespace tarnex
