/*
 * Turns the text of one operator action into a plain value and back, and orders a list of such
 * values by time. The text is split at its first colon: the part before it goes through the number
 * reader that bare times also use, and the part after it selects the kind and its argument. No
 * state is kept between calls, and errors come back as text or false, not as exceptions of their
 * own.
 */
#include "tools/operator_script.h"

#include <algorithm>
#include <cstdio>

namespace tarnex {
namespace {

// A plain decimal number of seconds: digits with at most one point, at most about 115 days
// (the headless run's longest run is 30 days), read to the microsecond.
bool parseSeconds(std::string_view t, double* ms) {
  // The length bound also limits leading and trailing zeros, which the digit checks below would
  // let through.
  if (t.empty() || t.size() > 16) return false;
  long long whole = 0;
  long long micro = 0;
  // Once the point is seen this counts the fraction digits kept, so a second point is recognised
  // by a value of 0 or more.
  int fractionDigits = -1;  // -1: before the point
  bool digits = false;
  for (char c : t) {
    if (c == '.') {
      if (fractionDigits >= 0) return false;
      fractionDigits = 0;
      continue;
    }
    if (c < '0' || c > '9') return false;
    digits = true;
    if (fractionDigits < 0) {
      whole = whole * 10 + (c - '0');
      // Checked after each digit, so the value stays far below overflow.
      if (whole > 9'999'999) return false;
    } else if (fractionDigits < 6) {
      micro = micro * 10 + (c - '0');
      ++fractionDigits;
    } else if (c != '0') {
      return false;  // finer than a microsecond
    }
  }
  // Refuses a lone point; "5." and ".5" both pass.
  if (!digits) return false;
  // Scales the fraction to six digits: "0.35" leaves micro at 35 with two digits, four more
  // factors make 350000, which is 350 ms.
  for (int k = std::max(fractionDigits, 0); k < 6; ++k) micro *= 10;
  *ms = static_cast<double>(whole) * 1000.0 + static_cast<double>(micro) / 1000.0;
  return true;
}

bool parsePercent(std::string_view t, int highest, int* out) {
  if (t.empty() || t.size() > 3) return false;
  int v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  // Multiples of ten only, so that sliderValue() divides without a remainder.
  if (v < 10 || v > highest || v % 10 != 0) return false;
  *out = v;
  return true;
}

}  // namespace

std::string parseOperatorAction(std::string_view text, OperatorAction* out) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return "an action is T:ACTION, T in seconds";
  // Filled locally, so a refused text leaves the caller's action untouched.
  OperatorAction a;
  if (!parseSeconds(text.substr(0, colon), &a.atMs))
    return "the time of an action is a number of seconds, like 2 or 0.35";
  const std::string_view act = text.substr(colon + 1);
  if (act == "pause") {
    a.kind = OperatorAction::Pause;
  } else if (act == "resume") {
    a.kind = OperatorAction::Resume;
  } else if (act == "stop") {
    a.kind = OperatorAction::Stop;
  } else if (act == "release") {
    a.kind = OperatorAction::LimitRelease;
  } else if (act.substr(0, 5) == "feed=") {
    a.kind = OperatorAction::FeedOverride;
    if (!parsePercent(act.substr(5), 150, &a.percent)) return "feed=PCT takes 10 to 150 in steps of 10";
  } else if (act.substr(0, 6) == "rapid=") {
    a.kind = OperatorAction::RapidOverride;
    if (!parsePercent(act.substr(6), 100, &a.percent)) return "rapid=PCT takes 10 to 100 in steps of 10";
  } else if (act.substr(0, 6) == "limit=") {
    a.kind = OperatorAction::LimitSwitch;
    const std::string_view s = act.substr(6);
    static constexpr char kAxes[] = "XYZA";
    // Any length other than two gives NUL, which sends p to the end; the test below then returns
    // before s[1] is read.
    const char c = s.size() == 2 ? s[0] : '\0';
    const char* p = c ? std::find(kAxes, kAxes + 4, c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c) : kAxes + 4;
    if (p == kAxes + 4 || (s[1] != '+' && s[1] != '-')) return "limit= takes an axis and a side: X+, Y-, Z+, A-";
    a.axis = static_cast<int>(p - kAxes);
    a.plusSide = s[1] == '+';
  } else {
    return "unknown action; one of pause, resume, stop, feed=PCT, rapid=PCT, limit=AXIS+, limit=AXIS-, release";
  }
  *out = a;
  return {};
}

std::string formatOperatorAction(const OperatorAction& a) {
  char time[32];
  // The six decimals guarantee a point, where the stripping of zeros stops at the latest: 2000 ms
  // goes from "2.000000" through "2." to "2".
  std::snprintf(time, sizeof time, "%.6f", a.atMs / 1000.0);
  std::string t = time;
  while (t.back() == '0') t.pop_back();
  if (t.back() == '.') t.pop_back();
  switch (a.kind) {
    case OperatorAction::Pause: return t + ":pause";
    case OperatorAction::Resume: return t + ":resume";
    case OperatorAction::Stop: return t + ":stop";
    case OperatorAction::LimitRelease: return t + ":release";
    case OperatorAction::FeedOverride: return t + ":feed=" + std::to_string(a.percent);
    case OperatorAction::RapidOverride: return t + ":rapid=" + std::to_string(a.percent);
    case OperatorAction::LimitSwitch:
      // The mask keeps the index inside the four letters.
      return t + ":limit=" + std::string(1, "XYZA"[a.axis & 3]) + (a.plusSide ? "+" : "-");
  }
  return t;
}

void sortScript(std::vector<OperatorAction>& script) {
  // A pause and a resume given the same time must not swap, hence the stable sort.
  std::stable_sort(script.begin(), script.end(),
                   [](const OperatorAction& x, const OperatorAction& y) { return x.atMs < y.atMs; });
}

bool parseMachineSeconds(std::string_view text, double* ms) { return parseSeconds(text, ms); }

}  // namespace tarnex
