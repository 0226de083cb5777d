#include "app/tarnex_from_base.h"

#include "app/prompter.h"
#include "track/track_paint.h"

#ifdef TARNEX_HAVE_FILE_BROWSER
#include "files/file_browser.h"
#endif

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtGlobal>

namespace tarnex {

QString formText(const char* key) { return QCoreApplication::translate("TarnexForm", key); }

QString breakWorkLine(int system, const QString& x, const QString& y, const QString& z) {
  return formText("G%1 X%2 Y%3 Z%4").arg(54 + system).arg(x, y, z);
}

QString breakWorkTip(int system, const QString& x, const QString& y, const QString& z) {
  return formText("break point in work coordinates G%1: X %2, Y %3, Z %4 mm")
      .arg(54 + system).arg(x, y, z);
}

namespace {

template <class W>
W* named(W* w, const char* name) {
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

QFrame* frame(QWidget* parent, const char* name) {
  auto* f = named(new QFrame(parent), name);
  f->setFrameShape(QFrame::NoFrame);
  return f;
}

QGroupBox* group(QWidget* parent, const char* name, const char* title) {
  return named(new QGroupBox(formText(title), parent), name);
}

QToolButton* toolButton(QWidget* parent, const char* name, const char* text,
                        bool toggle = false) {
  auto* b = named(new QToolButton(parent), name);
  b->setText(formText(text));
  b->setCheckable(toggle);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // Buttons share their row evenly and are tall enough for a finger on the panel.
  b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  b->setMinimumHeight(30);
  return b;
}

// A button whose caption changes with the state it shows is as wide as its widest caption, so
// that a change of caption never moves its neighbours.
void reserveCaptions(QToolButton* b, std::initializer_list<const char*> keys) {
  const QString shown = b->text();
  int width = 0;
  for (const char* key : keys) {
    b->setText(formText(key));
    width = std::max(width, b->sizeHint().width());
  }
  b->setText(shown);
  b->setMinimumWidth(std::max(width, b->minimumWidth()));
}

QLineEdit* lineEdit(QWidget* parent, const char* name, const char* text = "") {
  auto* e = named(new QLineEdit(QString::fromLatin1(text), parent), name);
  e->setMinimumWidth(48);
  return e;
}

QRadioButton* radio(QWidget* parent, const char* name, const char* text) {
  return named(new QRadioButton(formText(text), parent), name);
}

QCheckBox* check(QWidget* parent, const char* name, const char* text) {
  return named(new QCheckBox(formText(text), parent), name);
}

QGridLayout* grid(QWidget* w, int margin = 4, int spacing = 4) {
  auto* g = new QGridLayout(w);
  g->setContentsMargins(margin, margin, margin, margin);
  g->setSpacing(spacing);
  return g;
}

QVBoxLayout* column(QWidget* w, int margin = 4, int spacing = 4) {
  auto* v = new QVBoxLayout(w);
  v->setContentsMargins(margin, margin, margin, margin);
  v->setSpacing(spacing);
  return v;
}

// A group of two exclusive radio buttons side by side.
QGroupBox* radioPair(QWidget* parent, const char* name, const char* title, QRadioButton** plus,
                     const char* plusName, QRadioButton** minus, const char* minusName,
                     const char* plusText = "positive", const char* minusText = "negative") {
  QGroupBox* g = group(parent, name, title);
  auto* l = new QHBoxLayout(g);
  l->setContentsMargins(4, 2, 4, 2);
  *plus = radio(g, plusName, plusText);
  *minus = radio(g, minusName, minusText);
  l->addWidget(*plus);
  l->addWidget(*minus);
  return g;
}

// A scroll area for a column that scrolls up and down only: at least as wide as its page plus
// the vertical bar (so the page never scrolls sideways and the bar never covers it), and as low
// as a few rows.
class ColumnScrollArea final : public QScrollArea {
 public:
  using QScrollArea::QScrollArea;
  QSize minimumSizeHint() const override {
    const int page = widget() ? widget()->minimumSizeHint().width() : 0;
    return {page + verticalScrollBar()->sizeHint().width() + 2 * frameWidth(), 120};
  }
  QSize sizeHint() const override {
    const QSize page = widget() ? widget()->sizeHint() : QSize();
    return {minimumSizeHint().width(), page.height() + 2 * frameWidth()};
  }
};

#ifdef TARNEX_HAVE_FILE_BROWSER
// The file browser's boxes go through the window's prompter like every other box.
class BrowserPrompter final : public files::FilePrompter {
 public:
  void warning(QWidget* parent, const QString& title, const QString& text,
               const QString& button) override {
    prompter().warn(parent, title, text, button);
  }
  int question(QWidget* parent, const QString& title, const QString& text,
               const QStringList& buttons) override {
    return prompter().ask(parent, title, text, buttons);
  }
};

BrowserPrompter& browserPrompter() {
  static BrowserPrompter p;
  return p;
}
#endif

// The small pictures of the file bar and the track view buttons, drawn at 18 x 18 so that no
// image files have to travel with the program.
enum class Picture { Open, Save, Preview, Download, Settings, Fit, Zoom, Draw, Locate };

QIcon picture(Picture which) {
  QPixmap pm(18, 18);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink(40, 60, 90), accent(220, 140, 30), paper(250, 250, 245);
  p.setPen(QPen(ink, 1.2));
  switch (which) {
    case Picture::Open:  // a folder
      p.setBrush(accent);
      p.drawRect(QRectF(1.5, 5.5, 15, 10));
      p.drawRect(QRectF(1.5, 3.5, 6, 2));
      break;
    case Picture::Save:  // a disk
      p.setBrush(ink);
      p.drawRect(QRectF(2.5, 2.5, 13, 13));
      p.setBrush(paper);
      p.drawRect(QRectF(5.5, 2.5, 7, 5));
      p.drawRect(QRectF(4.5, 10.5, 9, 5));
      break;
    case Picture::Preview:  // an eye
      p.setBrush(paper);
      p.drawEllipse(QRectF(1.5, 5, 15, 8));
      p.setBrush(ink);
      p.drawEllipse(QRectF(6.5, 6.5, 5, 5));
      break;
    case Picture::Download: {  // an arrow into the machine
      p.setBrush(accent);
      QPainterPath arrow;
      arrow.moveTo(7, 1.5);
      arrow.lineTo(11, 1.5);
      arrow.lineTo(11, 8);
      arrow.lineTo(14.5, 8);
      arrow.lineTo(9, 13.5);
      arrow.lineTo(3.5, 8);
      arrow.lineTo(7, 8);
      arrow.closeSubpath();
      p.drawPath(arrow);
      p.drawLine(QPointF(2, 16), QPointF(16, 16));
      break;
    }
    case Picture::Settings:  // a gear
      p.setBrush(ink);
      for (int i = 0; i < 8; ++i) {
        p.save();
        p.translate(9, 9);
        p.rotate(45.0 * i);
        p.drawRect(QRectF(-1.2, -8, 2.4, 4));
        p.restore();
      }
      p.drawEllipse(QRectF(3.5, 3.5, 11, 11));
      p.setBrush(paper);
      p.drawEllipse(QRectF(6.5, 6.5, 5, 5));
      break;
    case Picture::Fit:  // a frame with corners
      p.drawRect(QRectF(4.5, 4.5, 9, 9));
      p.setPen(QPen(accent, 2));
      for (QPointF c : {QPointF(1.5, 1.5), QPointF(16.5, 1.5), QPointF(1.5, 16.5), QPointF(16.5, 16.5)}) {
        const double dx = c.x() < 9 ? 4 : -4, dy = c.y() < 9 ? 4 : -4;
        p.drawLine(c, c + QPointF(dx, 0));
        p.drawLine(c, c + QPointF(0, dy));
      }
      break;
    case Picture::Zoom:  // a magnifier with a plus
      p.setBrush(paper);
      p.drawEllipse(QRectF(1.5, 1.5, 11, 11));
      p.drawLine(QPointF(4.5, 7), QPointF(9.5, 7));
      p.drawLine(QPointF(7, 4.5), QPointF(7, 9.5));
      p.setPen(QPen(ink, 2.5));
      p.drawLine(QPointF(11, 11), QPointF(16.5, 16.5));
      break;
    case Picture::Draw:  // a tool path on X-Y axes
      p.drawLine(QPointF(2, 16), QPointF(16, 16));
      p.drawLine(QPointF(2, 16), QPointF(2, 2));
      p.setPen(QPen(accent, 1.6));
      p.drawPolyline(QPolygonF({QPointF(4, 13), QPointF(7, 6), QPointF(11, 11), QPointF(15, 3)}));
      break;
    case Picture::Locate:  // an arrow pointing at a line of text
      p.setPen(QPen(ink, 1.5));
      for (double y : {4.0, 9.0, 14.0}) p.drawLine(QPointF(8, y), QPointF(17, y));
      p.setBrush(accent);
      p.setPen(Qt::NoPen);
      p.drawPolygon(QPolygonF({QPointF(1, 5.5), QPointF(6, 9), QPointF(1, 12.5)}));
      break;
  }
  return QIcon(pm);
}

void setPicture(QToolButton* b, Picture which) {
  b->setIcon(picture(which));
  b->setIconSize(QSize(18, 18));
  b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

}  // namespace

QLabel* TarnexFromBase::label(QWidget* parent, const char* text) {
  auto* l = new QLabel(formText(text), parent);
  l->setObjectName(QString("textLabel%1").arg(++labelCount_));
  return l;
}

int TarnexFromBase::addEditRows(QWidget* parent, QGridLayout* g, int firstRow,
                                std::initializer_list<EditRow> rows) {
  int r = firstRow;
  for (const EditRow& row : rows) {
    g->addWidget(label(parent, row.text), r, 0);
    *row.edit = lineEdit(parent, row.name, row.initial);
    g->addWidget(*row.edit, r, 1);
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

  gCodeMsgLabel = named(new QLabel(this), "gCodeMsgLabel");
  gCodeMsgLabel->setFrameShape(QFrame::StyledPanel);
  gCodeMsgLabel->setMinimumHeight(22);
  gCodeMsgLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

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

TarnexFromBase::~TarnexFromBase() = default;

void TarnexFromBase::addMachinePanel(QWidget* panel) {
  panel->setParent(this);
  windowGrid_->addWidget(panel, 2, 0, 1, 2);
  panel->show();
}

// ---------------------------------------------------------------------------------------------
// 1. File bar

void TarnexFromBase::buildFileBar() {
  gFileFrame = frame(this, "gFileFrame");
  auto* outer = new QHBoxLayout(gFileFrame);
  outer->setContentsMargins(0, 0, 0, 0);
  Frame53 = frame(gFileFrame, "Frame53");
  outer->addWidget(Frame53);
  outer->addStretch(1);
  auto* l = new QHBoxLayout(Frame53);
  l->setContentsMargins(0, 0, 0, 0);
  openButton = toolButton(Frame53, "openButton", "open...");
  saveButton = toolButton(Frame53, "saveButton", "save");
  previewButton = toolButton(Frame53, "previewButton", "preview");
  settingButton = toolButton(Frame53, "settingButton", "downloadsetting");
  showSettingButton = toolButton(Frame53, "showSettingButton", "setting", true);
  setPicture(openButton, Picture::Open);
  setPicture(saveButton, Picture::Save);
  setPicture(previewButton, Picture::Preview);
  setPicture(settingButton, Picture::Download);
  setPicture(showSettingButton, Picture::Settings);
  for (QToolButton* b : {openButton, saveButton, previewButton, settingButton, showSettingButton}) {
    b->setMinimumWidth(110);
    l->addWidget(b);
  }
}

// ---------------------------------------------------------------------------------------------
// 2. Settings panel

QWidget* TarnexFromBase::buildSettingsPanel() {
  Frame11 = frame(this, "Frame11");
  auto* outer = column(Frame11, 0, 0);

  editParameFrame = frame(Frame11, "editParameFrame");
  udTableFrame = frame(Frame11, "udTableFrame");
  outer->addWidget(editParameFrame);
  outer->addWidget(udTableFrame);
  column(editParameFrame, 0, 0);

  // The settings are taller than any panel screen: they scroll inside their column.
  auto* scroll = named(new QScrollArea(editParameFrame), "settingsScrollArea");
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setFrameShape(QFrame::NoFrame);
  editParameFrame->layout()->addWidget(scroll);
  auto* page = named(new QWidget(scroll), "settingsPage");
  auto* pageLayout = column(page, 2, 6);

  // -- "system signal setting"
  GroupBox35 = group(page, "GroupBox35", "system signal setting");
  auto* g35 = grid(GroupBox35);
  graCmdValidCheckBox = check(GroupBox35, "graCmdValidCheckBox", "Gra Valid");
  g35->addWidget(graCmdValidCheckBox, 0, 0, 1, 2);
  GroupBox34 = group(GroupBox35, "GroupBox34", "Gra Setting");
  {
    auto* g = grid(GroupBox34);
    const int r = addEditRows(GroupBox34, g, 0, {
        {"Gra height:", &graHeightEdit, "graHeightEdit", "mm"},
        {"Gra x Position:", &graXPositionEdit, "graXPositionEdit", "mm"},
        {"Gra y Position:", &graYPositionEdit, "graYPositionEdit", "mm"},
        {"Gra Z UP:", &graZUpEdit, "graZUpEdit", "mm"},
        {"Gra Speed:", &graSpeedEdit, "graSpeedEdit", "mm/min"},
    });
    floatGraCheckBox = check(GroupBox34, "floatGraCheckBox", "float Gra");
    g->addWidget(floatGraCheckBox, r, 0, 1, 3);
  }
  g35->addWidget(GroupBox34, 1, 0, 1, 2);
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
  struct Axis {
    QWidget** page;
    const char* pageName;
    const char* title;
    char letter;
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
  static const char* const kAxisEditSuffix[7] = {"StepPulseEdit", "MvEdit", "HandHiSpeedEdit",
                                                 "HandLoSpeedEdit", "ZeroSpeedEdit", "AccEdit",
                                                 "TvEdit"};
  for (const Axis& a : axes) {
    QWidget* p = named(new QWidget(TabWidget2), a.pageName);
    *a.page = p;
    auto* g = grid(p);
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
    g->addWidget(*a.moterGroup, 7, 0, 1, 3);
    g->addWidget(*a.zeroGroup, 8, 0, 1, 3);
    *a.share = check(p, QByteArray("share").append(char(a.letter - 32)).append("udlistCheckBox")
                            .constData(),
                     a.shareText);
    g->addWidget(*a.share, 9, 0, 1, 3);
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
    productComboBox->addItem(formText("select curve produce"));
    for (const char* model : {"Engraver 3030 (300 x 300 mm)", "Engraver 3040 (300 x 400 mm)",
                              "Engraver 4060 (400 x 600 mm)", "Engraver 6090 (600 x 900 mm)",
                              "Engraver 1212 (1200 x 1200 mm)", "Engraver 1325 (1300 x 2500 mm)"}) {
      productComboBox->addItem(formText(model));
    }
    l->addWidget(productComboBox, 1);
  }
  pageLayout->addWidget(Frame46);
  pageLayout->addStretch(1);

  scroll->setWidget(page);
  // Wide enough for the page without a horizontal scroll bar.
  scroll->setMinimumWidth(page->sizeHint().width() + 20);
  return Frame11;
}

// ---------------------------------------------------------------------------------------------
// 3. Process panel

QWidget* TarnexFromBase::buildProcessPanel() {
  mainFrame = frame(this, "mainFrame");
  auto* outer = column(mainFrame, 0, 6);
  processScrollArea = named(new ColumnScrollArea(mainFrame), "processScrollArea");
  processScrollArea->setFrameShape(QFrame::NoFrame);
  processScrollArea->setWidgetResizable(true);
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
    QToolButton* order[] = {mainAxisStopButton, mainAxisZButton, mainAxisFButton, floodButton,
                            limitValidButton,   lockMachButton,  lockZAxisButton, toKnifeButton};
    // Two columns: four across made the button column too wide for a 1024-pixel screen.
    for (int i = 0; i < 8; ++i) g->addWidget(order[i], i / 2, i % 2);
  }
  v->addWidget(Frame90);

  GroupBox16 = group(processFrame, "GroupBox16", "hand ctrl panle:");
  {
    auto* g = grid(GroupBox16);
    lowButton = toolButton(GroupBox16, "lowButton", "Low", true);
    highButton = toolButton(GroupBox16, "highButton", "High", true);
    mvButton1 = toolButton(GroupBox16, "mvButton1", "0.02", true);
    mvButton2 = toolButton(GroupBox16, "mvButton2", "0.1", true);
    mvButton3 = toolButton(GroupBox16, "mvButton3", "1", true);
    hdButton = toolButton(GroupBox16, "hdButton", "hd", true);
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
      b->setMinimumHeight(36);
    }
    g->addWidget(yzMoveButton, 0, 1);
    g->addWidget(xfMoveButton, 1, 0);
    g->addWidget(xzMoveButton, 1, 2);
    g->addWidget(yfMoveButton, 2, 1);
    g->addWidget(zzMoveButton, 0, 3);
    g->addWidget(zfMoveButton, 2, 3);
    g->setColumnMinimumWidth(3, 60);
  }
  v->addWidget(handCtrlFrame);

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
  v->addStretch(1);
  processScrollArea->setWidget(processFrame);
  outer->addWidget(processScrollArea, 1);

  // The overrides and the run buttons: always on screen, under the scrolling part.
  Frame91 = frame(mainFrame, "Frame91");
  {
    auto* g = grid(Frame91, 0);
    g->addWidget(label(Frame91, "G1 speed adjust:"), 0, 0);
    g1AdjustSpeedSlider = named(new QSlider(Qt::Horizontal, Frame91), "g1AdjustSpeedSlider");
    g1AdjustSpeedSlider->setRange(1, 15);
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
    gCodeLineEdit = lineEdit(GroupBox15, "gCodeLineEdit");
    for (QToolButton* b : {curveButton, pauseButton, suddenlyStopButton}) b->setMinimumHeight(40);
    reserveCaptions(pauseButton, {"Pause", "pause", "resume"});
    g->addWidget(curveButton, 0, 0);
    g->addWidget(pauseButton, 0, 1);
    g->addWidget(suddenlyStopButton, 0, 2);
    g->addWidget(singleBlkCheckBox, 1, 0);
    g->addWidget(nullRunCheckBox, 1, 1);
    g->addWidget(rewindButton, 1, 2);
    auto* line = new QHBoxLayout;
    line->addWidget(label(GroupBox15, "line:"));
    line->addWidget(gCodeLineEdit, 1);
    g->addLayout(line, 2, 0, 1, 3);
  }
  outer->addWidget(GroupBox15);
  return mainFrame;
}

// ---------------------------------------------------------------------------------------------
// 4. Tab widget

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

// ---------------------------------------------------------------------------------------------
// 5. Program panel

QWidget* TarnexFromBase::buildProgramPanel() {
  gFileChildFrame = frame(this, "gFileChildFrame");
  auto* v = column(gFileChildFrame, 0, 4);

  {
    auto* row = new QHBoxLayout;
    fileNameLabel = named(new QLabel(gFileChildFrame), "fileNameLabel");
    // The label holds the full path of the program; a long path must not widen the panel.
    fileNameLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    fileNameLabel->setFrameShape(QFrame::StyledPanel);
    fileNameLabel->setMinimumHeight(26);
    ShowParseListButton =
        toolButton(gFileChildFrame, "ShowParseListButton", "parse list", true);
    ShowParseListButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(fileNameLabel, 1);
    row->addWidget(ShowParseListButton);
    v->addLayout(row);
  }

  fileMessageFrame = frame(gFileChildFrame, "fileMessageFrame");
  {
    auto* f = column(fileMessageFrame, 0, 0);
    GroupBox147 = group(fileMessageFrame, "GroupBox147", "curveFileMessage");
    f->addWidget(GroupBox147);
    auto* g = grid(GroupBox147, 4, 3);
    struct Cell {
      const char* text;
      QLineEdit** edit;
      const char* name;
    } cells[] = {
        {"File x+:", &filexzEdit, "filexzEdit"}, {"File x-:", &filexfEdit, "filexfEdit"},
        {"File y+:", &fileyzEdit, "fileyzEdit"}, {"File y-:", &fileyfEdit, "fileyfEdit"},
        {"File z+:", &filezzEdit, "filezzEdit"}, {"File z-:", &filezfEdit, "filezfEdit"},
    };
    for (int i = 0; i < 6; ++i) {
      g->addWidget(label(GroupBox147, cells[i].text), i / 2, (i % 2) * 2);
      *cells[i].edit = lineEdit(GroupBox147, cells[i].name);
      g->addWidget(*cells[i].edit, i / 2, (i % 2) * 2 + 1);
    }
    g->addWidget(label(GroupBox147, "curve Time:"), 3, 0);
    curveTimeEdit = lineEdit(GroupBox147, "curveTimeEdit");
    g->addWidget(curveTimeEdit, 3, 1, 1, 3);
    g->addWidget(label(GroupBox147, "daxis :"), 4, 0);
    dxyAxisEdit = lineEdit(GroupBox147, "dxyAxisEdit", "1.0");
    g->addWidget(dxyAxisEdit, 4, 1);
    g->addWidget(label(GroupBox147, "(Z)"), 4, 2);
    dzAxisEdit = lineEdit(GroupBox147, "dzAxisEdit", "0.0");
    g->addWidget(dzAxisEdit, 4, 3);
  }
  v->addWidget(fileMessageFrame);

  parseResultList = named(new QListWidget(gFileChildFrame), "parseResultList");
  parseResultList->setMinimumHeight(70);
  // Error rows lead with the program's full path; wrapped, the message stays readable in the
  // narrow column without scrolling sideways. Rows are laid out again when the width changes.
  parseResultList->setWordWrap(true);
  parseResultList->setResizeMode(QListView::Adjust);
  parseResultList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  v->addWidget(parseResultList, 1);

  gFileEditFrame = frame(gFileChildFrame, "gFileEditFrame");
  {
    auto* g = grid(gFileEditFrame, 0);
    g->addWidget(label(gFileEditFrame, "G Code Sel"), 0, 0);
    gCodeIndexList = named(new QListWidget(gFileEditFrame), "gCodeIndexList");
    gCodeIndexList->setMaximumHeight(72);
    g->addWidget(gCodeIndexList, 0, 1, 2, 1);
    gCodeLocalButton = toolButton(gFileEditFrame, "gCodeLocalButton", "gCode local");
    gCodeLocalButton->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setPicture(gCodeLocalButton, Picture::Locate);
    g->addWidget(gCodeLocalButton, 1, 0);
    gCodeEdit = named(new QPlainTextEdit(gFileEditFrame), "gCodeEdit");
    gCodeEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    g->addWidget(gCodeEdit, 2, 0, 1, 2);
    g->setRowStretch(2, 1);
    g->setColumnStretch(1, 1);
  }
  v->addWidget(gFileEditFrame, 3);

#ifdef TARNEX_HAVE_FILE_BROWSER
  fileBrowser = new files::FileBrowser(QDir::currentPath(), gFileChildFrame);
  fileBrowser->setWindowFlags(Qt::Widget);
  fileBrowser->setPrompter(&browserPrompter());
#else
  fileBrowser = new QWidget(gFileChildFrame);
#endif
  fileBrowser->setObjectName("fileBrowser");
  v->addWidget(fileBrowser, 3);
  return gFileChildFrame;
}

// ---------------------------------------------------------------------------------------------
// Connections

void TarnexFromBase::connectControls() {
  using B = QAbstractButton;
  using F = TarnexFromBase;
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

  connect(fullShowButton, &B::clicked, trackPaintWidget, &TrackPaint::FullShowNcTrack);
  connect(scaleShowButton, &B::clicked, trackPaintWidget, &TrackPaint::ScaleShowNcTrack);

  const std::pair<B*, void (F::*)()> presses[] = {
      {xzMoveButton, &F::xHandUp_slot}, {xfMoveButton, &F::xHandDown_slot},
      {yzMoveButton, &F::yHandUp_slot}, {yfMoveButton, &F::yHandDown_slot},
      {zzMoveButton, &F::zHandUp_slot}, {zfMoveButton, &F::zHandDown_slot},
  };
  for (const auto& [button, slot] : presses) {
    connect(button, &B::pressed, this, slot);
    connect(button, &B::released, this, &F::releaseHand_slot);
  }

  connect(g1AdjustSpeedSlider, &QSlider::valueChanged, this, &F::modifyG1AdjustSpeed_slot);
  connect(g0AdjustSpeedSlider, &QSlider::valueChanged, this, &F::modifyG0AdjustSpeed_slot);
  connect(vSlider, &QSlider::valueChanged, trackPaintWidget, &TrackPaint::VScrollNcTrack);
  connect(hSlider, &QSlider::valueChanged, trackPaintWidget, &TrackPaint::HScrollNcTrack);
  connect(MDIEdit, &QLineEdit::returnPressed, this, &F::MDI_slot);
  connect(parseResultList, &QListWidget::itemDoubleClicked, this, &F::errlocal_slot);
  connect(trackPaintWidget, &TrackPaint::ResetNcTrackScroll, this, &F::resetNcTrackScroll_slot);
}

// ---------------------------------------------------------------------------------------------
// Placeholder slot bodies: each says which slot is not implemented and does nothing else.

#define TARNEX_BASE_SLOT(name) \
  void TarnexFromBase::name() { qWarning("TarnexFromBase::" #name "(): Not implemented yet!"); }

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
  qWarning("TarnexFromBase::resetNcTrackScroll_slot(int,int): Not implemented yet!");
}

}  // namespace tarnex
