// The two segment lists of the program: `previewTrack` (filled by every parse; also the source
// of parameters for positioning moves) and `runTrack` (filled by the run parse and drained by
// the segment feeder). Each list carries its own copy of the machine settings, the program
// extents and the estimated running time, so that a worker reading one list has everything it
// needs in one place.
//
// Threads: the settings copies are written on the GUI thread only - at start-up, by a settings
// commit and by the coordinate and limit operations - and always into both lists with the same
// values; workers only read them. Extents and estimated time are written by the parse runs and
// read by the display after the parse has ended.
//
// Units: extents in steps, estimated time in seconds; settings as in machine_settings.h.
#pragma once

#include "motion/machine_settings.h"
#include "motion/track_control.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace tarnex {

// The largest and smallest X, Y, Z a program reaches, in steps.
struct ProgramExtents {
  std::int32_t max[3] = {0, 0, 0};  // X, Y, Z
  std::int32_t min[3] = {0, 0, 0};  // X, Y, Z
  // A G53 move reached some of these points: they stay where they are on the machine when the
  // program origin is moved, so the extents hold only for a program run from its work zero.
  bool machineMoves = false;
  // With machineMoves: the controller's work zero (steps from machine zero) the pass placed those
  // points from. Under another work zero the same program reaches other points.
  std::int32_t machineMovesWorkOffset[3] = {0, 0, 0};

  bool operator==(const ProgramExtents&) const = default;
};

struct TrackList {
  TrackList() = default;
  // Frees the spare nodes; nodes still linked are the owner's to clear (clearTrack).
  ~TrackList();
  TrackList(const TrackList&) = delete;
  TrackList& operator=(const TrackList&) = delete;

  // The node list (operations in segments.h). Every change of the links, the ends, the cursors
  // or the count is made under `mutex`, held only for that change.
  TrackControl* first = nullptr;  // writers: the parse thread (append), the run monitor (remove)
  TrackControl* last = nullptr;   // the node the interpreter writes to; writer: the parse thread
  TrackControl* feedCursor = nullptr;     // next node to send; writer: the feeder
  TrackControl* displayCursor = nullptr;  // next node to show as executed; writer: run monitor
  std::atomic<std::int32_t> count{0};     // nodes in the list; read by the parse throttle
  mutable std::mutex mutex;
  // Removed nodes kept for the next appendNode (at most a chain's worth), so that a parse does
  // not allocate and free every node; under `mutex`, emptied by clearTrack.
  std::vector<TrackControl*> spareNodes;
  // A spare the last appendNode took out and cleared, for the next one: the clearing then
  // happens outside the lock and well before the node is needed, while its memory (last
  // written by whichever thread removed it) comes over. Under `mutex`; the node itself belongs
  // to the appending thread. Freed with the spare nodes.
  TrackControl* preparedNode = nullptr;

  // The committed machine settings, with the share rule applied to the ramp data.
  MachineSettings settings;
  ProgramExtents extents;
  float estimatedTime = 0.0f;  // seconds
};

extern TrackList previewTrack;
extern TrackList runTrack;

// The run parse waits while runTrack holds this many nodes (once the run has reached the block it
// starts from) until the monitor has retired some, so that a long program never has more than
// this queued ahead of the controller. The headless runner counts a parse held here as waiting.
inline constexpr std::int32_t kRunTrackThrottleNodes = 3000;

// Stores `s` into both lists' settings, applying the share rule (withSharedRamp) to `acc`, `mv`,
// `tv` and `stepPulse`. The coordinate-file fields (limits, gauge height, scale, work offsets)
// of the lists are left alone: they are stored by storeCoordinateSettings.
void storeSettings(const MachineSettings& s);

// Stores the coordinate-file fields of `s` into both lists' settings; nothing else changes.
void storeCoordinateSettings(const MachineSettings& s);

// Stores new soft limits (mm) into both lists' settings.
void storeWorkspaceLimits(const float plusMm[3], const float minusMm[3]);

}  // namespace tarnex
