// The form's window: the regions (each built in its own app/form_*.cpp) placed in one scrolling
// page with the status line under it, the texts shared by the builders, and the placeholder
// bodies of the declared slots.
#include "app/tarnex_from_base.h"

#include "app/form_controls.h"

#include <utility>

#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtGlobal>

namespace tarnex {

using namespace form;

// The translation context is the fixed string "TarnexForm", and the English caption itself is the
// key. Qt returns the key unchanged when no translation is found, so the window still shows
// English text. Oddly spelled captions are therefore lookup keys too: correcting one here without
// the matching translation entry makes that caption fall back to English.
QString formText(const char* key) { return QCoreApplication::translate("TarnexForm", key); }

QString breakWorkLine(int system, const QString& x, const QString& y, const QString& z) {
  return formText("G%1 X%2 Y%3 Z%4").arg(54 + system).arg(x, y, z);
}

QString breakWorkTip(int system, const QString& x, const QString& y, const QString& z) {
  return formText("break point in work coordinates G%1: X %2, Y %3, Z %4 mm")
      .arg(54 + system).arg(x, y, z);
}

// Labels are numbered in the order they are created, using a counter shared by the whole form.
// Adding a label in the middle of a builder shifts the names of the labels made after it, so code
// should not search for a label by its object name.
QLabel* TarnexFromBase::label(QWidget* parent, const char* text) {
  auto* l = new QLabel(formText(text), parent);
  l->setObjectName(QString("textLabel%1").arg(++labelCount_));
  return l;
}

// Fills rows of a grid with a caption in column 0, a field in column 1 and an optional unit in
// column 2, and stores each new field through row.edit, which must not be null. The result is the
// next free row, so a caller can continue below: five rows starting at 0 fill rows 0 to 4 and
// return 5.
int TarnexFromBase::addEditRows(QWidget* parent, QGridLayout* g, int firstRow,
                                std::initializer_list<EditRow> rows) {
  int r = firstRow;
  for (const EditRow& row : rows) {
    g->addWidget(label(parent, row.text), r, 0);
    *row.edit = lineEdit(parent, row.name, row.initial);
    g->addWidget(*row.edit, r, 1);
    // A null unit leaves column 2 empty, which the milling and hole panels use.
    if (row.unit) g->addWidget(label(parent, row.unit), r, 2);
    ++r;
  }
  return r;
}

TarnexFromBase::TarnexFromBase(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QWidget(parent, flags) {
  setObjectName(name && *name ? QString::fromLatin1(name) : QString("TarnexFromBase"));
  setWindowTitle(formText("Linux Tarnex"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

  // Every region lives on one page inside a scroll area that fills the window: a screen at
  // least as large as the page shows it whole (no scroll bars), a smaller one scrolls it.
  auto* outerLayout = new QVBoxLayout(this);
  outerLayout->setContentsMargins(0, 0, 0, 0);
  windowScrollArea = named(new QScrollArea(this), "windowScrollArea");
  windowScrollArea->setFrameShape(QFrame::NoFrame);
  windowScrollArea->setWidgetResizable(true);
  outerLayout->addWidget(windowScrollArea);
  auto* page = named(new QWidget(windowScrollArea), "windowPage");

  buildFileBar();
  QWidget* program = buildProgramPanel();
  QWidget* tabs = buildTabs();

  // The right column holds the process panel or, in its place, the settings panel.
  auto* right = named(new QWidget(this), "rightPanel");
  auto* rightLayout = column(right, 0, 0);
  rightLayout->addWidget(buildProcessPanel());
  rightLayout->addWidget(buildSettingsPanel());

  buildStatusLine();

  // Row 2 stays empty unless a machine panel is added; the right column spans it.
  auto* top = grid(page, 4, 4);
  windowGrid_ = top;
  top->addWidget(gFileFrame, 0, 0, 1, 3);
  top->addWidget(program, 1, 0);
  top->addWidget(tabs, 1, 1);
  top->addWidget(right, 1, 2, 2, 1);

  // The program panel and the track view share the spare width; the button column keeps its
  // natural width.
  top->setColumnStretch(0, 4);
  top->setColumnStretch(1, 5);
  top->setColumnStretch(2, 0);
  top->setRowStretch(1, 1);
  windowScrollArea->setWidget(page);
  // The status line stays in sight under the scrolling page.
  outerLayout->addWidget(gCodeMsgLabel);

  // The keyboard's shortcuts (handled by the window controller) are named where the operator
  // looks for them.
  suddenlyStopButton->setToolTip(formText("Stop at once (Esc, from anywhere)"));
  nullRunCheckBox->setToolTip(formText("dry run: every move at the highest feed, at full depth"));
  pauseButton->setToolTip(formText("Pause or resume the job (Space)"));
  const std::pair<QToolButton*, const char*> jogKeys[] = {
      {xzMoveButton, "Jog X+ (Right arrow, held)"}, {xfMoveButton, "Jog X- (Left arrow, held)"},
      {yzMoveButton, "Jog Y+ (Up arrow, held)"},    {yfMoveButton, "Jog Y- (Down arrow, held)"},
      {zzMoveButton, "Jog Z+ (Page Up, held)"},     {zfMoveButton, "Jog Z- (Page Down, held)"}};
  for (const auto& [button, tip] : jogKeys) button->setToolTip(formText(tip));

  connectControls();
  resize(1957, 466);
}

// The fields are not deleted here: the widgets belong to the window through Qt's parent chain and
// are destroyed by the QWidget base.
TarnexFromBase::~TarnexFromBase() = default;

void TarnexFromBase::buildStatusLine() {
  gCodeMsgLabel = named(new QLabel(this), "gCodeMsgLabel");
  gCodeMsgLabel->setFrameShape(QFrame::StyledPanel);
  gCodeMsgLabel->setMinimumHeight(22);
  gCodeMsgLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void TarnexFromBase::addMachinePanel(QWidget* panel) {
  panel->setParent(this);
  windowGrid_->addWidget(panel, 2, 0, 1, 2);
  panel->show();
}

// ---------------------------------------------------------------------------------------------
// Placeholder slot bodies: each says which slot is not implemented and does nothing else.

#define TARNEX_BASE_SLOT(name) \
  void TarnexFromBase::name() { qWarning("TarnexFromBase::" #name "(): Not implemented yet!"); }

// A line here expands to one complete member function without parameters; the name is also turned
// into text, so open_slot logs "TarnexFromBase::open_slot(): Not implemented yet!". Such a body
// runs when the derived form does not override the slot, which makes a forgotten override visible
// in the log. A new slot without arguments needs its declaration in the class and a line in this
// list.
TARNEX_BASE_SLOT(open_slot)
TARNEX_BASE_SLOT(save_slot)
TARNEX_BASE_SLOT(preview_slot)
TARNEX_BASE_SLOT(errlocal_slot)
TARNEX_BASE_SLOT(showParseList_slot)
TARNEX_BASE_SLOT(setting_slot)
TARNEX_BASE_SLOT(showSetting_slot)
TARNEX_BASE_SLOT(uploadUDTable_slot)
TARNEX_BASE_SLOT(showUDList_slot)
TARNEX_BASE_SLOT(paintNcTrack_slot)
TARNEX_BASE_SLOT(curve_slot)
TARNEX_BASE_SLOT(curveAt_slot)
TARNEX_BASE_SLOT(gotoCurve_slot)
TARNEX_BASE_SLOT(pause_slot)
TARNEX_BASE_SLOT(rewind_slot)
TARNEX_BASE_SLOT(suddenlyStop_slot)
TARNEX_BASE_SLOT(toKnife_slot)
TARNEX_BASE_SLOT(MDI_slot)
TARNEX_BASE_SLOT(gCodeLocal_slot)
TARNEX_BASE_SLOT(enableAdjustSpeed_slot)
TARNEX_BASE_SLOT(modifyG0AdjustSpeed_slot)
TARNEX_BASE_SLOT(modifyG1AdjustSpeed_slot)
TARNEX_BASE_SLOT(limit_slot)
TARNEX_BASE_SLOT(lockMach_slot)
TARNEX_BASE_SLOT(lockZAxis_slot)
TARNEX_BASE_SLOT(setWorkLimit_slot)
TARNEX_BASE_SLOT(saveCoordinateMsg_slot)
TARNEX_BASE_SLOT(selG54_slot)
TARNEX_BASE_SLOT(selG55_slot)
TARNEX_BASE_SLOT(selG56_slot)
TARNEX_BASE_SLOT(selG57_slot)
TARNEX_BASE_SLOT(selG58_slot)
TARNEX_BASE_SLOT(selG59_slot)
TARNEX_BASE_SLOT(setWorkZero_slot)
TARNEX_BASE_SLOT(setMachZero_slot)
TARNEX_BASE_SLOT(returnWorkZero_slot)
TARNEX_BASE_SLOT(xReturnWorkZero_slot)
TARNEX_BASE_SLOT(yReturnWorkZero_slot)
TARNEX_BASE_SLOT(zReturnWorkZero_slot)
TARNEX_BASE_SLOT(returnMachZero_slot)
TARNEX_BASE_SLOT(xReturnMachZero_slot)
TARNEX_BASE_SLOT(yReturnMachZero_slot)
TARNEX_BASE_SLOT(zReturnMachZero_slot)
TARNEX_BASE_SLOT(xHandUp_slot)
TARNEX_BASE_SLOT(xHandDown_slot)
TARNEX_BASE_SLOT(yHandUp_slot)
TARNEX_BASE_SLOT(yHandDown_slot)
TARNEX_BASE_SLOT(zHandUp_slot)
TARNEX_BASE_SLOT(zHandDown_slot)
TARNEX_BASE_SLOT(releaseHand_slot)
TARNEX_BASE_SLOT(handSet1_slot)
TARNEX_BASE_SLOT(handSet2_slot)
TARNEX_BASE_SLOT(handSet3_slot)
TARNEX_BASE_SLOT(handSet4_slot)
TARNEX_BASE_SLOT(handSet5_slot)
TARNEX_BASE_SLOT(handSet6_slot)
TARNEX_BASE_SLOT(handSet7_slot)
TARNEX_BASE_SLOT(xHdSel_slot)
TARNEX_BASE_SLOT(yHdSel_slot)
TARNEX_BASE_SLOT(zHdSel_slot)
TARNEX_BASE_SLOT(hdSpeed1_slot)
TARNEX_BASE_SLOT(hdSpeed2_slot)
TARNEX_BASE_SLOT(hdSpeed3_slot)
TARNEX_BASE_SLOT(shareXudlist_slot)
TARNEX_BASE_SLOT(shareYudlist_slot)
TARNEX_BASE_SLOT(shareZudlist_slot)
TARNEX_BASE_SLOT(shareAudlist_slot)
TARNEX_BASE_SLOT(recordBreakpoint_slot)
TARNEX_BASE_SLOT(breakCurve_slot)
TARNEX_BASE_SLOT(movetoBreak_slot)
TARNEX_BASE_SLOT(localBreakFile_slot)
TARNEX_BASE_SLOT(rectMiller_slot)
TARNEX_BASE_SLOT(circularMiller_slot)
TARNEX_BASE_SLOT(hole_slot)
TARNEX_BASE_SLOT(launchingHighLevelFunc_slot)
TARNEX_BASE_SLOT(loadSysLib_slot)

#undef TARNEX_BASE_SLOT

void TarnexFromBase::resetNcTrackScroll_slot(int, int) {
  // Written out by hand because the macro produces functions without parameters. The two arguments
  // stay unnamed, as nothing here uses them, and the text lists their types to match the
  // signature.
  qWarning("TarnexFromBase::resetNcTrackScroll_slot(int,int): Not implemented yet!");
}

}  // namespace tarnex
