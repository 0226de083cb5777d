/*
 * Shows the state of the simulated machine and passes the operator's inputs to it. The two
 * directions are separate: signals from the input widgets call setters of the machine at once,
 * while a timer calls refresh, which takes one snapshot under the machine's lock and rewrites the
 * labels from it, so the figures belong to the same moment. The constructor starts the timer last,
 * because refresh uses the widgets without null checks. The machine is held by reference and has
 * to outlive the panel. The power-off button works both ways, as an input that refresh also sets.
 */
#include "sim/panel/sim_panel.h"

#include "sim/sim_machine.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace tarnex::sim {
namespace {

constexpr const char* kAxisNames[4] = {"X", "Y", "Z", "A"};

struct Bit {
  std::uint16_t mask;
  const char* name;
  const char* objectName;
};
// The position in this table fixes the place in a grid of four columns: index 5, busy, lands in
// row 1, column 1. The masks are those that the machine's statusLocked sets; busy is lit by an
// open stream even when no record is pending.
constexpr Bit kBits[8] = {
    {0x0001, "limit +", "limitPlusBitLabel"},   {0x0002, "limit -", "limitMinusBitLabel"},
    {0x0004, "queued", "queuedBitLabel"},       {0x0008, "direct", "directBitLabel"},
    {0x0010, "seek failed", "seekFailedBitLabel"}, {0x0020, "busy", "busyBitLabel"},
    {0x0040, "power off", "shutdownBitLabel"},  {0x1000, "paused", "pausedBitLabel"},
};

// The label has no parent yet; the layout it is added to gives it one, so a caller has to add it
// or delete it.
QLabel* valueLabel(const QString& objectName) {
  auto* l = new QLabel(QStringLiteral("0"));
  l->setObjectName(objectName);
  l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  l->setMinimumWidth(90);
  return l;
}

}  // namespace

SimPanel::SimPanel(SimMachine& machine, QWidget* parent) : QWidget(parent), machine_(machine) {
  setObjectName(QStringLiteral("simPanel"));
  setWindowTitle(tr("Simulated machine"));
  // A strip of three groups side by side: the operator window shows it under its program and
  // track columns.
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);

  // Position: physical tool and counters.
  auto* posBox = new QGroupBox(tr("Position (steps)"));
  posBox->setObjectName(QStringLiteral("positionGroupBox"));
  auto* grid = new QGridLayout(posBox);
  grid->addWidget(new QLabel(tr("tool")), 0, 1, Qt::AlignRight);
  grid->addWidget(new QLabel(tr("counter")), 0, 2, Qt::AlignRight);
  for (int a = 0; a < 4; ++a) {
    const QString axis = QString::fromLatin1(kAxisNames[a]);
    grid->addWidget(new QLabel(axis), a + 1, 0);
    toolLabels_[a] = valueLabel(axis.toLower() + QStringLiteral("ToolLabel"));
    counterLabels_[a] = valueLabel(axis.toLower() + QStringLiteral("CounterLabel"));
    grid->addWidget(toolLabels_[a], a + 1, 1);
    grid->addWidget(counterLabels_[a], a + 1, 2);
  }
  layout->addWidget(posBox);

  // Status bits, lit while set.
  auto* statusBox = new QGroupBox(tr("Status"));
  statusBox->setObjectName(QStringLiteral("statusGroupBox"));
  auto* statusGrid = new QGridLayout(statusBox);
  for (int i = 0; i < 8; ++i) {
    auto* l = new QLabel(QString::fromLatin1(kBits[i].name));
    l->setObjectName(QString::fromLatin1(kBits[i].objectName));
    l->setAlignment(Qt::AlignCenter);
    l->setFrameShape(QFrame::StyledPanel);
    // Without this the label would not paint the Window colour that refresh uses to light it.
    l->setAutoFillBackground(true);
    bitLabels_[i] = l;
    statusGrid->addWidget(l, i / 4, i % 4);
  }
  statusLabel_ = new QLabel;
  statusLabel_->setObjectName(QStringLiteral("statusWordLabel"));
  statusGrid->addWidget(statusLabel_, 2, 0, 1, 4);
  registersLabel_ = new QLabel;
  registersLabel_->setObjectName(QStringLiteral("registersLabel"));
  registersLabel_->setWordWrap(true);
  statusGrid->addWidget(registersLabel_, 3, 0, 1, 4);
  layout->addWidget(statusBox);

  // Inputs.
  auto* inputBox = new QGroupBox(tr("Simulated machine"));
  inputBox->setObjectName(QStringLiteral("inputGroupBox"));
  auto* form = new QFormLayout(inputBox);
  form->setVerticalSpacing(2);

  timeScaleSpinBox_ = new QSpinBox;
  timeScaleSpinBox_->setObjectName(QStringLiteral("timeScaleSpinBox"));
  timeScaleSpinBox_->setRange(1, 100);
  timeScaleSpinBox_->setSuffix(QStringLiteral(" x"));
  // Set before the signal is connected, so showing the machine's present scale does not send it
  // back.
  timeScaleSpinBox_->setValue(machine_.snapshot().timeScale);
  connect(timeScaleSpinBox_, &QSpinBox::valueChanged, this,
          [this](int v) { machine_.setTimeScale(v); });
  form->addRow(tr("Time scale"), timeScaleSpinBox_);

  auto* limitRow = new QHBoxLayout;
  auto* limitMinus = new QPushButton(tr("Limit -"));
  limitMinus->setObjectName(QStringLiteral("limitMinusButton"));
  auto* limitPlus = new QPushButton(tr("Limit +"));
  limitPlus->setObjectName(QStringLiteral("limitPlusButton"));
  // Switches, not momentary buttons: one click holds the switch down, the next lets it go.
  limitMinus->setCheckable(true);
  limitPlus->setCheckable(true);
  // Pressing trips the limit, which stops all motion and clears the queue; letting go clears both
  // the held bit and the tripped one, so the lamp goes out.
  connect(limitMinus, &QPushButton::toggled, this,
          [this](bool held) { machine_.setLimitSwitch(false, held); });
  connect(limitPlus, &QPushButton::toggled, this,
          [this](bool held) { machine_.setLimitSwitch(true, held); });
  limitRow->addWidget(limitMinus);
  limitRow->addWidget(limitPlus);
  form->addRow(tr("Limit switch"), limitRow);

  powerOffButton_ = new QPushButton(tr("Power-off request"));
  powerOffButton_->setObjectName(QStringLiteral("powerOffButton"));
  powerOffButton_->setCheckable(true);
  connect(powerOffButton_, &QPushButton::toggled, this,
          [this](bool on) { machine_.setShutdownRequest(on); });
  form->addRow(tr("Power"), powerOffButton_);

  auto* wheelRow = new QHBoxLayout;
  auto* wheelMinus = new QPushButton(tr("-1"));
  wheelMinus->setObjectName(QStringLiteral("handWheelMinusButton"));
  auto* wheelPlus = new QPushButton(tr("+1"));
  wheelPlus->setObjectName(QStringLiteral("handWheelPlusButton"));
  // The machine ignores a detent while the wheel is switched off (bit 0 of its word) or while a
  // stream, a pending record or direct motion occupies it.
  connect(wheelMinus, &QPushButton::clicked, this, [this] { machine_.handWheelDetent(-1); });
  connect(wheelPlus, &QPushButton::clicked, this, [this] { machine_.handWheelDetent(1); });
  handWheelLabel_ = new QLabel;
  handWheelLabel_->setObjectName(QStringLiteral("handWheelLabel"));
  wheelRow->addWidget(wheelMinus);
  wheelRow->addWidget(wheelPlus);
  wheelRow->addWidget(handWheelLabel_);
  form->addRow(tr("Hand wheel"), wheelRow);

  gaugeSpinBox_ = new QSpinBox;
  gaugeSpinBox_->setObjectName(QStringLiteral("gaugeHeightSpinBox"));
  gaugeSpinBox_->setRange(-2'000'000'000, 2'000'000'000);
  gaugeSpinBox_->setSingleStep(100);
  gaugeSpinBox_->setSuffix(tr(" steps"));
  gaugeSpinBox_->setValue(static_cast<int>(machine_.snapshot().gaugeZSteps));
  // By default a spin box reports each change while typing, so entering 500 can send 5 and 50 to
  // the machine first.
  connect(gaugeSpinBox_, &QSpinBox::valueChanged, this,
          [this](int z) { machine_.setGaugeZ(z); });
  form->addRow(tr("Gauge at Z"), gaugeSpinBox_);
  layout->addWidget(inputBox);
  layout->addStretch(1);

  refreshTimer_ = new QTimer(this);
  refreshTimer_->setObjectName(QStringLiteral("refreshTimer"));
  connect(refreshTimer_, &QTimer::timeout, this, &SimPanel::refresh);
  refreshTimer_->start(100);
  // The first timeout comes only after 100 ms; this fills the labels before that.
  refresh();
}

void SimPanel::refresh() {
  const MachineSnapshot s = machine_.snapshot();
  for (int a = 0; a < 4; ++a) {
    toolLabels_[a]->setText(QString::number(s.toolSteps[a]));
    counterLabels_[a]->setText(QString::number(s.counters[a]));
  }
  for (int i = 0; i < 8; ++i) {
    QPalette p = bitLabels_[i]->palette();
    const bool on = (s.status & kBits[i].mask) != 0;
    p.setColor(QPalette::Window, on ? QColor(255, 200, 60) : palette().color(QPalette::Window));
    bitLabels_[i]->setPalette(p);
    bitLabels_[i]->setEnabled(on);
  }
  // The status is hexadecimal, padded to four digits: 0x24 appears as 0x0024. The queued figure
  // leaves out the record being run, which has left the queue, so it can read 0 while the queued
  // lamp is lit.
  statusLabel_->setText(tr("status 0x%1   period %2 ticks\ndone %3   queued %4")
                            .arg(s.status, 4, 16, QLatin1Char('0'))
                            .arg(s.stepPeriodTicks)
                            .arg(s.doneCount)
                            .arg(s.queuedRecords));
  // Overrides are held in tenths: 5 shows as 50% and makes the step period twice as long. The lock
  // figure is a decimal mask with bit 0 for X, so 5 means X and Z.
  registersLabel_->setText(tr("host %1   G1 %2%   G0 %3%   lock %4\ntable %5 words   probe %6")
                               .arg(s.hostState)
                               .arg(s.g1Override * 10)
                               .arg(s.g0Override * 10)
                               .arg(s.lockMask)
                               .arg(s.tableWords)
                               .arg(s.probePosition));
  QString wheel = tr("off");
  if (s.handWheelWord & 1) {
    wheel.clear();
    // Bits 1 to 3 select X, Y and Z: the word 7 is 1 + 2 + 4, the wheel on with X and Y, and gives
    // "XY".
    for (int a = 0; a < 3; ++a)
      if (s.handWheelWord & (2u << a)) wheel += QChar(u"XYZ"[a]);
    if (wheel.isEmpty()) wheel = tr("no axis");
    wheel += tr(", %1 steps").arg(s.handWheelRatio);
  }
  handWheelLabel_->setText(wheel);
  // Follows a request changed elsewhere. setChecked then emits toggled, which writes back the
  // value just read, so the state settles after one pass.
  if (powerOffButton_->isChecked() != s.shutdownRequest) {
    powerOffButton_->setChecked(s.shutdownRequest);
  }
}

}  // namespace tarnex::sim
