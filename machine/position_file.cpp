#include "machine/position_file.h"

#include "core/data_dir.h"
#include "core/host.h"
#include "core/safe_save.h"
#include "device/motion_device.h"
#include "motion/value_file.h"

#include <atomic>

namespace tarnex {
namespace {

valuefile::Group four(std::int32_t* v) { return {&v[0], &v[1], &v[2], &v[3]}; }

}  // namespace

std::string formatPositionFile(std::int32_t firstLine, const MachineFrame& frame) {
  MachineFrame f = frame;
  return valuefile::format(
      {{&firstLine}, four(f.workOffset), four(f.machineZero), four(f.position)});
}

namespace {
// Set when the start-up found the file but could not read it: nothing overwrites it then.
std::atomic<bool> leftAlone{false};
}  // namespace

bool positionFileLeftAlone() { return leftAlone.load(); }

bool savePositionFile(std::int32_t firstLine, const MachineFrame& frame) {
  if (leftAlone.load()) return false;
  return saveFileAtomically(datadir::positionFile(), formatPositionFile(firstLine, frame));
}

bool PositionJournal::tick(std::uint16_t status, const MachineFrame& frame, std::int64_t nowMs) {
  const bool moving = (status & kStatusDirectMotion) || ((status & kStatusQueued) && !(status & kStatusPaused));
  if (moving || (last_ && *last_ == frame)) return false;
  if (lastWriteMs_ && nowMs - *lastWriteMs_ < kIntervalMs) return false;
  lastWriteMs_ = nowMs;
  if (savePositionFile(0, frame)) last_ = frame;
  return true;
}

bool loadPositionFileAtStartup(MachineFrame& frame, std::vector<valuefile::FileProblem>* problems) {
  leftAlone = false;
  const std::string path = datadir::positionFile();
  std::string text;
  const valuefile::ReadResult r = valuefile::readFile(path, text);
  if (r == valuefile::ReadResult::Read) {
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
  } else if (r != valuefile::ReadResult::Missing) {
    // A journal that exists but cannot be read still holds the machine zero and the work offsets
    // someone may recover: it is left as it is, and said so.
    valuefile::noteReadResult(r, path, problems);
    leftAlone = true;
    return false;
  }
  return savePositionFile(0, frame);
}

}  // namespace tarnex
