#include "machine/coordinate_file.h"

#include "core/data_dir.h"
#include "core/safe_save.h"
#include "motion/value_file.h"

namespace tarnex {
namespace {

valuefile::Layout layoutOf(std::int32_t& selected, MachineSettings& s) {
  valuefile::Layout layout;
  layout.push_back({&selected});
  auto triple = [&layout](float* v) { layout.push_back({&v[0], &v[1], &v[2]}); };
  triple(s.workspaceLimitPlus);
  triple(s.workspaceLimitMinus);
  triple(s.programScale);
  for (auto& offset : s.workOffsets) triple(offset);
  layout.push_back({&s.graHeight});
  return layout;
}

}  // namespace

std::string formatCoordinateFile(std::int32_t selectedSystem, const MachineSettings& s) {
  MachineSettings copy = s;
  return valuefile::format(layoutOf(selectedSystem, copy));
}

int parseCoordinateFile(const std::string& text, std::int32_t& selectedSystem, MachineSettings& s) {
  return valuefile::parse(text, layoutOf(selectedSystem, s));
}

int loadCoordinateFile(std::int32_t& selectedSystem, MachineSettings& s) {
  copyCoordinateFields(MachineSettings{}, s);
  std::string text;
  if (!valuefile::readWhole(datadir::coordinateFile(), text)) return -1;
  return parseCoordinateFile(text, selectedSystem, s);
}

bool saveCoordinateFile(std::int32_t selectedSystem, const MachineSettings& s) {
  return saveFileAtomically(datadir::coordinateFile(), formatCoordinateFile(selectedSystem, s));
}

}  // namespace tarnex
