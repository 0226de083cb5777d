#include "gcode/errors.h"

#include "core/host.h"
#include "core/run_state.h"
#include "gcode/lexer.h"
#include "gcode/parser.h"

#include <mutex>

namespace tarnex::gcode {

std::atomic<std::int32_t> errorCount{0};
std::atomic<std::int32_t> firstErrorLine{-1};

namespace {

std::mutex& nameMutex() {
  static std::mutex m;
  return m;
}

std::string& nameStorage() {
  static std::string name;
  return name;
}

// Serialises whole reports, so that two threads reporting at once (the MDI line on the GUI
// thread while nothing else parses is the only real case) still hand rows over one by one in the
// order their counts were taken.
std::mutex& reportMutex() {
  static std::mutex m;
  return m;
}

// The parse ends at the next token. The scanner may be in the middle of a match or of filling its
// buffer (error 6 and 37 are reported from there), so nothing is repositioned here: the input
// just reads as ended from now on, and the syntax-error hook stays quiet about that end.
void stopAfterTooManyErrors() {
  parseContext.suppressErrors = true;
  lexer.stopped = true;
}

}  // namespace

std::string errorKey(int code) {
  switch (code) {
    case 6: return "unrecognised charcater ";
    case 7: return "unrecognised G word";
    case 8: return "unrecognised M word";
    default: return "err" + std::to_string(code);
  }
}

void setShownFileName(const std::string& name) {
  std::lock_guard lock(nameMutex());
  nameStorage() = name;
}

std::string shownFileName() {
  std::lock_guard lock(nameMutex());
  return nameStorage();
}

namespace {
void report(int code, int line, const long* number);
}  // namespace

void reportError(int code, int line) { report(code, line, nullptr); }

void reportErrorNumber(int code, int line, long number) { report(code, line, &number); }

namespace {

void report(int code, int line, const long* number) {
  // Two passes would report it (or an error of the index pass before it): a single pass gives
  // way, and the error is reported when the file is read again.
  if (singlePassGivesWay()) return;
  Host& h = host();
  std::lock_guard lock(reportMutex());
  const std::int32_t before = errorCount.load();
  if (before > kMaxErrorRows) {
    // Left out, and not counted either: the count would only tell how much of the input the
    // scanner still had buffered. The parse stays stopped (a jump made since cannot revive it).
    stopAfterTooManyErrors();
    return;
  }
  const bool last = before == kMaxErrorRows;
  if (last) code = kErrorsLeftOutError;
  std::string message = h.translate(errorKey(code));
  if (number && code != kErrorsLeftOutError) {
    if (const auto at = message.find("%1"); at != std::string::npos) message.replace(at, 2, std::to_string(*number));
  }
  std::string text;
  if (mdiMode.load()) {
    text = "MDI:" + message;
  } else {
    text = shownFileName() + "(" + std::to_string(line) + "):" + message;
  }
  h.addResultItem(text);
  if (before == 0) firstErrorLine = mdiMode.load() ? -1 : line;
  errorCount.fetch_add(1);
  if (last) stopAfterTooManyErrors();
}

}  // namespace

}  // namespace tarnex::gcode
