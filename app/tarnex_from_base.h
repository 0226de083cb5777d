// TarnexFromBase: the main window's form. It creates every control, lays the six regions out in
// frames and grid layouts, connects the controls' signals to its slots, and declares those slots
// as virtual functions whose bodies only print "TarnexFromBase::<slot>(): Not implemented yet!".
// TarnexForm derives from it and supplies the real slot bodies.
//
// The regions: the file bar (top), the program panel (left: file name, program extents, parse
// results, program index, editor or file browser), the tab widget with the track view (centre),
// the process panel or, in its place, the settings panel (right), and the status line (bottom).
// Each region has its builder in a file of its own (app/form_file_bar.cpp, form_program_panel.cpp,
// form_tabs.cpp, form_process_panel.cpp, form_settings_panel.cpp; the status line with the
// window's assembly in tarnex_from_base.cpp), the connections are one table in
// form_connections.cpp, and the control makers they share are in app/form_controls.h.
//
// Threads: GUI thread only. Every text shown goes through the translator in the context
// "TarnexForm"; the captions below are the catalogue's keys.
#pragma once

#include <initializer_list>

#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGridLayout;
class QScrollArea;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabWidget;
class QToolButton;

#ifdef TARNEX_HAVE_FILE_BROWSER
#include "files/file_browser.h"
#endif

namespace tarnex {

class TrackPaint;

// The embedded file browser; a plain placeholder widget in builds without the files library.
#ifdef TARNEX_HAVE_FILE_BROWSER
using FileBrowserWidget = files::FileBrowser;
#else
using FileBrowserWidget = QWidget;
#endif

// The translation of a form or controller text (context "TarnexForm").
QString formText(const char* key);

// A break point's position in work system `system` (0..5 for G54..G59), X, Y, Z in mm: the
// compact line under its machine position, and the tip that spells it out.
QString breakWorkLine(int system, const QString& x, const QString& y, const QString& z);
QString breakWorkTip(int system, const QString& x, const QString& y, const QString& z);

class TarnexFromBase : public QWidget {
  Q_OBJECT
 public:
  // `name` is the object name; empty gives "TarnexFromBase".
  explicit TarnexFromBase(QWidget* parent = nullptr, const char* name = nullptr,
                          Qt::WindowFlags flags = {});
  ~TarnexFromBase() override;

  // Places `panel` (made a child of the form) under the program panel and the track view, beside
  // the process panel, so that the window shows it without covering any control. tarnex-sim puts
  // the simulated machine's panel there; the product has none.
  void addMachinePanel(QWidget* panel);

  // The whole window scrolls inside this area when the screen is smaller than the window's
  // least size (an 800 x 480 panel); from 1024 x 600 on it never scrolls.
  QScrollArea* windowScrollArea = nullptr;
  // The upper part of the process panel (spindle, jog, zero buttons, MDI) scrolls in its column
  // when the screen is low; the overrides and the run buttons under it are always shown whole.
  QScrollArea* processScrollArea = nullptr;

  // ---- 1. File bar
  QFrame *gFileFrame, *Frame53;
  QToolButton *openButton, *saveButton, *previewButton, *settingButton, *showSettingButton;

  // ---- 2. Settings panel
  QFrame *Frame11, *udTableFrame, *editParameFrame;
  QGroupBox *GroupBox35, *GroupBox34;
  QCheckBox* graCmdValidCheckBox;
  QLineEdit *graHeightEdit, *graXPositionEdit, *graYPositionEdit, *graZUpEdit, *graSpeedEdit;
  QCheckBox* floatGraCheckBox;
  QGroupBox *xZeroPolarityGroup, *yZeroPolarityGroup, *zZeroPolarityGroup, *graPolarityGroup,
      *psenPolarityGroup;
  QRadioButton *xzZeroPolarityRadioButton, *xfZeroPolarityRadioButton;
  QRadioButton *yzZeroPolarityRadioButton, *yfZeroPolarityRadioButton;
  QRadioButton *zzZeroPolarityRadioButton, *zfZeroPolarityRadioButton;
  QRadioButton *zGraPolarityRadioButton, *fGraPolarityRadioButton;
  QRadioButton *zPsenDirRadioButton, *fPsenDirRadioButton;
  QCheckBox *mainAxisCtrlValidCheckBox, *graSignalValidCheckBox, *machZeroValidCheckBox,
      *coolingCtrlValidCheckBox;
  QLineEdit* mainAxisTimeEdit;

  QGroupBox* GroupBox1;
  QLineEdit *defProcessSpeedEdit, *maxProcessSpeedEdit, *g0SpeedEdit, *polylineAccEdit,
      *stepPerEdit, *dirPulseEdit, *zUpSpeedEdit, *zDownSpeedEdit, *ddaEdit, *returnZeroZHighEdit;
  QGroupBox *updownStyleGroup, *outTypeGroup;
  QRadioButton *tAccRadioButton, *sAccRadioButton, *pdRadioButton, *cwRadioButton;

  QTabWidget* TabWidget2;
  QWidget *tab, *tab_2, *tab_3, *tab_4;
  QLineEdit *xStepPulseEdit, *xMvEdit, *xHandHiSpeedEdit, *xHandLoSpeedEdit, *xZeroSpeedEdit,
      *xAccEdit, *xTvEdit;
  QLineEdit *yStepPulseEdit, *yMvEdit, *yHandHiSpeedEdit, *yHandLoSpeedEdit, *yZeroSpeedEdit,
      *yAccEdit, *yTvEdit;
  QLineEdit *zStepPulseEdit, *zMvEdit, *zHandHiSpeedEdit, *zHandLoSpeedEdit, *zZeroSpeedEdit,
      *zAccEdit, *zTvEdit;
  QLineEdit *aStepPulseEdit, *aMvEdit, *aHandHiSpeedEdit, *aHandLoSpeedEdit, *aZeroSpeedEdit,
      *aAccEdit, *aTvEdit;
  QGroupBox *xMoterDirGroup, *yMoterDirGroup, *zMoterDirGroup, *aMoterDirGroup;
  QGroupBox *xMachZeroDirGroup, *yMachZeroDirGroup, *zMachZeroDirGroup, *aMachZeroDirGroup;
  QRadioButton *xzMoterDirRadioButton, *xfMoterDirRadioButton, *yzMoterDirRadioButton,
      *yfMoterDirRadioButton, *zzMoterDirRadioButton, *zfMoterDirRadioButton,
      *azMoterDirRadioButton, *afMoterDirRadioButton;
  QRadioButton *xzMachZeroDirRadioButton, *xfMachZeroDirRadioButton, *yzMachZeroDirRadioButton,
      *yfMachZeroDirRadioButton, *zzMachZeroDirRadioButton, *zfMachZeroDirRadioButton,
      *azMachZeroDirRadioButton, *afMachZeroDirRadioButton;
  QCheckBox *shareXudlistCheckBox, *shareYudlistCheckBox, *shareZudlistCheckBox,
      *shareAudlistCheckBox;

  QFrame* Frame46;
  QComboBox* productComboBox;

  // ---- 3. Process panel
  QFrame *mainFrame, *processFrame;
  QFrame* Frame90;
  QToolButton *mainAxisStopButton, *mainAxisZButton, *mainAxisFButton, *floodButton,
      *limitValidButton, *lockMachButton, *lockZAxisButton, *toKnifeButton;
  QGroupBox* GroupBox16;
  QToolButton *lowButton, *highButton, *mvButton1, *mvButton2, *mvButton3, *hdButton;
  QFrame* Frame454;
  QLineEdit* MDIEdit;
  QFrame* Frame91;
  QSlider *g1AdjustSpeedSlider, *g0AdjustSpeedSlider;
  QLineEdit *g1AdjustSpeedEdit, *g0AdjustSpeedEdit;
  QGroupBox* GroupBox15;
  QToolButton *curveButton, *pauseButton, *rewindButton, *suddenlyStopButton;
  QCheckBox *singleBlkCheckBox, *nullRunCheckBox;
  QLineEdit* gCodeLineEdit;
  QFrame* Frame24_2;
  QToolButton *returnWorkZeroButton, *xReturnWorkZeroButton, *yReturnWorkZeroButton,
      *zReturnWorkZeroButton, *returnMachZeroButton, *xReturnMachZeroButton,
      *yReturnMachZeroButton, *zReturnMachZeroButton, *setWorkZeroButton, *setMachZeroButton;
  QFrame* handCtrlFrame;
  QToolButton *xzMoveButton, *xfMoveButton, *yzMoveButton, *yfMoveButton, *zzMoveButton,
      *zfMoveButton;
  QFrame* hdFrame;
  QToolButton *hdSpeedButton1, *hdSpeedButton2, *hdSpeedButton3, *xHdButton, *yHdButton,
      *zHdButton;

  // ---- 4. Tab widget
  QTabWidget* tabWidget4;
  QWidget *tab_5, *tab_6, *tab_7, *tab_8;
  // "Curve Track Tab"
  TrackPaint* trackPaintWidget;
  QSlider *vSlider, *hSlider;
  QLineEdit *diaoxiangValidZEdit, *trackMultEdit;
  QToolButton *fullShowButton, *scaleShowButton, *xyPlaneButton;
  QLineEdit *xRotateEdit, *yRotateEdit, *zRotateEdit;
  QGroupBox *paintStyleGroup, *displayGroup, *trackShowStyleGroup, *trackShowSpeedGroup;
  QRadioButton *putongStyleRadioButton, *diaoxiangStyleRadioButton;
  QRadioButton *displayWorkCoorButton, *displayMachineCoorButton;
  QRadioButton *showStyleButton1, *showStyleButton2, *showStyleButton3;
  QRadioButton *speed1RadioButton, *speed2RadioButton, *speed3RadioButton, *speed4RadioButton;
  // "coordinate"
  QGroupBox *scaleGroup, *workSystemGroup, *workspaceLimitGroup;
  QLineEdit *xScaleEdit, *yScaleEdit, *zScaleEdit;
  QRadioButton *g54RadioButton, *g55RadioButton, *g56RadioButton, *g57RadioButton,
      *g58RadioButton, *g59RadioButton;
  QLineEdit *g54XEdit, *g54YEdit, *g54ZEdit, *g55XEdit, *g55YEdit, *g55ZEdit, *g56XEdit,
      *g56YEdit, *g56ZEdit, *g57XEdit, *g57YEdit, *g57ZEdit, *g58XEdit, *g58YEdit, *g58ZEdit,
      *g59XEdit, *g59YEdit, *g59ZEdit;
  QLineEdit *xzWorkspaceLimitEdit, *xfWorkspaceLimitEdit, *yzWorkspaceLimitEdit,
      *yfWorkspaceLimitEdit, *zzWorkspaceLimitEdit, *zfWorkspaceLimitEdit;
  QToolButton* setWorkLimitButton;
  QCheckBox* limitCheckBox;
  QToolButton* SaveCoordinateMsgButton;
  // "Curve Break Point"
  QGroupBox* ButtonGroup17;
  QRadioButton *breakPointRadioButton1, *breakPointRadioButton2, *breakPointRadioButton3,
      *breakPointRadioButton4, *breakPointRadioButton5, *breakPointRadioButton6;
  QLineEdit *breakFileXEdit1, *breakFileXEdit2, *breakFileXEdit3, *breakFileXEdit4,
      *breakFileXEdit5, *breakFileXEdit6;
  QLineEdit *breakFileYEdit1, *breakFileYEdit2, *breakFileYEdit3, *breakFileYEdit4,
      *breakFileYEdit5, *breakFileYEdit6;
  QLineEdit *breakFileZEdit1, *breakFileZEdit2, *breakFileZEdit3, *breakFileZEdit4,
      *breakFileZEdit5, *breakFileZEdit6;
  QLineEdit *breakFileMsgLabel1, *breakFileMsgLabel2, *breakFileMsgLabel3, *breakFileMsgLabel4,
      *breakFileMsgLabel5, *breakFileMsgLabel6;
  // Beside each summary: the break position in the work system of the record.
  QLabel *breakFileWorkLabel1, *breakFileWorkLabel2, *breakFileWorkLabel3, *breakFileWorkLabel4,
      *breakFileWorkLabel5, *breakFileWorkLabel6;
  QToolButton *breakCurveButton, *breakRecordButton, *breakMoveButton, *breakLocalButton;
  // "high level func"
  QCheckBox *rectMillerCheckBox, *circularMillerCheckBox, *holeCheckBox;
  QGroupBox* rectMillerPlane;
  QRadioButton *rectMillerVerticalRadioButton, *rectMillerHorizontalRadioButton;
  QLineEdit *rectMillerWidthEdit, *rectMillerHeightEdit, *rectMillerSpaceEdit,
      *rectMillerDiameterEdit, *rectMillerDepthEdit;
  QFrame* circularMillerPlane;
  QLineEdit *circularMillerRadiusEdit, *circularMillerSpaceEdit, *circularMillerDiameterEdit,
      *circularMillerDepthEdit;
  QFrame* holePlane;
  QLineEdit *holeDepthEdit, *holeCutterDiameterEdit, *holeCutterSpaceEdit, *holeDiameterEdit,
      *holePerDepthEdit;
  QToolButton* highLevelFuncLaunchingButton;
  QCheckBox* loadStyleCheckBox;
  QToolButton* loadSysLibButton;

  // ---- 5. Program panel
  QFrame *gFileChildFrame, *gFileEditFrame, *fileMessageFrame;
  QLabel* fileNameLabel;
  QToolButton* ShowParseListButton;
  QGroupBox* GroupBox147;
  QLineEdit *filexzEdit, *filexfEdit, *fileyzEdit, *fileyfEdit, *filezzEdit, *filezfEdit;
  QLineEdit *curveTimeEdit, *dxyAxisEdit, *dzAxisEdit;
  QListWidget* parseResultList;
  QListWidget* gCodeIndexList;
  QToolButton* gCodeLocalButton;
  QPlainTextEdit* gCodeEdit;
  FileBrowserWidget* fileBrowser;

  // ---- 6. Status line
  QLabel* gCodeMsgLabel;

  // The same controls by index, for code that works per axis, work system or break point.
  QLineEdit* workOffsetEdits[6][3];    // G54..G59 x X, Y, Z
  QRadioButton* workSystemButtons[6];  // G54..G59
  QRadioButton* breakPointButtons[6];
  QLineEdit* breakFileEdits[6][3];     // point 1..6 x X, Y, Z
  QLineEdit* breakFileMsgLabels[6];
  QLabel* breakFileWorkLabels[6];

 public slots:
  virtual void open_slot();
  virtual void save_slot();
  virtual void preview_slot();
  virtual void errlocal_slot();
  virtual void showParseList_slot();
  virtual void setting_slot();
  virtual void showSetting_slot();
  virtual void uploadUDTable_slot();
  virtual void showUDList_slot();
  virtual void paintNcTrack_slot();
  virtual void resetNcTrackScroll_slot(int, int);
  virtual void curve_slot();
  virtual void curveAt_slot();
  virtual void gotoCurve_slot();
  virtual void pause_slot();
  virtual void rewind_slot();
  virtual void suddenlyStop_slot();
  virtual void toKnife_slot();
  virtual void MDI_slot();
  virtual void gCodeLocal_slot();
  virtual void enableAdjustSpeed_slot();
  virtual void modifyG0AdjustSpeed_slot();
  virtual void modifyG1AdjustSpeed_slot();
  virtual void limit_slot();
  virtual void lockMach_slot();
  virtual void lockZAxis_slot();
  virtual void setWorkLimit_slot();
  virtual void saveCoordinateMsg_slot();
  virtual void selG54_slot();
  virtual void selG55_slot();
  virtual void selG56_slot();
  virtual void selG57_slot();
  virtual void selG58_slot();
  virtual void selG59_slot();
  virtual void setWorkZero_slot();
  virtual void setMachZero_slot();
  virtual void returnWorkZero_slot();
  virtual void xReturnWorkZero_slot();
  virtual void yReturnWorkZero_slot();
  virtual void zReturnWorkZero_slot();
  virtual void returnMachZero_slot();
  virtual void xReturnMachZero_slot();
  virtual void yReturnMachZero_slot();
  virtual void zReturnMachZero_slot();
  virtual void xHandUp_slot();
  virtual void xHandDown_slot();
  virtual void yHandUp_slot();
  virtual void yHandDown_slot();
  virtual void zHandUp_slot();
  virtual void zHandDown_slot();
  virtual void releaseHand_slot();
  virtual void handSet1_slot();
  virtual void handSet2_slot();
  virtual void handSet3_slot();
  virtual void handSet4_slot();
  virtual void handSet5_slot();
  virtual void handSet6_slot();
  virtual void handSet7_slot();
  virtual void xHdSel_slot();
  virtual void yHdSel_slot();
  virtual void zHdSel_slot();
  virtual void hdSpeed1_slot();
  virtual void hdSpeed2_slot();
  virtual void hdSpeed3_slot();
  virtual void shareXudlist_slot();
  virtual void shareYudlist_slot();
  virtual void shareZudlist_slot();
  virtual void shareAudlist_slot();
  virtual void recordBreakpoint_slot();
  virtual void breakCurve_slot();
  virtual void movetoBreak_slot();
  virtual void localBreakFile_slot();
  virtual void rectMiller_slot();
  virtual void circularMiller_slot();
  virtual void hole_slot();
  virtual void launchingHighLevelFunc_slot();
  virtual void loadSysLib_slot();

 private:
  void buildFileBar();
  QWidget* buildSettingsPanel();
  QWidget* buildProcessPanel();
  QWidget* buildTabs();
  QWidget* buildProgramPanel();
  void buildStatusLine();
  void connectControls();
  QLabel* label(QWidget* parent, const char* text);
  // One row per edit: its label, the edit (with its initial text) and an optional unit label,
  // placed from `firstRow` down in columns 0 to 2; returns the row after the last.
  struct EditRow {
    const char* text;
    QLineEdit** edit;
    const char* name;
    const char* unit = nullptr;
    const char* initial = "";
  };
  int addEditRows(QWidget* parent, QGridLayout* g, int firstRow,
                  std::initializer_list<EditRow> rows);

  int labelCount_ = 0;
  QGridLayout* windowGrid_ = nullptr;  // the regions, inside the window's scroll area
};

}  // namespace tarnex
