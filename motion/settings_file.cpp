#include "motion/settings_file.h"

#include "core/data_dir.h"
#include "core/safe_save.h"
#include "motion/value_file.h"

#include <atomic>

namespace tarnex {
namespace {

using valuefile::Range;

// Ranges of the fields: wide enough for any machine this program drives, narrow enough that no
// value can make a period, a ramp or a step count undefined (a step pulse of 0 divides by zero,
// an infinite speed has no period). Lengths stay within ±kMaxLengthMm, so that a length times
// the largest step pulse is still a step count (step_range.h).
constexpr Range kStepPulse{1, kMaxStepPulse};
constexpr Range kAcceleration{1, 1e6};       // mm/s²
constexpr Range kSpeed{1, 1e6};              // mm/min
constexpr Range kJerk{1, 1e8};               // mm/s³
constexpr Range kMicroseconds{0, 1e4};       // pulse and direction set-up times
constexpr Range kFlag{0, 1};
constexpr Range kShare{0, 4};
constexpr Range kPosition{-kMaxLengthMm, kMaxLengthMm};
constexpr Range kHeight{0, kMaxLengthMm};
constexpr Range kSeconds{0, 1e6};

// The eleven groups of the file, in the order they are written and read, with the range of each
// value in the same order.
struct FileLayout {
  valuefile::Layout layout;
  std::vector<Range> ranges;
  void group() { layout.emplace_back(); }
  void add(valuefile::Ref ref, Range range) {
    layout.back().push_back(ref);
    ranges.push_back(range);
  }
};

FileLayout layoutOf(MachineSettings& s) {
  FileLayout f;
  f.group();  // lines 1-21
  for (int a = 0; a < kAxisCount; ++a) {
    f.add(&s.stepPulse[a], kStepPulse);
    f.add(&s.acc[a], kAcceleration);
    f.add(&s.mv[a], kSpeed);
    f.add(&s.tv[a], kSpeed);
  }
  f.add(&s.stepPer, kMicroseconds);
  f.add(&s.dirPulse, kMicroseconds);
  f.add(&s.updownStyle, kFlag);
  f.add(&s.outType, kFlag);
  f.add(&s.dda, kJerk);

  f.group();  // lines 22-29
  for (auto& v : s.handHiSpeed) f.add(&v, kSpeed);
  for (auto& v : s.handLoSpeed) f.add(&v, kSpeed);

  f.group();  // lines 30-39
  for (auto& v : s.zeroSpeed) f.add(&v, kSpeed);
  for (auto* v : {&s.defProcessSpeed, &s.maxProcessSpeed, &s.zUpSpeed, &s.zDownSpeed, &s.g0Speed})
    f.add(v, kSpeed);
  f.add(&s.polylineAcc, kAcceleration);

  f.group();  // lines 40-48
  for (auto& v : s.motorPolarity) f.add(&v, kFlag);
  for (auto& v : s.machZeroDir) f.add(&v, kFlag);
  f.add(&s.machZeroValid, kFlag);

  f.group();  // lines 49-53
  f.add(&s.graCmdValid, kFlag);
  f.add(&s.graSignalValid, kFlag);
  f.add(&s.floatGra, kFlag);
  f.add(&s.graX, kPosition);
  f.add(&s.graY, kPosition);

  f.group();  // line 54
  f.add(&s.shareUdList, kShare);
  f.group();  // lines 55-56
  f.add(&s.graSpeed, kSpeed);
  f.add(&s.graZUp, kHeight);
  f.group();  // line 57
  f.add(&s.returnZeroZHigh, kHeight);
  f.group();  // lines 58-59
  f.add(&s.mainAxisCtrlValid, kFlag);
  f.add(&s.coolingCtrlValid, kFlag);
  f.group();  // lines 60-63
  for (auto& v : s.zeroPolarity) f.add(&v, kFlag);
  f.add(&s.graPolarity, kFlag);
  f.group();  // lines 64-65
  f.add(&s.mainAxisTime, kSeconds);
  f.add(&s.psenPolarity, kFlag);
  return f;
}

}  // namespace

std::string formatSettingsFile(const MachineSettings& s) {
  MachineSettings copy = s;
  return valuefile::format(layoutOf(copy).layout);
}

int parseSettingsFile(const std::string& text, MachineSettings& s) {
  return valuefile::parse(text, layoutOf(s).layout);
}

int parseSettingsFileChecked(const std::string& text, MachineSettings& s, std::vector<int>* rejectedLines) {
  const FileLayout f = layoutOf(s);
  return valuefile::parseChecked(text, f.layout, f.ranges, rejectedLines);
}

std::vector<int> keepSettingsInRange(MachineSettings& s, const MachineSettings& fallback) {
  MachineSettings previous = fallback;
  const FileLayout now = layoutOf(s);
  std::vector<int> lines = valuefile::keepInRange(now.layout, layoutOf(previous).layout, now.ranges);
  for (int& l : lines) ++l;  // one value per line, in order
  return lines;
}

int readSettingsFile(const std::string& path, MachineSettings& s) {
  std::string text;
  if (!valuefile::readWhole(path, text)) return -1;
  return parseSettingsFile(text, s);
}

namespace {
// Set when the start-up found the file but could not read it: nothing overwrites it then.
std::atomic<bool> leftAlone{false};
}  // namespace

bool settingsFileLeftAlone() { return leftAlone.load(); }

MachineSettings loadSettingsFile(std::vector<valuefile::FileProblem>* problems) {
  MachineSettings s;
  const std::string path = datadir::settingsFile();
  std::string text;
  const valuefile::ReadResult r = valuefile::readFile(path, text);
  valuefile::noteReadResult(r, path, problems);
  // A file that exists but cannot be read still holds the machine's settings: the next change
  // must not replace it by the defaults.
  leftAlone = r != valuefile::ReadResult::Read && r != valuefile::ReadResult::Missing;
  if (r != valuefile::ReadResult::Read) return s;
  std::vector<int> rejected;
  parseSettingsFileChecked(text, s, &rejected);
  if (problems) {
    for (int line : rejected) problems->push_back({valuefile::FileProblem::Kind::ValueOutOfRange, path, line});
  }
  return s;
}

bool saveSettingsFile(const MachineSettings& s) {
  if (leftAlone.load()) return false;
  return saveFileAtomically(datadir::settingsFile(), formatSettingsFile(s));
}

}  // namespace tarnex
