#include "app/startup.h"

#include "app/tarnex_form.h"
#include "app/window_host.h"
#include "core/data_dir.h"

#include <QApplication>
#include <QString>
#include <QTranslator>

#include <cstdio>

namespace tarnex {

int runTarnex(int argc, char** argv, const StartupOptions& options) {
  // QApplication keeps a reference to argc: it lives in this frame for the whole loop.
  QApplication app(argc, argv);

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
  auto* form = new TarnexForm();
  mainForm = form;
  windowHost.setResultList(form->parseResultList);
  windowHost.setDialogParent(form);
  form->showOnWholeScreen();

  const int result = app.exec();

  mainForm = nullptr;
  delete form;
  setHost(nullptr);
  return result;
}

}  // namespace tarnex
