// The form's tab widget in the middle: the track view with its controls, the coordinates, the
// break points and the canned jobs.
#include "app/tarnex_from_base.h"

#include "app/form_controls.h"
#include "track/track_paint.h"

#include <algorithm>

#include <QByteArray>
#include <QCheckBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarnex {

using namespace form;

QWidget* TarnexFromBase::buildTabs() {
  tabWidget4 = named(new QTabWidget(this), "tabWidget4");
  // Every tab one touch away: the tab bar takes the width its titles need rather than hiding
  // some behind scroll arrows.
  tabWidget4->setUsesScrollButtons(false);
  tabWidget4->setElideMode(Qt::ElideNone);

  // -- "Curve Track Tab"
  tab_5 = named(new QWidget(tabWidget4), "tab_5");
  {
    auto* g = grid(tab_5);
    trackPaintWidget = new TrackPaint(tab_5);
    vSlider = named(new QSlider(Qt::Vertical, tab_5), "vSlider");
    hSlider = named(new QSlider(Qt::Horizontal, tab_5), "hSlider");
    // The vertical slider's top is the picture's top: the handle moves the way the picture's
    // window does (a plain vertical slider has its minimum at the bottom).
    vSlider->setInvertedAppearance(true);
    vSlider->setInvertedControls(true);
    // Nothing to scroll until a scale view asks for it.
    for (QSlider* s : {vSlider, hSlider}) {
      s->setRange(0, 0);
      s->setEnabled(false);
    }
    g->addWidget(trackPaintWidget, 0, 0);
    g->addWidget(vSlider, 0, 1);
    g->addWidget(hSlider, 1, 0);
    g->setRowStretch(0, 1);
    g->setColumnStretch(0, 1);

    auto* controls = named(new QWidget(tab_5), "trackControls");
    auto* c = grid(controls, 0);
    int col = 0;
    c->addWidget(label(controls, "valid Z:"), 0, col++);
    diaoxiangValidZEdit = lineEdit(controls, "diaoxiangValidZEdit", "0.0");
    c->addWidget(diaoxiangValidZEdit, 0, col++);
    c->addWidget(label(controls, "trackmult:"), 0, col++);
    trackMultEdit = lineEdit(controls, "trackMultEdit", "1.0");
    c->addWidget(trackMultEdit, 0, col++);
    fullShowButton = toolButton(controls, "fullShowButton", "full show");
    scaleShowButton = toolButton(controls, "scaleShowButton", "scale show");
    xyPlaneButton = toolButton(controls, "xyPlaneButton", "paint track");
    setPicture(fullShowButton, Picture::Fit);
    setPicture(scaleShowButton, Picture::Zoom);
    setPicture(xyPlaneButton, Picture::Draw);
    // The three buttons have a row of their own, under the edits, for the same reason as the
    // groups below.
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(fullShowButton);
    buttons->addWidget(scaleShowButton);
    buttons->addWidget(xyPlaneButton);
    c->addLayout(buttons, 3, 0, 1, 7);
    col = 0;
    c->addWidget(label(controls, "rotate angle"), 1, col++);
    auto* angles = new QHBoxLayout;
    angles->addWidget(label(controls, "x:"));
    xRotateEdit = lineEdit(controls, "xRotateEdit", "0.0");
    angles->addWidget(xRotateEdit);
    angles->addWidget(label(controls, "y:"));
    yRotateEdit = lineEdit(controls, "yRotateEdit", "0.0");
    angles->addWidget(yRotateEdit);
    angles->addWidget(label(controls, "z:"));
    zRotateEdit = lineEdit(controls, "zRotateEdit", "0.0");
    angles->addWidget(zRotateEdit);
    c->addLayout(angles, 1, 1, 1, 6);

    auto* groups = new QGridLayout;
    paintStyleGroup = group(controls, "paintStyleGroup", "paint style");
    {
      auto* l = column(paintStyleGroup, 4, 2);
      putongStyleRadioButton = radio(paintStyleGroup, "putongStyleRadioButton", "putong style");
      diaoxiangStyleRadioButton =
          radio(paintStyleGroup, "diaoxiangStyleRadioButton", "diaoxiang Style");
      putongStyleRadioButton->setChecked(true);
      l->addWidget(putongStyleRadioButton);
      l->addWidget(diaoxiangStyleRadioButton);
      l->addStretch(1);
    }
    displayGroup = group(controls, "displayGroup", "display");
    {
      auto* l = column(displayGroup, 4, 2);
      displayWorkCoorButton = radio(displayGroup, "displayWorkCoorButton", "Work");
      displayMachineCoorButton = radio(displayGroup, "displayMachineCoorButton", "Machine");
      displayWorkCoorButton->setChecked(true);
      l->addWidget(displayWorkCoorButton);
      l->addWidget(displayMachineCoorButton);
      l->addStretch(1);
    }
    trackShowStyleGroup = group(controls, "trackShowStyleGroup", "track show style");
    {
      auto* l = column(trackShowStyleGroup, 4, 2);
      showStyleButton1 = radio(trackShowStyleGroup, "showStyleButton1", "show style 1");
      showStyleButton2 = radio(trackShowStyleGroup, "showStyleButton2", "show style 2");
      showStyleButton3 = radio(trackShowStyleGroup, "showStyleButton3", "show style 3");
      showStyleButton1->setChecked(true);
      l->addWidget(showStyleButton1);
      l->addWidget(showStyleButton2);
      l->addWidget(showStyleButton3);
    }
    trackShowSpeedGroup = group(controls, "trackShowSpeedGroup", "track show speed");
    {
      auto* l = grid(trackShowSpeedGroup, 4, 2);
      speed1RadioButton = radio(trackShowSpeedGroup, "speed1RadioButton", "speed1");
      speed2RadioButton = radio(trackShowSpeedGroup, "speed2RadioButton", "speed2");
      speed3RadioButton = radio(trackShowSpeedGroup, "speed3RadioButton", "speed3");
      speed4RadioButton = radio(trackShowSpeedGroup, "speed4RadioButton", "speed4");
      speed1RadioButton->setChecked(true);
      l->addWidget(speed1RadioButton, 0, 0);
      l->addWidget(speed2RadioButton, 0, 1);
      l->addWidget(speed3RadioButton, 1, 0);
      l->addWidget(speed4RadioButton, 1, 1);
    }
    // Two by two: side by side the four groups made the tab wider than a 1024-pixel screen
    // leaves the track view.
    groups->addWidget(paintStyleGroup, 0, 0);
    groups->addWidget(displayGroup, 0, 1);
    groups->addWidget(trackShowStyleGroup, 1, 0);
    groups->addWidget(trackShowSpeedGroup, 1, 1);
    c->addLayout(groups, 2, 0, 1, 7);
    g->addWidget(controls, 2, 0, 1, 2);
  }
  tabWidget4->addTab(tab_5, formText("Curve Track Tab"));

  // -- "coordinate"
  tab_6 = named(new QWidget(tabWidget4), "tab_6");
  {
    auto* g = grid(tab_6);
    workSystemGroup = group(tab_6, "workSystemGroup", "radio setting");
    {
      auto* w = grid(workSystemGroup);
      w->addWidget(label(workSystemGroup, "X:"), 0, 1);
      w->addWidget(label(workSystemGroup, "Y:"), 0, 2);
      w->addWidget(label(workSystemGroup, "Z:"), 0, 3);
      QRadioButton** buttons[6] = {&g54RadioButton, &g55RadioButton, &g56RadioButton,
                                   &g57RadioButton, &g58RadioButton, &g59RadioButton};
      QLineEdit** edits[6][3] = {{&g54XEdit, &g54YEdit, &g54ZEdit}, {&g55XEdit, &g55YEdit, &g55ZEdit},
                                 {&g56XEdit, &g56YEdit, &g56ZEdit}, {&g57XEdit, &g57YEdit, &g57ZEdit},
                                 {&g58XEdit, &g58YEdit, &g58ZEdit}, {&g59XEdit, &g59YEdit, &g59ZEdit}};
      for (int k = 0; k < 6; ++k) {
        const QByteArray code = "g5" + QByteArray::number(4 + k);
        *buttons[k] = radio(workSystemGroup, (code + "RadioButton").constData(),
                            ("G5" + QByteArray::number(4 + k)).constData());
        workSystemButtons[k] = *buttons[k];
        w->addWidget(*buttons[k], k + 1, 0);
        for (int a = 0; a < 3; ++a) {
          const char axis[2] = {"XYZ"[a], 0};
          *edits[k][a] = lineEdit(workSystemGroup, (code + axis + "Edit").constData());
          workOffsetEdits[k][a] = *edits[k][a];
          w->addWidget(*edits[k][a], k + 1, a + 1);
        }
      }
      g54RadioButton->setChecked(true);
    }
    scaleGroup = group(tab_6, "scaleGroup", "Scale");
    {
      auto* s = grid(scaleGroup);
      xScaleEdit = lineEdit(scaleGroup, "xScaleEdit");
      yScaleEdit = lineEdit(scaleGroup, "yScaleEdit");
      zScaleEdit = lineEdit(scaleGroup, "zScaleEdit");
      s->addWidget(label(scaleGroup, "X:"), 0, 0);
      s->addWidget(xScaleEdit, 0, 1);
      s->addWidget(label(scaleGroup, "Y:"), 0, 2);
      s->addWidget(yScaleEdit, 0, 3);
      s->addWidget(label(scaleGroup, "Z:"), 0, 4);
      s->addWidget(zScaleEdit, 0, 5);
    }
    workspaceLimitGroup = group(tab_6, "workspaceLimitGroup", "Workspace limit");
    {
      auto* l = grid(workspaceLimitGroup);
      struct Cell {
        const char* text;
        QLineEdit** edit;
        const char* name;
      } cells[] = {
          {"X+:", &xzWorkspaceLimitEdit, "xzWorkspaceLimitEdit"},
          {"X-:", &xfWorkspaceLimitEdit, "xfWorkspaceLimitEdit"},
          {"Y+:", &yzWorkspaceLimitEdit, "yzWorkspaceLimitEdit"},
          {"Y-:", &yfWorkspaceLimitEdit, "yfWorkspaceLimitEdit"},
          {"Z+:", &zzWorkspaceLimitEdit, "zzWorkspaceLimitEdit"},
          {"Z-:", &zfWorkspaceLimitEdit, "zfWorkspaceLimitEdit"},
      };
      for (int i = 0; i < 6; ++i) {
        l->addWidget(label(workspaceLimitGroup, cells[i].text), i / 2, (i % 2) * 2);
        *cells[i].edit = lineEdit(workspaceLimitGroup, cells[i].name);
        l->addWidget(*cells[i].edit, i / 2, (i % 2) * 2 + 1);
      }
      setWorkLimitButton = toolButton(workspaceLimitGroup, "setWorkLimitButton", "SetWorkLimit");
      limitCheckBox = check(workspaceLimitGroup, "limitCheckBox", "depend curve file msg");
      // The check box has a row of its own: beside the button its long text took the width
      // from the "+" column and cut the limits there to their last digits.
      l->addWidget(setWorkLimitButton, 3, 0, 1, 2);
      l->addWidget(limitCheckBox, 4, 0, 1, 4);
      l->setColumnStretch(1, 1);
      l->setColumnStretch(3, 1);
    }
    SaveCoordinateMsgButton =
        toolButton(tab_6, "SaveCoordinateMsgButton", "modifycoordinatesetting");
    // One column: beside the work systems the scale and limit groups made the tab too wide
    // for a 1024-pixel screen.
    g->addWidget(workSystemGroup, 0, 0);
    g->addWidget(scaleGroup, 1, 0);
    g->addWidget(workspaceLimitGroup, 2, 0);
    g->addWidget(SaveCoordinateMsgButton, 3, 0);
    g->setRowStretch(4, 1);
  }
  tabWidget4->addTab(tab_6, formText("coordinate"));

  // -- "Curve Break Point"
  tab_7 = named(new QWidget(tabWidget4), "tab_7");
  {
    auto* g = grid(tab_7);
    ButtonGroup17 = group(tab_7, "ButtonGroup17", "Curve Break Point");
    auto* b = grid(ButtonGroup17);
    QRadioButton** buttons[6] = {&breakPointRadioButton1, &breakPointRadioButton2,
                                 &breakPointRadioButton3, &breakPointRadioButton4,
                                 &breakPointRadioButton5, &breakPointRadioButton6};
    QLineEdit** edits[6][3] = {
        {&breakFileXEdit1, &breakFileYEdit1, &breakFileZEdit1},
        {&breakFileXEdit2, &breakFileYEdit2, &breakFileZEdit2},
        {&breakFileXEdit3, &breakFileYEdit3, &breakFileZEdit3},
        {&breakFileXEdit4, &breakFileYEdit4, &breakFileZEdit4},
        {&breakFileXEdit5, &breakFileYEdit5, &breakFileZEdit5},
        {&breakFileXEdit6, &breakFileYEdit6, &breakFileZEdit6}};
    QLineEdit** messages[6] = {&breakFileMsgLabel1, &breakFileMsgLabel2, &breakFileMsgLabel3,
                               &breakFileMsgLabel4, &breakFileMsgLabel5, &breakFileMsgLabel6};
    QLabel** workLines[6] = {&breakFileWorkLabel1, &breakFileWorkLabel2, &breakFileWorkLabel3,
                             &breakFileWorkLabel4, &breakFileWorkLabel5, &breakFileWorkLabel6};
    // The work line keeps room for four places before the point on every axis (in the widest
    // digit of the font), so that a recorded point never widens the tab past a 1024-pixel screen.
    const QFontMetrics metrics(ButtonGroup17->font());
    QChar digit = '0';
    for (char c = '1'; c <= '9'; ++c)
      if (metrics.horizontalAdvance(QChar(c)) > metrics.horizontalAdvance(digit)) digit = QChar(c);
    const QString value = "-" + QString(4, digit) + "." + QString(3, digit);
    int widestWork = 0;
    for (int k = 0; k < 6; ++k)
      widestWork = std::max(widestWork, metrics.horizontalAdvance(breakWorkLine(k, value, value, value)));
    static const char* const kAxisLabel[3] = {"X:", "Y:", "Z:"};
    for (int n = 0; n < 6; ++n) {
      const QByteArray num = QByteArray::number(n + 1);
      *buttons[n] = radio(ButtonGroup17, ("breakPointRadioButton" + num).constData(),
                          ("Break Point " + num).constData());
      breakPointButtons[n] = *buttons[n];
      // Each point takes two rows: its machine position, and under it its work position and
      // the summary with the program's path (whose end stays in view, the tip shows it all).
      // A third row per point does not fit the tab on a 600-pixel screen.
      b->addWidget(*buttons[n], 2 * n, 0);
      for (int a = 0; a < 3; ++a) {
        b->addWidget(label(ButtonGroup17, kAxisLabel[a]), 2 * n, 1 + 2 * a);
        const QByteArray name = QByteArray("breakFile") + "XYZ"[a] + "Edit" + num;
        *edits[n][a] = lineEdit(ButtonGroup17, name.constData());
        (*edits[n][a])->setMaximumWidth(90);
        breakFileEdits[n][a] = *edits[n][a];
        b->addWidget(*edits[n][a], 2 * n, 2 + 2 * a);
      }
      *messages[n] = lineEdit(ButtonGroup17, ("breakFileMsgLabel" + num).constData());
      breakFileMsgLabels[n] = *messages[n];
      *workLines[n] = named(new QLabel(ButtonGroup17), ("breakFileWorkLabel" + num).constData());
      (*workLines[n])->setMinimumWidth(widestWork);
      breakFileWorkLabels[n] = *workLines[n];
      // A row of its own, so that the work line does not widen the columns of the edits above.
      auto* row = new QHBoxLayout;
      row->addWidget(*messages[n], 1);
      row->addWidget(*workLines[n]);
      b->addLayout(row, 2 * n + 1, 0, 1, 8);
    }
    b->setColumnStretch(7, 1);
    breakPointRadioButton1->setChecked(true);
    g->addWidget(ButtonGroup17, 0, 0, 1, 4);
    breakCurveButton = toolButton(tab_7, "breakCurveButton", "Curve Break");
    breakRecordButton = toolButton(tab_7, "breakRecordButton", "Record");
    breakMoveButton = toolButton(tab_7, "breakMoveButton", "move Break");
    breakLocalButton = toolButton(tab_7, "breakLocalButton", "local to");
    // Two by two, so that the tab fits beside the program and the button column on a
    // 1024-pixel screen.
    g->addWidget(breakCurveButton, 1, 0, 1, 2);
    g->addWidget(breakRecordButton, 1, 2, 1, 2);
    g->addWidget(breakMoveButton, 2, 0, 1, 2);
    g->addWidget(breakLocalButton, 2, 2, 1, 2);
    g->setRowStretch(3, 1);
  }
  tabWidget4->addTab(tab_7, formText("Curve Break Point"));

  // -- "high level func"
  tab_8 = named(new QWidget(tabWidget4), "tab_8");
  {
    auto* g = grid(tab_8);
    rectMillerCheckBox = check(tab_8, "rectMillerCheckBox", "rect miller");
    circularMillerCheckBox = check(tab_8, "circularMillerCheckBox", "circular miller");
    holeCheckBox = check(tab_8, "holeCheckBox", "hole");
    g->addWidget(rectMillerCheckBox, 0, 0);
    g->addWidget(circularMillerCheckBox, 0, 1);
    g->addWidget(holeCheckBox, 0, 2);

    rectMillerPlane = group(tab_8, "rectMillerPlane", "rect miller");
    {
      auto* l = grid(rectMillerPlane);
      rectMillerVerticalRadioButton =
          radio(rectMillerPlane, "rectMillerVerticalRadioButton", "vertical miller");
      rectMillerHorizontalRadioButton =
          radio(rectMillerPlane, "rectMillerHorizontalRadioButton", "horizontal miller");
      l->addWidget(rectMillerVerticalRadioButton, 0, 0, 1, 2);
      l->addWidget(rectMillerHorizontalRadioButton, 1, 0, 1, 2);
      addEditRows(rectMillerPlane, l, 2,
              {{"width:", &rectMillerWidthEdit, "rectMillerWidthEdit", nullptr, "100.0"},
               {"height:", &rectMillerHeightEdit, "rectMillerHeightEdit", nullptr, ""},
               {"cutter space:", &rectMillerSpaceEdit, "rectMillerSpaceEdit", nullptr, "2.0"},
               {"cutter diameter:", &rectMillerDiameterEdit, "rectMillerDiameterEdit", nullptr, "3.175"},
               {"curve depth:", &rectMillerDepthEdit, "rectMillerDepthEdit", nullptr, "0.1"}});
      l->setRowStretch(7, 1);
    }
    circularMillerPlane = frame(tab_8, "circularMillerPlane");
    circularMillerPlane->setFrameShape(QFrame::StyledPanel);
    {
      auto* l = grid(circularMillerPlane);
      addEditRows(circularMillerPlane, l, 0,
              {{"circular radius:", &circularMillerRadiusEdit, "circularMillerRadiusEdit", nullptr, "10.0"},
               {"cutter space:", &circularMillerSpaceEdit, "circularMillerSpaceEdit", nullptr, "2.0"},
               {"cutter diameter:", &circularMillerDiameterEdit, "circularMillerDiameterEdit", nullptr,
                "3.175"},
               {"curve depth:", &circularMillerDepthEdit, "circularMillerDepthEdit", nullptr, "0.1"}});
      l->setRowStretch(4, 1);
    }
    holePlane = frame(tab_8, "holePlane");
    holePlane->setFrameShape(QFrame::StyledPanel);
    {
      auto* l = grid(holePlane);
      addEditRows(holePlane, l, 0,
              {{"hole depth:", &holeDepthEdit, "holeDepthEdit", nullptr, "8.0"},
               {"cutter diameter:", &holeCutterDiameterEdit, "holeCutterDiameterEdit", nullptr, ""},
               {"cutter space:", &holeCutterSpaceEdit, "holeCutterSpaceEdit", nullptr, ""},
               {"hole diameter:", &holeDiameterEdit, "holeDiameterEdit", nullptr, ""},
               {"per depth:", &holePerDepthEdit, "holePerDepthEdit", nullptr, "0.3"}});
      l->setRowStretch(5, 1);
    }
    // One panel shows at a time, all in the same place below the boxes; each keeps its space
    // while hidden, so choosing another job moves neither the boxes nor the launch row.
    const QList<QWidget*> planes = {rectMillerPlane, circularMillerPlane, holePlane};
    for (QWidget* plane : planes) {
      QSizePolicy keep = plane->sizePolicy();
      keep.setRetainSizeWhenHidden(true);
      plane->setSizePolicy(keep);
      g->addWidget(plane, 1, 0, 1, 3, Qt::AlignLeft | Qt::AlignTop);
    }
    highLevelFuncLaunchingButton = toolButton(tab_8, "highLevelFuncLaunchingButton", "launching");
    loadStyleCheckBox = check(tab_8, "loadStyleCheckBox", "only read");
    loadSysLibButton = toolButton(tab_8, "loadSysLibButton", "loadsyslib");
    g->addWidget(highLevelFuncLaunchingButton, 2, 0);
    g->addWidget(loadStyleCheckBox, 2, 1);
    g->addWidget(loadSysLibButton, 2, 2);
    g->setRowStretch(3, 1);
  }
  tabWidget4->addTab(tab_8, formText("high level func"));
  return tabWidget4;
}

}  // namespace tarnex
