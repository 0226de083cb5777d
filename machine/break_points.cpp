#include "machine/break_points.h"

#include "core/host.h"
#include "device/motion_device.h"
#include "gcode/block_words.h"
#include "gcode/interpreter.h"
#include "machine/direct_moves.h"
#include "motion/step_range.h"
#include "motion/value_file.h"

#include <cctype>
#include <cstring>
#include <optional>
#include <string_view>

namespace tarnex {

bool recordBreakPoint(int slot, const PausedRun& run, const std::int32_t machineZero[4],
                      const std::string& path, const ProgramExtents& extents, float estimatedTime) {
  if (!run.savedNode || !run.resumePoint || slot < 0 || slot >= kBreakSlotCount) return false;
  std::int32_t at[4];
  for (int a = 0; a < 4; ++a)
    at[a] = static_cast<std::int32_t>(static_cast<std::uint32_t>(run.resumePoint[a]) -
                                      static_cast<std::uint32_t>(machineZero[a]));
  return writeBreakFile(slot, makeBreakRecord(*run.savedNode, run.savedProgram, run.breakStep, at,
                                              path, extents, estimatedTime));
}

std::int32_t safeLiftSteps() {
  const MachineSettings& s = previewTrack.settings;
  // The cast drops the fraction: a height of 2.5 at 400.3 steps per unit is 1000.75 and gives 1000
  // steps.
  return static_cast<std::int32_t>(s.returnZeroZHigh * s.stepPulse[kAxisZ]);
}

namespace {

// A program with loops, jumps or subprogram calls counts its executed blocks on from the line
// they run in: a segment of its third pass through a loop has a line number beyond the file's.
std::string upperCase(const std::string& text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return upper;
}

bool mayCountBeyondItsLines(const std::string& upper) {
  for (const char* word : {"WHILE", "GOTO", "M98"})
    if (upper.find(word) != std::string::npos) return true;
  return false;
}

// Cutter compensation counts the connecting nodes of its corners as lines: a segment behind a
// corner has a line number beyond its own line (its block number stays the line's).
bool mayCountConnectingLines(const std::string& upper) {
  return upper.find("G41") != std::string::npos || upper.find("G42") != std::string::npos;
}

// What the G words of one program line set: the motion code (0..3, another motion group code as
// 99) and the plane (17..19), -1 where the line sets none. `unknown` when a G word's code is not
// written out as a number (a parameter or an expression).
struct LineModes {
  int motion = -1;
  int plane = -1;
  bool unknown = false;
};

LineModes lineModes(std::string_view line) {
  LineModes m;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == ';') break;
    if (c == '(') {
      const std::size_t close = line.find(')', i);
      if (close == std::string_view::npos) break;
      i = close;
      continue;
    }
    if (c != 'G' && c != 'g') continue;
    std::size_t j = i + 1;
    while (j < line.size() && (line[j] == ' ' || line[j] == '\t')) ++j;
    if (j < line.size() && std::isalpha(static_cast<unsigned char>(line[j]))) {
      // A keyword (GOTO): skip its letters.
      while (j < line.size() && std::isalpha(static_cast<unsigned char>(line[j]))) ++j;
      i = j - 1;
      continue;
    }
    if (j >= line.size() || !std::isdigit(static_cast<unsigned char>(line[j]))) {
      m.unknown = true;
      continue;
    }
    int code = 0;
    while (j < line.size() && std::isdigit(static_cast<unsigned char>(line[j])) && code < 1000)
      code = code * 10 + (line[j++] - '0');
    bool whole = true;
    if (j < line.size() && line[j] == '.') {
      for (++j; j < line.size() && std::isdigit(static_cast<unsigned char>(line[j])); ++j)
        whole = whole && line[j] == '0';
    }
    i = j - 1;
    if (!whole) {
      if (code == 38) m.motion = 99;  // the probing moves of the motion group
      continue;
    }
    if (code >= 0 && code <= 3) m.motion = code;
    else if (code >= 17 && code <= 19) m.plane = code;
    else if (code == 33 || code == 73 || code == 76 || (code >= 80 && code <= 89)) m.motion = 99;
  }
  return m;
}

// The segment's own line: from the record's file position to the line feed; nothing when the
// program file cannot be read or the position lies beyond it.
std::optional<std::string> segmentLine(const BreakRecord& r) {
  std::string text;
  if (valuefile::readFile(r.path, text) != valuefile::ReadResult::Read) return std::nullopt;
  const auto pos = static_cast<std::size_t>(r.filePos);
  if (pos >= text.size()) return std::nullopt;
  const std::size_t end = text.find('\n', pos);
  return text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
}

}  // namespace

bool unmarkedXzArcBreak(const BreakRecord& r) {
  if (r.xzArcsCurrent || r.breakStep <= 0) return false;
  gcode::BlockWords saved;
  static_assert(sizeof saved == sizeof r.savedBlock);
  std::memcpy(&saved, r.savedBlock, sizeof saved);
  const int savedPlane = saved.gCode[2];
  const std::optional<std::string> line = segmentLine(r);
  if (!line) return savedPlane == 18;
  const LineModes own = lineModes(*line);
  if (own.unknown) return savedPlane == 18 || own.plane == 18;
  const int plane = own.plane >= 0 ? own.plane : savedPlane;
  const int motion = own.motion >= 0 ? own.motion : saved.gCode[1];
  return plane == 18 && (motion == 2 || motion == 3);
}

namespace {

// The record's line and file position lie inside its program file (of the recorded size): the
// line is at most the file's line count (unless the program counts its blocks on, or its
// corners' connecting nodes), the position at a line start.
bool recordInsideProgram(const BreakRecord& r) {
  std::string text;
  if (valuefile::readFile(r.path, text) != valuefile::ReadResult::Read) return false;
  std::int64_t lines = 1;
  for (const char c : text) lines += c == '\n';
  const std::string upper = upperCase(text);
  const bool countsOn = mayCountBeyondItsLines(upper);
  if (r.blockNo > lines && !countsOn) return false;
  if (r.lineNo > lines && !countsOn && !mayCountConnectingLines(upper)) return false;
  const auto pos = static_cast<std::size_t>(r.filePos);
  return pos <= text.size() && (pos == 0 || text[pos - 1] == '\n');
}

BreakUse readUsable(int slot, BreakRecord* r) {
  switch (readBreakFile(slot, r)) {
    case BreakFileState::Ok:
      // The tool would go down into the work where the job last cut, and cut it again.
      if (r->finished) {
        host().addResultItem(host().translate(kBreakNothingToResumeText));
        return BreakUse::Finished;
      }
      // The tool would stand beside the arc as it is cut now, and cut the rest of the job shifted.
      if (unmarkedXzArcBreak(*r)) {
        host().addResultItem(host().translate(kBreakOldXzArcText));
        return BreakUse::OldXzArc;
      }
      return BreakUse::Done;
    case BreakFileState::Missing:
      return BreakUse::NoFile;
    case BreakFileState::Damaged:
      break;
  }
  host().warn(kBreakFileDamagedText);
  return BreakUse::Damaged;
}

}  // namespace

namespace {

void positionTo(const std::int32_t target[4], const std::int32_t position[4],
                const std::optional<MotionRecord>& beforeDescent = std::nullopt) {
  auto delta = [&](int a) {
    return static_cast<int>(static_cast<std::uint32_t>(target[a]) -
                            static_cast<std::uint32_t>(position[a]));
  };
  // A goes to the break point too: a job resumed with A where it happens to stand would cut the
  // rest of it turned by the difference.
  moveRelative(delta(0), delta(1), delta(2), delta(3), safeLiftSteps(), beforeDescent);
}

}  // namespace

BreakTargetCheck checkBreakTarget(const BreakRecord& r, const std::int32_t machineZero[4],
                                  std::int32_t target[4]) {
  std::int64_t at[4];
  for (int a = 0; a < 4; ++a) {
    at[a] = std::int64_t{machineZero[a]} + r.position[a];
    if (!fitsStepRange(at[a])) return BreakTargetCheck::OutOfRange;
  }
  for (int a = 0; a < 4; ++a) target[a] = static_cast<std::int32_t>(at[a]);
  // The soft limits hold for X, Y and Z as they do for a program: strictly inside.
  const MachineSettings& s = previewTrack.settings;
  for (int a = 0; a < 3; ++a) {
    if (!s.stepPulse[a]) continue;
    const double mm = static_cast<double>(at[a]) / s.stepPulse[a];
    if (!(mm > s.workspaceLimitMinus[a] && mm < s.workspaceLimitPlus[a])) return BreakTargetCheck::OutsideLimits;
  }
  return BreakTargetCheck::Inside;
}

namespace {

// The break target of `r`, or why the tool may not go there (the warning given).
BreakUse usableTarget(const BreakRecord& r, const std::int32_t machineZero[4], bool ignoreLimits,
                      std::int32_t target[4]) {
  switch (checkBreakTarget(r, machineZero, target)) {
    case BreakTargetCheck::Inside:
      return BreakUse::Done;
    case BreakTargetCheck::OutsideLimits:
      if (ignoreLimits) return BreakUse::Done;  // the operator switched the limits off for this
      host().warn(kBreakOutsideLimitsText);
      return BreakUse::Refused;
    case BreakTargetCheck::OutOfRange:
      break;
  }
  host().warn(kBreakFileDamagedText);
  return BreakUse::Damaged;
}

}  // namespace

BreakUse moveToBreakPoint(int slot, const MachineFrame& frame, bool ignoreLimits) {
  if (openDevice(true) != 0) return BreakUse::Refused;
  BreakRecord r;
  if (const BreakUse use = readUsable(slot, &r); use != BreakUse::Done) return use;
  std::int32_t target[4];
  if (const BreakUse use = usableTarget(r, frame.machineZero, ignoreLimits, target); use != BreakUse::Done)
    return use;
  if (isBusy()) return BreakUse::Refused;
  setMotionControl(ignoreLimits ? kMotionIgnoreLimits : 0);
  // The break point lies in the cut: when the job's spindle ran there, it is commanded and runs
  // up over the break point before the tool goes down to it, as for a resume, which then starts
  // cutting at once instead of starting the spindle with the tool in the cut.
  gcode::ResumeState saved;
  std::memcpy(saved.savedBlock, r.savedBlock, sizeof saved.savedBlock);
  saved.segmentSpindle = r.segmentSpindle;
  saved.valid = true;
  positionTo(target, frame.position, gcode::resumeRunUpRecord(saved));
  return BreakUse::Done;
}

void moveToBreakTarget(const std::int32_t target[4], const std::int32_t position[4]) {
  // With the soft limits on, as every move of a job: the target was checked when the record was
  // loaded, and the controller guards the way there.
  setMotionControl(0);
  // When the spindle runs at the break point (the parse start's saved block), it is commanded
  // and runs up over the break point before the tool goes down to it.
  positionTo(target, position, gcode::resumeRunUpRecord(gcode::resumeState));
}

BreakUse loadBreakResume(int slot, const std::int32_t machineZero[4], TrackControl& savedNode,
                         BreakResume* out) {
  BreakResume b;
  if (const BreakUse use = readUsable(slot, &b.record); use != BreakUse::Done) return use;
  if (const BreakUse use = usableTarget(b.record, machineZero, false, b.breakTarget); use != BreakUse::Done)
    return use;
  b.programMatches = programFileMatches(b.record);
  if (b.programMatches && !recordInsideProgram(b.record)) {
    host().warn(kBreakFileDamagedText);
    return BreakUse::Damaged;
  }
  restoreSavedNode(b.record, savedNode);
  b.savedProgram = b.record.program;
  b.breakStep = b.record.breakStep;
  if (out) *out = std::move(b);
  return BreakUse::Done;
}

}  // namespace tarnex
