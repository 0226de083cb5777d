// Cutter radius compensation (G41 tool left of the path, G42 tool right, G40 off) in the XY
// plane: each new segment node is offset by the tool radius, the corner it forms with the
// previous compensated segment is resolved (trimmed where the offset paths cross, squared off
// where they open), straight connecting nodes are inserted where needed, and the records of the
// finished nodes are rebuilt from the compensated points.
//
// Owns: the compensation state `compensation` (compState, pendingNode, compRadius), and the node
// fields compGeometry and compPoints of the nodes it is handed.
// Threads: the parse thread only. It changes the pending node, the new node and the nodes it
// inserts between them; none of them is ready for the feeder yet, because the planner never
// passes the pending node.
// Units: node positions, compPoints and block end points in steps; compGeometry, compRadius and
// all corner geometry in millimetres (steps / stepPulse of X and of Y); angles in degrees.
//
// How the block interpreter uses it. This library does not know the parser's block words or the
// error reporter. The interpreter builds the block's node (in runTrack during a run, otherwise in
// previewTrack), fills a CompensationBlock from the current block and calls compensateBlock,
// which returns an error code (0 none, 26..29) for the interpreter to report with reportError at
// the lexer's errorLine, after which the interpreter stops the parse (seekInput(-1)). On an
// error the state, the pending node and the list are left as they were. When nodes were
// inserted, the interpreter adds their number to the lexer's physical line counter (the node
// line numbers are already shifted here).
//
// When to call: for every motion block, right after its node was built (and, during a run,
// copied into runTrack). While compensation runs, moves it does not offset (G0, G1 without X/Y
// motion) are passed over unchanged and keep their programmed geometry, so calling only for the
// blocks it offsets works too - except that a block with code 40 must always be passed, so that
// a G40 that is not a G1 move is reported instead of leaving the last segment unfinished. Before
// the call the planner must not pass `compensation.pendingNode`; after a successful call every
// node before the pending node is final. At the end of a parse call endCompensation.
//
// Choices made where the rules leave room (each has a test):
//  - A compensation code 40 block that meets a running compensation (G40 on a line of its own,
//    or a G0 G40 move) gives error 26: the cancel must be a G1 move.
//  - Switching between G41 and G42 while compensation runs gives error 26: cancel with G40 first.
//  - A G40 G1 move without X/Y motion has its end point on the corner: no departure tangent
//    exists, error 27.
//  - Compensation is an XY operation: an XZ or YZ arc (G18/G19) while it runs gives error 26.
//  - An arc whose offset would collapse or turn inside out (the tool does not fit inside it)
//    gives error 27 at whatever corner it meets, not only at inside corners.
//  - Two tangents pointing in opposite directions at a corner (the path reverses) are squared
//    off around the corner like a sharp outside corner, unless an arc bends the path back
//    towards the tool (a cusp with the tool in the wedge): then the offset paths are cut where
//    they cross behind the corner. The parallel rule (end and start at g's offset point) is
//    kept for tangents pointing the same way.
//  - Out of memory for a connecting node ("malloc error" on standard output) gives error 27.
//  - A programmed full circle stays a full circle when its compensated ends differ by a step
//    or two; an arc shrunk below one step (tool just fitting inside) keeps only its helix move.
//  - Two arcs on one circle in offsetIntersection give g's offset point at the corner.
//  - Connecting nodes that would be shorter than one step are not inserted.
//  - The node after an arc starts where the controller's interpolation of that arc really stops,
//    so the one-step differences of the arc count never add up along a contour.
//  - A negative radius word is taken by its magnitude (the side comes from G41/G42 only).
//  - compPoints and the centre of a rebuilt arc are rounded to the nearest step.
#pragma once

#include "motion/geometry.h"
#include "motion/track_list.h"

#include <cstdint>

namespace tarnex {

// compState values.
enum CompStateCode : int { kCompStarting = 0, kCompOn = 1, kCompCancelling = 2, kCompOff = 3 };

// Error codes returned by compensateBlock and endCompensation.
inline constexpr int kCompErrorBlock = 26;     // start-up or cancel block of the wrong kind
inline constexpr int kCompErrorGeometry = 27;  // no tangent / intersection / room for the tool
inline constexpr int kCompErrorStartUp = 28;   // start-up corner of 90 degrees or less
inline constexpr int kCompErrorCancel = 29;    // cancel corner of 90 degrees or less

// The one compensation state of the parse (static storage; the parse thread owns it).
struct CompensationState {
  int compState = kCompOff;
  // The node whose end point waits for the next corner; after a successful compensateBlock it is
  // always the newest node handed in.
  TrackControl* pendingNode = nullptr;
  double compRadius = 0.0;  // tool radius, mm; set at start-up only
  int side = 0;             // 0 tool left (G41), 1 tool right (G42); set at start-up only
};
extern CompensationState compensation;

// Start of a parse pass: compState 3, no pending node (compRadius is kept).
void resetCompensation();

// What compensateBlock needs from the current block. The node itself is the last node of `list`.
struct CompensationBlock {
  TrackList* list = nullptr;   // runTrack during a run, previewTrack otherwise
  int compCode = 40;           // this block's modal compensation code: 40, 41 or 42
  int previousCompCode = 40;   // the previous block's code (the node's saved block)
  int motionCode = 1;          // modal motion code: 0 G0, 1 G1, 2 G2, 3 G3 (others: no motion)
  bool hasRadiusWord = false;  // the block has the word of letter code 11 (P or H)
  double radiusWord = 0.0;     // its value, mm
  std::int32_t endX = 0;       // the block's end position X, Y, steps
  std::int32_t endY = 0;
};

// G41 and G42 turn compensation on; every other code of the group leaves it off.
inline bool isCompensationCode(int code) { return code == 41 || code == 42; }

// The first case of compensateBlock, which most blocks of most programs are: compensation off
// and staying off (neither this block nor the previous one has G41 or G42, none is running,
// also the block after a cancel). The node then runs as programmed: its compensated points are
// its own start and end, it becomes the pending node, and true is returned. False, with nothing
// changed, for every other case. Inline, so that such a block costs a few instructions;
// compensateBlock starts with it.
inline bool keepProgrammedPath(const CompensationBlock& block) {
  CompensationState& st = compensation;
  if (!block.list || !block.list->last || isCompensationCode(block.compCode) ||
      isCompensationCode(block.previousCompCode) ||
      st.compState == kCompStarting || st.compState == kCompOn) {
    return false;
  }
  TrackControl& g = *block.list->last;
  g.compPoints[0] = g.start[0];
  g.compPoints[1] = g.start[1];
  g.compPoints[2] = block.endX;
  g.compPoints[3] = block.endY;
  st.compState = kCompOff;
  st.pendingNode = &g;
  return true;
}

// Compensates the last node of block.list (see the header comment). Returns 0 or an error code.
// insertedNodes (optional) receives the number of connecting nodes inserted before that node.
int compensateBlock(const CompensationBlock& block, int* insertedNodes = nullptr);

// End of a parse with compensation still running (no G40 move, or a G40 without a move before
// the end): the pending node ends at its offset point at its programmed end, on the side
// compensation was started with, and is rebuilt, so the path is complete; compState becomes 3.
// Returns 0, or 27 when the pending arc cannot be rebuilt. Nothing to do when compensation is off.
int endCompensation(TrackList& list);
// The same; the compensation code is not needed (kept for existing callers).
inline int endCompensation(TrackList& list, int /*compCode*/) { return endCompensation(list); }

// ---- The building blocks, public for the tests ----

// Sets node.compGeometry from the node's kind and geometry: a G1/G0 node the line from its start
// to (endX, endY); an arc the circle around start - (x0, y0) with the signed radius (> 0 G2).
void setCompGeometry(const MachineSettings& settings, TrackControl& node, std::int32_t endX,
                     std::int32_t endY);

// The angle between the end of f and the start of g at g's start point, measured on the side
// away from the tool (side 0 G41, 1 G42): 180 for a straight continuation, above 180 when the
// path turns towards the tool (tool inside the corner), below when it turns away. Degrees.
double cornerAngle(const TrackControl& f, const TrackControl& g, int side,
                   const MachineSettings& settings);

// The point near g's start where the offset paths of f and g (radius r, side) cross. Returns 1
// and the point, or 0 when they do not cross or an offset arc collapses.
int offsetIntersection(const TrackControl& f, const TrackControl& g, double r, int side,
                       const MachineSettings& settings, Point2D& out);

// Rebuilds node's record from its compPoints (compStart -> compEnd), keeping the pause, spindle,
// coolant and program-end bits of its control word. An arc keeps its compGeometry centre; its
// compEnd becomes the point where the controller's interpolation stops. Returns 0 (record left
// unchanged) when an arc's step count fails, else 1.
int rebuildCompensatedRecord(const TrackList& list, TrackControl& node);

}  // namespace tarnex
