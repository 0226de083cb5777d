// The form's connection table: which signal of which control reaches which slot.
#include "app/tarnex_from_base.h"

#include "track/track_paint.h"

#include <utility>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSlider>
#include <QToolButton>

namespace tarnex {

// Every control named here must already be built, because the table copies the pointers as they
// stand when the function runs. Call it once per form: Qt does not merge repeated connections, so
// a second call would run each slot twice for one click.
void TarnexFromBase::connectControls() {
  using B = QAbstractButton;
  using F = TarnexFromBase;
  // Tool buttons, radio buttons and check boxes share one table through their common base class.
  // The slot type takes no argument, so the checked flag that clicked carries is dropped and a
  // slot has to read the button itself. The clicked signal follows a user's click but not
  // setChecked(), which is why rectMiller_slot() can clear the other two boxes without starting
  // their slots.
  const std::pair<B*, void (F::*)()> clicks[] = {
      {openButton, &F::open_slot},
      {saveButton, &F::save_slot},
      {previewButton, &F::preview_slot},
      {ShowParseListButton, &F::showParseList_slot},
      {settingButton, &F::setting_slot},
      {showSettingButton, &F::showSetting_slot},
      {xyPlaneButton, &F::paintNcTrack_slot},
      {lowButton, &F::handSet1_slot},
      {highButton, &F::handSet2_slot},
      {mvButton1, &F::handSet3_slot},
      {mvButton2, &F::handSet4_slot},
      {mvButton3, &F::handSet5_slot},
      {hdButton, &F::handSet7_slot},
      {xReturnWorkZeroButton, &F::xReturnWorkZero_slot},
      {yReturnWorkZeroButton, &F::yReturnWorkZero_slot},
      {zReturnWorkZeroButton, &F::zReturnWorkZero_slot},
      {returnWorkZeroButton, &F::returnWorkZero_slot},
      {setWorkZeroButton, &F::setWorkZero_slot},
      {xReturnMachZeroButton, &F::xReturnMachZero_slot},
      {yReturnMachZeroButton, &F::yReturnMachZero_slot},
      {zReturnMachZeroButton, &F::zReturnMachZero_slot},
      {returnMachZeroButton, &F::returnMachZero_slot},
      {setMachZeroButton, &F::setMachZero_slot},
      {pauseButton, &F::pause_slot},
      {suddenlyStopButton, &F::suddenlyStop_slot},
      {curveButton, &F::curve_slot},
      {rewindButton, &F::rewind_slot},
      {toKnifeButton, &F::toKnife_slot},
      {g54RadioButton, &F::selG54_slot},
      {g55RadioButton, &F::selG55_slot},
      {g56RadioButton, &F::selG56_slot},
      {g57RadioButton, &F::selG57_slot},
      {g58RadioButton, &F::selG58_slot},
      {g59RadioButton, &F::selG59_slot},
      {setWorkLimitButton, &F::setWorkLimit_slot},
      {SaveCoordinateMsgButton, &F::saveCoordinateMsg_slot},
      {shareXudlistCheckBox, &F::shareXudlist_slot},
      {shareYudlistCheckBox, &F::shareYudlist_slot},
      {shareZudlistCheckBox, &F::shareZudlist_slot},
      {shareAudlistCheckBox, &F::shareAudlist_slot},
      {breakRecordButton, &F::recordBreakpoint_slot},
      {breakCurveButton, &F::breakCurve_slot},
      {breakMoveButton, &F::movetoBreak_slot},
      {breakLocalButton, &F::localBreakFile_slot},
      {rectMillerCheckBox, &F::rectMiller_slot},
      {circularMillerCheckBox, &F::circularMiller_slot},
      {holeCheckBox, &F::hole_slot},
      {highLevelFuncLaunchingButton, &F::launchingHighLevelFunc_slot},
      {gCodeLocalButton, &F::gCodeLocal_slot},
      {lockMachButton, &F::lockMach_slot},
      {lockZAxisButton, &F::lockZAxis_slot},
      {limitValidButton, &F::limit_slot},
      {loadSysLibButton, &F::loadSysLib_slot},
      {xHdButton, &F::xHdSel_slot},
      {yHdButton, &F::yHdSel_slot},
      {zHdButton, &F::zHdSel_slot},
      {hdSpeedButton1, &F::hdSpeed1_slot},
      {hdSpeedButton2, &F::hdSpeed2_slot},
      {hdSpeedButton3, &F::hdSpeed3_slot},
  };
  // A member-function pointer to a virtual slot dispatches to the override of TarnexForm.
  for (const auto& [button, slot] : clicks) connect(button, &B::clicked, this, slot);

  // These two go straight to the track view. They cannot join the table above, whose slots are
  // members of the form.
  connect(fullShowButton, &B::clicked, trackPaintWidget, &TrackPaint::FullShowNcTrack);
  connect(scaleShowButton, &B::clicked, trackPaintWidget, &TrackPaint::ScaleShowNcTrack);

  // Jog buttons need both edges of a press, so they use pressed and released where the others use
  // clicked, which comes only after the button is let go.
  const std::pair<B*, void (F::*)()> presses[] = {
      {xzMoveButton, &F::xHandUp_slot}, {xfMoveButton, &F::xHandDown_slot},
      {yzMoveButton, &F::yHandUp_slot}, {yfMoveButton, &F::yHandDown_slot},
      {zzMoveButton, &F::zHandUp_slot}, {zfMoveButton, &F::zHandDown_slot},
  };
  // All six share one release slot, which gets no argument naming the button. Qt also emits
  // released when the pointer is dragged off a held button. Auto-repeat has to stay off here, as
  // it would send release and press pairs during one hold.
  for (const auto& [button, slot] : presses) {
    connect(button, &B::pressed, this, slot);
    connect(button, &B::released, this, &F::releaseHand_slot);
  }

  // Unlike clicked, valueChanged also fires when code moves the slider, though not when the value
  // stays the same.
  connect(g1AdjustSpeedSlider, &QSlider::valueChanged, this, &F::modifyG1AdjustSpeed_slot);
  connect(g0AdjustSpeedSlider, &QSlider::valueChanged, this, &F::modifyG0AdjustSpeed_slot);
  connect(vSlider, &QSlider::valueChanged, trackPaintWidget, &TrackPaint::VScrollNcTrack);
  connect(hSlider, &QSlider::valueChanged, trackPaintWidget, &TrackPaint::HScrollNcTrack);
  connect(MDIEdit, &QLineEdit::returnPressed, this, &F::MDI_slot);
  // The list holds more than parse results: showLimitAlarm() adds its alarm lines too, so the
  // double-clicked item need not be a parse message.
  connect(parseResultList, &QListWidget::itemDoubleClicked, this, &F::errlocal_slot);
  // The opposite direction to the two scroll connections above: here the view is the sender and
  // the form reacts.
  connect(trackPaintWidget, &TrackPaint::ResetNcTrackScroll, this, &F::resetNcTrackScroll_slot);
}

}  // namespace tarnex
