// The geometry of the track view: how a drawing run maps the program's box onto its two pictures
// (the full view, the size of the widget, and the scale view, trackMult times larger), and how
// each segment node of a track list is drawn into them.
//
// View setup, done once at the start of each drawing run (the paint thread and the run-time
// drawer): the extents (or the soft limits) widened by the margins, rotated into the view by
// the angles about X, then Y, then Z; the scale picture sized to the rotated box at the
// widget's aspect; the pixels per millimetre of both pictures; the depth range against which Z
// becomes a colour index, and the index of the start point.
//
// Threads: pure values, built on whichever thread starts the drawing run; TrackDrawer belongs to
// the one drawer that made it.
//
// Units: millimetres (extents, margins, pens' sources), radians (angles), pixels, colour indices.
#pragma once

#include "track/depth_raster.h"

#include <cstdint>

namespace tarnex {

struct TrackControl;
struct MachineSettings;
struct ProgramExtents;

// The view arguments handed to a drawer.
struct TrackPaintArgs {
  float rotation[3] = {0, 0, 0};  // angles about X, Y, Z, radians
  float xyMargin = 1.0f;          // mm, both sides in X and in Y
  float zMargin = 0.0f;           // mm, both sides in Z
  float start[3] = {0, 0, 0};     // mm, where the first segment begins
};

// The view settings of a drawing run besides the arguments.
struct TrackStyle {
  float trackMult = 1.0f;  // magnification of the scale view; below 1 taken as 1
  float validZ = 0.0f;     // mm: top of the relief in the "diaoxiang" style
  bool diaoxiang = false;  // "diaoxiang" style, else "putong"
};

struct TrackView {
  float matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // rotation, row by row (column vectors)
  bool rotate = false;
  float xmin = 0, xmax = 0, ymin = 0, ymax = 0, zmin = 0, zmax = 0;  // rotated box, mm
  float rangeX = 0, rangeY = 0, rangeZ = 0;
  bool drawable = false;  // both ranges of the picture are above 0
  int scaleWidth = 0, scaleHeight = 0;  // size of the scale picture
  float zoom = 1;            // the magnification the scale picture has: trackMult, or less
  bool zoomLimited = false;  // trackMult asked for a picture above kScalePixelBudget
  float scaleRatio = 0, fullRatio = 0;  // pixels per mm
  float depthRange = 1;                 // D: the Z span of the 254 index steps, mm
  float top = 0;                        // mm: where the arcs' colours end
  float startIndex = 0;                 // c0: index of the start point
  float startRotated[3] = {0, 0, 0};    // the start point in the view, mm
  bool diaoxiang = false;
};

// The rotation about X by a, then Y by b, then Z by c, row by row: products of double-precision
// sines and cosines stored as floats, the single-precision sine of b in row 3.
void rotationMatrix(float a, float b, float c, float m[9]);
void rotatePoint(const float m[9], const float in[3], float out[3]);

// The most pixels (= bytes) the scale picture may have. The picture grows with the square of the
// magnification; beyond this the magnification is lowered to what fits, so no value the
// operator enters can exhaust the panel's memory (64 Mi pixels: 13 times a 700 x 500 view).
inline constexpr double kScalePixelBudget = 64.0 * 1024 * 1024;

// Extents in millimetres: the program's, or the soft limits when no program was parsed.
struct ViewBox {
  float min[3] = {0, 0, 0};
  float max[3] = {0, 0, 0};
};
ViewBox programBox(const ProgramExtents& e, const MachineSettings& s);
// The soft limits in steps (truncated), as they replace the extents when no program is parsed.
ProgramExtents limitExtents(const MachineSettings& s);

// The view of `box` for a widget of viewWidth x viewHeight. `rotate` false takes the box as it
// is (the paint thread rotates only when an angle is set); `useZMargin` false leaves Z unwidened
// (the run-time drawer). A box without Z range takes 1 mm as its depth range, so a flat program
// is drawn in one colour. A magnification that is not a number counts as 1; one whose picture
// would exceed kScalePixelBudget is lowered to the largest that does not (`zoomLimited`).
TrackView setupTrackView(const ViewBox& box, const TrackPaintArgs& args, const TrackStyle& style,
                         int viewWidth, int viewHeight, bool rotate, bool useZMargin);

// Draws segment nodes one after the other, carrying the pens of both pictures and the depth
// accumulators from each segment's end to the next one's start. Each segment starts at the
// truncated pen, while the pens add exact displacements, so rounding never builds up.
class TrackDrawer {
 public:
  TrackDrawer() = default;
  TrackDrawer(const TrackView& view, const std::uint32_t stepPulse[3]);

  // Draws `node` into `full` (with fullRatio) and into `scale` (with scaleRatio) when given; the
  // pens advance for both either way.
  void drawNode(const TrackControl& node, DepthImage* full, DepthImage* scale);

  const TrackView& view() const { return view_; }
  float penX(int picture) const { return pen_[picture][0]; }  // 0 full, 1 scale
  float penY(int picture) const { return pen_[picture][1]; }
  float depthIndex() const { return k_; }

 private:
  void drawLine(const float v[3], DepthImage* img, int picture) const;
  void advance(const float v[3]);

  TrackView view_;
  float stepPulse_[3] = {1, 1, 1};
  float pen_[2][2] = {{0, 0}, {0, 0}};
  float k_ = 0;   // index accumulator
  float zs_ = 0;  // Z travelled since the start point, mm
};

}  // namespace tarnex
