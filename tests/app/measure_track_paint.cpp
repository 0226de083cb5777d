// How long the track paint of a program takes at speed 1 (no pacing), next to the preview of the
// same program, and how long the window's event loop is held up meanwhile. A 10 ms timer runs
// beside them; the longest gap between two of its ticks is the longest time the window could not
// react. The paint's own closing pause (2 s, so the last picture stays before the controls come
// back) is reported apart. Not a test: it prints figures.
//
//   measure_track_paint FILE [RUNS]
//
// The form runs offscreen at 1280 x 800 with a temporary data directory and no controller.
#include "app/prompter.h"
#include "app/tarnex_form.h"
#include "app/window_host.h"
#include "core/run_state.h"
#include "gcode/parse_runs.h"
#include "tests/app/qt_support.h"
#include "tests/support/temp_data_dir.h"
#include "track/paint_thread.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

struct Gaps {
  QElapsedTimer clock;
  qint64 last = 0;
  qint64 longest = 0;
  void reset() {
    last = clock.elapsed();
    longest = 0;
  }
  void tick() {
    const qint64 now = clock.elapsed();
    longest = std::max(longest, now - last);
    last = now;
  }
};

constexpr qint64 kClosingPauseMs = 2000;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [RUNS]\n", argv[0]);
    return 2;
  }
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  tarnex::test::qtApp();
  tarnex::test::TempDataDir data;
  tarnex::test::FakeDevice device;
  tarnex::ScriptedPrompter prompts;
  tarnex::setPrompter(&prompts);
  tarnex::gcode::dumpStoreAfterPreview = false;

  auto* form = new tarnex::TarnexForm();
  tarnex::WindowHost host;
  host.setResultList(form->parseResultList);
  tarnex::setHost(&host);
  form->resize(1280, 800);
  form->show();
  QApplication::processEvents();

  Gaps gaps;
  gaps.clock.start();
  QTimer ticker;
  ticker.setTimerType(Qt::PreciseTimer);
  QObject::connect(&ticker, &QTimer::timeout, [&gaps] { gaps.tick(); });
  ticker.start(10);
  auto waitWhile = [form](auto busy) {
    while (busy() || form->parseTimer->isActive() || form->programLoadPending()) {
      QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    QApplication::processEvents();
  };
  auto parsing = [] { return !tarnex::parseDone.load(); };
  auto painting = [] { return tarnex::paintingTrack.load(); };

  if (!form->loadProgram(QString::fromLocal8Bit(argv[1]))) {
    std::fprintf(stderr, "cannot load %s\n", argv[1]);
    return 1;
  }
  waitWhile(parsing);
  for (int run = 0; run < runs; ++run) {
    QElapsedTimer phase;
    gaps.reset();
    phase.start();
    form->preview_slot();
    waitWhile(parsing);
    const qint64 previewMs = phase.elapsed();
    const qint64 previewGap = gaps.longest;

    gaps.reset();
    phase.restart();
    form->paintNcTrack_slot();
    waitWhile(painting);
    const qint64 paintMs = phase.elapsed();
    const qint64 paintGap = gaps.longest;
    std::printf("run %d: preview %lld ms (gap %lld ms); paint %lld ms, without the closing pause %lld ms "
                "= %.2f x the preview (gap %lld ms)\n",
                run + 1, static_cast<long long>(previewMs), static_cast<long long>(previewGap),
                static_cast<long long>(paintMs), static_cast<long long>(paintMs - kClosingPauseMs),
                static_cast<double>(paintMs - kClosingPauseMs) / static_cast<double>(previewMs),
                static_cast<long long>(paintGap));
  }
  for (int i = 0; i < form->parseResultList->count(); ++i) {
    std::printf("  row %d: %s\n", i, qPrintable(form->parseResultList->item(i)->text()));
  }
  delete form;
  tarnex::setHost(nullptr);
  tarnex::setPrompter(nullptr);
  return 0;
}
