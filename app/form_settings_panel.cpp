// The form's settings panel, in the right column in place of the process panel: the signal and
// system groups, one page per axis and the machine model, scrolling inside their column.
#include "app/tarnex_from_base.h"

#include "app/form_controls.h"

#include <QByteArray>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tarnex {

using namespace form;

// Builds the whole panel top-down and hands back its outer frame for the caller to place. Most
// helpers receive the address of a member pointer or return the widget to be stored in one, so the
// form's setting fields point at real widgets only after this has run. Code that reads or fills a
// setting must come later. No values are loaded here and no signals are connected.
QWidget* TarnexFromBase::buildSettingsPanel() {
  Frame11 = frame(this, "Frame11");
  auto* outer = column(Frame11, 0, 0);

  // Two frames share the column one above the other. The rest of this method fills only
  // editParameFrame; udTableFrame gets no children here.
  editParameFrame = frame(Frame11, "editParameFrame");
  udTableFrame = frame(Frame11, "udTableFrame");
  outer->addWidget(editParameFrame);
  outer->addWidget(udTableFrame);
  // The returned layout is dropped, but the call is needed: the scroll area is added through
  // editParameFrame->layout() below, which would be null without it.
  column(editParameFrame, 0, 0);

  // The settings are taller than any panel screen: they scroll inside their column.
  auto* scroll = named(new QScrollArea(editParameFrame), "settingsScrollArea");
  // The page follows the width of the viewport, so the groups stretch with the column. With the
  // horizontal bar off, anything wider than the viewport could not be reached, which is why a
  // minimum width is set at the end.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setFrameShape(QFrame::NoFrame);
  editParameFrame->layout()->addWidget(scroll);
  auto* page = named(new QWidget(scroll), "settingsPage");
  auto* pageLayout = column(page, 2, 6);

  // -- "system signal setting"
  GroupBox35 = group(page, "GroupBox35", "system signal setting");
  // This grid has two columns. Narrow groups and boxes sit in pairs, wide ones span both, and row
  // numbers are written by hand, so inserting a row means renumbering those after it.
  auto* g35 = grid(GroupBox35);
  graCmdValidCheckBox = check(GroupBox35, "graCmdValidCheckBox", "Gra Valid");
  g35->addWidget(graCmdValidCheckBox, 0, 0, 1, 2);
  GroupBox34 = group(GroupBox35, "GroupBox34", "Gra Setting");
  {
    auto* g = grid(GroupBox34);
    // The result is used as the first free row. Five entries starting at row 0 take rows 0 to 4,
    // so r is 5 and the check box lands below them; an entry added to the list moves it down by
    // itself.
    const int r = addEditRows(GroupBox34, g, 0, {
        {"Gra height:", &graHeightEdit, "graHeightEdit", "mm"},
        {"Gra x Position:", &graXPositionEdit, "graXPositionEdit", "mm"},
        {"Gra y Position:", &graYPositionEdit, "graYPositionEdit", "mm"},
        {"Gra Z UP:", &graZUpEdit, "graZUpEdit", "mm"},
        {"Gra Speed:", &graSpeedEdit, "graSpeedEdit", "mm/min"},
    });
    floatGraCheckBox = check(GroupBox34, "floatGraCheckBox", "float Gra");
    // Three columns are spanned because an edit row consists of label, edit and unit.
    g->addWidget(floatGraCheckBox, r, 0, 1, 3);
  }
  g35->addWidget(GroupBox34, 1, 0, 1, 2);
  // The order of the arguments matters: the first member and name belong to the first button, the
  // second to the other. Swapping only the addresses would leave each member pointing at a button
  // with the other's object name. No captions are passed, so these pairs take the helper's
  // defaults.
  xZeroPolarityGroup = radioPair(GroupBox35, "xZeroPolarityGroup", "x zero signal polarity",
                                 &xzZeroPolarityRadioButton, "xzZeroPolarityRadioButton",
                                 &xfZeroPolarityRadioButton, "xfZeroPolarityRadioButton");
  yZeroPolarityGroup = radioPair(GroupBox35, "yZeroPolarityGroup", "y zero signal polarity",
                                 &yzZeroPolarityRadioButton, "yzZeroPolarityRadioButton",
                                 &yfZeroPolarityRadioButton, "yfZeroPolarityRadioButton");
  zZeroPolarityGroup = radioPair(GroupBox35, "zZeroPolarityGroup", "z zero signal polarity",
                                 &zzZeroPolarityRadioButton, "zzZeroPolarityRadioButton",
                                 &zfZeroPolarityRadioButton, "zfZeroPolarityRadioButton");
  graPolarityGroup = radioPair(GroupBox35, "graPolarityGroup", "gra signal polarity",
                               &zGraPolarityRadioButton, "zGraPolarityRadioButton",
                               &fGraPolarityRadioButton, "fGraPolarityRadioButton");
  psenPolarityGroup = radioPair(GroupBox35, "psenPolarityGroup", "psen signal polarity",
                                &zPsenDirRadioButton, "zPsenDirRadioButton", &fPsenDirRadioButton,
                                "fPsenDirRadioButton");
  g35->addWidget(xZeroPolarityGroup, 2, 0);
  g35->addWidget(yZeroPolarityGroup, 2, 1);
  g35->addWidget(zZeroPolarityGroup, 3, 0);
  g35->addWidget(graPolarityGroup, 3, 1);
  g35->addWidget(psenPolarityGroup, 4, 0);
  mainAxisCtrlValidCheckBox =
      check(GroupBox35, "mainAxisCtrlValidCheckBox", "mainAxis Ctrl Signal Valid");
  graSignalValidCheckBox = check(GroupBox35, "graSignalValidCheckBox", "Change Gra Valid:");
  machZeroValidCheckBox = check(GroupBox35, "machZeroValidCheckBox", "Machine Zero Valid");
  coolingCtrlValidCheckBox = check(GroupBox35, "coolingCtrlValidCheckBox", "cooling Signal Valid");
  g35->addWidget(mainAxisCtrlValidCheckBox, 5, 0, 1, 2);
  g35->addWidget(graSignalValidCheckBox, 6, 0);
  g35->addWidget(machZeroValidCheckBox, 6, 1);
  g35->addWidget(coolingCtrlValidCheckBox, 7, 0);
  {
    // Label and edit share a nested row across both columns, so the long label does not set the
    // width of the grid's first column.
    auto* row = new QHBoxLayout;
    row->addWidget(label(GroupBox35, "MainAxis Start Time:"));
    mainAxisTimeEdit = lineEdit(GroupBox35, "mainAxisTimeEdit");
    row->addWidget(mainAxisTimeEdit);
    g35->addLayout(row, 8, 0, 1, 2);
  }
  pageLayout->addWidget(GroupBox35);

  // -- "System"
  GroupBox1 = group(page, "GroupBox1", "System");
  {
    auto* g = grid(GroupBox1);
    // Not const here, since two groups follow the rows: ten entries fill rows 0 to 9, the updown
    // group goes to row 10 and r++ puts the output type group in row 11.
    int r = addEditRows(GroupBox1, g, 0, {
        {"Default process V:", &defProcessSpeedEdit, "defProcessSpeedEdit", "mm/min"},
        {"Process Max v:", &maxProcessSpeedEdit, "maxProcessSpeedEdit", "mm/min"},
        {"G0 velocity:", &g0SpeedEdit, "g0SpeedEdit", "mm/min"},
        {"Polyline Acc:", &polylineAccEdit, "polylineAccEdit", "mm/s2"},
        {"Steps per:", &stepPerEdit, "stepPerEdit", "us"},
        {"Dir pulse:", &dirPulseEdit, "dirPulseEdit", "us"},
        {"Z UP velocity:", &zUpSpeedEdit, "zUpSpeedEdit", "mm/min"},
        {"Z Down velocity:", &zDownSpeedEdit, "zDownSpeedEdit", "mm/min"},
        {"Dda:", &ddaEdit, "ddaEdit", "mm/s3"},
        {"return Zero Z:", &returnZeroZHighEdit, "returnZeroZHighEdit", "mm"},
    });
    // This pair and the next pass their own captions after the names, in the same order as the
    // buttons.
    updownStyleGroup = radioPair(GroupBox1, "updownStyleGroup", "updown style", &tAccRadioButton,
                                 "tAccRadioButton", &sAccRadioButton, "sAccRadioButton",
                                 "T updown", "S updown");
    outTypeGroup = radioPair(GroupBox1, "outTypeGroup", "outtype", &pdRadioButton,
                             "pdRadioButton", &cwRadioButton, "cwRadioButton", "pluse/dir",
                             "cw/ccw");
    g->addWidget(updownStyleGroup, r++, 0, 1, 3);
    g->addWidget(outTypeGroup, r, 0, 1, 3);
  }
  pageLayout->addWidget(GroupBox1);

  // -- the four axis pages
  TabWidget2 = named(new QTabWidget(page), "TabWidget2");
  // One table row per axis. It holds addresses of the form's members, not their values, because
  // the widgets do not exist yet and the loop below has to store them in the members.
  struct Axis {
    QWidget** page;
    const char* pageName;
    const char* title;
    // Lower case is required: it starts the object names as it stands, and the share box's name
    // derives the capital from it.
    char letter;
    // The order must match kAxisLabels, kAxisUnits and kAxisEditSuffix, which are read with the
    // same index. Index 5, for example, is the Acc edit with the unit mm/s2.
    QLineEdit** edits[7];
    QGroupBox** moterGroup;
    QRadioButton** moterZ;
    QRadioButton** moterF;
    QGroupBox** zeroGroup;
    QRadioButton** zeroZ;
    QRadioButton** zeroF;
    QCheckBox** share;
    const char* shareText;
  } axes[] = {
      {&tab, "tab", "X Axis", 'x',
       {&xStepPulseEdit, &xMvEdit, &xHandHiSpeedEdit, &xHandLoSpeedEdit, &xZeroSpeedEdit,
        &xAccEdit, &xTvEdit},
       &xMoterDirGroup, &xzMoterDirRadioButton, &xfMoterDirRadioButton, &xMachZeroDirGroup,
       &xzMachZeroDirRadioButton, &xfMachZeroDirRadioButton, &shareXudlistCheckBox,
       "share X Axis updown list"},
      {&tab_2, "tab_2", "Y Axis", 'y',
       {&yStepPulseEdit, &yMvEdit, &yHandHiSpeedEdit, &yHandLoSpeedEdit, &yZeroSpeedEdit,
        &yAccEdit, &yTvEdit},
       &yMoterDirGroup, &yzMoterDirRadioButton, &yfMoterDirRadioButton, &yMachZeroDirGroup,
       &yzMachZeroDirRadioButton, &yfMachZeroDirRadioButton, &shareYudlistCheckBox,
       "share Y Axis updown list"},
      {&tab_3, "tab_3", "Z Axis", 'z',
       {&zStepPulseEdit, &zMvEdit, &zHandHiSpeedEdit, &zHandLoSpeedEdit, &zZeroSpeedEdit,
        &zAccEdit, &zTvEdit},
       &zMoterDirGroup, &zzMoterDirRadioButton, &zfMoterDirRadioButton, &zMachZeroDirGroup,
       &zzMachZeroDirRadioButton, &zfMachZeroDirRadioButton, &shareZudlistCheckBox,
       "share Z Axis updown list"},
      {&tab_4, "tab_4", "A Axis", 'a',
       {&aStepPulseEdit, &aMvEdit, &aHandHiSpeedEdit, &aHandLoSpeedEdit, &aZeroSpeedEdit,
        &aAccEdit, &aTvEdit},
       &aMoterDirGroup, &azMoterDirRadioButton, &afMoterDirRadioButton, &aMachZeroDirGroup,
       &azMachZeroDirRadioButton, &afMachZeroDirRadioButton, &shareAudlistCheckBox,
       "share A Axis updown list"},
  };
  static const char* const kAxisLabels[7] = {"Step pulse:",  "Movement velocity:",
                                             "Manul hight velocit:", "Manul low v:",
                                             "Return zero velocity:", "Acc:",
                                             "Toggle velocity:"};
  static const char* const kAxisUnits[7] = {"p/mm", "mm/min", "mm/min", "mm/min",
                                            "mm/min", "mm/s2", "mm/min"};
  // Appended to the axis letter these give the member's own name: 'x' and "MvEdit" make "xMvEdit".
  static const char* const kAxisEditSuffix[7] = {"StepPulseEdit", "MvEdit", "HandHiSpeedEdit",
                                                 "HandLoSpeedEdit", "ZeroSpeedEdit", "AccEdit",
                                                 "TvEdit"};
  for (const Axis& a : axes) {
    QWidget* p = named(new QWidget(TabWidget2), a.pageName);
    *a.page = p;
    auto* g = grid(p);
    // A one-character QByteArray, so that + joins text. A plain char added to a string literal
    // would be pointer arithmetic.
    const QByteArray letter(1, a.letter);
    for (int i = 0; i < 7; ++i) {
      g->addWidget(label(p, kAxisLabels[i]), i, 0);
      *a.edits[i] = lineEdit(p, (letter + kAxisEditSuffix[i]).constData());
      g->addWidget(*a.edits[i], i, 1);
      g->addWidget(label(p, kAxisUnits[i]), i, 2);
    }
    *a.moterGroup = radioPair(p, (letter + "MoterDirGroup").constData(), "Moter Polarity:",
                              a.moterZ, (letter + "zMoterDirRadioButton").constData(), a.moterF,
                              (letter + "fMoterDirRadioButton").constData());
    *a.zeroGroup = radioPair(p, (letter + "MachZeroDirGroup").constData(), "Return zero dir",
                             a.zeroZ, (letter + "zMachZeroDirRadioButton").constData(), a.zeroF,
                             (letter + "fMachZeroDirRadioButton").constData());
    // Rows 7 to 9 are fixed and follow the seven edit rows 0 to 6; an eighth value per axis would
    // need them moved down.
    g->addWidget(*a.moterGroup, 7, 0, 1, 3);
    g->addWidget(*a.zeroGroup, 8, 0, 1, 3);
    *a.share = check(p, QByteArray("share").append(char(a.letter - 32)).append("udlistCheckBox")
                            .constData(),
                     a.shareText);
    // The name of this box uses the capital letter, found by subtracting 32 in ASCII: 'x' is 120,
    // 88 is 'X', giving "shareXudlistCheckBox".
    g->addWidget(*a.share, 9, 0, 1, 3);
    // Tabs appear in table order, so X has index 0 and A index 3.
    TabWidget2->addTab(p, formText(a.title));
  }
  pageLayout->addWidget(TabWidget2);

  // -- machine model
  Frame46 = frame(page, "Frame46");
  {
    auto* l = new QHBoxLayout(Frame46);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(label(Frame46, "diaokeji xinghao:"));
    productComboBox = named(new QComboBox(Frame46), "productComboBox");
    // The prompt takes index 0 and is the current item at first, so the models start at index 1;
    // the 3040, second in the list, has index 2.
    productComboBox->addItem(formText("select curve produce"));
    for (const char* model : {"Engraver 3030 (300 x 300 mm)", "Engraver 3040 (300 x 400 mm)",
                              "Engraver 4060 (400 x 600 mm)", "Engraver 6090 (600 x 900 mm)",
                              "Engraver 1212 (1200 x 1200 mm)", "Engraver 1325 (1300 x 2500 mm)"}) {
      productComboBox->addItem(formText(model));
    }
    l->addWidget(productComboBox, 1);
  }
  pageLayout->addWidget(Frame46);
  // Takes up the spare height when the column is taller than the page, so the groups stay together
  // at the top.
  pageLayout->addStretch(1);

  // Comes after the page is filled: the scroll area needs the page's layout in place, and it takes
  // ownership of the page here.
  scroll->setWidget(page);
  // Wide enough for the page without a horizontal scroll bar.
  scroll->setMinimumWidth(page->sizeHint().width() + 20);
  return Frame11;
}

}  // namespace tarnex
