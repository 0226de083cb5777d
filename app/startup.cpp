#include "app/startup.h"

#include "app/stop_signals.h"
#include "app/tarnex_form.h"
#include "app/window_host.h"
#include "core/data_dir.h"
#include "core/version.h"

#include <QApplication>
#include <QString>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace tarnex {

std::string shippedDataDir() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return (exe.parent_path() / ".." / "share" / "tarnex").string() + "/";
}

int runTarnex(int argc, char** argv, const StartupOptions& options) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s %s\n", options.programName, kVersion);
    return 0;
  }

  // QApplication keeps a reference to argc: it lives in this frame for the whole loop.
  QApplication app(argc, argv);

  // After the application object: a platform plugin may install handlers of its own that end
  // the program without closing the window.
  TarnexForm* form = nullptr;  // set once the window is built
  bool closed = false;
  StopSignals stopSignals([&form, &closed] {
    if (!form) {
      // Still building the window, inside a start-up box's own event loop (a missing controller,
      // the position question): nothing of this session has been saved or changed yet, and
      // answering the box for the operator could overwrite the position file kept from the last
      // session. End at once and touch nothing.
      std::fflush(nullptr);
      std::_Exit(0);
    }
    if (!closed) form->close();  // writes the position file
    closed = true;
    QCoreApplication::exit(0);  // every event loop, a box's as well
  });

  datadir::setRoot(options.dataDir);
  if (!options.seedDir.empty()) {
    std::string error;
    if (!datadir::seedFrom(options.seedDir, &error)) {
      std::fprintf(stderr, "data directory %s not seeded: %s\n", datadir::root().c_str(),
                   error.c_str());
    }
  }

  // A missing catalogue leaves the texts untranslated, without a message.
  QTranslator translator;
  if (translator.load(QString::fromStdString(datadir::translationFile()), ".")) {
    app.installTranslator(&translator);
  }

  WindowHost windowHost;
  setHost(&windowHost);

  if (options.beforeForm) options.beforeForm();

  // The constructor already opens the device, whose message needs the host; the result list
  // and the box parent follow as soon as the form exists.
  form = new TarnexForm();
  mainForm = form;
  windowHost.setResultList(form->parseResultList);
  windowHost.setDialogParent(form);
  if (options.withForm) options.withForm(*form);
  form->showOnWholeScreen();

  int result = 0;
  if (!stopSignals.requested()) result = app.exec();

  mainForm = nullptr;
  delete form;
  setHost(nullptr);
  return result;
}

}  // namespace tarnex
