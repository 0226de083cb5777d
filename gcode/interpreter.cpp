#include "gcode/interpreter.h"
#include "gcode/record_plan.h"

#include "core/run_state.h"
#include "gcode/block_words.h"
#include "gcode/errors.h"
#include "gcode/lexer.h"
#include "gcode/parser.h"
#include "gcode/parse_runs.h"
#include "gcode/parser_actions.h"
#include "gcode/program_store.h"
#include "gcode/refusals.h"
#include "motion/arc_count.h"
#include "motion/compensation.h"
#include "motion/segments.h"
#include "motion/step_range.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

namespace tarnex::gcode {

InterpreterState interp;
std::int32_t startLine = -1;
bool programFlowFlag = false;
ResumeState resumeState;
PassPlanning passPlanning;
std::atomic<std::int32_t> resumeUnitsLeftOut{0};
TrackControl cornerBeforeStart;
std::atomic<bool> cornerBeforeStartSet{false};

namespace {

// InterpreterState::closingCodes
constexpr unsigned kClosingSpindle = 1u, kClosingCoolant = 2u;

constexpr int kOutOfMemoryError = kScannerFailureError;

SpeedPlanner& plannerFor(TrackList& list) {
  return &list == &runTrack ? runPlanner() : previewPlanner();
}
TrackControl*& lastPlannedFor(TrackList& list) {
  return passPlanning.lastPlanned[&list == &runTrack ? 1 : 0];
}

std::int32_t trunc32(float v) { return actions::truncInt(v); }

void setGlobal(int n, float v) { parseContext.globalVars[n - kFirstGlobalVar] = v; }

bool compensationRunning() {
  return compensation.compState == kCompStarting || compensation.compState == kCompOn;
}

void reportAndStop(int code) {
  reportError(code, lexer.errorLine);
  stopParse();
}

// A block that fails after its node was appended: the node goes from both lists, so that nothing
// half-built is planned, timed or sent.
void dropNewNode() {
  if (TrackControl* n = previewTrack.last) {
    previewPlanner().forgetNode(n);
    removeNode(previewTrack, n);
  }
  if (interp.runMode == 1) {
    if (TrackControl* n = runTrack.last; n && !n->isReady()) {
      runPlanner().forgetNode(n);
      removeNode(runTrack, n);
    }
  }
  interp.lastNodeBuilt = 1;
}

void dropNodeAndStop(int code) {
  dropNewNode();
  reportAndStop(code);
}

// Every word of a block must be a number before anything acts on it: a NaN or an infinity (from
// SQRT[-1], a division of huge values, ...) would otherwise vanish in a truncation or poison a
// centre, a radius or a time.
//
// Nearly always every value is a number, present or not (the values of absent words are 0), so
// every value is tested first, and the present words one by one only when one fails. A float is
// infinite or NaN exactly when its bits without the sign are at least those of infinity. The
// values are read one at a time, as the parser has just stored them: a wide load across several
// of those stores would wait until they are all written, which costs more than a branch per
// value that is never taken.
bool presentWordsAreNumbers(const BlockWords& b) {
  for (int k = 0; k < kWordSlots; ++k) {
    if (b.present[k] && !std::isfinite(b.value[k])) return false;
  }
  return !b.fPresent || std::isfinite(b.fValue);
}

bool wordsAreNumbers(const BlockWords& b) {
  const auto notNumber = [](float v) { return (std::bit_cast<std::uint32_t>(v) & 0x7fffffffu) >= 0x7f800000u; };
  if (notNumber(b.fValue)) return presentWordsAreNumbers(b);
  for (int k = 0; k < kWordSlots; ++k) {
    if (notNumber(b.value[k])) return presentWordsAreNumbers(b);
  }
  return true;
}

// A new position: the old one plus a step count, both checked against the host's step range.
bool addSteps(std::int32_t pos, std::int64_t delta, std::int32_t* out) {
  const std::int64_t v = std::int64_t{pos} + delta;
  if (!fitsStepRange(delta) || !fitsStepRange(v)) return false;
  *out = static_cast<std::int32_t>(v);
  return true;
}

// M2 and M30 end the program, in a preview as in a run, once the start line is passed (the
// lines before it are only read through).
bool endsProgramHere(int m) { return (m == 2 || m == 30) && lexer.physicalLine > startLine; }

// The end of the program: a run's parse stops; a preview reads on without executing anything,
// so that a single pass still indexes the rest of the file.
void endProgram() {
  if (interp.runMode == 1) {
    stopParse();
  } else {
    parseContext.programEnded = true;
  }
}

// The program end and stop codes (group 4) marked on a run node.
void markStop(TrackControl& node, int m, bool fromEmptyBlock) {
  std::uint32_t& c = node.record.ctl;
  if (m == 2 || m == 30) {
    if (m == 2) {
      c = (c | ctl::kEndM2) & ~ctl::kEndM30;
    } else {
      c = (c | ctl::kEndM30) & ~ctl::kEndM2;
    }
    std::fputs(m == 2 ? (fromEmptyBlock ? "M2--\n" : "M2\n") : (fromEmptyBlock ? "M30--\n" : "M30\n"),
               stdout);
    node.displayLine = lexer.line + 1;
    node.lineNo += 1;
    stopParse();
  } else {
    c = (c | ctl::kPauseAfter) & ~(ctl::kEndM2 | ctl::kEndM30);
    std::fputs(fromEmptyBlock ? "M1--\n" : "M1\n", stdout);
  }
}

// M2/M30 right behind the last segment of a resumed program with flow control, that segment
// being the one the resume starts from: the interrupted run had marked it with the end, one line
// on, and recorded that line. (The parse of a resume then ends there.)
bool endsAtSavedSegment(int m) {
  if ((m != 2 && m != 30) || interp.runMode != 1 || startBlockReached.load() || !programFlowFlag ||
      mdiMode.load() || !runTrack.last || runTrack.last->lineNo + 1 != startLine)
    return false;
  for (const TrackControl* q = runTrack.first; q; q = q->next)
    if (q->lineNo == startLine) return false;
  return true;
}

// A stop code (group 4) on a block without motion acts on the last segment sent.
void stopAtEmptyBlock(int m) {
  if (interp.runMode == 1 && startBlockReached.load() && runTrack.last) {
    markStop(*runTrack.last, m, true);
  } else if (endsAtSavedSegment(m)) {
    // A program with flow control resumed at its last segment: the end marks that segment as it
    // did in the run that was interrupted (which also moved its line on by one, the line the
    // resume looks for).
    markStop(*runTrack.last, m, true);
  } else if (endsProgramHere(m)) {
    // No segment to mark (a preview, or nothing sent yet): the program ends here all the same.
    endProgram();
  }
}

void widen(ProgramExtents& e, int axis, std::int32_t v) {
  e.max[axis] = std::max(e.max[axis], v);
  e.min[axis] = std::min(e.min[axis], v);
}

// Released preview nodes: their running times are added in list order, then they are deleted
// together.
void timeAndRemove(TrackList& list, const ReleasedNodes& r, bool addTime) {
  if (!r.first) return;
  if (addTime) {
    for (TrackControl* q = r.first; q && q != r.end; q = q->next) {
      const std::uint64_t ticks = passPlanning.timer.motionTicks(q->record);
      passPlanning.seconds += RecordTimer::seconds(q->record, ticks);
      recordPlanned(q->record, q->lineNo, ticks);  // a preview's run pass keeps each record's time
    }
    list.estimatedTime = static_cast<float>(passPlanning.seconds);
  }
  removeNodes(list, r.first, r.end);
}

// Hands the planner the nodes after the last planned one, up to the node compensation still
// holds (or to the end). Released preview nodes are timed and deleted.
void planPending(TrackList& list, bool preview) {
  SpeedPlanner& planner = plannerFor(list);
  TrackControl*& last = lastPlannedFor(list);
  TrackControl* limit = compensationRunning() ? compensation.pendingNode : nullptr;
  TrackControl* n = last ? last->next : list.first;
  while (n && n != limit) {
    const ReleasedNodes r = planner.planStep(n);
    last = n;
    if (preview) timeAndRemove(list, r, !mdiMode.load());
    n = n->next;
  }
}

// Cutter compensation of the list's last node (every built block passes, so that a G40 without
// a G1 move is found). False after an error.
bool compensate(TrackList& list) {
  if (!list.last) return true;
  CompensationBlock cb;
  cb.list = &list;
  cb.compCode = modal.gCode[7];
  cb.previousCompCode = previousModal.gCode[7];
  cb.motionCode = modal.gCode[1];
  cb.hasRadiusWord = modal.present[kP] != 0;
  cb.radiusWord = modal.value[kP];
  cb.endX = interp.travelPos[0];
  cb.endY = interp.travelPos[1];
  if (keepProgrammedPath(cb)) return true;
  int inserted = 0;
  const int code = compensateBlock(cb, &inserted);
  if (code != 0) {
    // The block has no compensated path: it is dropped rather than sent where the tool would cut
    // into the contour, and the parse ends.
    plannerFor(list).forgetNode(list.last);
    removeNode(list, list.last);
    reportAndStop(code);
    return false;
  }
  lexer.physicalLine += inserted;
  interp.connectingLines += inserted;
  return true;
}

// Where the controller's interpolation works with an arc given by R: the centre, in program
// units, of the circle of radius |r| through start and end. Of the two candidates, R > 0 takes
// the one giving a sweep of at most 180 degrees, R < 0 the longer arc.
//
// Worked case: from (0, 0) to (10, 0) with R 5: |dy| <= |dx|, so the centre lies on the
// perpendicular bisector x = c + k y with c = 5, k = 0; the circle about the start gives
// y^2 = 0, centre (5, 0), a half circle either way.
void centreFromRadius(double x0, double y0, double x1, double y1, double r, bool ccw, double& cx,
                      double& cy) {
  const bool alongX = !(std::fabs(y1 - y0) > std::fabs(x1 - x0));
  // Solve in (u, v) coordinates where u is the coordinate taken from the line.
  const double u0 = alongX ? x0 : y0, v0 = alongX ? y0 : x0;
  const double u1 = alongX ? x1 : y1, v1 = alongX ? y1 : x1;
  const double c = (u1 * u1 - u0 * u0 + v1 * v1 - v0 * v0) / (2.0 * (u1 - u0));
  const double k = (v0 - v1) / (u1 - u0);
  const double A = 1.0 + k * k;
  const double B = 2.0 * (k * c - v0 - k * u0);
  const double C = c * c - r * r + u0 * u0 + v0 * v0 - 2.0 * u0 * c;
  const double disc = std::sqrt(std::max(0.0, B * B - 4.0 * A * C));
  auto pick = [&](double sign, double& pu, double& pv) {
    pv = (-B + sign * disc) / (2.0 * A);
    pu = c + k * pv;
  };
  double pu, pv;
  pick(1.0, pu, pv);
  double px = alongX ? pu : pv, py = alongX ? pv : pu;
  auto angle = [](double y, double x) {
    double a = std::atan2(y, x) * 180.0 / 3.14159265358979323846;
    return a < 0 ? a + 360.0 : a;
  };
  const double a0 = angle(y0 - py, x0 - px);
  const double a1 = angle(y1 - py, x1 - px);
  double sweep = ccw ? a1 - a0 : a0 - a1;
  if (sweep < 0) sweep += 360.0;
  const bool keep = (sweep <= 180.0 && r >= 0) || (sweep > 180.0 && r < 0);
  if (!keep) {
    pick(-1.0, pu, pv);
    px = alongX ? pu : pv;
    py = alongX ? pv : pu;
  }
  cx = px;
  cy = py;
}

// A word's value as the program wrote it: the shortest decimal that reads as the same float.
// Increments are summed in these, so that 100 x 0.004 mm is 0.4 mm to the last digit, as the
// program's author added them up.
double writtenValue(float v) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, v).ptr;
  double d = v;
  std::from_chars(text, end, d);
  return d;
}

// Truncated towards zero, where a sum of decimals a hair below a whole step is that step.
std::int32_t truncSteps(double exact) {
  const double nearest = std::round(exact);
  return static_cast<std::int32_t>(std::fabs(exact - nearest) < 1e-6 ? nearest : std::trunc(exact));
}

// Where a G91 block puts axis k in the program's coordinates, in steps, to the fraction: the
// exact position before it (programPos + remainder) plus its increment.
double incrementalTarget(int k) {
  const double own = modal.present[k] ? interp.stepsPerUnit[k] * writtenValue(modal.value[k]) : 0.0;
  return interp.programPos[k] + interp.remainder[k] + own;
}

// The step a G91 block takes axis k to: the truncation of its exact target; an axis the block
// does not name stays where it is (and keeps its remainder).
std::int32_t incrementalEnd(int k, double exact) {
  return modal.present[k] ? truncSteps(exact) : interp.programPos[k];
}

// [Machine coordinates] A G53 block moves to its axis words as machine coordinates: measured
// from machine zero in the program's unit (millimetres, or inches under G20), without the work
// system's offset, the G92 shifts or the program scale, which place and size the work, not the
// machine. The dialect keeps no tool length apart from the work zero (tool setting moves the Z
// work zero), so there is none to take off either. The pass measures its positions from the
// controller's work zero (travelPos 0 there, runStartWorkOffset from machine zero), so a machine
// coordinate is a travel position less that offset. A run whose origin is elsewhere (the tool's
// position, a shifted break point) would go elsewhere than its preview said: the window refuses
// to start a previewed program with G53 moves so, and the run refuses the move itself otherwise.
//
// Only a straight move can do that as written: G0 or G1, in G90 (a machine coordinate is a
// place, not an increment), outside cutter compensation (the offset path of G41/G42 and its
// cancel move belong to the contour), and on X, Y and Z (the rotary axis has no work offset to
// leave out). Anything else is refused rather than run in the program's coordinates.
bool machineMoveRunnable(const BlockWords& merged) {
  const int motion = merged.gCode[1];
  if (motion != 0 && motion != 1) return false;
  if (merged.gCode[3] != 90) return false;
  if (merged.gCode[7] == 41 || merged.gCode[7] == 42 || compensation.compState != kCompOff) return false;
  if (merged.present[3]) return false;
  return (interp.runOriginShift[0] | interp.runOriginShift[1] | interp.runOriginShift[2]) == 0;
}

// The travel position (steps, to the fraction) of machine coordinate `modal.value[k]` on axis k.
double machineTarget(int k) {
  const MachineSettings& s = previewTrack.settings;
  const double stepsPerUnit = static_cast<double>(s.stepPulse[k]) * (modal.gCode[6] == 20 ? 25.4 : 1.0);
  return static_cast<double>(truncSteps(stepsPerUnit * writtenValue(modal.value[k]))) -
         interp.runStartWorkOffset[k];
}

// Whether an arc's end on plane axis k, `end` steps from programPos, is the position the arc
// starts from as the program wrote it: an axis the block does not name, a G91 increment of 0,
// or a G90 target at the position the program put the axis (programPos + remainder). The G90
// target and the position are both a float product less programPos, so they are compared to a
// few float steps of the product's size: closer than any two values a program can write apart.
bool endsAtStart(int k, double end) {
  if (!modal.present[k]) return true;
  if (interp.absoluteMode == 0) return writtenValue(modal.value[k]) == 0.0;
  const double size = std::fabs(static_cast<double>(interp.stepsPerUnit[k]) * modal.value[k]);
  return std::fabs(end - interp.remainder[k]) <= 1e-3 + 5e-7 * size;
}

// Step 14, arcs: fills the node's plane geometry and builds its record (step 16 for arcs).
// Returns 0, or the error that ends the parse: 30 when the count fails, kArcEndOffCircleError
// when the end is off the circle, kOutOfRangeError when a coordinate or the position after the
// arc does not fit the step range. `ccw` is the direction
// in the plane's own (first, second) coordinates, the node's.
int buildArcGeometry(TrackControl& node, bool ccw, ArcExtent* bounds) {
  const int a = interp.planeAxes[0], b = interp.planeAxes[1], c = interp.planeAxes[2];
  const int* spu = interp.stepsPerUnit;
  const int* pos = interp.programPos;
  const int absMode = interp.absoluteMode;
  const bool incremental = absMode == 0;
  // G91: where the program puts each axis at the end, exactly (incrementalTarget); the arc's
  // ends then truncate it as a line does.
  const double exactA = incremental ? incrementalTarget(a) : 0.0;
  const double exactB = incremental ? incrementalTarget(b) : 0.0;
  const double exactC = incremental ? incrementalTarget(c) : 0.0;
  const double helix =
      incremental ? static_cast<double>(incrementalEnd(c, exactC)) - pos[c]
                  : static_cast<float>(spu[c]) * modal.value[c] - static_cast<float>(pos[c] * absMode);
  // Where the program ends the arc, less programPos, in steps: what is left after the arc.
  double endA, endB;
  double x0r, y0r, x1r, y1r;  // before truncation, to check the range
  if (!interp.arcByRadius) {
    const float ca = modal.value[kI + a], cb = modal.value[kI + b];
    x0r = -ca * static_cast<float>(spu[a]);
    y0r = -cb * static_cast<float>(spu[b]);
    if (incremental) {
      endA = exactA - pos[a];
      endB = exactB - pos[b];
      x1r = x0r + endA;
      y1r = y0r + endB;
    } else {
      const float ea = static_cast<float>(spu[a]) * modal.value[a] - static_cast<float>(pos[a]);
      const float eb = static_cast<float>(spu[b]) * modal.value[b] - static_cast<float>(pos[b]);
      x1r = ea - static_cast<float>(spu[a]) * ca;
      y1r = eb - static_cast<float>(spu[b]) * cb;
      endA = ea;
      endB = eb;
    }
  } else {
    const double sx = static_cast<double>(pos[a]) / spu[a];
    const double sy = static_cast<double>(pos[b]) / spu[b];
    const double ex = incremental ? exactA / spu[a] : modal.value[a];
    const double ey = incremental ? exactB / spu[b] : modal.value[b];
    endA = incremental ? exactA - pos[a] : static_cast<double>(static_cast<float>(spu[a]) * modal.value[a]) - pos[a];
    endB = incremental ? exactB - pos[b] : static_cast<double>(static_cast<float>(spu[b]) * modal.value[b]) - pos[b];
    if (!radiusReachesEnd(sx, sy, ex, ey, modal.value[kR])) return kArcRadiusTooSmallError;
    double cx = 0, cy = 0;
    centreFromRadius(sx, sy, ex, ey, modal.value[kR], ccw, cx, cy);
    // Rounded to float first, as the truncation always did.
    x0r = static_cast<float>((sx - cx) * spu[a]);
    y0r = static_cast<float>((sy - cy) * spu[b]);
    x1r = static_cast<float>((ex - cx) * spu[a]);
    y1r = static_cast<float>((ey - cy) * spu[b]);
  }
  if (!fitsStepRange(helix) || !fitsStepRange(x0r) || !fitsStepRange(y0r) || !fitsStepRange(x1r) ||
      !fitsStepRange(y1r) || !fitsStepRange(endA) || !fitsStepRange(endB)) {
    return kOutOfRangeError;
  }
  // The end given with a centre must lie on the circle through the start, within a rounding of
  // the program's figures; measured in millimetres of the machine, so in G20 as in G21. The
  // centre is taken from where the program put the tool (programPos + remainder), the start the
  // program's figures describe: the interpolation of an arc before may have stopped a few steps
  // beside its programmed end, which is not this block's fault. A start within a step of the
  // centre has no circle to measure against: the count refuses it (30).
  if (!interp.arcByRadius && std::hypot(x0r, y0r) >= 1.0) {
    const MachineSettings& s = previewTrack.settings;
    const double ua = static_cast<double>(s.stepPulse[a]), ub = static_cast<double>(s.stepPulse[b]);
    const double startRadius = std::hypot(x0r / ua, y0r / ub);
    const double endRadius =
        std::hypot((x1r - interp.remainder[a]) / ua, (y1r - interp.remainder[b]) / ub);
    if (std::fabs(endRadius - startRadius) > arcEndOffCircleMm(modal.gCode[6] == 20)) return kArcEndOffCircleError;
  }
  node.helixTravel = static_cast<std::int32_t>(helix);
  int x0 = static_cast<std::int32_t>(x0r), y0 = static_cast<std::int32_t>(y0r);
  int x1 = static_cast<std::int32_t>(x1r), y1 = static_cast<std::int32_t>(y1r);
  if (incremental) {
    // The end the program means, to the step: the start plus the truncated exact end.
    x1 = x0 + (incrementalEnd(a, exactA) - pos[a]);
    y1 = y0 + (incrementalEnd(b, exactB) - pos[b]);
  }
  // A full circle: the start is the truncation of the position, the end the truncation of the
  // same point relative to the centre, and from a start off a whole step the two can fall a step
  // apart; a step ahead of the start would be a one-step arc. The end the program gives is the
  // start itself, so the arc ends exactly where it began.
  if (!interp.arcByRadius && endsAtStart(a, endA) && endsAtStart(b, endB)) {
    x1 = x0;
    y1 = y0;
  }
  node.x0() = x0;
  node.y0() = y0;
  node.x1() = x1;
  node.y1() = y1;
  // The record's step count is the check of the arc: it runs the controller's interpolation once
  // and moves the end point to where that stops, which is where the position goes on from.
  if (!buildMotionRecord(previewTrack.settings, passPlanning.table.get(), node, bounds)) return 30;
  x1 = node.x1();
  y1 = node.y1();
  const std::int64_t d[3] = {std::int64_t{x1} - x0, std::int64_t{y1} - y0, node.helixTravel};
  const int axes[3] = {a, b, c};
  std::int32_t newProgram[3], newTravel[3];
  for (int i = 0; i < 3; ++i) {
    if (!addSteps(interp.programPos[axes[i]], d[i], &newProgram[i]) ||
        !addSteps(interp.travelPos[axes[i]], d[i], &newTravel[i])) {
      return kOutOfRangeError;
    }
  }
  for (int i = 0; i < 3; ++i) {
    interp.programPos[axes[i]] = newProgram[i];
    interp.travelPos[axes[i]] = newTravel[i];
  }
  // What the interpolation's end leaves of the programmed end (a step or so beside it) is
  // carried as well: the next move goes on from where the program put the tool.
  // A G90 arc that does not name its third axis leaves that axis where the program put it,
  // remainder and all (the next arc's centre is measured from there).
  const double helixEnd = incremental          ? exactC - (pos[c] - d[2])  // pos moved already
                          : !modal.present[c] ? interp.remainder[c]
                                              : helix;
  const double left[3] = {endA - d[0], endB - d[1], helixEnd - d[2]};
  for (int i = 0; i < 3; ++i) interp.remainder[axes[i]] = left[i];
  return 0;
}

// Step 14, cycle codes: the calling block's words go to #488 .. #499 and program 9000 + code
// runs as a subprogram that returns to the line after this one.
void callCycle(int code) {
  // A cycle runs a program of the system library, which only two passes follow.
  if (singlePassGivesWay()) return;
  for (int k = 0; k < 12; ++k) setGlobal(488 + k, modal.value[k]);
  const int n = 9000 + code;
  // The scanner stands after this line's newline (or at the end of the input): where the caller
  // continues.
  store.setReturnPoint(n, parseContext.currentProgram, static_cast<int>(lexer.offset), lexer.line + 1,
                       lexer.inputFileName);
  const ProgramRecord* r = store.findProgram(n);
  if (!r) {
    reportAndStop(24);
    return;
  }
  parseContext.currentProgram = n;
  parseContext.inSubprogram = 1;
  parseContext.targetFileName = r->fileName;
  const int pos = r->pos, line = r->line;
  switchInput(parseContext.targetFileName, pos);
  setLineCounters(line - 1);
}

bool isPlaneMove(const TrackControl& node, int motion) {
  if (motion == 2 || motion == 3) return true;
  if (motion != 1) return false;
  const int a = interp.planeAxes[0], b = interp.planeAxes[1];
  const std::int32_t d[4] = {node.dx, node.dy, node.dz, node.da};
  return d[a] != 0 || d[b] != 0;
}

void makeRunUp(TrackControl& node, float seconds);

// A spindle started in the middle of a compensated contour: the corner in front of the new move
// decides where the tool stands before it, so the run-up goes in once that corner is built,
// right in front of the move - the tool waits at the end of the corner's connecting nodes, on
// the offset path, and the contour's corners keep their moves side by side. The preview and
// the run insert it alike, so the preview counts its dwell.
void runUpInCorner(TrackList& list) {
  if (!interp.runUpInCorner) return;
  interp.runUpInCorner = false;
  TrackControl* move = list.last;
  if (!move) return;
  TrackControl* node = insertNodeBefore(list, move);
  if (!node) return;  // no memory: the move goes on without the wait
  copyNode(*move, *node);
  node->flags = 0;
  node->displayLine = move->displayLine;
  node->compPoints[0] = node->compPoints[2] = move->compPoints[0];
  node->compPoints[1] = node->compPoints[3] = move->compPoints[1];
  makeRunUp(*node, previewTrack.settings.mainAxisTime);
}

// The first node of a block's records: the block's own node, or the first of the connecting
// nodes (and the spindle run-up) its corner put in front of it.
TrackControl& firstRecordOfBlock(TrackControl& node) {
  auto standsStill = [](const TrackControl& n) { return n.dx == 0 && n.dy == 0 && n.dz == 0 && n.da == 0; };
  TrackControl* first = &node;
  while (first->prev && first->prev->blockNo == node.blockNo &&
         ((first->prev->flags & nodeflag::kConnecting) || standsStill(*first->prev)))
    first = first->prev;
  return *first;
}

// Step 18: the preview's compensation, start line, extents, planning and time.
void finishPreviewNode(TrackControl& node, const ArcExtent& bounds, int motion) {
  const bool planeMove = isPlaneMove(node, motion);
  if (!compensate(previewTrack)) return;
  runUpInCorner(previewTrack);
  // The start line is a line of the file: the connecting nodes of the corners before it do not
  // count (the run parse counts them alike, so the line it is handed keeps them).
  if (startLine > 0 && lexer.physicalLine - interp.connectingLines > startLine && !startBlockReached.load()) {
    if (!programFlowFlag) {
      stopParse();
      startBlockReached = true;
    } else if (!planeMove && compensationRunning() && !paintAfterPreview.load()) {
      // A move that compensation passes over (G0, a move of Z or A alone) starts at the end of
      // the offset segment before it, and that end is only known at the next corner: no run
      // starts here, rather than from a point beside the contour.
      reportAndStop(kStartInsideContourError);
    } else {
      static_assert(sizeof resumeState.savedBlock == sizeof(BlockWords));
      if (!passPlanning.flowResumeSaved) {
        passPlanning.flowResumeSaved = true;
        resumeState.physicalLine = lexer.physicalLine - 1;
        resumeState.travelPos[2] = node.start[2];
        resumeState.travelPos[3] = node.start[3];
        resumeState.valid = true;
        resumeState.wholeBlock = true;
      }
      if (planeMove || !compensationRunning()) {
        // The tool starts where the block's first record starts: on the offset path at the
        // start of the connecting nodes its corner put in front of it, or at its own start.
        const TrackControl& first = firstRecordOfBlock(node);
        resumeState.travelPos[0] = planeMove ? first.compPoints[0] : node.start[0];
        resumeState.travelPos[1] = planeMove ? first.compPoints[1] : node.start[1];
        stopParse();
        startBlockReached = true;
      }
    }
  }
  ProgramExtents& e = previewTrack.extents;
  if (motion == 2 || motion == 3) {
    const int a = interp.planeAxes[0], b = interp.planeAxes[1];
    widen(e, a, node.start[a] + bounds.minX);
    widen(e, a, node.start[a] + bounds.maxX);
    widen(e, b, node.start[b] + bounds.minY);
    widen(e, b, node.start[b] + bounds.maxY);
  }
  for (int k = 0; k < 3; ++k) widen(e, k, interp.travelPos[k]);
  planPending(previewTrack, true);
}

// Where the feeder starts once the start line is passed: every node before it is dropped.
void markFeedStart(TrackControl* newNode) {
  TrackControl* start = newNode;
  const bool pendingComp = compensationRunning();
  if (!pendingComp && runTrack.first != newNode) {
    for (TrackControl* q = runTrack.first; q; q = q->next) {
      if (q->lineNo == startLine) {
        start = q;
        break;
      }
    }
  }
  // A start line (no units done) begins with the block's first record: the connecting nodes of
  // the corner in front of it run, as they do in the whole program.
  if (resumeState.wholeBlock && breakStep.load() == 0 && !mdiMode.load()) {
    start = &firstRecordOfBlock(*start);
    const TrackControl* base = start->prev;
    while (base && (base->record.ctl & ctl::kEmpty)) base = base->prev;
    if ((start->flags & nodeflag::kConnecting) && base) {
      copyNode(*base, cornerBeforeStart);
      cornerBeforeStartSet.store(true, std::memory_order_release);
    }
  }
  // A resume at a move the compensation passes over (G0, Z or A alone inside a running contour)
  // would drop the offset segment still waiting for its corner, and the rest of the contour with
  // it: nothing of the run is sent, the parse says why.
  bool pendingBefore = false;
  for (const TrackControl* q = runTrack.first; pendingComp && q && q != start; q = q->next)
    pendingBefore = pendingBefore || q == compensation.pendingNode;
  if (pendingBefore) {
    resetCompensation();
    clearTrack(runTrack);
    resetPlanning(passPlanning.table);
    reportAndStop(kStartInsideContourError);
    return;
  }
  while (runTrack.first && runTrack.first != start) {
    runPlanner().forgetNode(runTrack.first);
    removeNode(runTrack, runTrack.first);
  }
  // A resumed run starts inside its first segment: the record keeps its full count and notes the
  // units already executed in skipSteps, which the controller skips and the planner leaves out
  // (rampSteps). Units, not steps: a steep helix runs its helix steps, more than its moves. A
  // compensated segment waits for the next block before its record is built on the offset path;
  // the rebuild keeps the units (motion/compensation.cpp).
  const int done = breakStep.load();
  const bool waitsForCorner = pendingComp && compensation.pendingNode == start;
  // A segment whose dwell a pause dropped resumes with all of its units done: only its dwell
  // runs (the dwell comes with the next block, G4, and is not in the record yet).
  if (!mdiMode.load() && done > 0 && start == runTrack.first &&
      (waitsForCorner || done <= controllerUnits(start->record))) {
    start->record.skipSteps = done;
    if (waitsForCorner) passPlanning.spreadFrom = start;
  }
  lastPlannedFor(runTrack) = nullptr;
}

void runUpAtFeedStart();

// A resumed segment whose units done reach beyond it into a compensated corner built behind it
// (see resumeUnitsLeftOut): the nodes run through are dropped, the rest of the units goes to
// the next node. A node that moves nothing more but dwells, pauses after itself or carries
// spindle or coolant codes is kept with all of its units done.
// Until the corner is built the segment and what follows it are not planned: the feeder has
// not seen them.
void spreadResumedUnits(TrackList& list) {
  if (&list != &runTrack || !passPlanning.spreadFrom) return;
  if (compensationRunning() && compensation.pendingNode == passPlanning.spreadFrom) return;
  TrackControl* n = passPlanning.spreadFrom;
  passPlanning.spreadFrom = nullptr;
  const std::int32_t done = n->record.skipSteps;
  TrackControl* first = nullptr;  // the first node left that the feeder sends with units done
  while (n->next && ((n->flags & nodeflag::kConnecting) || (n->next->flags & nodeflag::kConnecting)) &&
         lastPlannedFor(runTrack) != n) {
    const std::int64_t units = controllerUnits(n->record);
    if (n->record.skipSteps <= units) break;
    TrackControl* next = n->next;
    next->record.skipSteps = static_cast<std::int32_t>(n->record.skipSteps - units);
    if (n->record.dwell > 0 || (n->record.ctl & (ctl::kPauseAfter | ctl::kSpindleCmd | ctl::kCoolantCmd))) {
      n->record.skipSteps = static_cast<std::int32_t>(units);
      if (!first) first = n;
    } else {
      runPlanner().forgetNode(n);
      removeNode(runTrack, n);
    }
    n = next;
  }
  // A node run to its end that moves nothing more goes too, unless it is the last.
  if (!first && n->next && n->record.skipSteps == controllerUnits(n->record) && n->record.dwell == 0 &&
      !(n->record.ctl & (ctl::kPauseAfter | ctl::kSpindleCmd | ctl::kCoolantCmd)) &&
      ((n->flags & nodeflag::kConnecting) || (n->next->flags & nodeflag::kConnecting)) &&
      lastPlannedFor(runTrack) != n) {
    TrackControl* next = n->next;
    runPlanner().forgetNode(n);
    removeNode(runTrack, n);
    n = next;
  }
  if (!first) first = n;
  resumeUnitsLeftOut += done - first->record.skipSteps;
}

// Step 19: the run node.
void finishRunNode(TrackControl& previewNode) {
  TrackControl* node = runTrack.last;
  if (!node) return;
  copyNode(previewNode, *node);
  // The editor line shown while this segment runs is its own block's (the predecessor's block
  // showed the line before the one executing).
  node->displayLine = node->blockNo;

  if (modal.mCode[6] == 6 && previewTrack.settings.graCmdValid && node->prev) {
    node->prev->flags |= nodeflag::kMCodeGroup;
    node->prev->record.ctl |= ctl::kPauseAfter;
    modal.mCode[6] = kUnset;
  } else if (modal.mCode[6] == 6 && !node->prev && startLine > 0) {
    // A run resumed right behind a tool change restores the block state that asked for it: the
    // pause for it was taken before the resume, and is not taken again one segment later.
    modal.mCode[6] = kUnset;
  }
  std::uint32_t& c = node->record.ctl;
  switch (interp.spindleCommand) {
    case 3: c = (c | ctl::kSpindleCmd | ctl::kSpindleOn) & ~ctl::kSpindleReverse; break;
    case 4: c |= ctl::kSpindleCmd | ctl::kSpindleOn | ctl::kSpindleReverse; break;
    case 5: c = (c | ctl::kSpindleCmd) & ~ctl::kSpindleOn; break;
    default: break;
  }
  interp.spindleCommand = kUnset;
  switch (modal.mCode[8]) {
    case 8: c |= ctl::kCoolantCmd | ctl::kCoolantOn; modal.mCode[8] = kUnset; break;
    case 9: c = (c | ctl::kCoolantCmd) & ~ctl::kCoolantOn; modal.mCode[8] = kUnset; break;
    default: break;
  }
  const int m = modal.mCode[4];
  if (m != kUnset && startBlockReached.load() && node->prev) {
    markStop(*node, m, false);
    modal.mCode[4] = kUnset;
  } else if (endsProgramHere(m)) {
    // The first segment of the run: nothing before it to carry the end, but nothing after it
    // runs either.
    modal.mCode[4] = kUnset;
    endProgram();
  }

  if (!compensate(runTrack)) return;
  runUpInCorner(runTrack);
  spreadResumedUnits(runTrack);
  if (lexer.physicalLine > startLine && !startBlockReached.load()) {
    markFeedStart(node);
    // A resumed run's spindle runs up before the segment it resumes in: the node goes in
    // before the feeder may look at the list.
    if (interp.runUpPending) runUpAtFeedStart();
    startBlockReached = true;
  }
  if (startBlockReached.load()) {
    runPlanner().setSingleBlock(singleBlock.load());
    planPending(runTrack, false);
  }
  clearTrack(previewTrack);
}

// The feed of a line or rapid move, mm/min (a unit of A is a degree). A move of A alone runs at
// the feed's number in the program's units read as degrees per minute: under G20, F10 turns A
// at 10 degrees per minute, as under G21, where a move with X, Y or Z runs at 254 mm/min.
float lineFeedMmMin(bool aAlone) {
  if (!aAlone || modal.gCode[kUnitsGroup] != 20) return modal.fValue;
  return static_cast<float>(static_cast<double>(modal.fValue) / kMmPerInch);
}

// Step 9: a new node, unless the last block left its node unused: that one is cleared for
// reuse (a new node comes cleared). Step 10: its bookkeeping. False after an error (reported).
bool startNode() {
  if (interp.lastNodeBuilt || !previewTrack.last || (interp.runMode == 1 && !runTrack.last)) {
    if (!appendNode(previewTrack) || (interp.runMode == 1 && !appendNode(runTrack))) {
      reportAndStop(kOutOfMemoryError);
      return false;
    }
  } else {
    TrackControl& reused = *previewTrack.last;
    reused.kind = 0;
    reused.flags = 0;
    reused.dx = reused.dy = reused.dz = reused.da = 0;
    reused.helixTravel = 0;
    reused.dwell = 0;
    reused.record = MotionRecord{};
    reused.arcMmPerUnit = 0;
  }
  TrackControl& node = *previewTrack.last;
  const MachineSettings& s = previewTrack.settings;
  node.mv = nullRun.load() && !mdiMode.load() ? static_cast<float>(s.maxProcessSpeed) : modal.fValue;
  node.blockWord = modal.sValue;
  node.lineNo = lexer.physicalLine - 1;
  node.blockNo = lexer.errorLine;
  node.filePos = lexer.lineStartPos;
  for (int k = 0; k < 4; ++k) {
    node.position[k] = interp.programPos[k];
    node.start[k] = interp.travelPos[k];
  }
  for (int k = 0; k < 3; ++k) node.resume.appliedOffset[k] = interp.appliedOffset[k];
  node.resume.workSystemIndex = interp.workSystemIndex;
  node.resume.g92Active = interp.g92Active;
  for (int k = 0; k < 4; ++k) node.resume.remainder[k] = interp.remainder[k];
  static_assert(sizeof(BlockWords) == kSavedBlockBytes);
  std::memcpy(node.savedBlock, &previousModal, sizeof(BlockWords));
  return true;
}

// [Spindle run-up] M3 or M4 of a block: a start (or a turn) of the spindle makes the next move
// wait; M5 stops it.
void noteSpindleCode(int m) {
  if (m == 3 || m == 4 || m == 5) interp.spindleCommand = m;
  if (m == 5) {
    interp.spindleState = 5;
    interp.runUpPending = false;
  } else if (m == 3 || m == 4) {
    if (interp.spindleState != m) interp.runUpPending = true;
    interp.spindleState = m;
  }
}

// The run-up is a record of its own before the move: no motion, the spindle command and a dwell
// of mainAxisTime that the controller runs, so the move starts that much later and the preview's
// time counts it as the run's does. The move itself still carries the spindle command, as it
// always has. Not before a run's first segment from a start line or a break point (the feeder
// starts inside that segment); in the middle of a compensated contour it waits for the move's
// corner (runUpInCorner). False after an error (reported).
// The run-up record: the spindle command and the dwell, no motion.
void makeRunUp(TrackControl& node, float seconds) {
  node.kind = kind::make(Motion::Linear, false, kPlaneXY);
  node.dx = node.dy = node.dz = node.da = 0;
  node.dwell = seconds;
  node.overrideCap = 15;
  node.record = spindleRunUpRecord(interp.spindleState, seconds);
}

// A resumed run (start line, break point, pause): the run-up goes before the node the feeder
// starts at, which keeps the units already done - unless the move to the start ran the spindle
// up before it took the tool down there.
void runUpAtFeedStart() {
  interp.runUpPending = false;
  // The tool went down into the cut behind the run-up: a second one would hold it there.
  if (resumeState.spindleRunUp) return;
  const float seconds = previewTrack.settings.mainAxisTime;
  TrackControl* start = runTrack.first;
  if (!(seconds > 0.0f) || !start) return;
  TrackControl* node = prependNode(runTrack);
  if (!node) return;  // no memory: the run goes on without the wait
  copyNode(*start, *node);
  node->displayLine = start->displayLine;
  makeRunUp(*node, seconds);
  lastPlannedFor(runTrack) = nullptr;
}

bool runUpBeforeMove() {
  const MachineSettings& s = previewTrack.settings;
  const float seconds = s.mainAxisTime;
  // A resumed run's first segment: the run-up goes in where the feeder starts.
  const bool resumedStart = interp.runMode == 1 && !startBlockReached.load() && (startLine > 0 || breakStep.load() > 0);
  if (resumedStart) return true;
  interp.runUpPending = false;
  if (!(seconds > 0.0f)) return true;
  if (compensationRunning()) {
    interp.runUpInCorner = true;
    return true;
  }
  if (!startNode()) return false;
  TrackControl& node = *previewTrack.last;
  makeRunUp(node, seconds);
  interp.closingCodes &= ~kClosingSpindle;
  interp.lastNodeBuilt = 1;
  if (interp.runMode == 1) {
    TrackControl* run = runTrack.last;
    copyNode(node, *run);
    run->displayLine = run->prev ? run->prev->blockNo : run->blockNo;
    if (lexer.physicalLine > startLine && !startBlockReached.load()) {
      startBlockReached = true;
      markFeedStart(run);
    }
    if (startBlockReached.load()) {
      runPlanner().setSingleBlock(singleBlock.load());
      planPending(runTrack, false);
    }
    clearTrack(previewTrack);
  } else {
    planPending(previewTrack, true);
  }
  return true;
}

// The empty record of spindle and coolant codes no move carries: no motion, the codes' bits, and
// when it starts the spindle the run-up as its dwell (the next move waits for the spindle).
// Used by an MDI line of such codes alone, and at a program's end for the codes after its
// last move (closingRecord).
void machineCommandRecord() {
  const bool starts = interp.spindleCommand == 3 || interp.spindleCommand == 4;
  if (!startNode()) return;
  TrackControl& node = *previewTrack.last;
  makeRunUp(node, starts ? previewTrack.settings.mainAxisTime : 0.0f);
  node.record.ctl = ctl::kEmpty;  // the codes' bits are put on below (finishRunNode)
  interp.runUpPending = false;
  interp.closingCodes = 0;
  interp.lastNodeBuilt = 1;
  if (interp.runMode == 1) {
    finishRunNode(node);
    if (!startBlockReached.load()) {
      startBlockReached = true;
      markFeedStart(runTrack.last);
    }
    runPlanner().setSingleBlock(false);
    planPending(runTrack, false);
    clearTrack(previewTrack);
  } else {
    interp.spindleCommand = kUnset;
    modal.mCode[8] = kUnset;
    planPending(previewTrack, true);
  }
}


// A compensated contour still open at the program's end is closed as the end of the pass
// closes it.
void closeCompensation(TrackList& list) {
  if (compensation.compState == kCompOff) return;
  const int code = endCompensation(list, modal.gCode[7]);
  if (code != 0) reportError(code, lexer.errorLine);
  compensation.compState = kCompOff;
}

// The spindle and coolant codes after a program's last move (the usual "M5 / M9 / M30" ending)
// wait for a move that never comes: at the program's end they go out in an empty record of
// their own behind that move, in the preview as in the run, so that the spindle stops where
// the program says. A run sends it only once its start line is passed (before that nothing of
// the run reaches the machine).
void closingRecord() {
  if (interp.closingCodes == 0) return;
  if (interp.runMode == 1 ? !startBlockReached.load() || !runTrack.last : startBlockReached.load()) return;
  if (abortRun.load() || errorCount.load() != 0) return;
  // A run-up record has commanded the spindle already: only the coolant is left to send.
  if (!(interp.closingCodes & kClosingSpindle)) interp.spindleCommand = kUnset;
  if (!(interp.closingCodes & kClosingCoolant)) modal.mCode[8] = kUnset;
  closeCompensation(interp.runMode == 1 ? runTrack : previewTrack);
  machineCommandRecord();
}

}  // namespace

void sendClosingCodes() { closingRecord(); }

MotionRecord spindleRunUpRecord(int spindleCode, float seconds) {
  MotionRecord r;
  r.ctl = ctl::kEmpty | ctl::kSpindleCmd | ctl::kSpindleOn | (spindleCode == 4 ? ctl::kSpindleReverse : 0);
  r.d1 = -1;
  r.s1 = r.s2 = r.s3 = -1;
  r.dwell = static_cast<std::int16_t>(std::clamp(trunc32(seconds * 1000.0f), 0, 32767));
  return r;
}

namespace {

// The run-up for the block words `savedBlock` (the 212 saved bytes) leave in force.
// The run-up of a segment: the spindle code its own block gave (`segmentSpindle`, 3, 4 or 5;
// 0 none), else the one the block words `savedBlock` (the 212 saved bytes) leave in force.
std::optional<MotionRecord> runUpForSegment(int segmentSpindle, const unsigned char* savedBlock) {
  BlockWords saved;
  std::memcpy(&saved, savedBlock, sizeof saved);
  const int m = segmentSpindle != 0 ? segmentSpindle : saved.mCode[7];
  const float seconds = previewTrack.settings.mainAxisTime;
  if ((m != 3 && m != 4) || !(seconds > 0.0f)) return std::nullopt;
  return spindleRunUpRecord(m, seconds);
}

}  // namespace

int segmentSpindleOf(const MotionRecord& record) {
  const std::uint32_t c = record.ctl;
  if (!(c & ctl::kSpindleCmd)) return 0;
  return !(c & ctl::kSpindleOn) ? 5 : (c & ctl::kSpindleReverse) ? 4 : 3;
}

void setSegmentSpindle(MotionRecord& record, int spindleCode) {
  record.ctl &= ~(ctl::kSpindleCmd | ctl::kSpindleOn | ctl::kSpindleReverse);
  if (spindleCode == 3 || spindleCode == 4 || spindleCode == 5) record.ctl |= ctl::kSpindleCmd;
  if (spindleCode == 3 || spindleCode == 4) record.ctl |= ctl::kSpindleOn;
  if (spindleCode == 4) record.ctl |= ctl::kSpindleReverse;
}

std::optional<MotionRecord> resumeRunUpRecord(const TrackControl& node) {
  // A segment whose own block switched the spindle (M3 on the move into the cut) runs with its
  // record's spindle, not with the one of the block before it.
  return runUpForSegment(segmentSpindleOf(node.record), node.savedBlock);
}

std::optional<MotionRecord> resumeRunUpRecord(const ResumeState& state) {
  static_assert(sizeof state.savedBlock == sizeof(BlockWords));
  if (!state.valid) return std::nullopt;
  return runUpForSegment(state.segmentSpindle, state.savedBlock);
}

bool startAtSavedSegment() {
  if (startBlockReached.load() || startLine < 0 || !runTrack.last) return false;
  bool found = false;
  for (const TrackControl* q = runTrack.first; q && !found; q = q->next) found = q->lineNo == startLine;
  if (!found) return false;
  startBlockReached = true;
  markFeedStart(runTrack.last);
  return true;
}

ResumeState resumeStateOf(const TrackControl& node) {
  ResumeState r;
  r.filePos = node.filePos;
  r.physicalLine = node.lineNo;
  r.lineNo = node.blockNo;
  for (int k = 0; k < 4; ++k) {
    r.programPos[k] = node.position[k];
    r.travelPos[k] = node.start[k];
  }
  for (int k = 0; k < 3; ++k) r.appliedOffset[k] = node.resume.appliedOffset[k];
  r.workSystemIndex = node.resume.workSystemIndex;
  r.g92Active = node.resume.g92Active;
  for (int k = 0; k < 4; ++k) r.remainder[k] = node.resume.remainder[k];
  static_assert(sizeof r.savedBlock == sizeof node.savedBlock);
  std::memcpy(r.savedBlock, node.savedBlock, sizeof r.savedBlock);
  r.segmentSpindle = segmentSpindleOf(node.record);
  r.valid = true;
  return r;
}

SpeedPlanner& previewPlanner() {
  static SpeedPlanner planner(previewTrack);
  return planner;
}

SpeedPlanner& runPlanner() {
  static SpeedPlanner planner(runTrack);
  return planner;
}

void installInterpreter() { setBlockInterpreter(&interpretBlock); }

void resetPlanning(std::shared_ptr<const UpDownTable> table) {
  passPlanning.table = table ? table : currentUpDownTable();
  passPlanning.timer = RecordTimer(passPlanning.table.get());
  passPlanning.seconds = 0.0;
  passPlanning.flowResumeSaved = false;
  if (table) {
    previewPlanner().reset(table);
    runPlanner().reset(table);
  } else {
    previewPlanner().reset();
    runPlanner().reset();
  }
  previewPlanner().setSingleBlock(false);
  runPlanner().setSingleBlock(singleBlock.load());
  passPlanning.lastPlanned[0] = passPlanning.lastPlanned[1] = nullptr;
  passPlanning.spreadFrom = nullptr;
  resetCompensation();
}

void finishPlanning(TrackList& list, bool addTime) {
  closeCompensation(list);
  spreadResumedUnits(list);
  SpeedPlanner& planner = plannerFor(list);
  const bool preview = &list == &previewTrack;
  // Nodes the planner has not seen yet (held back by compensation) join the chain first.
  if (&list != &runTrack || startBlockReached.load()) planPending(list, preview);
  const ReleasedNodes r = planner.finish();
  lastPlannedFor(list) = nullptr;
  if (preview) timeAndRemove(list, r, addTime);
}

void resetInterpreterState() { interp = InterpreterState{}; }

void startRunPass(int runMode, bool keepWorkOffsets) {
  InterpreterState fresh;
  if (keepWorkOffsets) {
    std::memcpy(fresh.workOffsetTable, interp.workOffsetTable, sizeof fresh.workOffsetTable);
    std::memcpy(fresh.runStartWorkOffset, interp.runStartWorkOffset, sizeof fresh.runStartWorkOffset);
  }
  fresh.runMode = runMode;
  interp = fresh;
  resetPlanning();
  installInterpreter();
}

void resumeSpindle() {
  if (modal.mCode[7] == 3 || modal.mCode[7] == 4) noteSpindleCode(modal.mCode[7]);
}

void setUnits(int unitsCode) {
  const MachineSettings& s = previewTrack.settings;
  static_assert(sizeof interp.unitsStepPulse == sizeof s.stepPulse &&
                sizeof interp.unitsScale == sizeof s.programScale);
  // The scales are compared bit for bit: the same bits give the same steps per unit.
  bool same = interp.unitsKnown && interp.unitsCode == unitsCode;
  for (int k = 0; k < 4; ++k) same &= interp.unitsStepPulse[k] == s.stepPulse[k];
  for (int k = 0; k < 3; ++k) {
    same &= std::bit_cast<std::uint32_t>(interp.unitsScale[k]) == std::bit_cast<std::uint32_t>(s.programScale[k]);
  }
  if (same) return;
  interp.unitsKnown = true;
  interp.unitsCode = unitsCode;
  std::memcpy(interp.unitsStepPulse, s.stepPulse, sizeof s.stepPulse);
  std::memcpy(interp.unitsScale, s.programScale, sizeof s.programScale);
  // G20: 25.4 mm to the inch on X, Y and Z; A turns in degrees in either unit.
  const bool inch = unitsCode == 20;
  for (int k = 0; k < 3; ++k) {
    const float unit = static_cast<float>(s.stepPulse[k]) * (inch ? 25.4f : 1.0f) * s.programScale[k];
    interp.stepsPerUnit[k] = std::max(1, trunc32(unit));
  }
  interp.stepsPerUnit[3] = std::max(1, static_cast<int>(s.stepPulse[3]));
}

int selectWorkSystem() {
  const int code = modal.gCode[12];
  if (code < 54 || code > 59) return 1;
  const int j = code - 53;
  if (j == interp.workSystemIndex) return 1;
  const MachineSettings& s = previewTrack.settings;
  std::int32_t offset[3], newPos[3];
  for (int k = 0; k < 3; ++k) {
    const float f = static_cast<float>(s.stepPulse[k]) * interp.workOffsetTable[j - 1][k] -
                    static_cast<float>(interp.runStartWorkOffset[k]);
    // A huge or infinite offset would wrap the position: the switch is refused.
    if (!fitsStepRange(static_cast<double>(f))) {
      reportAndStop(kOutOfRangeError);
      return -1;
    }
    offset[k] = -trunc32(f);
    if (!addSteps(interp.programPos[k], std::int64_t{offset[k]} - interp.appliedOffset[k], &newPos[k])) {
      reportAndStop(kOutOfRangeError);
      return -1;
    }
  }
  interp.workSystemChanged = 1;
  interp.workSystemIndex = j;
  for (int k = 0; k < 3; ++k) {
    interp.programPos[k] = newPos[k];
    interp.appliedOffset[k] = offset[k];
    if (!modal.present[k]) modal.value[k] = 0.0f;
  }
  return 0;
}

void interpretBlock() {
  // 1 - 3: checks and blocks without motion.
  if (!wordsAreNumbers(block)) {
    commitBlock();
    reportAndStop(kInvalidValueError);
    return;
  }
  if (block.sPresent && block.mCode[7] != 3 && block.mCode[7] != 4) reportError(16, lexer.errorLine);
  bool hasMotion = block.gCode[1] != kUnset;
  for (int k = 0; k < 12 && !hasMotion; ++k) hasMotion = block.present[k] != 0;
  bool isEmpty = !hasMotion;
  for (int g = 0; g < kGGroups && isEmpty; ++g) isEmpty = block.gCode[g] == kUnset;
  bool skip = false;
  // The block's own stop code: the merge below fills it from the modal state.
  const int ownStopCode = block.mCode[4];
  noteSpindleCode(block.mCode[7]);
  if (block.mCode[7] >= 3 && block.mCode[7] <= 5) interp.closingCodes |= kClosingSpindle;
  if (block.mCode[8] == 8 || block.mCode[8] == 9) interp.closingCodes |= kClosingCoolant;
  // M2/M30 of a block without motion: acted on once the block's own spindle and coolant codes
  // are merged, which go out before the end.
  int programEnd = kUnset;
  if (isEmpty) {
    for (int m = 0; m < kMGroups; ++m) skip = skip || block.mCode[m] != kUnset;
    if ((block.mCode[4] == 2 || block.mCode[4] == 30) && !mdiMode.load()) {
      programEnd = block.mCode[4];
      block.mCode[4] = kUnset;
    }
    if (block.mCode[4] != kUnset) {
      stopAtEmptyBlock(block.mCode[4]);
      block.mCode[4] = kUnset;
    }
  }
  // 4: merge with the modal state.
  // Written as selects, so that the groups are merged side by side.
  for (int g = 1; g < kGGroups; ++g) {
    block.gCode[g] = block.gCode[g] == kUnset ? modal.gCode[g] : block.gCode[g];
  }
  for (int m = 0; m < kMGroups; ++m) {
    block.mCode[m] = block.mCode[m] == kUnset ? modal.mCode[m] : block.mCode[m];
  }
  // [Feed] The modal feed is kept in mm/min: an F word given under G20 is inches per minute.
  // A later change of units leaves the speed as it is, as does the machine's default feed.
  if (!block.fPresent) block.fValue = modal.fValue;
  else if (block.gCode[kUnitsGroup] == 20) block.fValue = inchFeedMmMin(block.fValue);
  if (!block.sPresent) block.sValue = modal.sValue;
  // A compensation radius must keep the offset path within the step range too.
  if (block.present[kP] && (block.gCode[7] == 41 || block.gCode[7] == 42)) {
    const MachineSettings& s = previewTrack.settings;
    const double r = std::fabs(static_cast<double>(block.value[kP]));
    if (!fitsStepRange(r * std::max(s.stepPulse[0], s.stepPulse[1]))) {
      commitBlock();
      reportAndStop(kOutOfRangeError);
      return;
    }
  }

  // 5: checks of the merged block and the non-modal codes.
  // G53: this block's axis words are machine coordinates (machineTarget).
  const bool machineMove = block.gCode[0] == 53;
  if (!skip) {
    switch (block.gCode[0]) {
      case 53:
        if (!machineMoveRunnable(block)) {
          commitBlock();
          reportAndStop(kMachineMoveError);
          return;
        }
        [[fallthrough]];
      case kUnset: {
        const int motion = block.gCode[1];
        if (motion == 0 && hasMotion && block.fPresent) reportError(17, lexer.errorLine);
        if ((motion == 2 || motion == 3) && hasMotion) {
          const int plane = block.gCode[2];
          const int c1 = plane == 18 ? kI : plane == 19 ? kJ : kI;
          const int c2 = plane == 18 ? kK : plane == 19 ? kK : kJ;
          const bool centre = block.present[c1] || block.present[c2];
          if (centre && block.present[kR]) {
            reportError(15, lexer.errorLine);
          } else if (block.present[kR]) {
            interp.arcByRadius = 1;
          } else if (!centre) {
            reportError(14, lexer.errorLine);
          } else {
            interp.arcByRadius = 0;
          }
        }
        if ((motion == 12 || motion == 13) && hasMotion && !block.present[kI]) {
          reportError(25, lexer.errorLine);
        }
        break;
      }
      case 92: {
        if (!block.present[kX] && !block.present[kY] && !block.present[kZ]) {
          reportError(20, lexer.errorLine);
        } else {
          const int k = selectWorkSystem();
          if (k < 0) {
            commitBlock();
            return;
          }
          // The values are in the units in force now, also before the first move and after a
          // G20 or G21 of its own line.
          setUnits(block.gCode[6]);
          std::int32_t newPos[3], newOffset[3];
          bool fits = true;
          for (int a = 0; a < 3 && fits; ++a) {
            const float v = block.present[a] ? block.value[a] : 0.0f;
            const float target = v * static_cast<float>(interp.stepsPerUnit[a]);
            fits = fitsStepRange(static_cast<double>(target));
            if (!fits) break;
            const std::int64_t d = std::int64_t{trunc32(target)} - std::int64_t{interp.programPos[a]} * k;
            fits = addSteps(interp.programPos[a], d, &newPos[a]) &&
                   addSteps(interp.appliedOffset[a], d, &newOffset[a]);
          }
          if (!fits) {
            commitBlock();
            reportAndStop(kOutOfRangeError);
            return;
          }
          for (int a = 0; a < 3; ++a) {
            interp.programPos[a] = newPos[a];
            interp.appliedOffset[a] = newOffset[a];
            // The position is the value given, to the fraction of a step.
            const float v = block.present[a] ? block.value[a] : 0.0f;
            const float target = v * static_cast<float>(interp.stepsPerUnit[a]);
            interp.remainder[a] = static_cast<double>(target) - trunc32(target);
          }
          interp.g92Active = 1;
        }
        for (int a = 0; a < 3; ++a) block.value[a] = modal.value[a];
        skip = true;
        break;
      }
      case 4: {
        if (block.present[kP] && !dwellRecordable(block.value[kP])) {
          reportAndStop(kDwellRangeError);
          skip = true;
          break;
        }
        TrackList* lists[2] = {&runTrack, &previewTrack};
        for (TrackList* list : lists) {
          TrackControl* n = list->last;
          if (!n || n->isReady()) continue;
          if (!block.present[kP]) {
            n->record.ctl |= ctl::kPauseAfter;
          } else {
            n->dwell = block.value[kP];
            const float ms = block.value[kP] * 1000.0f;
            n->record.dwell = static_cast<std::int16_t>(std::clamp(trunc32(ms), -32768, 32767));
          }
        }
        skip = true;
        break;
      }
      default:
        break;
    }
  }

  // 6: from here the block's words are read from `modal`.
  commitBlock();
  if (programEnd != kUnset) {
    closingRecord();
    stopAtEmptyBlock(programEnd);
    return;
  }
  // An MDI line of spindle or coolant codes alone (M3, M4, M5, M8, M9) has no move to carry
  // them to the controller: they go out in an empty record of their own.
  if (!hasMotion && mdiMode.load() && errorCount.load() == 0 &&
      (interp.spindleCommand != kUnset || modal.mCode[8] != kUnset)) {
    machineCommandRecord();
    return;
  }
  if (skip || !hasMotion) return;

  // 8: the feeder keeps up with at most kRunTrackThrottleNodes queued nodes.
  while (interp.runMode == 1 && runTrack.count.load() >= kRunTrackThrottleNodes && startBlockReached.load() &&
         !abortRun.load()) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  if (abortRun.load()) stopParse();

  // The spindle's run-up before the first move after its start.
  if (interp.runUpPending && !runUpBeforeMove()) return;

  // 9 - 10: a new node with its bookkeeping.
  if (!startNode()) return;
  TrackControl& node = *previewTrack.last;

  // 11: units.
  setUnits(modal.gCode[6]);

  // 12: retract and distance modes.
  if (modal.gCode[10] == 99) setGlobal(449, 1.0f);
  if (modal.gCode[10] == 98) setGlobal(449, -1.0f);
  if (modal.gCode[3] == 90) {
    for (int k = 0; k < 4; ++k) {
      if (!modal.present[k]) {
        modal.value[k] = static_cast<float>(interp.programPos[k]) / static_cast<float>(interp.stepsPerUnit[k]);
      }
    }
    setGlobal(450, 1.0f);
    interp.absoluteMode = 1;
    interp.g92Active = 0;
    if (selectWorkSystem() < 0) {  // reported
      dropNewNode();
      return;
    }
  } else if (modal.gCode[3] == 91) {
    setGlobal(450, -1.0f);
    interp.absoluteMode = 0;
    interp.g92Active = 0;
  }

  // 13: plane.
  int plane = kPlaneXY;
  if (modal.gCode[2] == 17) {
    interp.planeAxes[0] = 0, interp.planeAxes[1] = 1, interp.planeAxes[2] = 2;
  } else if (modal.gCode[2] == 18) {
    interp.planeAxes[0] = 0, interp.planeAxes[1] = 2, interp.planeAxes[2] = 1;
    plane = kPlaneXZ;
  } else {
    interp.planeAxes[0] = 1, interp.planeAxes[1] = 2, interp.planeAxes[2] = 0;
    plane = kPlaneYZ;
  }

  // 14: the move.
  const int motion = modal.gCode[1];
  ArcExtent bounds;
  // A feed of 0 or below would make the move last for ever (or run backwards in time).
  const bool feedPositive = modal.fValue > 0.0f;
  if (motion == 0 || motion == 1) {
    node.kind = kind::make(motion == 0 ? Motion::Rapid : Motion::Linear, false, plane);
    // Every axis is worked out before the one check of all of them: any of them out of the step
    // range ends the parse the same way. A step count within the range truncates without
    // saturating and fits the range itself, so only the new positions are checked beyond it.
    // The four axes are four named values rather than arrays, so that they stay in registers:
    // arrays of them went through the stack, read back whole right after their single stores.
    struct AxisMove {
      std::int32_t delta, program, travel;
      bool fits;
      double remainder;
    };
    const auto moveAxis = [machineMove](int k) {
      // G90: to the target, truncated towards the position. G91: to the truncation of the exact
      // position the increments add up to; an axis the block does not name stays where it is
      // and keeps what it has left over. G53: to the machine step of the target; nothing is
      // left over, the offsets being whole steps.
      const bool incremental = interp.absoluteMode == 0;
      const bool machine = machineMove && modal.present[k];
      const double exact = incremental ? incrementalTarget(k) : 0.0;
      double steps =
          incremental ? exact - interp.programPos[k]
                      : static_cast<double>(static_cast<float>(interp.stepsPerUnit[k]) * modal.value[k] -
                                            static_cast<float>(interp.programPos[k]));
      if (machine) [[unlikely]] steps = machineTarget(k) - interp.travelPos[k];
      const bool inRange = fitsStepRange(steps) && (!incremental || fitsStepRange(exact));
      const std::int32_t delta =
          !inRange ? 0 : incremental ? incrementalEnd(k, exact) - interp.programPos[k] : static_cast<std::int32_t>(steps);
      const std::int64_t program = std::int64_t{interp.programPos[k]} + delta;
      const std::int64_t travel = std::int64_t{interp.travelPos[k]} + delta;
      const bool programFits = fitsStepRange(program), travelFits = fitsStepRange(travel);
      return AxisMove{delta, static_cast<std::int32_t>(program), static_cast<std::int32_t>(travel),
                      (inRange & programFits & travelFits) != 0,
                      machine                              ? 0.0
                      : !incremental && !modal.present[k] ? interp.remainder[k]  // not moved: kept
                                                          : steps - delta};
    };
    const AxisMove x = moveAxis(0), y = moveAxis(1), z = moveAxis(2), a = moveAxis(3);
    // The node takes the step counts at once (a failing block's node is dropped anyway): the
    // record builder reads them together, and by then these stores are written.
    node.dx = x.delta;
    node.dy = y.delta;
    node.dz = z.delta;
    node.da = a.delta;
    if (!(x.fits & y.fits & z.fits & a.fits)) {
      dropNodeAndStop(kOutOfRangeError);
      return;
    }
    const bool moves = (x.delta | y.delta | z.delta | a.delta) != 0;
    const float feedMmMin = lineFeedMmMin((x.delta | y.delta | z.delta) == 0 && a.delta != 0);
    if (!(nullRun.load() && !mdiMode.load())) node.mv = feedMmMin;
    if (motion == 1 && moves && !feedPositive) {
      dropNodeAndStop(kFeedNotPositiveError);
      return;
    }
    if (motion == 1 && moves && !feedRunnable(feedMmMin, previewTrack.settings)) {
      dropNodeAndStop(kFeedTooSlowError);
      return;
    }
    // Points reached in machine coordinates do not follow a program origin moved to the tool,
    // also where the move has no length from work zero.
    if (machineMove && interp.runMode == 0) {
      previewTrack.extents.machineMoves = true;
      for (int k = 0; k < 3; ++k) previewTrack.extents.machineMovesWorkOffset[k] = interp.runStartWorkOffset[k];
    }
    // #451 - #454 from the new positions in hand, not read back from the fields just stored.
    const AxisMove* const axes[4] = {&x, &y, &z, &a};
    for (int k = 0; k < 4; ++k) {
      interp.programPos[k] = axes[k]->program;
      interp.travelPos[k] = axes[k]->travel;
      interp.remainder[k] = axes[k]->remainder;
      setGlobal(451 + k, static_cast<float>(axes[k]->travel) / static_cast<float>(interp.stepsPerUnit[k]));
    }
  } else if (motion == 2 || motion == 3) {
    // G2 turns clockwise seen from the positive end of the plane's normal axis. In G18 that is
    // +Y, looking down on (Z, X); the plane's coordinates here are (X, Z), seen from -Y, so a
    // G2 there turns counter-clockwise in them. The node's direction is the one in the plane's
    // own coordinates, which the record, the count, the controller and the track view all use.
    const bool ccw = (motion == 3) != (plane == kPlaneXZ);
    node.kind = kind::make(Motion::Circular, ccw, plane);
    if (!feedPositive) {
      dropNodeAndStop(kFeedNotPositiveError);
      return;
    }
    if (!feedRunnable(modal.fValue, previewTrack.settings)) {
      dropNodeAndStop(kFeedTooSlowError);
      return;
    }
    if (const int error = buildArcGeometry(node, ccw, &bounds); error != 0) {
      dropNodeAndStop(error);
      return;
    }
  } else {
    node.kind = kind::make(Motion::None, false, plane);
    if (motion == 12 || motion == 13 || (motion >= 80 && motion <= 89) || motion >= 100) callCycle(motion);
  }
  if (motion != 0 && motion != 1) {
    for (int k = 0; k < 4; ++k) {
      setGlobal(451 + k, static_cast<float>(interp.travelPos[k]) / static_cast<float>(interp.stepsPerUnit[k]));
    }
  }

  // 15 - 17: the record.
  interp.workSystemChanged = 0;
  if (motion == 0 || motion == 1) {
    if (!buildMotionRecord(previewTrack.settings, passPlanning.table.get(), node, &bounds)) {
      dropNodeAndStop(30);
      return;
    }
  } else if (motion != 2 && motion != 3) {  // arcs were built with their geometry
    node.record.ctl |= ctl::kEmpty;
    std::memcpy(parseContext.savedCycleModal, modal.gCode, sizeof modal.gCode);
    // The cycle program's M99 restores these codes; the caller goes on in G1 (step 20 below),
    // so the restored motion code must not call the cycle again on the next block.
    if (parseContext.savedCycleModal[1] > 3) parseContext.savedCycleModal[1] = 1;
  }
  if (node.record.ctl & ctl::kEmpty) {
    interp.lastNodeBuilt = 0;
  } else {
    interp.lastNodeBuilt = 1;
    // The move carries the spindle and coolant codes given since the last one.
    interp.closingCodes = 0;
    if (interp.runMode == 1) {
      finishRunNode(node);
    } else {
      // As the run's segment takes the spindle command (finishRunNode), so that a record of
      // codes alone later on knows whether it starts the spindle.
      interp.spindleCommand = kUnset;
      finishPreviewNode(node, bounds, motion);
      // The preview ends where the run ends: its extents and time are the run's.
      if (endsProgramHere(ownStopCode)) endProgram();
    }
  }

  // 20.
  if (compensation.compState == kCompCancelling) compensation.compState = kCompOff;
  if (modal.gCode[1] > 3) modal.gCode[1] = 1;
}

}  // namespace tarnex::gcode
