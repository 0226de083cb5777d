// The texts of the status overlay on the track view: the axis positions in work or machine
// coordinates with their title, and, while a run owns the machine, the pulse frequency, the
// measured path speed and the run time. The widget draws them (track_paint.h); here they are
// plain values so that their formats are tested without a window.
//
// Threads: pure functions; the GUI thread's paint event calls them.
//
// Units: positions in steps (texts in mm), the step period in controller ticks (25 MHz; the
// frequency text is in kHz), speed mm/min, run time in milliseconds.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tarnex {

struct StatusValues {
  bool workCoordinates = true;  // else machine coordinates
  int workSystem = 0;           // 0..5 for G54..G59
  std::int32_t position[3] = {0, 0, 0};
  std::int32_t machineZero[3] = {0, 0, 0};
  std::int32_t workOffset[3] = {0, 0, 0};
  std::uint32_t stepPulse[3] = {400, 400, 400};
  bool runActive = false;
  std::int32_t stepPeriod = 0;
  std::int32_t measuredSpeed = 0;
  std::int64_t runMs = 0;
  // The job's remaining time (shown while a run is under way and has a plan).
  bool remainingShown = false;
  double remainingS = 0;
  double fractionDone = 0;   // 0..1
  std::string finishClock;   // hh:mm, the window's wall clock
};

struct StatusTexts {
  std::string title;     // "WORK(G54):" .. or "MACHINE:"
  bool negative[3] = {false, false, false};
  std::string value[3];  // magnitudes, "%8.3f" with the blanks as zeros
  bool runLines = false;  // the three lines below are shown
  std::string frequency;  // "frequency:%.3f(KHz)"
  std::string speed;      // "Speed:%d(mm/min)"
  std::string time;       // hh:mm:ss
  std::string remaining;  // "remaining %1  %2%  finish %3", empty when not shown
};

// Seconds as h:mm:ss (rounded up to the second, so that 0:00:00 means done).
std::string clockText(double seconds);
// The remaining-time line of the overlay and the status line, from the catalogue's text for
// "remaining %1  %2%  finish %3" (placeholders filled in, never a format).
std::string remainingText(const std::string& format, double remainingS, double fractionDone,
                          const std::string& finishClock);

// |v| as "%8.3f" with every blank turned into "0": 12.5 -> 0012.500; 12345 -> 12345.000.
std::string paddedMagnitude(float v);

// The catalogue's text for one of the overlay's keys ("WORK(G%d):", "MACHINE:",
// "frequency:%.3f(KHz)", "Speed:%d(mm/min)"); empty: the keys themselves.
using OverlayTranslator = std::function<std::string(const char* key)>;
// The overlay's texts. A translated text is never used as a printf format: its placeholder
// ("%d", "%.3f") is replaced by the value formatted here, so a catalogue text with other "%"
// sequences shows them as they are.
StatusTexts statusTexts(const StatusValues& v, const OverlayTranslator& tr = {});

}  // namespace tarnex
