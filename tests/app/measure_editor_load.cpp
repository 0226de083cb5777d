// How long the window's event loop is held up while a long program is loaded into the editor,
// indexed and previewed. A 10 ms timer runs beside the load; the longest gap between two of its
// ticks is the longest time the window could not react. Not a test: it prints figures.
//
//   measure_editor_load FILE
//
// The form runs offscreen with a temporary data directory and no controller.
#include "app/prompter.h"
#include "app/tarnex_form.h"
#include "app/window_host.h"
#include "core/run_state.h"
#include "gcode/parse_runs.h"
#include "tests/app/qt_support.h"
#include "tests/support/temp_data_dir.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

struct Gaps {
  QElapsedTimer clock;
  qint64 last = 0;
  qint64 longest = 0;
  int late = 0;  // ticks more than 20 ms after the one before
  void reset() {
    last = clock.elapsed();
    longest = 0;
    late = 0;
  }
  void tick() {
    const qint64 now = clock.elapsed();
    const qint64 gap = now - last;
    if (gap > longest) longest = gap;
    if (gap > 20) ++late;
    last = now;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication& app = tarnex::test::qtApp();
  (void)app;
  tarnex::test::TempDataDir data;
  tarnex::test::FakeDevice device;
  tarnex::ScriptedPrompter prompts;
  tarnex::setPrompter(&prompts);
  tarnex::gcode::dumpStoreAfterPreview = false;

  auto* form = new tarnex::TarnexForm();
  tarnex::WindowHost host;
  host.setResultList(form->parseResultList);
  tarnex::setHost(&host);
  form->show();
  QApplication::processEvents();

  Gaps gaps;
  gaps.clock.start();
  QTimer ticker;
  ticker.setTimerType(Qt::PreciseTimer);
  QObject::connect(&ticker, &QTimer::timeout, [&gaps] { gaps.tick(); });
  ticker.start(10);

  auto waitIdle = [form] {
    while (form->parseTimer->isActive() || form->programLoadPending() || !tarnex::parseDone.load()) {
      QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
  };

  QElapsedTimer phase;
  // The call itself: reading the file and the first slice happen inside it.
  gaps.reset();
  phase.start();
  const bool loaded = form->loadProgram(QString::fromLocal8Bit(argv[1]));
  const qint64 callMs = phase.elapsed();
  waitIdle();
  const qint64 loadMs = phase.elapsed();
  const qint64 loadGap = std::max(gaps.longest, callMs);
  const int loadLate = gaps.late;

  gaps.reset();
  phase.restart();
  form->preview_slot();
  const qint64 previewCallMs = phase.elapsed();
  waitIdle();
  const qint64 previewMs = phase.elapsed();
  const qint64 previewGap = std::max(gaps.longest, previewCallMs);

  std::printf("loaded: %s, editor characters: %lld, big-size mode: %d\n", loaded ? "yes" : "no",
              static_cast<long long>(form->gCodeEdit->document()->characterCount()),
              int(form->bigSizeMode));
  std::printf("load + index: %lld ms in all, loadProgram call %lld ms, longest event-loop gap %lld ms, late ticks %d\n",
              static_cast<long long>(loadMs), static_cast<long long>(callMs),
              static_cast<long long>(loadGap), loadLate);
  std::printf("preview:      %lld ms in all, preview_slot call %lld ms, longest event-loop gap %lld ms, late ticks %d\n",
              static_cast<long long>(previewMs), static_cast<long long>(previewCallMs),
              static_cast<long long>(previewGap), gaps.late);
  for (int i = 0; i < form->parseResultList->count(); ++i) {
    std::printf("  row %d: %s\n", i, qPrintable(form->parseResultList->item(i)->text()));
  }
  delete form;
  tarnex::setHost(nullptr);
  tarnex::setPrompter(nullptr);
  return 0;
}
