/*
 * Defines the two global segment lists and writes each settings change into both, so their copies
 * agree; full commits and coordinate stores leave each other's fields alone.
 */
#include "motion/track_list.h"

#include "motion/segments.h"

namespace tarnex {

TrackList previewTrack;
TrackList runTrack;

TrackList::~TrackList() { releaseSpareNodes(*this); }

namespace {

void storeInto(TrackList& list, const MachineSettings& shared) {
  MachineSettings next = shared;
  // Source first, destination second: swapped, the incoming limits and offsets would replace the
  // list's own.
  copyCoordinateFields(list.settings, next);  // the coordinate fields stay as they are
  list.settings = next;
}

}  // namespace

void storeSettings(const MachineSettings& s) {
  const MachineSettings shared = withSharedRamp(s);
  storeInto(previewTrack, shared);
  storeInto(runTrack, shared);
}

void storeCoordinateSettings(const MachineSettings& s) {
  copyCoordinateFields(s, previewTrack.settings);
  copyCoordinateFields(s, runTrack.settings);
}

void storeWorkspaceLimits(const float plusMm[3], const float minusMm[3]) {
  for (TrackList* list : {&previewTrack, &runTrack}) {
    // The array parameters are plain pointers, so callers must supply three values each.
    for (int a = 0; a < 3; ++a) {
      list->settings.workspaceLimitPlus[a] = plusMm[a];
      list->settings.workspaceLimitMinus[a] = minusMm[a];
    }
  }
}

}  // namespace tarnex
