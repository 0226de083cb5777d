// Axis locks: a locked axis gets no output pulses while the controller keeps counting its
// position, so a program can be tried out without moving Z (the Z lock) or without moving
// anything (the machine lock). Engaging a lock keeps a snapshot of the counters; releasing it
// loads the locked axes' counters back from the snapshot, so that the counters again say where
// the tool really is.
//
//   Free (mask 0) --lock Z--> Z locked (mask 4) --unlock--> Free, Z counter from the snapshot
//   Free (mask 0) --lock machine--> machine locked (mask 15) --unlock--> Free, all from it
//
// The two locks exclude each other: engaging one while the other is on is refused. A busy
// controller refuses both engaging (the toggle goes back off) and releasing (the lock stays).
//
// Threads: GUI thread.
//
// Units: counters in steps.
#pragma once

#include <cstdint>

namespace tarnex {

enum class AxisLock { Z, Machine };

// Unless the controller is busy, reads the counters into `position` and copies them into
// `snapshot`; false (nothing changed) when busy.
bool takeLockSnapshot(std::int32_t position[4], std::int32_t snapshot[4]);

// Unless the controller is busy, loads the counters: Z from `snapshot`, X, Y and A from the
// snapshot too when `all`, else their current values (read into `position`); then a 20 ms pause
// and closeStream. False (nothing sent) when busy.
bool restoreLockedCounters(bool all, std::int32_t position[4], const std::int32_t snapshot[4]);

// What a lock toggle shows after its press.
struct LockButton {
  bool on = false;
  const char* caption = "";  // the catalogue key: the lock's state after the press
};

// The lock toggle `lock` was just switched to `toggledOn`; `otherOn` is the other lock's toggle.
// Unlock: restore the counters and send mask 0 (busy: the lock stays). Lock while the other
// lock is on: refused. Lock otherwise: snapshot and the lock's mask (busy: refused).
LockButton toggleLock(AxisLock lock, bool toggledOn, bool otherOn, std::int32_t position[4],
                      std::int32_t snapshot[4]);

}  // namespace tarnex
