// The form on its own: every control is there with its class and caption, every declared slot
// prints exactly its placeholder line, and every connection reaches the slot it names.
#include "app/prompter.h"
#include "app/tarnex_from_base.h"
#include "tests/app/qt_support.h"
#include "track/track_paint.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaMethod>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSet>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace tarnex {
namespace {

using test::qtApp;
using test::WarningCapture;

// Checks a freshly built and shown TarnexFromBase through Qt's own reflection: children are looked
// up by object name and slots are listed from the meta-object. Tables pair names with an expected
// class, caption or slot, and a shared lookup reports a missing name while letting the loop go on
// to the next row. Slot calls are seen through the warning line each placeholder prints: a test
// drives a control, drains the capture with take(), and compares the whole list, so an extra or
// misordered call fails as surely as a missing one. Each take() must directly follow its action,
// or leftover lines would be blamed on the next control. One test swaps the application's prompter
// and must clear it before returning.
class FormBaseTest : public ::testing::Test {
 protected:
  // qtApp() has to come first, because Qt aborts when a QWidget is constructed without a
  // QApplication. Showing the form lets its layouts settle, which the tests with real mouse events
  // and item rectangles depend on.
  void SetUp() override {
    qtApp();
    form = std::make_unique<TarnexFromBase>();
    form->show();
  }
  // Searches the whole child tree by object name. findChild also casts to W, so a widget of the
  // wrong class comes back as nullptr just like a missing one. The check is EXPECT because ASSERT
  // cannot be used in a function that returns a value; the test therefore keeps running after a
  // failure, and the caller has to handle the null.
  template <class W = QWidget>
  W* find(const char* name) {
    W* w = form->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // Owned by the fixture, which googletest creates anew for each test, so clicks and slider moves
  // in one test do not leak into another. Pointers returned by find belong to this form and die
  // with it.
  std::unique_ptr<TarnexFromBase> form;
};

TEST_F(FormBaseTest, TopLevelNameCaptionAndNamedOnRequest) {
  EXPECT_EQ(form->objectName(), "TarnexFromBase");
  EXPECT_EQ(form->windowTitle(), "Linux Tarnex");
  EXPECT_EQ(form->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
  EXPECT_EQ(form->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
  // A second form beside the fixture's one, given an explicit name. It shows that "TarnexFromBase"
  // is a default that the caller can override, not a fixed name. It has no parent, so the stack
  // alone destroys it.
  TarnexFromBase other(nullptr, "otherForm");
  EXPECT_EQ(other.objectName(), "otherForm");
}

// Guards lookup by name: findChild returns a single match, so two widgets sharing a name would
// leave one of them unreachable for the other tests. Nested children at every depth are visited,
// but not the form itself.
TEST_F(FormBaseTest, EveryWidgetIsNamedOnce) {
  QSet<QString> seen;
  for (QWidget* w : form->findChildren<QWidget*>()) {
    // The parts Qt builds inside its composite widgets (scroll bars, viewports, tab bars and
    // their buttons, combo-box pop-ups) and the file browser's own insides are not the form's.
    bool foreign = w->objectName().startsWith("qt_") || w->inherits("QScrollBar") ||
                   w->inherits("QTabBar") || w->inherits("QStackedWidget") ||
                   w->inherits("QMenu");
    // Climbs from the parent up to the form and stops at the first foreign ancestor. It starts at
    // the parent, so a list, a combo box or fileBrowser is still checked itself while its insides
    // are skipped. QScrollArea is exempt because it holds ordinary form widgets. QStackedWidget is
    // left out of this ancestor test as well: tab pages sit below one, and naming it here would
    // drop nearly every control on the tabs.
    for (QWidget* p = w->parentWidget(); p && p != form.get() && !foreign; p = p->parentWidget()) {
      foreign = (p->inherits("QAbstractScrollArea") && !p->inherits("QScrollArea")) ||
                p->inherits("QTabBar") ||
                p->inherits("QComboBox") || p->objectName() == "fileBrowser";
    }
    if (foreign) continue;
    EXPECT_FALSE(w->objectName().isEmpty()) << w->metaObject()->className() << " without a name";
    // Unnamed widgets stay out of the set, so several of them are each reported as nameless rather
    // than also as duplicates of an empty name.
    if (!w->objectName().isEmpty()) {
      EXPECT_FALSE(seen.contains(w->objectName())) << "duplicate " << w->objectName().toStdString();
      seen.insert(w->objectName());
    }
  }
  // A floor against an empty pass: if the filter above grew too wide and skipped almost
  // everything, the loop would raise no failure, but the set would stay too small.
  EXPECT_GT(seen.size(), 400);
}

// Every named control of the form with its class.
TEST_F(FormBaseTest, ControlsHaveTheirClass) {
  // Each names entry is one long string glued together from adjacent literals, so every continued
  // line must end with a space. Without it, "mainAxisStopButton" and "mainAxisZButton" would fuse
  // into one name that no widget has. The grouping follows the real class and not the name:
  // breakFileMsgLabel1 to breakFileMsgLabel6 are line edits.
  const struct {
    const char* className;
    const char* names;
  } table[] = {
      {"QToolButton",
       "openButton saveButton previewButton settingButton showSettingButton mainAxisStopButton "
       "mainAxisZButton mainAxisFButton floodButton limitValidButton lockMachButton "
       "lockZAxisButton toKnifeButton lowButton highButton mvButton1 mvButton2 mvButton3 hdButton "
       "curveButton pauseButton rewindButton suddenlyStopButton returnWorkZeroButton "
       "xReturnWorkZeroButton yReturnWorkZeroButton zReturnWorkZeroButton returnMachZeroButton "
       "xReturnMachZeroButton yReturnMachZeroButton zReturnMachZeroButton setWorkZeroButton "
       "setMachZeroButton xzMoveButton xfMoveButton yzMoveButton yfMoveButton zzMoveButton "
       "zfMoveButton hdSpeedButton1 hdSpeedButton2 hdSpeedButton3 xHdButton yHdButton zHdButton "
       "fullShowButton scaleShowButton xyPlaneButton setWorkLimitButton SaveCoordinateMsgButton "
       "breakCurveButton breakRecordButton breakMoveButton breakLocalButton "
       "highLevelFuncLaunchingButton loadSysLibButton ShowParseListButton gCodeLocalButton"},
      {"QLineEdit",
       "graHeightEdit graXPositionEdit graYPositionEdit graZUpEdit graSpeedEdit mainAxisTimeEdit "
       "defProcessSpeedEdit maxProcessSpeedEdit g0SpeedEdit polylineAccEdit stepPerEdit "
       "dirPulseEdit zUpSpeedEdit zDownSpeedEdit ddaEdit returnZeroZHighEdit "
       "xStepPulseEdit xMvEdit xHandHiSpeedEdit xHandLoSpeedEdit xZeroSpeedEdit xAccEdit xTvEdit "
       "yStepPulseEdit yMvEdit yHandHiSpeedEdit yHandLoSpeedEdit yZeroSpeedEdit yAccEdit yTvEdit "
       "zStepPulseEdit zMvEdit zHandHiSpeedEdit zHandLoSpeedEdit zZeroSpeedEdit zAccEdit zTvEdit "
       "aStepPulseEdit aMvEdit aHandHiSpeedEdit aHandLoSpeedEdit aZeroSpeedEdit aAccEdit aTvEdit "
       "MDIEdit g1AdjustSpeedEdit g0AdjustSpeedEdit gCodeLineEdit diaoxiangValidZEdit "
       "trackMultEdit xRotateEdit yRotateEdit zRotateEdit xScaleEdit yScaleEdit zScaleEdit "
       "g54XEdit g54YEdit g54ZEdit g55XEdit g55YEdit g55ZEdit g56XEdit g56YEdit g56ZEdit "
       "g57XEdit g57YEdit g57ZEdit g58XEdit g58YEdit g58ZEdit g59XEdit g59YEdit g59ZEdit "
       "xzWorkspaceLimitEdit xfWorkspaceLimitEdit yzWorkspaceLimitEdit yfWorkspaceLimitEdit "
       "zzWorkspaceLimitEdit zfWorkspaceLimitEdit "
       "breakFileXEdit1 breakFileXEdit2 breakFileXEdit3 breakFileXEdit4 breakFileXEdit5 "
       "breakFileXEdit6 breakFileYEdit1 breakFileYEdit2 breakFileYEdit3 breakFileYEdit4 "
       "breakFileYEdit5 breakFileYEdit6 breakFileZEdit1 breakFileZEdit2 breakFileZEdit3 "
       "breakFileZEdit4 breakFileZEdit5 breakFileZEdit6 breakFileMsgLabel1 breakFileMsgLabel2 "
       "breakFileMsgLabel3 breakFileMsgLabel4 breakFileMsgLabel5 breakFileMsgLabel6 "
       "rectMillerWidthEdit rectMillerHeightEdit rectMillerSpaceEdit rectMillerDiameterEdit "
       "rectMillerDepthEdit circularMillerRadiusEdit circularMillerSpaceEdit "
       "circularMillerDiameterEdit circularMillerDepthEdit holeDepthEdit holeCutterDiameterEdit "
       "holeCutterSpaceEdit holeDiameterEdit holePerDepthEdit filexzEdit filexfEdit fileyzEdit "
       "fileyfEdit filezzEdit filezfEdit curveTimeEdit dxyAxisEdit dzAxisEdit"},
      {"QCheckBox",
       "graCmdValidCheckBox floatGraCheckBox mainAxisCtrlValidCheckBox graSignalValidCheckBox "
       "machZeroValidCheckBox coolingCtrlValidCheckBox shareXudlistCheckBox shareYudlistCheckBox "
       "shareZudlistCheckBox shareAudlistCheckBox singleBlkCheckBox nullRunCheckBox limitCheckBox "
       "rectMillerCheckBox circularMillerCheckBox holeCheckBox loadStyleCheckBox"},
      {"QRadioButton",
       "xzZeroPolarityRadioButton xfZeroPolarityRadioButton yzZeroPolarityRadioButton "
       "yfZeroPolarityRadioButton zzZeroPolarityRadioButton zfZeroPolarityRadioButton "
       "zGraPolarityRadioButton fGraPolarityRadioButton zPsenDirRadioButton fPsenDirRadioButton "
       "tAccRadioButton sAccRadioButton pdRadioButton cwRadioButton "
       "xzMoterDirRadioButton xfMoterDirRadioButton yzMoterDirRadioButton yfMoterDirRadioButton "
       "zzMoterDirRadioButton zfMoterDirRadioButton azMoterDirRadioButton afMoterDirRadioButton "
       "xzMachZeroDirRadioButton xfMachZeroDirRadioButton yzMachZeroDirRadioButton "
       "yfMachZeroDirRadioButton zzMachZeroDirRadioButton zfMachZeroDirRadioButton "
       "azMachZeroDirRadioButton afMachZeroDirRadioButton putongStyleRadioButton "
       "diaoxiangStyleRadioButton displayWorkCoorButton displayMachineCoorButton "
       "showStyleButton1 showStyleButton2 showStyleButton3 speed1RadioButton speed2RadioButton "
       "speed3RadioButton speed4RadioButton g54RadioButton g55RadioButton g56RadioButton "
       "g57RadioButton g58RadioButton g59RadioButton breakPointRadioButton1 "
       "breakPointRadioButton2 breakPointRadioButton3 breakPointRadioButton4 "
       "breakPointRadioButton5 breakPointRadioButton6 rectMillerVerticalRadioButton "
       "rectMillerHorizontalRadioButton"},
      {"QFrame",
       "gFileFrame Frame53 Frame11 udTableFrame editParameFrame Frame46 mainFrame processFrame "
       "Frame90 Frame454 Frame91 Frame24_2 handCtrlFrame hdFrame circularMillerPlane holePlane "
       "gFileChildFrame gFileEditFrame fileMessageFrame"},
      {"QGroupBox",
       "GroupBox35 GroupBox34 GroupBox1 GroupBox16 GroupBox15 ButtonGroup17 rectMillerPlane "
       "GroupBox147"},
      {"QTabWidget", "TabWidget2 tabWidget4"},
      {"QSlider", "g1AdjustSpeedSlider g0AdjustSpeedSlider vSlider hSlider"},
      {"QListWidget", "parseResultList gCodeIndexList"},
      {"QPlainTextEdit", "gCodeEdit"},
      {"QComboBox", "productComboBox"},
      {"QLabel",
       "fileNameLabel gCodeMsgLabel breakFileWorkLabel1 breakFileWorkLabel2 breakFileWorkLabel3 "
       "breakFileWorkLabel4 breakFileWorkLabel5 breakFileWorkLabel6"},
      {"tarnex::TrackPaint", "trackPaintWidget"},
      {"QWidget", "tab tab_2 tab_3 tab_4 tab_5 tab_6 tab_7 tab_8 fileBrowser"},
  };
  int count = 0;
  for (const auto& row : table) {
    // Empty parts are skipped, so a doubled or trailing space in the table does no harm.
    for (const QString& name : QString(row.names).split(' ', Qt::SkipEmptyParts)) {
      // The temporary byte array lives until the end of this full expression, so the pointer
      // passed to find stays valid for the whole call. It must not be stored for later use.
      QWidget* w = find(name.toLatin1().constData());
      if (!w) continue;
      // inherits compares class names along the base chain, so a subclass of the listed class
      // passes too. The name must be spelled as the meta-object has it, namespace included, as in
      // "tarnex::TrackPaint".
      EXPECT_TRUE(w->inherits(row.className)) << name.toStdString() << " is "
                                              << w->metaObject()->className();
      // Counts widgets that were found, whether or not their class matched; a missing name has
      // already failed inside find.
      ++count;
    }
  }
  // Catches a table that was cut down or split wrongly, where the loop would have little to check
  // and still report success.
  EXPECT_GT(count, 300);
}

TEST_F(FormBaseTest, CaptionsAndInitialTexts) {
  // Texts are compared exactly, so odd spellings and trailing spaces such as those in "single blk
  // " and "Return Zero " are part of the expectation. A caption changed on the form has to be
  // changed here as well.
  const struct {
    const char* name;
    const char* text;
  } table[] = {
      {"openButton", "open..."}, {"saveButton", "save"}, {"previewButton", "preview"},
      {"settingButton", "downloadsetting"}, {"showSettingButton", "setting"},
      {"graCmdValidCheckBox", "Gra Valid"}, {"floatGraCheckBox", "float Gra"},
      {"mainAxisCtrlValidCheckBox", "mainAxis Ctrl Signal Valid"},
      {"graSignalValidCheckBox", "Change Gra Valid:"},
      {"machZeroValidCheckBox", "Machine Zero Valid"},
      {"coolingCtrlValidCheckBox", "cooling Signal Valid"},
      {"tAccRadioButton", "T updown"}, {"sAccRadioButton", "S updown"},
      {"pdRadioButton", "pluse/dir"}, {"cwRadioButton", "cw/ccw"},
      {"shareXudlistCheckBox", "share X Axis updown list"},
      {"shareAudlistCheckBox", "share A Axis updown list"},
      {"mainAxisStopButton", "mainaxis s"}, {"mainAxisZButton", "mainaxis z"},
      {"mainAxisFButton", "mainaxis f"}, {"floodButton", "flood off"},
      {"limitValidButton", "limitvalid"}, {"lockMachButton", "machunlock"},
      {"lockZAxisButton", "zunlock"}, {"toKnifeButton", "TO Knife"},
      {"lowButton", "Low"}, {"highButton", "High"}, {"mvButton1", "0.02"}, {"mvButton2", "0.1"},
      {"hdButton", "hd"}, {"g1AdjustSpeedEdit", "100%"}, {"g0AdjustSpeedEdit", "100%"},
      {"curveButton", "Procss Start"}, {"pauseButton", "Pause"},
      {"singleBlkCheckBox", "single blk "}, {"nullRunCheckBox", "null run"},
      {"rewindButton", "rewind"}, {"suddenlyStopButton", "Suddenly Stop"},
      {"returnWorkZeroButton", "Return Zero "}, {"xReturnWorkZeroButton", "Return Work X"},
      {"yReturnWorkZeroButton", "Return Work Y"}, {"zReturnWorkZeroButton", "Return Work Z"},
      {"returnMachZeroButton", "Dire Find Zero"}, {"xReturnMachZeroButton", "Return Posi X"},
      {"yReturnMachZeroButton", "Return Posi Y"}, {"zReturnMachZeroButton", "Return Posi Z"},
      {"setWorkZeroButton", "Set Work Zero"}, {"setMachZeroButton", "Set Mach Zero"},
      {"xzMoveButton", "X+"}, {"xfMoveButton", "X-"}, {"yzMoveButton", "Y+"},
      {"yfMoveButton", "Y-"}, {"zzMoveButton", "Z+"}, {"zfMoveButton", "Z-"},
      {"hdSpeedButton1", "X1"}, {"hdSpeedButton2", "X2"}, {"hdSpeedButton3", "X5"},
      {"diaoxiangValidZEdit", "0.0"}, {"putongStyleRadioButton", "putong style"},
      {"diaoxiangStyleRadioButton", "diaoxiang Style"}, {"displayWorkCoorButton", "Work"},
      {"displayMachineCoorButton", "Machine"}, {"showStyleButton1", "show style 1"},
      {"showStyleButton3", "show style 3"}, {"speed1RadioButton", "speed1"},
      {"speed4RadioButton", "speed4"}, {"g54RadioButton", "G54"}, {"g59RadioButton", "G59"},
      {"setWorkLimitButton", "SetWorkLimit"}, {"limitCheckBox", "depend curve file msg"},
      {"SaveCoordinateMsgButton", "modifycoordinatesetting"},
      {"breakPointRadioButton1", "Break Point 1"}, {"breakPointRadioButton6", "Break Point 6"},
      {"breakCurveButton", "Curve Break"}, {"breakRecordButton", "Record"},
      {"breakMoveButton", "move Break"}, {"breakLocalButton", "local to"},
      {"rectMillerCheckBox", "rect miller"}, {"circularMillerCheckBox", "circular miller"},
      {"holeCheckBox", "hole"}, {"rectMillerVerticalRadioButton", "vertical miller"},
      {"rectMillerHorizontalRadioButton", "horizontal miller"},
      {"rectMillerWidthEdit", "100.0"}, {"rectMillerSpaceEdit", "2.0"},
      {"rectMillerDiameterEdit", "3.175"}, {"rectMillerDepthEdit", "0.1"},
      {"circularMillerRadiusEdit", "10.0"}, {"circularMillerSpaceEdit", "2.0"},
      {"circularMillerDiameterEdit", "3.175"}, {"circularMillerDepthEdit", "0.1"},
      {"holeDepthEdit", "8.0"}, {"holePerDepthEdit", "0.3"},
      {"highLevelFuncLaunchingButton", "launching"}, {"loadStyleCheckBox", "only read"},
      {"loadSysLibButton", "loadsyslib"}, {"gCodeLocalButton", "gCode local"},
      {"dxyAxisEdit", "1.0"}, {"dzAxisEdit", "0.0"}, {"fileNameLabel", ""},
  };
  for (const auto& row : table) {
    QWidget* w = find(row.name);
    if (!w) continue;
    QString text;
    // Tool buttons, check boxes and radio buttons share QAbstractButton, so one cast serves all
    // three. Line edits and labels have no common text() in a base class and need their own
    // branches.
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      text = b->text();
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
      text = e->text();
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
      text = l->text();
    }
    // Converted to std::string so that a failure prints readable text next to the control's name.
    EXPECT_EQ(text.toStdString(), row.text) << row.name;
  }
  const struct {
    const char* name;
    const char* title;
  } groups[] = {{"GroupBox35", "system signal setting"}, {"GroupBox34", "Gra Setting"},
                {"GroupBox1", "System"}, {"GroupBox16", "hand ctrl panle:"},
                {"GroupBox15", "curve panle:"}, {"GroupBox147", "curveFileMessage"}};
  for (const auto& g : groups) {
    // Asking for QGroupBox makes the lookup check the class too: a frame with the same name would
    // be reported as missing.
    if (auto* box = find<QGroupBox>(g.name)) {
      EXPECT_EQ(box->title().toStdString(), g.title);
    }
  }
  // Tabs are numbered from 0, so with four tabs index 3 is the last one. Checking the first and
  // last captions together with the count also notices tabs that were added or moved at either
  // end.
  EXPECT_EQ(form->tabWidget4->count(), 4);
  EXPECT_EQ(form->tabWidget4->tabText(0), "Curve Track Tab");
  EXPECT_EQ(form->tabWidget4->tabText(3), "high level func");
  EXPECT_EQ(form->TabWidget2->tabText(3), "A Axis");
  // The count includes the prompt at index 0, which leaves six real choices at indexes 1 to 6.
  // Code that maps the current index to a product has to allow for that offset.
  EXPECT_EQ(form->productComboBox->count(), 7);
  EXPECT_EQ(form->productComboBox->itemText(0), "select curve produce");

  // The two sliders differ in range: g1 runs from 1 to 15 and starts at 10, with room above, while
  // g0 ends at 10 and starts at its maximum. ConnectionsReachTheirSlots relies on both starting at
  // 10.
  EXPECT_EQ(form->g1AdjustSpeedSlider->minimum(), 1);
  EXPECT_EQ(form->g1AdjustSpeedSlider->maximum(), 15);
  EXPECT_EQ(form->g1AdjustSpeedSlider->pageStep(), 1);
  EXPECT_EQ(form->g1AdjustSpeedSlider->value(), 10);
  EXPECT_EQ(form->g0AdjustSpeedSlider->maximum(), 10);
  EXPECT_EQ(form->g0AdjustSpeedSlider->value(), 10);
  // A widget without a limit reports Qt's very large default maximum width, so this fails if the
  // limit is dropped, whatever width the layout happens to give the edit.
  EXPECT_LE(form->g1AdjustSpeedEdit->maximumWidth(), 40);
  EXPECT_LE(form->g0AdjustSpeedEdit->maximumWidth(), 40);
  // The nine buttons with a picture.
  for (QToolButton* b : {form->openButton, form->saveButton, form->previewButton,
                         form->settingButton, form->showSettingButton, form->fullShowButton,
                         form->scaleShowButton, form->xyPlaneButton, form->gCodeLocalButton}) {
    EXPECT_FALSE(b->icon().isNull()) << b->objectName().toStdString();
  }
  // The toggles that other operations read by their state.
  for (QAbstractButton* b : {static_cast<QAbstractButton*>(form->pauseButton),
                             static_cast<QAbstractButton*>(form->limitValidButton),
                             static_cast<QAbstractButton*>(form->lockMachButton),
                             static_cast<QAbstractButton*>(form->lockZAxisButton),
                             static_cast<QAbstractButton*>(form->hdButton),
                             static_cast<QAbstractButton*>(form->xHdButton),
                             static_cast<QAbstractButton*>(form->showSettingButton),
                             static_cast<QAbstractButton*>(form->ShowParseListButton)}) {
    // A button that is not checkable reports isChecked() as false however often it is clicked, so
    // code that reads its state would never see it switched on.
    EXPECT_TRUE(b->isCheckable()) << b->objectName().toStdString();
  }
}

// Every slot the form declares prints exactly "TarnexFromBase::<signature>: Not implemented
// yet!" and nothing else.
TEST_F(FormBaseTest, EveryDeclaredSlotPrintsItsPlaceholderLine) {
  // The slots are read from the meta-object instead of a hand-kept list of calls, so a newly
  // declared slot is noticed without touching the loops.
  const QMetaObject* mo = &TarnexFromBase::staticMetaObject;
  QStringList declared;
  // methodOffset() is the index of the first method the class itself declares; starting there
  // leaves out the slots inherited from QWidget and QObject.
  for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
    const QMetaMethod m = mo->method(i);
    // Signals and invokable methods share the same index range and are filtered out here. The
    // signature is in Qt's normalized form, with types but no spaces or parameter names, as in
    // "resetNcTrackScroll_slot(int,int)".
    if (m.methodType() == QMetaMethod::Slot) declared << QString::fromLatin1(m.methodSignature());
  }
  // The order counts, since moc numbers slots as they are declared and the lists are compared
  // element by element. Splitting on spaces is possible because normalized signatures contain
  // none. Empty parts are kept here, so a doubled space would make the comparison fail.
  const QStringList expected = QString(
      "open_slot() save_slot() preview_slot() errlocal_slot() showParseList_slot() "
      "setting_slot() showSetting_slot() uploadUDTable_slot() showUDList_slot() "
      "paintNcTrack_slot() resetNcTrackScroll_slot(int,int) curve_slot() curveAt_slot() "
      "gotoCurve_slot() pause_slot() rewind_slot() suddenlyStop_slot() toKnife_slot() MDI_slot() "
      "gCodeLocal_slot() enableAdjustSpeed_slot() modifyG0AdjustSpeed_slot() "
      "modifyG1AdjustSpeed_slot() limit_slot() lockMach_slot() lockZAxis_slot() "
      "setWorkLimit_slot() saveCoordinateMsg_slot() selG54_slot() selG55_slot() selG56_slot() "
      "selG57_slot() selG58_slot() selG59_slot() setWorkZero_slot() setMachZero_slot() "
      "returnWorkZero_slot() xReturnWorkZero_slot() yReturnWorkZero_slot() "
      "zReturnWorkZero_slot() returnMachZero_slot() xReturnMachZero_slot() "
      "yReturnMachZero_slot() zReturnMachZero_slot() xHandUp_slot() xHandDown_slot() "
      "yHandUp_slot() yHandDown_slot() zHandUp_slot() zHandDown_slot() releaseHand_slot() "
      "handSet1_slot() handSet2_slot() handSet3_slot() handSet4_slot() handSet5_slot() "
      "handSet6_slot() handSet7_slot() xHdSel_slot() yHdSel_slot() zHdSel_slot() "
      "hdSpeed1_slot() hdSpeed2_slot() hdSpeed3_slot() shareXudlist_slot() shareYudlist_slot() "
      "shareZudlist_slot() shareAudlist_slot() recordBreakpoint_slot() breakCurve_slot() "
      "movetoBreak_slot() localBreakFile_slot() rectMiller_slot() circularMiller_slot() "
      "hole_slot() launchingHighLevelFunc_slot() loadSysLib_slot()")
                                  .split(' ');
  EXPECT_EQ(declared, expected);

  WarningCapture capture;
  for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
    const QMetaMethod m = mo->method(i);
    if (m.methodType() != QMetaMethod::Slot) continue;
    // invoke fails when too few arguments are given, so the slot with two parameters needs its own
    // call. The values 3 and 4 are arbitrary: the expected line shows only the types, "(int,int)".
    // A direct connection runs the slot inside invoke, so its line is already captured when take()
    // is called.
    const bool ok = m.parameterCount() == 2
                        ? m.invoke(form.get(), Qt::DirectConnection, Q_ARG(int, 3), Q_ARG(int, 4))
                        : m.invoke(form.get(), Qt::DirectConnection);
    // Stops the whole test, because a slot that did not run would also fail the next check with a
    // misleading message about its output.
    ASSERT_TRUE(ok) << m.methodSignature().constData();
    // Comparing with a one-element list demands a single line, so a slot that prints twice or sets
    // off another slot fails too.
    EXPECT_EQ(capture.take(), QStringList{"TarnexFromBase::" + QString(m.methodSignature()) +
                                          ": Not implemented yet!"});
  }
}

// Each connection of the form, driven the way an operator drives it, runs exactly the slots
// named (seen through their placeholder lines).
TEST_F(FormBaseTest, ConnectionsReachTheirSlots) {
  // One row per button, all run in order on the same form, so a toggle switched by an earlier row
  // stays switched for the later ones. Several calls are separated by one space, and a slot with
  // parameters is written with its signature.
  const struct {
    const char* sender;
    const char* calls;  // slot names in the order they run
  } clicks[] = {
      {"openButton", "open_slot"}, {"saveButton", "save_slot"},
      {"previewButton", "preview_slot"}, {"ShowParseListButton", "showParseList_slot"},
      {"settingButton", "setting_slot"}, {"showSettingButton", "showSetting_slot"},
      {"xyPlaneButton", "paintNcTrack_slot"}, {"lowButton", "handSet1_slot"},
      {"highButton", "handSet2_slot"}, {"mvButton1", "handSet3_slot"},
      {"mvButton2", "handSet4_slot"}, {"mvButton3", "handSet5_slot"},
      {"hdButton", "handSet7_slot"}, {"xReturnWorkZeroButton", "xReturnWorkZero_slot"},
      {"yReturnWorkZeroButton", "yReturnWorkZero_slot"},
      {"zReturnWorkZeroButton", "zReturnWorkZero_slot"},
      {"returnWorkZeroButton", "returnWorkZero_slot"}, {"setWorkZeroButton", "setWorkZero_slot"},
      {"xReturnMachZeroButton", "xReturnMachZero_slot"},
      {"yReturnMachZeroButton", "yReturnMachZero_slot"},
      {"zReturnMachZeroButton", "zReturnMachZero_slot"},
      {"returnMachZeroButton", "returnMachZero_slot"}, {"setMachZeroButton", "setMachZero_slot"},
      {"pauseButton", "pause_slot"}, {"suddenlyStopButton", "suddenlyStop_slot"},
      {"curveButton", "curve_slot"}, {"rewindButton", "rewind_slot"},
      {"toKnifeButton", "toKnife_slot"}, {"g54RadioButton", "selG54_slot"},
      {"g55RadioButton", "selG55_slot"}, {"g56RadioButton", "selG56_slot"},
      {"g57RadioButton", "selG57_slot"}, {"g58RadioButton", "selG58_slot"},
      {"g59RadioButton", "selG59_slot"}, {"setWorkLimitButton", "setWorkLimit_slot"},
      {"SaveCoordinateMsgButton", "saveCoordinateMsg_slot"},
      {"shareXudlistCheckBox", "shareXudlist_slot"}, {"shareYudlistCheckBox", "shareYudlist_slot"},
      {"shareZudlistCheckBox", "shareZudlist_slot"}, {"shareAudlistCheckBox", "shareAudlist_slot"},
      {"breakRecordButton", "recordBreakpoint_slot"}, {"breakCurveButton", "breakCurve_slot"},
      {"breakMoveButton", "movetoBreak_slot"}, {"breakLocalButton", "localBreakFile_slot"},
      {"rectMillerCheckBox", "rectMiller_slot"}, {"circularMillerCheckBox", "circularMiller_slot"},
      {"holeCheckBox", "hole_slot"},
      {"highLevelFuncLaunchingButton", "launchingHighLevelFunc_slot"},
      {"gCodeLocalButton", "gCodeLocal_slot"}, {"lockMachButton", "lockMach_slot"},
      {"lockZAxisButton", "lockZAxis_slot"}, {"limitValidButton", "limit_slot"},
      {"loadSysLibButton", "loadSysLib_slot"}, {"xHdButton", "xHdSel_slot"},
      {"yHdButton", "yHdSel_slot"}, {"zHdButton", "zHdSel_slot"},
      {"hdSpeedButton1", "hdSpeed1_slot"}, {"hdSpeedButton2", "hdSpeed2_slot"},
      {"hdSpeedButton3", "hdSpeed3_slot"},
      // The two view buttons go to the track view, which answers a fit with new scroll
      // ranges for the form.
      {"fullShowButton", "resetNcTrackScroll_slot(int,int)"},
      {"scaleShowButton", "resetNcTrackScroll_slot(int,int)"},
      // The jog buttons: press and release.
      {"xzMoveButton", "xHandUp_slot releaseHand_slot"},
      {"xfMoveButton", "xHandDown_slot releaseHand_slot"},
      {"yzMoveButton", "yHandUp_slot releaseHand_slot"},
      {"yfMoveButton", "yHandDown_slot releaseHand_slot"},
      {"zzMoveButton", "zHandUp_slot releaseHand_slot"},
      {"zfMoveButton", "zHandDown_slot releaseHand_slot"},
  };
  // Builds the expected placeholder line. "open_slot" becomes "TarnexFromBase::open_slot(): Not
  // implemented yet!", while a name that already has a parenthesis, such as
  // "resetNcTrackScroll_slot(int,int)", is left as it is.
  auto line = [](QString slot) {
    if (!slot.contains('(')) slot += "()";
    return "TarnexFromBase::" + slot + ": Not implemented yet!";
  };
  WarningCapture capture;
  for (const auto& c : clicks) {
    auto* b = find<QAbstractButton>(c.sender);
    if (!b) continue;
    // click() emits pressed, released and clicked before it returns, which is why a jog button
    // yields two lines from this one call. It does nothing on a disabled button, so such a control
    // would show up as missing its calls.
    b->click();
    QStringList expected;
    // QChar(0x20) is a space. For xzMoveButton the row splits into two names and gives two
    // expected lines, xHandUp_slot first and releaseHand_slot second.
    for (const QString& s : QString(c.calls).split(QChar(0x20)))
      expected << line(s);
    EXPECT_EQ(capture.take(), expected) << c.sender;
  }

  // Controls that no connection serves stay silent.
  for (const char* name : {"mainAxisStopButton", "mainAxisZButton", "mainAxisFButton",
                           "floodButton", "singleBlkCheckBox", "nullRunCheckBox", "limitCheckBox",
                           "loadStyleCheckBox", "speed2RadioButton", "showStyleButton2",
                           "displayMachineCoorButton", "breakPointRadioButton2"}) {
    find<QAbstractButton>(name)->click();
    EXPECT_TRUE(capture.take().isEmpty()) << name;
  }

  // The new value must differ from the starting 10, because Qt sends valueChanged only on a real
  // change; setting 10 again would print nothing. The same holds for the 4 given to the other
  // slider.
  form->g1AdjustSpeedSlider->setValue(5);
  EXPECT_EQ(capture.take(), QStringList{line("modifyG1AdjustSpeed_slot")});
  form->g0AdjustSpeedSlider->setValue(4);
  EXPECT_EQ(capture.take(), QStringList{line("modifyG0AdjustSpeed_slot")});

  // setValue clamps to the current range, so the range is widened first to make sure that 30 and
  // 40 arrive unchanged. Using two different values reveals a swap of the vertical and horizontal
  // connections.
  form->vSlider->setRange(0, 100);
  form->hSlider->setRange(0, 100);
  form->vSlider->setValue(30);
  form->hSlider->setValue(40);
  EXPECT_EQ(form->trackPaintWidget->vScrollValue(), 30);
  EXPECT_EQ(form->trackPaintWidget->hScrollValue(), 40);
  // The track view has taken both values, yet no placeholder line appeared, so scrolling does not
  // pass through any of the form's own slots.
  EXPECT_TRUE(capture.take().isEmpty());

  // Return in a line edit emits returnPressed, so this covers entering a command from the keyboard
  // with no button involved.
  QTest::keyClick(form->MDIEdit, Qt::Key_Return);
  EXPECT_EQ(capture.take(), QStringList{line("MDI_slot")});

  form->parseResultList->addItem("prog.nc(12):Syntax error");
  // Lets events posted by adding the item, such as a pending layout, run before its rectangle is
  // read.
  QCoreApplication::processEvents();
  QListWidgetItem* item = form->parseResultList->item(0);
  // The rectangle is in viewport coordinates, which is why the mouse events below go to viewport()
  // and not to the list widget itself.
  const QRect r = form->parseResultList->visualItemRect(item);
  form->tabWidget4->setCurrentIndex(0);
  // With an invalid rectangle the centre would not lie on the item, and the events below would
  // miss it.
  ASSERT_TRUE(r.isValid());
  // A double click as the mouse delivers it: a click, then the double-click event.
  QTest::mouseClick(form->parseResultList->viewport(), Qt::LeftButton, {}, r.center());
  QTest::mouseDClick(form->parseResultList->viewport(), Qt::LeftButton, {}, r.center());
  // One line for the whole sequence: the slot must not run for the plain click and then again for
  // the double click.
  EXPECT_EQ(capture.take(), QStringList{line("errlocal_slot")});
}

// The issue's own case, with real mouse events: press and release of a jog button give one
// "up" call and one release call.
TEST_F(FormBaseTest, JogPressAndReleaseGiveOneCallEach) {
  WarningCapture capture;
  QTest::mousePress(form->yfMoveButton, Qt::LeftButton);
  // Checked while the button is still held, which proves that the movement slot runs on the press.
  // The click() used in ConnectionsReachTheirSlots shows both lines only after the release, so it
  // cannot tell the two moments apart.
  EXPECT_EQ(capture.take(), QStringList{"TarnexFromBase::yHandDown_slot(): Not implemented yet!"});
  QTest::mouseRelease(form->yfMoveButton, Qt::LeftButton);
  // The earlier take() removed the press line, so what remains comes from the release alone.
  EXPECT_EQ(capture.take(),
            QStringList{"TarnexFromBase::releaseHand_slot(): Not implemented yet!"});
}

#ifdef TARNEX_HAVE_FILE_BROWSER
// Calls the file view's own prompter directly and expects the requests to arrive at the
// application's Prompter, which lets a test answer file boxes without a dialog opening.
TEST_F(FormBaseTest, FileBrowserBoxesGoThroughTheWindowPrompter) {
  ScriptedPrompter scripted;
  // The prompter is handed over as a plain pointer to a local object, so it has to be cleared
  // before this function returns.
  setPrompter(&scripted);
  // The scripted answer is an index into the button list: 1 picks "No" from {"Yes", "No"}, and the
  // question below must return that same number.
  scripted.answers = {1};
  files::FilePrompter& p = form->fileBrowser->fileView()->prompter();
  EXPECT_EQ(p.question(nullptr, "File Manager", "Delete prog.nc?", {"Yes", "No"}), 1);
  p.warning(nullptr, "File Manager", "Cannot delete", "OK");
  // Cleared ahead of the ASSERT, which returns from the test on failure and would otherwise leave
  // the application pointing at a destroyed object.
  setPrompter(nullptr);
  // Must be an ASSERT, since the lines below index entries 0 and 1. Entries are kept in call
  // order, the question before the warning.
  ASSERT_EQ(scripted.prompts.size(), 2u);
  EXPECT_EQ(scripted.prompts[0].kind, Prompter::Kind::Question);
  EXPECT_EQ(scripted.prompts[0].title, "File Manager");
  EXPECT_EQ(scripted.prompts[1].kind, Prompter::Kind::Warning);
  EXPECT_EQ(scripted.prompts[1].text, "Cannot delete");
}
#endif

}  // namespace
}  // namespace tarnex
