#include "track/paint_thread.h"

#include "core/run_state.h"
#include "motion/motion_record.h"
#include "motion/segments.h"
#include "motion/track_list.h"

#include <chrono>
#include <thread>

namespace tarnex {

std::atomic<std::int32_t> trackShowSpeed{0};
std::atomic<std::int32_t> trackShowStyle{0};
std::atomic<bool> displayWorkCoordinates{true};
std::atomic<std::int32_t> paintedLine{-1};
std::atomic<std::int32_t> highlightLine{0};

namespace {

using namespace std::chrono_literals;

// Written and read by the paint thread only (one paint run at a time).
std::int32_t lastSeenSpeed = 0;

constexpr std::int32_t kPausedSpeed = 3;
constexpr std::uint32_t kEndMask = ctl::kEndM2 | ctl::kEndM30;

void sleepFor(std::chrono::microseconds d) { std::this_thread::sleep_for(d); }

// The pace of one node: the speed's sleep, the pause while speed 3 is chosen, and one second
// more when the speed changed since the previous node.
void paceNode(PaintWindow& window) {
  if (!abortRun.load()) {
    const std::int32_t speed = trackShowSpeed.load();
    if (speed == 1) sleepFor(30ms);
    if (speed == 2) sleepFor(550ms);
  }
  bool paused = false;
  while (trackShowSpeed.load() == kPausedSpeed && !abortRun.load()) {
    if (!paused) {
      window.addResult("paint track pause.");
      paused = true;
    }
    sleepFor(30ms);
  }
  const std::int32_t speed = trackShowSpeed.load();
  if (speed != lastSeenSpeed && !abortRun.load()) sleepFor(1s);
  lastSeenSpeed = speed;
}

// Nodes are taken in batches: one look at the list for many nodes, so that the paint thread
// and the parse, which appends under the same mutex, meet there seldom.
constexpr int kBatch = 64;

// Up to kBatch consecutive nodes from the feed cursor on: the ready ones, or every one once
// the parse is done (then every node is final). Waits while there is none yet; 0 at the end.
int takeBatch(TrackControl* (&out)[kBatch]) {
  for (;;) {
    const bool done = parseDone.load();
    int n = 0;
    {
      std::lock_guard lock(runTrack.mutex);
      for (TrackControl* q = runTrack.feedCursor; q && n < kBatch; q = q->next) {
        if (!done && !q->isReady()) break;
        out[n++] = q;
      }
    }
    if (n > 0 || done) return n;
    sleepFor(200us);
  }
}

// Moves the feed cursor from `last`, the last node drawn, to the node after it, waiting for the
// parse to append one; false at the end of the list.
bool advanceCursorPast(TrackControl* last) {
  {
    std::lock_guard lock(runTrack.mutex);
    runTrack.feedCursor = last;
  }
  for (;;) {
    if (advanceFeedCursor(runTrack)) return true;
    if (parseDone.load()) return advanceFeedCursor(runTrack);
    sleepFor(200us);
  }
}

void endRun(PaintWindow& window) {
  sleepFor(2s);
  window.endPaint();
  paintingTrack = false;
}

}  // namespace

void resetPaintSpeedMemory(std::int32_t speed) { lastSeenSpeed = speed; }

void paintTrackThread(PaintRun run) {
  PaintWindow& window = *run.window;
  // [View] full show, the view of this run, clean pictures.
  window.setFullShow();
  const bool rotate = run.args.rotation[0] != 0 || run.args.rotation[1] != 0 || run.args.rotation[2] != 0;
  const TrackView view = window.prepareDrawing(run.box, run.args, run.style, rotate);
  if (!view.drawable) {
    // Nothing to draw (no X or Y range, or no memory for the picture). The run parse started
    // for this paint must end too: left alone it would wait at the node throttle for a consumer
    // that is gone, and a later parse would start over its state.
    abortRun = true;
    while (!parseDone.load()) sleepFor(200us);
    endRun(window);
    return;
  }
  TrackDrawer drawer(view, run.stepPulse);
  TrackImages& images = window.images();

  // [Start] the first segment to deliver, or the end of the parse.
  while (!startBlockReached.load() && !parseDone.load()) sleepFor(400us);
  sleepFor(10ms);
  std::uint32_t endCode = 0;
  TrackControl* previous = nullptr;  // drawn, not yet released
  if (setFeedCursorToFirst(runTrack)) {
    // [Nodes] in list order until the parse is done and no node remains.
    TrackControl* batch[kBatch];
    for (int n = takeBatch(batch); n > 0; n = takeBatch(batch)) {
      for (int i = 0; i < n; ++i) {
        TrackControl* node = batch[i];
        if (!abortRun.load()) {
          if (node->displayLine > 0) highlightLine = node->displayLine - 1;
          paintedLine = node->lineNo;
          endCode = node->record.ctl & kEndMask;
        }
        paceNode(window);
        if (node->record.ctl & ctl::kPauseAfter) {
          window.selectPauseSpeed();
          trackShowSpeed = kPausedSpeed;
        }
        if (!abortRun.load()) {
          std::lock_guard lock(images.lock);
          drawer.drawNode(*node, &images.fullImage, &images.scaleImage);
        }
      }
      // Every node drawn is released except the last: the parse may still look at the
      // predecessor of the node it builds.
      TrackControl* last = batch[n - 1];
      removeNodes(runTrack, previous ? previous : batch[0], last);
      previous = last;
      if (!advanceCursorPast(last)) break;
    }
  }

  // [End] the indicators rewind to the start unless the program ended with M2.
  if (parseDone.load() && !abortRun.load() && endCode != ctl::kEndM2) {
    paintedLine = -1;
    highlightLine = 0;
  }
  endRun(window);
}

void startPaintTrackThread(const PaintRun& run) { std::thread(paintTrackThread, run).detach(); }

}  // namespace tarnex
