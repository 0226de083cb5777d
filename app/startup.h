// Start-up of the operator program: the application object, the data directory, the
// translation catalogue, the one main window and the event loop. `tarnex` (the product) and
// `tarnex-sim` (the same window on the simulated machine) differ only in the options they pass.
//
// A stop request from the system (SIGTERM from the service manager at shutdown, SIGINT from a
// terminal, SIGHUP when the terminal goes) closes the window as the operator would, so the
// position file is written, and ends the program with status 0; a run or a jog under way is
// stopped first, and the window closes once the machine stands (at most 5 s later). One that comes while the window
// is still being built (a start-up box is open) ends the program at once with status 0, before
// anything is saved. A second request while the first is still being handled ends the program
// by the signal's default action.
//
// Threads: called once from `main` on the thread that becomes the GUI thread.
#pragma once

#include "core/data_dir.h"

#include <functional>
#include <string>

namespace tarnex {

class TarnexForm;

struct StartupOptions {
  const char* programName = "tarnex";  // for --version
  std::string dataDir = datadir::kProductRoot;  // root of the data directory
  std::string seedDir;               // folder of shipped data files to seed the data directory from ("" = none)
  std::function<void()> beforeForm;  // runs after the application object exists, before TarnexForm is built
  std::function<void(TarnexForm&)> withForm;  // runs once the window is built, before the event loop
};

// Runs the program: returns the event loop's exit code. With the one argument "--version" it
// prints "<programName> <version>" and returns 0 without opening a window.
int runTarnex(int argc, char** argv, const StartupOptions& options);

// The shipped data files beside the running program: "<folder of the executable>/../share/tarnex/"
// (so "/usr/share/tarnex/" for a program in "/usr/bin/", and the build tree's share folder for a
// program in its bin folder).
std::string shippedDataDir();

}  // namespace tarnex
