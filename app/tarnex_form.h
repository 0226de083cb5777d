// TarnexForm: the main window controller. It derives from the form TarnexFromBase (which owns
// every control) and adds the machine frame (`position`, `machineZero`, `workOffset`), the run
// fields, the three 40 ms timers and the enable patterns that decide which controls are usable
// in which machine state. `mainForm` points to the one instance.
//
// Slots: each subsystem defines its TarnexForm slots in its own source file of app/ (run control
// in app/run_slots.cpp, settings in app/settings_slots.cpp, break points in app/break_slots.cpp,
// ...), thin over the Qt-free engine in machine/.
//
// Threads: GUI thread for everything here. Worker threads reach the form only through
// `mainForm`, reading fields as snapshots and handing control changes back as queued calls.
//
// Units: positions, offsets and zero points are signed 32-bit step counts per axis X, Y, Z, A;
// `stepPeriod` is in controller ticks (25 MHz) divided by the G1 override slider value;
// `measuredSpeed` in mm/min.
#pragma once

#include "app/program_excerpt.h"
#include "app/tarnex_from_base.h"
#include "gcode/parse_start.h"
#include "machine/position_file.h"
#include "machine/homing.h"
#include "machine/run_engine.h"
#include "machine/tool_setting.h"
#include "motion/track_control.h"
#include "motion/track_list.h"
#include "motion/value_file.h"
#include "track/paint_thread.h"

#include <QElapsedTimer>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QAbstractButton;
class QCloseEvent;
class QTimer;
class QToolButton;

namespace tarnex {

struct MachineSettings;
struct MachineFrame;
class EditorLoader;
struct RetiredSegment;

class TarnexForm : public TarnexFromBase {
  Q_OBJECT
 public:
  explicit TarnexForm(QWidget* parent = nullptr, const char* name = nullptr);
  ~TarnexForm() override;

  // ---- Controller state (in this order; axis arrays are X, Y, Z, A)
  // The run fields live in the Qt-free run engine's session (machine/run_engine.h), which works
  // on this form's frame; the names below refer to them.
  RunSession runSession{FrameArrays{position, machineZero, workOffset}};
  std::int32_t errorCount = 0;      // parse errors since the last parse start
  std::int32_t& monitorTick = runSession.monitorTick;  // display-timer ticks since the run started
  std::int32_t position[4] = {};    // machine position counters as last read from the device
  std::int32_t stepPeriod = 0;      // ticks, already divided by the G1 override slider value
  std::int32_t lockSnapshot[4] = {};  // counters saved when an axis lock was engaged
  std::int32_t (&speedSample)[4] = runSession.speedSample;  // counters at the last feed-rate sample
  std::int32_t workOffset[4] = {};    // work zero of the selected system, from machine zero
  std::int32_t machineZero[4] = {};   // counter values that define machine zero
  std::int32_t (&resumePoint)[4] = runSession.resumePoint;  // run start offset; where a pause stopped
  std::int32_t& measuredSpeed = runSession.measuredSpeed;   // mm/min
  std::uint8_t fileChanged = 0;       // the editor text differs from the file
  QTimer* displayTimer = nullptr;     // run monitor
  QTimer* paintTimer = nullptr;       // status polling, track repaint
  QTimer* parseTimer = nullptr;       // progress and end of parse runs
  std::int32_t jogMode = 0;           // 0 low speed, 1 high speed, 2..4 fixed step sizes
  std::uint8_t bigSizeMode = 0;       // large-program mode of the editor
  std::int32_t cannedSelector = 0;    // selected canned cycle
  std::int32_t (&breakTarget)[4] = runSession.breakTarget;  // break point chosen for resumption
  TrackControl& savedNode = runSession.savedNode;  // the segment from which a resume restarts
  TrackControl& lastNode = runSession.lastNode;    // copy of the segment last retired
  std::int32_t& savedProgram = runSession.savedProgram;  // program in force when interrupted
  std::array<std::uint8_t, 37> savedEnables{};  // enable states kept by saveEnableStates
  std::uint8_t shutdownLatched = 0;   // a shutdown request of the controller was acted on
  std::uint8_t shutdownSaved = 0;     // the positions were saved for that shutdown request
  // The ramp table (udConfirmedTable, udUploadBuffer, udBlockSizes) is kept in the motion core,
  // where the planner reads it without Qt: motion/updown_table.h, currentUpDownTable().
  QElapsedTimer runClock;             // run duration
  QElapsedTimer speedClock;           // interval of the feed-rate sample
  std::uint8_t jogActive = 0;         // a jog move is under way

  // ---- Enable patterns
  void showIdleState();
  void showPreviewState();
  void showRunningState();
  void showPausedState();
  void saveEnableStates();
  void restoreEnableStates();
  void disableForMdi();
  // The 36 controls the patterns set, in table order.
  std::vector<QWidget*> stateControls() const;
  // The 37 entries of savedEnables (breakCurveButton is kept twice).
  std::vector<QWidget*> savedEnableControls() const;

  // The position file, rewritten by the paint timer whenever the machine has come to rest with a
  // frame other than the one last written (at most once a second).
  PositionJournal positionJournal;
  // Writes the position file: `firstLine` (1 normal end, 0 rewritten at start-up), then
  // workOffset, machineZero and position, one "%d" per line. False when it cannot be written;
  // the old file then stays as it was.
  bool savePositionFile(int firstLine);

  // ---- Machine settings (app/settings_slots.cpp)
  // Start-up: settings and coordinate files into the widgets and both track lists, the frame
  // from the position file, the controller's counters and start-up state, the ramp table and
  // the soft limits.
  void loadSettings();
  // The coordinate file into the track lists and the coordinate edits; what was wrong with the
  // file goes to `problems`.
  void loadCoordinates(std::vector<valuefile::FileProblem>* problems = nullptr);
  // The coordinate fields of `s` into their edits.
  void showCoordinates(const MachineSettings& s);
  // The coordinate edits into the track lists and the coordinate file; values out of range are
  // not applied (the operator is told).
  void saveCoordinates();
  // The committed soft limits to the controller.
  void sendLimits();
  // The one work zero in force: `workOffset` X, Y, Z become the committed table entry of the
  // selected work system (A keeps its value). Every change of the table or of the selection ends
  // here, so the read-out, both returns, the soft limits, the preview, the run, MDI and the break
  // points never see an offset the table does not hold; the six break summaries are shown again
  // with their work positions from the table in force.
  void applyWorkOffsetInForce();
  // Makes `offset` (steps from machine zero) the selected system's entry on the axes in `axes`
  // (X, Y, Z), shows it in the system's edits and saves the coordinates: set work zero and tool
  // setting change the work zero through the table, never beside it.
  void commitWorkZero(const std::int32_t offset[3], const bool axes[3]);
  // The values of the setting pages (coordinate fields: the committed ones), and back.
  MachineSettings readSettings() const;
  void showSettings(const MachineSettings& s);
  // `position`, `machineZero` and `workOffset` as one record, and back.
  MachineFrame machineFrame() const;
  void setMachineFrame(const MachineFrame& f);

  // ---- Manual control (app/manual_slots.cpp)
  // Ends a continuous jog whose release may never reach releaseHand_slot: the window lost the
  // focus, a box is opening, the held jog button was disabled or hidden, another touch began, or
  // the window is closing. Silent; nothing while a run owns the device or no jog runs.
  void endJogWithoutRelease();

  // ---- Program files and editor (app/program_slots.cpp)
  // Before another program replaces the editor text: saves or drops unsaved edits as the
  // operator answers; false when they must stay (the save failed).
  bool keepOrDropEditsBeforeLoading();
  // Loads `path` into the editor and starts its file index; false (nothing changed) when it is
  // missing or unreadable.
  bool loadProgram(const QString& path);
  // As loadProgram, but the file already current is not loaded again; `max`, `min` (steps, may
  // be null) and `time` (seconds, -1 for none) are stored extents and time to show. A missing
  // file is reported ("not found break file!").
  bool loadProgramWithExtents(const QString& path, const std::int32_t* max,
                              const std::int32_t* min, float time);
  // A long program is still being put into the editor (slice by slice, app/editor_loader.h).
  bool programLoadPending() const;
  // After a parse of the loaded program ended in errors: asks once whether to import it as a
  // program of another control, and on "Yes" writes and loads NAME.tarnex.nc
  // (app/import_slots.cpp).
  void offerImport();
  // Completes a pending editor load at once.
  void finishProgramLoad();

  // Closing with unsaved edits asks (Save, Discard, Cancel) unless this is cleared: a stop signal
  // closes without an operator, and the edits are then kept in the data directory instead.
  bool askBeforeClosing = true;
  // The errors the last parse of the current program found (count 0: none known).
  struct KnownErrors {
    int count = 0;
    int firstLine = -1;
  };
  KnownErrors knownErrors;
  // The start of a job: false (with the reason shown) when the program has known errors.
  bool refuseProgramWithErrors();
  // Before a preview or a start of a program with unsaved edits: Save, use the file on disk
  // (`useSavedButton`), or Cancel.
  enum class EditsSettled { AsOnDisk, Saved, Cancelled };
  EditsSettled settleEditsBeforeUse(const char* useSavedButton);
  // A Start whose edits were saved, or of a program never previewed, previews the program first
  // and starts once that preview has ended cleanly.
  bool startAfterPreview = false;
  // That preview has ended and its Start goes on: it does not preview a second time.
  bool startPreviewed_ = false;
  // A resume from a break point of a program without a preview's plan (loaded for it, or loaded
  // and never previewed) previews it first, so that the remaining time can count down; the end of
  // that preview goes on with the resume (once: a plan of another program number is not asked for
  // again).
  bool breakResumeAfterPreview = false;
  bool breakPreviewed = false;

  // ---- Parse runs in the window (app/parse_slots.cpp)
  int selectedProgramNumber();
  void showProgramList();
  void showFileMessage();
  QString programFilePath() const;
  // A parse of `kind` on the loaded program file, from the work zero in force.
  gcode::ParseRequest parseRequest(gcode::ParseKind kind) const;
  // Run control: the start routine (mode 1 from the start line, 2 break-point resume), and the
  // track paint from the start line, both started by the parse timer after a preview.
  void startRun(int mode);
  void startTrackPaintFromStartLine();
  // The shutdown request of the controller, in the paint timer (app/run_slots.cpp): the stop,
  // and once the machine rests the positions saved and host state 3.
  void shutdownRequestFirstHalf(std::uint16_t status);
  void shutdownRequestSecondHalf();

  // ---- Break points (app/break_slots.cpp)
  // The first of the six break-point radio buttons that is on (0..5), -1 when none is.
  int selectedBreakSlot() const;
  // Writes break file k from the paused run (savedNode, savedProgram, breakStep, resumePoint),
  // then shows its summary.
  void recordBreakpoint(int k);
  // The summary line and the X, Y, Z of break file k in the break-point tab.
  void showBreakSummary(int k);

  // ---- Starting right after a stop (app/run_slots.cpp)
  // The last run was stopped or ended and its feeder still holds the device: `start` (the slot
  // pressed) runs again once it has let go, within 3 s, else a row says the machine is still
  // stopping. True when the start was put off. Stop calls it off.
  bool startWhenRunHasLetGo(void (TarnexForm::*start)());
  void retryPendingStart();
  void (TarnexForm::*pendingStart_)() = nullptr;
  QElapsedTimer pendingStartClock_;

  // ---- Limit alarm (app/alarm_slots.cpp)
  // The alarm's change of this monitor tick in the status line and the result list; the
  // question that ends it once it is due.
  void showLimitAlarm(const LimitAlarm::Change& change);
  // Asks the operator to end a released alarm; true when it ended.
  bool askToEndLimitAlarm();
  // A command that moves the machine is held back by the alarm (the operator is told why); a
  // released alarm the operator ends now lets it go ahead.
  bool limitAlarmRefuses();
  // The same for a jog of `axis` in `direction` (1 plus, 0 minus): only a jog towards a tripped
  // side is held back.
  bool limitAlarmRefusesJog(int axis, int direction);
  bool limitQuestionOpen_ = false;  // the question of askToEndLimitAlarm is on screen
  // A start's question (go on from the start line? where does the program start?) is on screen:
  // the timers keep the controls the running pattern holds, which would otherwise come back
  // behind the box (the run has not begun).
  bool startQuestionOpen_ = false;
  // A start's Yes/No/Cancel question (0, 1, 2), asked with startQuestionOpen_ set.
  int askAtStart(const char* title, const char* text);

  // ---- Homing (app/frame_slots.cpp)
  // The return to machine zero under way, phase by phase (Z first and alone when it rises).
  HomingSequence homing;
  // The paint timer's step of the homing, with the status it read this tick.
  void homingStep(std::uint16_t status);

  // ---- The frame and settings controls (app/tarnex_form.cpp)
  // Everything that changes the machine frame or the settings: usable only while nothing is
  // under way (no job, paused job, MDI line, parse, track paint, homing, tool setting, jog or
  // other motion), whatever the enable patterns say about the rest.
  std::vector<QWidget*> frameControls() const;
  // Something is under way that the frame and the settings must not change under.
  bool frameBusy(std::uint16_t status) const;
  // Sets the frame controls for `status`; a job under way also brings the process panel (Stop,
  // Pause, the overrides) back if the settings panel had taken its place.
  void updateFrameControls(std::uint16_t status);

  // ---- Tool setting (app/tool_slots.cpp)
  // The sequence under way (toolSetStep 0 when none is).
  ToolSetSequence toolSetting;
  // The paint timer's step of the sequence, with the status it read this tick.
  void toolSettingStep(std::uint16_t status);
  // Moves every stored Z reference by dz steps: the resume point, the six break files and the
  // six work offsets' Z (shown in their edits, then saved with the coordinates).
  void shiftZOffsets(int dz);
  // The Z work zero of the selected system becomes `z` (steps from machine zero), in the table.
  void setWorkZeroZ(std::int32_t z);

  // ---- Track view (app/track_slots.cpp)
  // The run-time drawer for run control and the run monitor: mode 1 once at a run's start,
  // before the run parse starts, with `start` the run's start point in mm (0, 0, 0 for a fresh
  // run); mode 0 for each segment the controller has completed, before its node is released.
  void paintRunTrack(int mode, const float start[3]);
  // The same for a segment the run monitor has retired in this tick (mode 0).
  void paintRunTrack(const RetiredSegment& segment);
  // The view edits as the arguments and style of a drawing run.
  TrackPaintArgs trackPaintArgs() const;
  TrackStyle trackStyle() const;
  // The track part of the paint timer: line indicators of a paint, view buttons sampled.
  void sampleTrackControls();

 public slots:
  // Shows the window maximised over the whole available screen, with or without a window
  // manager.
  void showOnWholeScreen();
  // The window stays maximised.
  void showNormal();

  // Overrides of the form's slots.
  void open_slot() override;
  void save_slot() override;
  void preview_slot() override;
  void errlocal_slot() override;
  void showParseList_slot() override;
  void setting_slot() override;
  void showSetting_slot() override;
  void uploadUDTable_slot() override;
  void showUDList_slot() override;
  void paintNcTrack_slot() override;
  void resetNcTrackScroll_slot(int h, int v) override;
  void curve_slot() override;
  void pause_slot() override;
  void rewind_slot() override;
  void suddenlyStop_slot() override;
  void toKnife_slot() override;
  void MDI_slot() override;
  void gCodeLocal_slot() override;
  void modifyG0AdjustSpeed_slot() override;
  void modifyG1AdjustSpeed_slot() override;
  void limit_slot() override;
  void lockMach_slot() override;
  void lockZAxis_slot() override;
  void setWorkLimit_slot() override;
  void saveCoordinateMsg_slot() override;
  void selG54_slot() override;
  void selG55_slot() override;
  void selG56_slot() override;
  void selG57_slot() override;
  void selG58_slot() override;
  void selG59_slot() override;
  void setWorkZero_slot() override;
  void setMachZero_slot() override;
  void returnWorkZero_slot() override;
  void xReturnWorkZero_slot() override;
  void yReturnWorkZero_slot() override;
  void zReturnWorkZero_slot() override;
  void returnMachZero_slot() override;
  void xReturnMachZero_slot() override;
  void yReturnMachZero_slot() override;
  void zReturnMachZero_slot() override;
  void xHandUp_slot() override;
  void xHandDown_slot() override;
  void yHandUp_slot() override;
  void yHandDown_slot() override;
  void zHandUp_slot() override;
  void zHandDown_slot() override;
  void releaseHand_slot() override;
  void handSet1_slot() override;
  void handSet2_slot() override;
  void handSet3_slot() override;
  void handSet4_slot() override;
  void handSet5_slot() override;
  void handSet6_slot() override;
  void handSet7_slot() override;
  void xHdSel_slot() override;
  void yHdSel_slot() override;
  void zHdSel_slot() override;
  void hdSpeed1_slot() override;
  void hdSpeed2_slot() override;
  void hdSpeed3_slot() override;
  void shareXudlist_slot() override;
  void shareYudlist_slot() override;
  void shareZudlist_slot() override;
  void shareAudlist_slot() override;
  void recordBreakpoint_slot() override;
  void breakCurve_slot() override;
  void movetoBreak_slot() override;
  void localBreakFile_slot() override;
  void rectMiller_slot() override;
  void circularMiller_slot() override;
  void hole_slot() override;
  void launchingHighLevelFunc_slot() override;
  void loadSysLib_slot() override;

  // The program editor's slots.
  virtual void fileSelected(bool ok);
  virtual void setFileChangeFlag();

  // The three 40 ms timers.
  virtual void displayCurveProcess_slot();
  virtual void paintTimer_slot();
  virtual void parseTimer_slot();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  enum Pattern { kIdle = 0, kPreview = 1, kRunning = 2, kPaused = 3 };
  std::uint16_t lastStatus_ = 0;  // the status the paint timer read last
  void applyPattern(Pattern p);

  struct SettingWidgets;
  SettingWidgets settingWidgets() const;
  void shareAxisTable(int axis);

  // Program editor (app/program_slots.cpp).
  void storeShownExtents(const std::int32_t* max, const std::int32_t* min, float time);
  void selectEditorLine(int line);  // first line = 1
 public:
  // Large-program mode: the lines of the file around `line` (first line = 1) in the read-only
  // editor, that line selected.
  void showBigProgramLine(int line);
 private:
  programfiles::ProgramExcerpt bigExcerpt_;
  std::int64_t bigExcerptFirst_ = 0;  // file line of the excerpt's first line, 0 none
  std::int64_t bigExcerptCount_ = 0;
  EditorLoader* editorLoader_ = nullptr;
  // CAM import (app/import_slots.cpp): the program the question was asked for, and the change
  // list shown once the imported program's parse has ended.
  void showImportRows();
  QString importOffered_;
  QStringList importRows_;
  // Homing, work zero and work systems (app/frame_slots.cpp).
  void moveToZero(bool machineZero, bool all, int axis);
  void selectWorkSystemButton(int k);
  // Manual control (app/manual_slots.cpp): the mode and ratio buttons as at start-up, and the
  // watch that ends a continuous jog without its release.
  void setUpManualControl();
  void jogButtonPressed(int axis, int direction);
  void setJogMode(int mode);
  void setHandWheelRatioButton(int button);
  void sendHandWheelWord();
  QAbstractButton* heldJogButton() const;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // The keyboard: Escape, Space and the jog keys (app/manual_slots.cpp); true when it took the
  // event.
  bool keyboardControl(QObject* watched, QEvent* event);
  QToolButton* jogButtonForKey(int key) const;
  int heldJogKey_ = 0;  // the jog key held down now, 0 none
  // A job starts: the keyboard focus leaves a text field it was left in (the start's question
  // hands it back there when it closes), so that Space pauses the job.
  void takeKeyboardForJob();
  // Spindle and coolant buttons (app/lock_slots.cpp): each runs its MDI line (M3, M4, M5, M9);
  // the CW and CCW buttons show the spindle's last switching (3 CW, 4 CCW, 5 stopped, 0 not known).
  void setUpSpindleButtons();
 public:
  void machineCommand(const char* line);
  // A record the controller executed: its spindle bits, if it carries a spindle command.
  void noteSpindleRecord(std::uint32_t recordCtl);
 private:
  void showSpindleState();
  int spindleShown_ = 0;
  std::uint64_t spindleRunUpsShown_ = 0;  // lastSpindleRunUpSent().count when last shown
  // Axis locks (app/lock_slots.cpp).
  void applyLockToggle(int lock, QAbstractButton* own, const QAbstractButton* other);
  // Canned-cycle panels (app/canned_slots.cpp): the field texts and the selection at start-up.
  void setCannedCycleDefaults();
  // Track view (app/track_slots.cpp): the paint thread's window and the overlay's values; the
  // start of a paint run at `start` (mm).
  void setUpTrackView();
  void startTrackPaint(const float start[3]);
  std::unique_ptr<PaintWindow> paintWindow_;
  // The program's extents as the last parse left them, taken by the paint timer while no parse
  // runs: a run's track is set up after its run parse has started, which widens the live ones.
  ProgramExtents trackExtents_;
  TrackPaintArgs paintArgs_;
  TrackStyle paintStyle_;
};

// Said when a settings commit changes the step resolution or the reference-switch setting.
extern const char* const kHomeAgainText;

// The one controller; set by the start-up before any worker runs.
extern TarnexForm* mainForm;

}  // namespace tarnex
