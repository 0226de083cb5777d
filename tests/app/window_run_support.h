// Shared pieces of the window tests that run the window against the simulated machine: letting
// parse runs end as the event loop would, driving the window's two 40 ms timers against the
// machine's virtual clock, and reading the result list.
#pragma once

#include "app/tarnex_form.h"
#include "core/run_state.h"
#include "sim/sim_machine.h"

#include <QCoreApplication>
#include <QListWidget>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

namespace tarnex::test {

// Lets parse runs and the editor load end, as the event loop does (`form` may be null).
inline void settleParses(TarnexForm* form) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((form && (form->parseTimer->isActive() || form->programLoadPending())) || !parseDone.load()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "parse did not end";
    if (form && form->parseTimer->isActive()) form->parseTimer_slot();
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  QCoreApplication::processEvents();
}

// The window's run monitor and paint timer, one 40 ms tick of the machine's clock each round,
// until `done`; `each` (may be empty) sees the counters after every tick.
inline void runWindowTimers(TarnexForm& form, sim::SimMachine& machine, const std::function<bool()>& done,
                            const std::function<void(const std::array<std::int32_t, 4>&)>& each = {}) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the machine did not get there";
    machine.advance(sim::kTicksPerSecond / 25);
    form.displayCurveProcess_slot();
    form.paintTimer_slot();
    if (each) each(machine.snapshot().counters);
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// The rows of the result list, top first.
inline QStringList resultRows(const QListWidget* list) {
  QStringList r;
  for (int i = 0; i < list->count(); ++i) r << list->item(i)->text();
  return r;
}

}  // namespace tarnex::test
