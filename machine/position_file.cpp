#include "machine/position_file.h"

#include "core/data_dir.h"
#include "core/host.h"
#include "core/safe_save.h"
#include "motion/value_file.h"

namespace tarnex {
namespace {

valuefile::Group four(std::int32_t* v) { return {&v[0], &v[1], &v[2], &v[3]}; }

}  // namespace

std::string formatPositionFile(std::int32_t firstLine, const MachineFrame& frame) {
  MachineFrame f = frame;
  return valuefile::format(
      {{&firstLine}, four(f.workOffset), four(f.machineZero), four(f.position)});
}

bool savePositionFile(std::int32_t firstLine, const MachineFrame& frame) {
  return saveFileAtomically(datadir::positionFile(), formatPositionFile(firstLine, frame));
}

bool loadPositionFileAtStartup(MachineFrame& frame) {
  std::string text;
  if (valuefile::readWhole(datadir::positionFile(), text)) {
    // A first line that does not read counts as an abnormal end: a journal that was not closed
    // properly.
    std::int32_t firstLine = 0;
    valuefile::parse(text, {{&firstLine}});
    const bool orderly = firstLine == 1;
    if (orderly || host().ask(kAbnormalEndQuestion)) {
      valuefile::parse(text, {{&firstLine}, four(frame.workOffset), four(frame.machineZero),
                              four(frame.position)});
    } else {
      valuefile::parse(text, {{&firstLine}, four(frame.workOffset), four(frame.machineZero)});
      for (int a = 0; a < 4; ++a)
        frame.position[a] = static_cast<std::int32_t>(static_cast<std::uint32_t>(frame.workOffset[a]) -
                                                      static_cast<std::uint32_t>(frame.machineZero[a]));
    }
  }
  return savePositionFile(0, frame);
}

}  // namespace tarnex
