// The form's process panel in the right column: spindle and lock buttons, jog modes, the jog
// cross or the hand wheel, the zero buttons and MDI, scrolling when the screen is low, and under
// them, always in sight, the overrides and the run buttons.
#include "app/tarnex_from_base.h"

#include "app/form_controls.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarnex {

using namespace form;

namespace {

// A scroll area for a column that scrolls up and down only: at least as wide as its page plus
// the vertical bar (so the page never scrolls sideways and the bar never covers it), and as low
// as a few rows.
class ColumnScrollArea final : public QScrollArea {
 public:
  using QScrollArea::QScrollArea;
  // The bar's width is counted even while the bar is hidden, so the column keeps its width when
  // scrolling starts. A page 300 wide with a 16 pixel bar and no frame gives 316 by 120. Before
  // setWidget() there is no page and its width counts as 0.
  QSize minimumSizeHint() const override {
    const int page = widget() ? widget()->minimumSizeHint().width() : 0;
    return {page + verticalScrollBar()->sizeHint().width() + 2 * frameWidth(), 120};
  }
  // Asks for the page's full height, so that scrolling begins only when the window cannot give it.
  // The base class would cap its hint by the font size.
  QSize sizeHint() const override {
    const QSize page = widget() ? widget()->sizeHint() : QSize();
    return {minimumSizeHint().width(), page.height() + 2 * frameWidth()};
  }
};

}  // namespace

// The panel is one column in two parts: the page inside the scroll area, and below it Frame91 and
// GroupBox15, which are children of mainFrame and so never scroll. The caller gets mainFrame back
// to place it in the window. This has to run before connectControls(), which uses the buttons made
// here.
QWidget* TarnexFromBase::buildProcessPanel() {
  mainFrame = frame(this, "mainFrame");
  auto* outer = column(mainFrame, 0, 6);
  processScrollArea = named(new ColumnScrollArea(mainFrame), "processScrollArea");
  processScrollArea->setFrameShape(QFrame::NoFrame);
  // Lets the page follow the width of the area; otherwise it would keep its own size and leave a
  // gap in a wider column.
  processScrollArea->setWidgetResizable(true);
  // Hiding this bar cuts nothing off as long as the area keeps the minimum width computed by
  // ColumnScrollArea.
  processScrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  processFrame = frame(processScrollArea, "processFrame");
  auto* v = column(processFrame, 0, 6);

  Frame90 = frame(processFrame, "Frame90");
  {
    auto* g = grid(Frame90, 0);
    mainAxisStopButton = toolButton(Frame90, "mainAxisStopButton", "mainaxis s");
    mainAxisZButton = toolButton(Frame90, "mainAxisZButton", "mainaxis z");
    mainAxisFButton = toolButton(Frame90, "mainAxisFButton", "mainaxis f");
    floodButton = toolButton(Frame90, "floodButton", "flood off");
    limitValidButton = toolButton(Frame90, "limitValidButton", "limitvalid", true);
    lockMachButton = toolButton(Frame90, "lockMachButton", "machunlock", true);
    lockZAxisButton = toolButton(Frame90, "lockZAxisButton", "zunlock", true);
    toKnifeButton = toolButton(Frame90, "toKnifeButton", "TO Knife");
    reserveCaptions(lockMachButton, {"machunlock", "machlock"});
    reserveCaptions(lockZAxisButton, {"zunlock", "zlock"});
    // This array sets the places: i / 2 is the row and i % 2 the column, so limitValidButton at
    // index 4 starts the third row. The loop's count of 8 has to follow any change in the list.
    QToolButton* order[] = {mainAxisStopButton, mainAxisZButton, mainAxisFButton, floodButton,
                            limitValidButton,   lockMachButton,  lockZAxisButton, toKnifeButton};
    // Two columns: four across made the button column too wide for a 1024-pixel screen.
    for (int i = 0; i < 8; ++i) g->addWidget(order[i], i / 2, i % 2);
  }
  v->addWidget(Frame90);

  GroupBox16 = group(processFrame, "GroupBox16", "hand ctrl panle:");
  {
    auto* g = grid(GroupBox16);
    // Tool button toggles do not exclude each other by themselves, and no button group is set
    // here. Keeping a single mode down, and choosing the first one, is left to code outside this
    // function.
    lowButton = toolButton(GroupBox16, "lowButton", "Low", true);
    highButton = toolButton(GroupBox16, "highButton", "High", true);
    mvButton1 = toolButton(GroupBox16, "mvButton1", "0.02", true);
    mvButton2 = toolButton(GroupBox16, "mvButton2", "0.1", true);
    mvButton3 = toolButton(GroupBox16, "mvButton3", "1", true);
    hdButton = toolButton(GroupBox16, "hdButton", "hd", true);
    // The order differs from the order of creation: hdButton comes third, so Low, High and hd fill
    // the top row and the three step buttons the row below.
    QToolButton* order[] = {lowButton, highButton, hdButton, mvButton1, mvButton2, mvButton3};
    for (int i = 0; i < 6; ++i) g->addWidget(order[i], i / 3, i % 3);
  }
  v->addWidget(GroupBox16);

  // The jog cross and, in its place while the hand wheel is on, the hand-wheel panel.
  handCtrlFrame = frame(processFrame, "handCtrlFrame");
  {
    auto* g = grid(handCtrlFrame, 0);
    xzMoveButton = toolButton(handCtrlFrame, "xzMoveButton", "X+");
    xfMoveButton = toolButton(handCtrlFrame, "xfMoveButton", "X-");
    yzMoveButton = toolButton(handCtrlFrame, "yzMoveButton", "Y+");
    yfMoveButton = toolButton(handCtrlFrame, "yfMoveButton", "Y-");
    zzMoveButton = toolButton(handCtrlFrame, "zzMoveButton", "Z+");
    zfMoveButton = toolButton(handCtrlFrame, "zfMoveButton", "Z-");
    for (QToolButton* b :
         {xzMoveButton, xfMoveButton, yzMoveButton, yfMoveButton, zzMoveButton, zfMoveButton}) {
      // Raises the 30 pixels that toolButton() sets, since these are held down during a jog.
      b->setMinimumHeight(36);
    }
    // Y+ is above, Y- below, X- left and X+ right, with the middle cell (1, 1) empty. The Z pair
    // stands apart in column 3, level with the Y buttons.
    g->addWidget(yzMoveButton, 0, 1);
    g->addWidget(xfMoveButton, 1, 0);
    g->addWidget(xzMoveButton, 1, 2);
    g->addWidget(yfMoveButton, 2, 1);
    g->addWidget(zzMoveButton, 0, 3);
    g->addWidget(zfMoveButton, 2, 3);
    g->setColumnMinimumWidth(3, 60);
  }
  v->addWidget(handCtrlFrame);

  // Both frames are in the column, one after the other. A hidden widget takes no room in a layout,
  // so showing one and hiding the other swaps them in place. Neither is hidden here.
  hdFrame = frame(processFrame, "hdFrame");
  {
    auto* g = grid(hdFrame, 0);
    g->addWidget(label(hdFrame, "hd speed adjust:"), 0, 0);
    hdSpeedButton1 = toolButton(hdFrame, "hdSpeedButton1", "X1", true);
    hdSpeedButton2 = toolButton(hdFrame, "hdSpeedButton2", "X2", true);
    hdSpeedButton3 = toolButton(hdFrame, "hdSpeedButton3", "X5", true);
    g->addWidget(hdSpeedButton1, 0, 1);
    g->addWidget(hdSpeedButton2, 0, 2);
    g->addWidget(hdSpeedButton3, 0, 3);
    g->addWidget(label(hdFrame, "hd axis select:"), 1, 0);
    xHdButton = toolButton(hdFrame, "xHdButton", "X", true);
    yHdButton = toolButton(hdFrame, "yHdButton", "Y", true);
    zHdButton = toolButton(hdFrame, "zHdButton", "Z", true);
    g->addWidget(xHdButton, 1, 1);
    g->addWidget(yHdButton, 1, 2);
    g->addWidget(zHdButton, 1, 3);
  }
  v->addWidget(hdFrame);

  Frame24_2 = frame(processFrame, "Frame24_2");
  {
    auto* g = grid(Frame24_2, 0);
    // Captions are keys for the translation, odd spellings and trailing spaces included. A changed
    // character here no longer matches its entry.
    returnWorkZeroButton = toolButton(Frame24_2, "returnWorkZeroButton", "Return Zero ");
    xReturnWorkZeroButton = toolButton(Frame24_2, "xReturnWorkZeroButton", "Return Work X");
    yReturnWorkZeroButton = toolButton(Frame24_2, "yReturnWorkZeroButton", "Return Work Y");
    zReturnWorkZeroButton = toolButton(Frame24_2, "zReturnWorkZeroButton", "Return Work Z");
    returnMachZeroButton = toolButton(Frame24_2, "returnMachZeroButton", "Dire Find Zero");
    xReturnMachZeroButton = toolButton(Frame24_2, "xReturnMachZeroButton", "Return Posi X");
    yReturnMachZeroButton = toolButton(Frame24_2, "yReturnMachZeroButton", "Return Posi Y");
    zReturnMachZeroButton = toolButton(Frame24_2, "zReturnMachZeroButton", "Return Posi Z");
    setWorkZeroButton = toolButton(Frame24_2, "setWorkZeroButton", "Set Work Zero");
    setMachZeroButton = toolButton(Frame24_2, "setMachZeroButton", "Set Mach Zero");
    // Work zero on the left, machine zero on the right, the "all axes" command on top.
    QToolButton* left[] = {returnWorkZeroButton, xReturnWorkZeroButton, yReturnWorkZeroButton,
                           zReturnWorkZeroButton, setWorkZeroButton};
    QToolButton* right[] = {returnMachZeroButton, xReturnMachZeroButton, yReturnMachZeroButton,
                            zReturnMachZeroButton, setMachZeroButton};
    // One index walks both arrays, so they must stay equally long. Row 0 holds the two all-axes
    // commands and row 4 the two that set a zero.
    for (int i = 0; i < 5; ++i) {
      g->addWidget(left[i], i, 0);
      g->addWidget(right[i], i, 1);
    }
  }
  v->addWidget(Frame24_2);

  Frame454 = frame(processFrame, "Frame454");
  {
    auto* l = new QHBoxLayout(Frame454);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(label(Frame454, "MDI:"));
    MDIEdit = lineEdit(Frame454, "MDIEdit");
    l->addWidget(MDIEdit, 1);
  }
  v->addWidget(Frame454);
  // Takes up spare height, so the rows stay at the top when the area is taller than the page.
  v->addStretch(1);
  // The page is handed over once its layout is filled, and from here on the scroll area owns it.
  processScrollArea->setWidget(processFrame);
  // Only this item has a stretch factor: spare height goes to the scroll area, and on a low screen
  // it is the part that can shrink, down to its 120 pixels, while the rows below keep theirs.
  outer->addWidget(processScrollArea, 1);

  // The overrides and the run buttons: always on screen, under the scrolling part.
  Frame91 = frame(mainFrame, "Frame91");
  {
    auto* g = grid(Frame91, 0);
    g->addWidget(label(Frame91, "G1 speed adjust:"), 0, 0);
    g1AdjustSpeedSlider = named(new QSlider(Qt::Horizontal, Frame91), "g1AdjustSpeedSlider");
    // Position 10 goes with the text "100%" below. G1 can be raised beyond it, up to 15, while the
    // G0 range ends at 10. Slider value and text are set separately here, so change them together.
    g1AdjustSpeedSlider->setRange(1, 15);
    // Qt's default page step of 10 would cross most of this short range with one click in the
    // groove.
    g1AdjustSpeedSlider->setPageStep(1);
    g1AdjustSpeedSlider->setValue(10);
    g->addWidget(g1AdjustSpeedSlider, 0, 1);
    g1AdjustSpeedEdit = lineEdit(Frame91, "g1AdjustSpeedEdit", "100%");
    g->addWidget(g1AdjustSpeedEdit, 0, 2);
    g->addWidget(label(Frame91, "G0 speed adjust:"), 1, 0);
    g0AdjustSpeedSlider = named(new QSlider(Qt::Horizontal, Frame91), "g0AdjustSpeedSlider");
    g0AdjustSpeedSlider->setRange(1, 10);
    g0AdjustSpeedSlider->setPageStep(1);
    g0AdjustSpeedSlider->setValue(10);
    g->addWidget(g0AdjustSpeedSlider, 1, 1);
    g0AdjustSpeedEdit = lineEdit(Frame91, "g0AdjustSpeedEdit", "100%");
    g->addWidget(g0AdjustSpeedEdit, 1, 2);
    // Equal minimum and maximum fix the width at 40 and leave the rest of the row to the sliders.
    // The minimum has to come down too, because lineEdit() set it to 48.
    for (QLineEdit* e : {g1AdjustSpeedEdit, g0AdjustSpeedEdit}) {
      e->setMinimumWidth(40);
      e->setMaximumWidth(40);
    }
  }
  outer->addWidget(Frame91);

  GroupBox15 = group(mainFrame, "GroupBox15", "curve panle:");
  {
    auto* g = grid(GroupBox15);
    curveButton = toolButton(GroupBox15, "curveButton", "Procss Start");
    pauseButton = toolButton(GroupBox15, "pauseButton", "Pause", true);
    suddenlyStopButton = toolButton(GroupBox15, "suddenlyStopButton", "Suddenly Stop");
    rewindButton = toolButton(GroupBox15, "rewindButton", "rewind");
    singleBlkCheckBox = check(GroupBox15, "singleBlkCheckBox", "single blk ");
    nullRunCheckBox = check(GroupBox15, "nullRunCheckBox", "null run");
    // Line numbers shown here count from 1: localBreakFile_slot() writes the record's lineNo plus
    // one, so a stored 41 appears as 42.
    gCodeLineEdit = lineEdit(GroupBox15, "gCodeLineEdit");
    for (QToolButton* b : {curveButton, pauseButton, suddenlyStopButton}) b->setMinimumHeight(40);
    // "Pause" and "pause" are separate keys that may have different translations, so both are
    // measured.
    reserveCaptions(pauseButton, {"Pause", "pause", "resume"});
    g->addWidget(curveButton, 0, 0);
    g->addWidget(pauseButton, 0, 1);
    g->addWidget(suddenlyStopButton, 0, 2);
    g->addWidget(singleBlkCheckBox, 1, 0);
    g->addWidget(nullRunCheckBox, 1, 1);
    g->addWidget(rewindButton, 1, 2);
    // Created without a parent; addLayout() below hands it to the grid, where it spans all three
    // columns.
    auto* line = new QHBoxLayout;
    line->addWidget(label(GroupBox15, "line:"));
    line->addWidget(gCodeLineEdit, 1);
    g->addLayout(line, 2, 0, 1, 3);
  }
  outer->addWidget(GroupBox15);
  return mainFrame;
}

}  // namespace tarnex
