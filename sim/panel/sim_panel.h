// The "Simulated machine" panel that tarnex-sim shows in the operator window: the tool's
// physical position and the counters, the status bits and controller registers, and the
// inputs a real machine would give - time scale, a limit switch, a power-off request (status
// bit 6), the hand wheel one detent at a time, the height of the tool-setting gauge.
//
// Threads: GUI thread only. It reads the machine through snapshots every 100 ms and never
// blocks on the simulation thread for longer than one snapshot.
//
// Units: positions and the gauge height in steps; periods in ticks of 25 MHz.
#pragma once

#include <QWidget>

#include <array>

class QLabel;
class QPushButton;
class QSpinBox;
class QTimer;

namespace tarnex::sim {

class SimMachine;

class SimPanel : public QWidget {
  Q_OBJECT

 public:
  explicit SimPanel(SimMachine& machine, QWidget* parent = nullptr);

  // Reads the machine once and shows it (also run by the refresh timer).
  void refresh();

 private:
  SimMachine& machine_;
  std::array<QLabel*, 4> toolLabels_{};
  std::array<QLabel*, 4> counterLabels_{};
  std::array<QLabel*, 8> bitLabels_{};
  QLabel* statusLabel_ = nullptr;
  QLabel* registersLabel_ = nullptr;
  QSpinBox* timeScaleSpinBox_ = nullptr;
  QPushButton* powerOffButton_ = nullptr;
  QSpinBox* gaugeSpinBox_ = nullptr;
  QLabel* handWheelLabel_ = nullptr;
  QTimer* refreshTimer_ = nullptr;
};

}  // namespace tarnex::sim
