/*
 * Turns one snapshot of controller values into the finished strings of the overlay. Step counts
 * become millimetres, with the sign split from the magnitude, and the run lines are filled in only
 * while a run is active. Numbers are formatted first and then put into the translated text by
 * plain replacement. Nothing is kept between calls.
 */
#include "track/status_texts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tarnex {

std::string paddedMagnitude(float v) {
  // The largest float has 39 digits before the point, so with three decimals it still fits.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%8.3f", static_cast<double>(std::fabs(v)));
  std::string s = buf;
  for (char& c : s) {
    if (c == ' ') c = '0';
  }
  return s;
}

namespace {

// `format` with its first `placeholder` replaced by `value`.
std::string fillIn(std::string format, const char* placeholder, const std::string& value) {
  const std::size_t at = format.find(placeholder);
  if (at != std::string::npos) format.replace(at, std::char_traits<char>::length(placeholder), value);
  return format;
}

}  // namespace

std::string clockText(double seconds) {
  // Zero, negative and NaN all give 0; 3661.2 rounds up to 3662 and reads 1:01:02.
  const long long s = seconds > 0 ? static_cast<long long>(std::ceil(seconds)) : 0;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  return buf;
}

std::string remainingText(const std::string& format, double remainingS, double fractionDone,
                          const std::string& finishClock) {
  // Rounded down, so 0.999 gives 99 and 100 appears only once the fraction reaches 1.
  const int percent = static_cast<int>(std::floor(std::clamp(fractionDone, 0.0, 1.0) * 100.0));
  // The finish clock goes in last, so its text is never searched for a placeholder.
  return fillIn(fillIn(fillIn(format, "%1", clockText(remainingS)), "%2", std::to_string(percent)), "%3",
                finishClock);
}

StatusTexts statusTexts(const StatusValues& v, const OverlayTranslator& translate) {
  auto tr = [&](const char* key) { return translate ? translate(key) : std::string(key); };
  StatusTexts t;
  char buf[96];
  if (v.workCoordinates) {
    t.title = fillIn(tr("WORK(G%d):"), "%d", std::to_string(54 + v.workSystem));
  } else {
    t.title = tr("MACHINE:");
  }
  for (int k = 0; k < 3; ++k) {
    // Widened before subtracting, since the difference of two 32-bit positions can overflow 32
    // bits.
    std::int64_t steps = std::int64_t{v.position[k]} - v.machineZero[k];
    if (v.workCoordinates) steps -= v.workOffset[k];
    // A zero pulse count counts as 1, which avoids dividing by zero.
    const double spm = v.stepPulse[k] ? v.stepPulse[k] : 1;
    const float mm = static_cast<float>(static_cast<double>(steps) / spm);
    t.negative[k] = mm < 0;
    t.value[k] = paddedMagnitude(mm);
  }
  if (v.runActive) {
    t.runLines = true;
    // 25000 ticks make a millisecond, so a period of 250 gives 100.000.
    const float khz = static_cast<float>(25000.0 / v.stepPeriod);
    std::snprintf(buf, sizeof buf, "%.3f", static_cast<double>(khz));
    t.frequency = fillIn(tr("frequency:%.3f(KHz)"), "%.3f", buf);
    t.speed = fillIn(tr("Speed:%d(mm/min)"), "%d", std::to_string(v.measuredSpeed));
    // The elapsed time added to midnight, as a clock shows it.
    const std::int64_t s = (v.runMs < 0 ? 0 : v.runMs) / 1000 % 86400;
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", static_cast<int>(s / 3600),
                  static_cast<int>(s / 60 % 60), static_cast<int>(s % 60));
    t.time = buf;
    if (v.remainingShown) {
      t.remaining = remainingText(tr("remaining %1  %2%  finish %3"), v.remainingS, v.fractionDone, v.finishClock);
    }
  }
  return t;
}

}  // namespace tarnex
