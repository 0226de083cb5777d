/*
 * Decides a lock press from the two toggles and moves the counters around it: the snapshot is
 * taken before the mask is set, and loaded back before the mask is cleared. Both arrays belong to
 * the caller, so the press that unlocks must be given the snapshot the locking press filled.
 */
#include "machine/axis_locks.h"

#include "device/motion_device.h"
#include "machine/machine_frame.h"

#include <unistd.h>

namespace tarnex {

bool takeLockSnapshot(std::int32_t position[4], std::int32_t snapshot[4]) {
  if (isBusy()) return false;
  readCounters(position);
  for (int a = 0; a < 4; ++a) snapshot[a] = position[a];
  return true;
}

bool restoreLockedCounters(bool all, std::int32_t position[4], const std::int32_t snapshot[4]) {
  if (isBusy()) return false;
  readCounters(position);
  std::int32_t counters[4];
  // One call loads four axes: under the Z lock, with X at 500, Z at -200 and snapshot Z 0, it
  // loads 500 and 0.
  for (int a = 0; a < 4; ++a) counters[a] = all || a == 2 ? snapshot[a] : position[a];
  setPositions(counters);
  // The controller takes the counters over only after a settling time.
  ::usleep(20000);
  closeStream();
  return true;
}

LockButton toggleLock(AxisLock lock, bool toggledOn, bool otherOn, std::int32_t position[4],
                      std::int32_t snapshot[4]) {
  const bool all = lock == AxisLock::Machine;
  const LockButton locked{true, all ? "machlock" : "zlock"};
  const LockButton free{false, all ? "machunlock" : "zunlock"};
  if (!toggledOn) {
    if (!restoreLockedCounters(all, position, snapshot)) return locked;
    setAxisLock(kLockNone);
    return free;
  }
  if (otherOn) return free;
  if (!takeLockSnapshot(position, snapshot)) return free;
  setAxisLock(all ? kLockAll : kLockZ);
  return locked;
}

}  // namespace tarnex
