// Start-up of the operator program: the application object, the data directory, the
// translation catalogue, the one main window and the event loop. `tarnex` (the product) and
// `tarnex-sim` (the same window on the simulated machine) differ only in the options they pass.
//
// Threads: called once from `main` on the thread that becomes the GUI thread.
#pragma once

#include "core/data_dir.h"

#include <functional>
#include <string>

namespace tarnex {

struct StartupOptions {
  std::string dataDir = datadir::kProductRoot;  // root of the data directory
  std::string seedDir;               // folder of shipped data files to seed a new data directory from ("" = none)
  std::function<void()> beforeForm;  // runs after the application object exists, before TarnexForm is built
};

// Runs the program: returns the event loop's exit code.
int runTarnex(int argc, char** argv, const StartupOptions& options);

}  // namespace tarnex
