// The track rasterisers: a straight move and an arc drawn into an 8-bit picture whose pixel value
// is a colour index that grows with height (the depth index). A pixel only ever takes a higher
// index than it has, so the picture is a height map seen from above: whatever lies on top stays
// visible, and drawing the same path again, or a lower one over it, changes nothing.
//
// Threads: pure functions on the buffer they are given; the caller holds the picture (the track
// paint thread under the image lock, or the run-time drawer on the GUI thread).
//
// Units: pixels and colour indices. Nothing here allocates: a segment of thousands of points
// costs one read and at most one write of a pixel per point.
#pragma once

#include <cstdint>
#include <vector>

namespace tarnex {

// An 8-bit picture: `stride` bytes from one row to the next, row 0 at the top. Owns its pixels.
struct DepthImage {
  int width = 0;
  int height = 0;
  int stride = 0;
  std::vector<std::uint8_t> pixels;

  // A picture of w x h pixels, every pixel index 0; rows padded to 4 bytes (the toolkit's rule
  // for 8-bit images, so the window can show the buffer without copying it first). False, with
  // an empty picture, when the memory for it cannot be had: the caller draws smaller or nothing,
  // the program goes on.
  bool create(int w, int h);
  bool empty() const { return width <= 0 || height <= 0; }
  void fill(std::uint8_t index);
  std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * stride + x]; }
  std::uint8_t* data() { return pixels.data(); }
};

// The highest index a line may write, and an arc.
inline constexpr int kTopLineIndex = 255;
inline constexpr int kTopArcIndex = 254;

// A three-dimensional Bresenham line in x, y and index from (x0, y0, c0) along (dx, dy, dc): the
// start point and |major| further points, the major axis being the longest of the three. A point
// is set when it lies inside the picture, its index is at most 255 and above the pixel's.
void drawDepthLine(DepthImage& image, int x0, int y0, int c0, int dx, int dy, int dc);

// Axes X, Y, Z (0, 1, 2) of an arc plane's first, second and third axis, by plane 0 XY, 1 XZ,
// 2 YZ.
inline constexpr int kArcPlaneAxes[3][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}};

// Argument record of drawDepthArc. Coordinates are pixels of the arc's plane (first and second
// axis, relative to the centre); the helix goes along the plane's third axis.
struct ArcDrawArgs {
  int baseDepth = 0;       // depth of the start point, pixels
  int startFirst = 0;      // start point, relative to the centre
  int startSecond = 0;
  int endFirst = 0;        // end point, relative to the centre
  int endSecond = 0;
  int helixSteps = 0;      // signed travel of the third axis
  int direction = 0;       // 0 clockwise, 1 counter-clockwise
  int zeroArcFlag = 0;     // 1 when the arc's start and end differ (before scaling to pixels), so
                           // a start and end that meet in pixels are a sliver, not a circle;
                           // 0 for a full circle
  int plane = 0;           // 0 XY, 1 XZ, 2 YZ
  float matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // view rotation, row by row
  float scaledZmin = 0;    // bottom of the depth range, pixels
  float scaledTop = 0;     // top of the depth range, pixels
  bool rotate = false;
  bool putong = true;      // "putong" colours start at index 1 ("diaoxiang" at 0)
};

// An arc from the picture point (x0, y0), replayed with the controller's own interpolation: the
// moves of arcStepCount, one more than the controller makes, with the helix spread over them by a
// Bresenham ratio. The start point is not plotted (the previous segment ends there). Nothing is
// drawn when the start lies within one pixel of the centre or the count fails.
void drawDepthArc(DepthImage& image, int x0, int y0, const ArcDrawArgs& args);

// For the benchmark's floor: the same two walks writing every point inside the picture without
// reading it (no depth test).
void drawPlainLine(DepthImage& image, int x0, int y0, int c0, int dx, int dy, int dc);
void drawPlainArc(DepthImage& image, int x0, int y0, const ArcDrawArgs& args);

}  // namespace tarnex
