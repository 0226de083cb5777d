// tarnex-sim: the operator program on the simulated machine. The data directory is a folder
// named tarnex in the user's data location, seeded on first start from the data files beside
// the program; the "Simulated machine" window stands beside the operator window.
#include "app/startup.h"
#include "device/device_backend.h"
#include "sim/panel/sim_panel.h"
#include "sim/sim_machine.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>

#include <filesystem>
#include <system_error>

namespace {

std::string executableDir(const char* argv0) {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) exe = std::filesystem::absolute(argv0, ec);
  return exe.parent_path().string();
}

}  // namespace

int main(int argc, char** argv) {
  // Outlives the window, whose destructor still closes the device through it.
  tarnex::sim::SimMachine machine;

  tarnex::StartupOptions options;
  options.dataDir =
      QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString() +
      "/tarnex/";
  options.seedDir = executableDir(argc > 0 ? argv[0] : "") + "/../share/tarnex/";
  options.beforeForm = [&machine] {
    tarnex::setDeviceBackend(&machine);
    machine.startRealTime(1);
    auto* panel = new tarnex::sim::SimPanel(machine);
    panel->setWindowFlag(Qt::WindowStaysOnTopHint);
    panel->adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      const QRect area = screen->availableGeometry();
      panel->move(area.right() - panel->frameGeometry().width(), area.top());
    }
    panel->show();
    // Once the main window is up (the loop runs), the panel comes to the front beside it.
    QTimer::singleShot(0, panel, [panel] {
      panel->raise();
      panel->activateWindow();
    });
    // The panel goes before the application object does.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [panel] { delete panel; });
  };
  const int result = tarnex::runTarnex(argc, argv, options);
  machine.stopRealTime();
  tarnex::setDeviceBackend(nullptr);
  return result;
}
