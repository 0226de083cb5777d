#include "app/startup.h"

#include "app/stop_signals.h"
#include "app/tarnex_form.h"
#include "app/window_host.h"
#include "core/data_dir.h"
#include "core/run_state.h"
#include "core/version.h"
#include "device/motion_device.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <system_error>

namespace tarnex {
namespace {

// The longest wait for the machine to come to rest before the window closes all the same, and
// the interval of the look at the controller (the window's timer period).
constexpr int kStopWaitMs = 5000;
constexpr int kStopPollMs = 40;

// Ends the session the way an operator at the machine would: a run or a jog is stopped first
// (the Stop button), and the window closes once the controller reports no motion and the paint
// timer has read the counters at rest, so the position file holds where the machine really
// stands. Closed while the machine still moved, the file would record a position it then left.
// `closed` runs once the window is closed.
void stopMachineThenClose(TarnexForm* form, std::function<void()> closed) {
  auto moving = [] { return deviceFd.load() > 0 && (readStatus() & kStatusMovingMask) != 0; };
  auto close = [form, closed] {
    form->askBeforeClosing = false;  // nobody to answer: unsaved edits are kept aside
    form->close();              // writes the position file
    QCoreApplication::exit(0);  // every event loop, a box's as well
    closed();
  };
  if (!runActive.load() && !moving()) {
    close();
    return;
  }
  form->suddenlyStop_slot();
  auto* poll = new QTimer(form);
  auto* waited = new QElapsedTimer;
  waited->start();
  QObject::connect(poll, &QTimer::timeout, form, [=] {
    if ((moving() || runActive.load()) && waited->elapsed() < kStopWaitMs) return;
    poll->stop();
    delete waited;
    // Two paint-timer ticks (40 ms each) read the counters at rest.
    QTimer::singleShot(100, form, close);
  });
  poll->start(kStopPollMs);
}

}  // namespace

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
  bool stopping = false, closed = false;
  StopSignals stopSignals([&form, &stopping, &closed] {
    if (!form) {
      // Still building the window, inside a start-up box's own event loop (a missing controller,
      // the position question): nothing of this session has been saved or changed yet, and
      // answering the box for the operator could overwrite the position file kept from the last
      // session. End at once and touch nothing.
      std::fflush(nullptr);
      std::_Exit(0);
    }
    if (stopping) return;
    stopping = true;
    stopMachineThenClose(form, [&closed] { closed = true; });
  });

  datadir::setRoot(options.dataDir);
  // Saves that a kill or a power cut ended half-way leave their temporary files behind.
  datadir::removeStaleTemporaryFiles();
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

  // A stop requested before the loop runs and still waiting for the machine ends in the loop.
  const int result = closed ? 0 : app.exec();

  mainForm = nullptr;
  delete form;
  setHost(nullptr);
  return result;
}

}  // namespace tarnex
