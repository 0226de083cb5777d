// The track view in the window: the paint button (paintNcTrack_slot) with its start-line
// preview, the paint thread's window side, the slider ranges of the scale view, the run-time
// drawer's entry for run control and the run monitor, and the values the status overlay shows.
//
// Threads: GUI thread, except FormPaintWindow's members, which the paint thread calls; each of
// them hands its work to the GUI thread as a queued call (blocking where the thread needs the
// result or relies on the effect).
#include "app/prompter.h"
#include "app/tarnex_form.h"

#include "core/run_state.h"
#include "gcode/errors.h"
#include "gcode/interpreter.h"
#include "gcode/parse_runs.h"
#include "machine/run_engine.h"
#include "motion/track_list.h"
#include "track/paint_thread.h"
#include "track/track_paint.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSlider>
#include <QTime>
#include <QTimer>

#include <cmath>
#include <future>
#include <memory>

namespace tarnex {
namespace {

constexpr int kParseTimerMs = 40;
constexpr float kDegree = static_cast<float>(M_PI / 180.0);

// Track texts are translated in the track view's own context.
QString trackText(const char* key) { return QCoreApplication::translate("TrackPaint", key); }

float numberOf(const QLineEdit* e) { return e->text().toFloat(); }

// When the last drawing run had to lower the zoom asked for: a row that says so, and the zoom
// edit shows the value in force, so the next run asks for what it gets.
void reportLimitedZoom(TarnexForm* f) {
  const float zoom = f->trackPaintWidget->limitedZoom();
  if (zoom <= 0) return;
  const QString value = QString::number(static_cast<double>(zoom), 'f', 1);
  f->trackMultEdit->setText(value);
  f->parseResultList->addItem(trackText("trackmult too large: zoom limited to %1").arg(value));
}

// The wall clock when a job with `remainingS` left ends, "hh:mm".
QString finishClockText(double remainingS) {
  return QTime::currentTime().addSecs(static_cast<int>(std::ceil(std::max(0.0, remainingS)))).toString("hh:mm");
}

bool anyRotation(const TrackPaintArgs& a) {
  return a.rotation[0] != 0 || a.rotation[1] != 0 || a.rotation[2] != 0;
}

}  // namespace

// The paint thread's window: every call runs on the GUI thread, in the order the thread makes
// them. The image hand-over itself is the lock in TrackImages; this class never touches it.
class FormPaintWindow : public PaintWindow {
  template <class F>
  void queued(F work) {
    QMetaObject::invokeMethod(form_, std::move(work), Qt::QueuedConnection);
  }
  // Runs `work` on the GUI thread and waits for its result. The hand-back is a future, so the
  // result is published to this thread by the standard library's own synchronisation.
  template <class F>
  auto blocking(F work) {
    using Result = decltype(work());
    auto task = std::make_shared<std::packaged_task<Result()>>(std::move(work));
    std::future<Result> done = task->get_future();
    queued([task] { (*task)(); });
    return done.get();
  }

 public:
  explicit FormPaintWindow(TarnexForm* form) : form_(form) {}

  void setFullShow() override {
    queued([f = form_] { f->trackPaintWidget->setShowMode(1); });
  }
  TrackView prepareDrawing(const ViewBox& box, const TrackPaintArgs& args, const TrackStyle& style,
                           bool rotate) override {
    return blocking([f = form_, box, args, style, rotate] {
      const TrackView view = f->trackPaintWidget->prepareDrawing(box, args, style, rotate, true);
      reportLimitedZoom(f);
      return view;
    });
  }
  TrackImages& images() override { return form_->trackPaintWidget->images(); }
  void addResult(const char* key) override {
    queued([f = form_, key] { f->parseResultList->addItem(trackText(key)); });
  }
  void selectPauseSpeed() override {
    // Blocking: the paint timer samples the buttons, and must see the pause button from now on.
    blocking([f = form_] {
      f->speed4RadioButton->setChecked(true);
      trackShowSpeed = 3;
    });
  }
  void endPaint() override {
    queued([f = form_] {
      f->showIdleState();
      f->parseResultList->clear();
      f->parseResultList->addItem(trackText("paint track end!"));
    });
  }

 private:
  TarnexForm* form_;
};

void TarnexForm::setUpTrackView() {
  paintWindow_ = std::make_unique<FormPaintWindow>(this);
  trackPaintWidget->setStatusSource([this] {
    StatusValues v;
    v.workCoordinates = displayWorkCoordinates.load();
    v.workSystem = selectedWorkSystem.load();
    for (int k = 0; k < 3; ++k) {
      v.position[k] = position[k];
      v.machineZero[k] = machineZero[k];
      v.workOffset[k] = workOffset[k];
      v.stepPulse[k] = previewTrack.settings.stepPulse[k];
    }
    v.runActive = runActive.load();
    v.stepPeriod = stepPeriod;
    v.measuredSpeed = measuredSpeed;
    // Machine time of the job across its resumes, paused time left out; the remaining time
    // from what is still to run at the overrides in force.
    const RunEta& eta = runSession.eta;
    if (eta.active()) {
      v.runMs = static_cast<std::int64_t>(eta.elapsedSeconds() * 1000.0);
      v.remainingShown = true;
      v.remainingS = eta.remainingSeconds();
      v.fractionDone = eta.fractionDone();
      v.finishClock = finishClockText(v.remainingS).toStdString();
    } else {
      v.runMs = runClock.isValid() ? runClock.elapsed() : 0;
    }
    return v;
  });
}

TrackPaintArgs TarnexForm::trackPaintArgs() const {
  TrackPaintArgs a;
  a.rotation[0] = numberOf(xRotateEdit) * kDegree;
  a.rotation[1] = numberOf(yRotateEdit) * kDegree;
  a.rotation[2] = numberOf(zRotateEdit) * kDegree;
  a.xyMargin = numberOf(dxyAxisEdit);
  a.zMargin = numberOf(dzAxisEdit);
  return a;
}

TrackStyle TarnexForm::trackStyle() const {
  TrackStyle s;
  s.trackMult = std::max(numberOf(trackMultEdit), 1.0f);
  s.validZ = numberOf(diaoxiangValidZEdit);
  s.diaoxiang = diaoxiangStyleRadioButton->isChecked();
  return s;
}

// The program's box `extents`, or the soft limits (written back as the extents) when no program
// is parsed.
static ViewBox trackBox(const ProgramExtents& extents) {
  if (!programParsed.load()) runTrack.extents = limitExtents(runTrack.settings);
  return programBox(programParsed.load() ? extents : runTrack.extents, runTrack.settings);
}

void TarnexForm::paintNcTrack_slot() {
  // [Check] a parsed program, and the one selected now.
  const int selected = selectedProgramNumber();
  if (!programParsed.load() || selected != gcode::selectedProgram.load() || selected == -1) {
    prompter().warn(this, formText("linux Tarnex"), formText("paint before please parse file!\n"),
                    formText("OK"));
    return;
  }
  // [View] the settings of this paint. A box without X or Y range cannot be drawn: refused
  // here, before any parse starts, so no parse is left waiting for a drawer that has ended.
  const TrackPaintArgs args = trackPaintArgs();
  const TrackStyle style = trackStyle();
  const TrackView view = setupTrackView(trackBox(previewTrack.extents), args, style,
                                        trackPaintWidget->viewWidth(), trackPaintWidget->viewHeight(),
                                        anyRotation(args), true);
  if (!view.drawable) {
    prompter().warn(this, formText("linux Tarnex"), formText("paint track: no X or Y range to draw!\n"),
                    formText("OK"));
    return;
  }
  showPreviewState();
  parseResultList->clear();
  parseResultList->addItem(formText("paint track..."));
  paintArgs_ = args;
  paintStyle_ = style;

  // [Start line] a paint from a later line needs the preview's state at that line first; the
  // parse timer starts the paint when the preview gets there.
  const unsigned startLine = gCodeLineEdit->text().toUInt();
  if (startLine > 1) {
    parseResultList->clear();
    parseResultList->clearFocus();
    parseResultList->addItem(programFilePath());
    parseResultList->addItem(formText("Preview..."));
    errorCount = 0;
    gcode::ParseRequest request = parseRequest(gcode::ParseKind::StartLinePaint);
    request.program = selected;
    request.startLine = static_cast<std::int32_t>(startLine - 1);
    gcode::startParse(request);
    parseTimer->start(kParseTimerMs);
    return;
  }

  // [From the top]
  const float origin[3] = {0, 0, 0};
  setParseStartAtTop(selected);  // file position 0, line 1, no saved block
  startTrackPaint(origin);
}

void TarnexForm::startTrackPaintFromStartLine() {
  // The preview stopped at the start line; the paint begins where the tool would stand there.
  float start[3];
  for (int k = 0; k < 3; ++k) {
    start[k] = static_cast<float>(static_cast<double>(gcode::resumeState.travelPos[k]) /
                                  previewTrack.settings.stepPulse[k]);
  }
  startTrackPaint(start);
}

void TarnexForm::startTrackPaint(const float start[3]) {
  highlightLine = 0;
  paintingTrack = true;
  paintedLine = -1;
  PaintRun run;
  run.window = paintWindow_.get();
  run.args = paintArgs_;
  for (int k = 0; k < 3; ++k) run.args.start[k] = start[k];
  run.style = paintStyle_;
  run.box = trackBox(previewTrack.extents);  // no parse runs yet: the paint starts it below
  for (int k = 0; k < 3; ++k) run.stepPulse[k] = runTrack.settings.stepPulse[k];
  gcode::startParse(parseRequest(gcode::ParseKind::PaintRun));
  startPaintTrackThread(run);
}

void TarnexForm::paintRunTrack(int mode, const float start[3]) {
  if (mode == 1) {
    // Before the run parse starts the live extents are the last parse's; once it runs, they
    // are the parse's to widen, and the paint timer's copy stands in.
    const bool parsing = !parseDone.load() || runActive.load();
    trackPaintWidget->paintRunTrack(trackPaintArgs(), 1, start,
                                    trackBox(parsing ? trackExtents_ : previewTrack.extents), trackStyle());
    reportLimitedZoom(this);
  } else {
    trackPaintWidget->paintRunTrack(trackPaintArgs(), mode, nullptr, ViewBox{}, TrackStyle{});
  }
}

void TarnexForm::paintRunTrack(const RetiredSegment& segment) {
  TrackControl node;
  node.kind = segment.kind;
  node.dx = segment.dx, node.dy = segment.dy, node.dz = segment.dz, node.da = segment.da;
  node.helixTravel = segment.helixTravel;
  node.record.ctl = segment.ctl;
  node.lineNo = segment.lineNo;
  node.displayLine = segment.displayLine;
  trackPaintWidget->paintRunTrack(trackPaintArgs(), 0, nullptr, ViewBox{}, TrackStyle{}, &node);
}

void TarnexForm::resetNcTrackScroll_slot(int h, int v) {
  hSlider->setEnabled(h > 0);
  if (h > 0) hSlider->setMaximum(h);
  vSlider->setEnabled(v > 0);
  if (v > 0) vSlider->setMaximum(v);
  hSlider->setValue(0);
  vSlider->setValue(0);
}

void TarnexForm::sampleTrackControls() {
  // [Extents] while no parse writes them.
  if (parseDone.load() && !runActive.load() && !paintingTrack.load()) {
    trackExtents_ = previewTrack.extents;
  }
  // [Line indicators] every tenth tick while a paint runs.
  if (paintTick.load() % 10 == 0 && paintingTrack.load()) {
    if (!bigSizeMode) selectEditorLine(highlightLine.load() + 1);
    if (bigSizeMode) showBigProgramLine(highlightLine.load() + 1);
    gCodeLineEdit->setText(QString::number(paintedLine.load() + 1));
  }
  // [View controls] the first button on of each group; unchanged when none is.
  const QRadioButton* speeds[4] = {speed1RadioButton, speed2RadioButton, speed3RadioButton,
                                   speed4RadioButton};
  for (int i = 0; i < 4; ++i) {
    if (speeds[i]->isChecked()) {
      trackShowSpeed = i;
      break;
    }
  }
  const QRadioButton* styles[3] = {showStyleButton1, showStyleButton2, showStyleButton3};
  for (int i = 0; i < 3; ++i) {
    if (styles[i]->isChecked()) {
      trackShowStyle = i;
      break;
    }
  }
  displayWorkCoordinates = displayWorkCoorButton->isChecked();
}

}  // namespace tarnex
