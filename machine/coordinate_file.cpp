#include "machine/coordinate_file.h"

#include "core/data_dir.h"
#include "core/safe_save.h"
#include "motion/settings_file.h"
#include "motion/value_file.h"

#include <atomic>

namespace tarnex {
namespace {

using valuefile::Range;

constexpr Range kWorkSystem{0, kWorkSystemCount - 1};
constexpr Range kLength{-kMaxLengthMm, kMaxLengthMm};
// A scale of 0, below 0 or infinite has no step count per unit.
constexpr Range kScale{0.001, 1000};

// The layout holds pointers into `selected` and `s`, so both must outlive it. Ranges are a flat
// list with one entry per value, while the layout is grouped: each push to one needs its match in
// the other, in the same order.
valuefile::Layout layoutOf(std::int32_t& selected, MachineSettings& s, std::vector<Range>* ranges = nullptr) {
  valuefile::Layout layout;
  layout.push_back({&selected});
  std::vector<Range> r = {kWorkSystem};
  auto triple = [&](float* v, Range range) {
    layout.push_back({&v[0], &v[1], &v[2]});
    r.insert(r.end(), 3, range);
  };
  triple(s.workspaceLimitPlus, kLength);
  triple(s.workspaceLimitMinus, kLength);
  triple(s.programScale, kScale);
  for (auto& offset : s.workOffsets) triple(offset, kLength);
  layout.push_back({&s.graHeight});
  r.push_back(kLength);
  if (ranges) *ranges = std::move(r);
  return layout;
}

}  // namespace

std::string formatCoordinateFile(std::int32_t selectedSystem, const MachineSettings& s) {
  // The layout needs writable pointers, so a const `s` is copied first.
  MachineSettings copy = s;
  return valuefile::format(layoutOf(selectedSystem, copy));
}

int parseCoordinateFile(const std::string& text, std::int32_t& selectedSystem, MachineSettings& s) {
  return valuefile::parse(text, layoutOf(selectedSystem, s));
}

int parseCoordinateFileChecked(const std::string& text, std::int32_t& selectedSystem, MachineSettings& s,
                               std::vector<int>* rejectedLines) {
  std::vector<Range> ranges;
  const valuefile::Layout layout = layoutOf(selectedSystem, s, &ranges);
  return valuefile::parseChecked(text, layout, ranges, rejectedLines);
}

std::vector<int> keepCoordinatesInRange(MachineSettings& s, const MachineSettings& fallback) {
  // Both selectors are 0, which is in range, so the first line never needs putting back.
  std::int32_t selected = 0, selectedBefore = 0;  // not edited here
  MachineSettings previous = fallback;
  std::vector<Range> ranges;
  const valuefile::Layout now = layoutOf(selected, s, &ranges);
  std::vector<int> lines = valuefile::keepInRange(now, layoutOf(selectedBefore, previous), ranges);
  for (int& l : lines) ++l;
  return lines;
}

namespace {
// Set when the start-up found the file but could not read it: nothing overwrites it then.
std::atomic<bool> leftAlone{false};
}  // namespace

bool coordinateFileLeftAlone() { return leftAlone.load(); }

int loadCoordinateFile(std::int32_t& selectedSystem, MachineSettings& s,
                       std::vector<valuefile::FileProblem>* problems) {
  copyCoordinateFields(MachineSettings{}, s);
  const std::string path = datadir::coordinateFile();
  std::string text;
  const valuefile::ReadResult r = valuefile::readFile(path, text);
  valuefile::noteReadResult(r, path, problems);
  // A file that exists but cannot be read still holds the operator's work offsets and limits:
  // one click on a work system must not replace it by the defaults.
  leftAlone = r != valuefile::ReadResult::Read && r != valuefile::ReadResult::Missing;
  if (r != valuefile::ReadResult::Read) return -1;
  std::vector<int> rejected;
  const int read = parseCoordinateFileChecked(text, selectedSystem, s, &rejected);
  if (problems) {
    for (int line : rejected) problems->push_back({valuefile::FileProblem::Kind::ValueOutOfRange, path, line});
  }
  return read;
}

bool saveCoordinateFile(std::int32_t selectedSystem, const MachineSettings& s) {
  if (leftAlone.load()) return false;
  return saveFileAtomically(datadir::coordinateFile(), formatCoordinateFile(selectedSystem, s));
}

}  // namespace tarnex
