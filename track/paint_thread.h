// The track paint thread: replays the segments of a run parse into the track view at the pace
// the operator selects, without sending anything to the machine. It consumes runTrack through
// the feed cursor while runParse produces it, exactly where the segment feeder would during a
// run. It takes the ready nodes in batches and releases the ones it has drawn, all but the last
// (the parse may still look at the predecessor of the node it builds).
//
//   paintNcTrack_slot ──> runParse (producer) ──> runTrack ──> paintTrackThread (consumer)
//                                                                  │ draws under the image lock
//                                                                  ▼
//                        paint event (GUI) ── tries the lock ── fullImage / scaleImage
//
// Pace per node (trackShowSpeed): 0 no sleep, 1 sleeps 30 ms, 2 sleeps 550 ms, 3 paused (until
// another speed is chosen; "paint track pause." once on entering). Choosing another speed costs
// one second at the next node. A segment that pauses the program (M0/M1) selects the pause.
//
// Threads: paintTrackThread runs in a detached worker of its own; everything it does to the
// window goes through PaintWindow, whose implementation hands it to the GUI thread in order.
// The shared values below are atomics; each names its writer.
//
// Units: view geometry in mm (track_view.h); sleeps in microseconds and milliseconds.
#pragma once

#include "track/depth_raster.h"
#include "track/track_view.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace tarnex {

// Pacing of the paint thread, 0..3 (3 paused). Writer: the paint timer (speed buttons), the
// paint thread at a program stop.
extern std::atomic<std::int32_t> trackShowSpeed;
// What the full view shows: 0 track and overlay, 1 overlay only, 2 track only. Writer: the
// paint timer.
extern std::atomic<std::int32_t> trackShowStyle;
// The overlay shows work coordinates (else machine coordinates). Writer: the paint timer.
extern std::atomic<bool> displayWorkCoordinates;
// lineNo of the segment being drawn (-1 none) and its editor line - 1. Writer: the paint thread.
extern std::atomic<std::int32_t> paintedLine;
extern std::atomic<std::int32_t> highlightLine;

// The two pictures of the track view. The paint thread draws a segment only while it holds
// `lock`; the paint event only tries it and shows the old picture when the thread holds it.
struct TrackImages {
  std::mutex lock;
  DepthImage fullImage;
  DepthImage scaleImage;
};

// The window side of a paint run. Every call comes from the paint thread; the implementation
// performs it on the GUI thread, and the calls that return a value, or whose effect the thread
// relies on, return only when that is done.
class PaintWindow {
 public:
  virtual ~PaintWindow() = default;
  // The view to full show (the sliders reset).
  virtual void setFullShow() = 0;
  // View setup for this run on the widget's size, the full picture black, the scale picture
  // allocated, both images re-created and cleared with the colour table of the style. Returns
  // the view when done.
  virtual TrackView prepareDrawing(const ViewBox& box, const TrackPaintArgs& args,
                                   const TrackStyle& style, bool rotate) = 0;
  virtual TrackImages& images() = 0;
  // A row for the result list; `key` is translated in the track view's context.
  virtual void addResult(const char* key) = 0;
  // Checks the pause speed button; returns once it is checked.
  virtual void selectPauseSpeed() = 0;
  // The end of the paint: the idle controls, the result list cleared, "paint track end!".
  virtual void endPaint() = 0;
};

// One paint run, as paintNcTrack_slot hands it over.
struct PaintRun {
  PaintWindow* window = nullptr;
  TrackPaintArgs args;
  TrackStyle style;
  ViewBox box;                          // the program's extents, mm
  std::uint32_t stepPulse[3] = {1, 1, 1};
};

// The thread entry: draws the whole run (see the header comment) and clears paintingTrack at
// its end. The caller sets paintingTrack and starts runParse first.
void paintTrackThread(PaintRun run);
// Starts paintTrackThread detached.
void startPaintTrackThread(const PaintRun& run);

// The speed seen at the previous node; it carries over from one paint run to the next.
// For tests that need a known start.
void resetPaintSpeedMemory(std::int32_t speed);

}  // namespace tarnex
