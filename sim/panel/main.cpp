// tarnex-sim: the operator program on the simulated machine. The data directory is a folder
// named tarnex in the user's data location, seeded at every start from the data files beside
// the program; the "Simulated machine" panel is part of the operator window, under its program
// and track columns, so that nothing covers a control on a small panel screen or a desktop.
#include "app/startup.h"
#include "app/tarnex_form.h"
#include "device/device_backend.h"
#include "sim/panel/sim_panel.h"
#include "sim/sim_machine.h"

#include <QStandardPaths>

int main(int argc, char** argv) {
  // Outlives the window, whose destructor still closes the device through it.
  tarnex::sim::SimMachine machine;

  tarnex::StartupOptions options;
  options.programName = "tarnex-sim";
  options.dataDir =
      QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString() +
      "/tarnex/";
  options.seedDir = tarnex::shippedDataDir();
  options.beforeForm = [&machine] {
    tarnex::setDeviceBackend(&machine);
    machine.startRealTime(1);
  };
  options.withForm = [&machine](tarnex::TarnexForm& form) {
    // The form owns the panel from here and deletes it before the machine goes.
    form.addMachinePanel(new tarnex::sim::SimPanel(machine));
  };
  const int result = tarnex::runTarnex(argc, argv, options);
  machine.stopRealTime();
  tarnex::setDeviceBackend(nullptr);
  return result;
}
