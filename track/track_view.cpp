/*
 * Fits a box in millimetres onto the full and the scale picture, then draws tool path segments
 * into both. Step counts become a box, and the view setup turns that into a rotation, pixel
 * ratios, a depth range and a start index. A drawer copies this view and keeps one pen per picture
 * plus two depth accumulators, one in colour indices for lines and one in millimetres for arcs.
 * Nodes carry displacements rather than positions, so they must be drawn in path order, starting
 * at the start point given to the setup.
 */
#include "track/track_view.h"

#include "motion/machine_settings.h"
#include "motion/track_control.h"
#include "motion/track_list.h"

#include <algorithm>
#include <cmath>

namespace tarnex {

// The product Rz * Ry * Rx, applied to column vectors. With a = b = 0 and c a quarter turn, m[0]
// is about 0 and m[3] about 1, so (1, 0, 0) goes to (0, 1, 0).
void rotationMatrix(float a, float b, float c, float m[9]) {
  const double sa = std::sin(static_cast<double>(a)), ca = std::cos(static_cast<double>(a));
  const double sb = std::sin(static_cast<double>(b)), cb = std::cos(static_cast<double>(b));
  const double sc = std::sin(static_cast<double>(c)), cc = std::cos(static_cast<double>(c));
  m[0] = static_cast<float>(cb * cc);
  m[1] = static_cast<float>(sa * sb * cc - ca * sc);
  m[2] = static_cast<float>(ca * sb * cc + sa * sc);
  m[3] = static_cast<float>(cb * sc);
  m[4] = static_cast<float>(sa * sb * sc + ca * cc);
  m[5] = static_cast<float>(ca * sb * sc - sa * cc);
  m[6] = -std::sin(b);
  m[7] = static_cast<float>(sa * cb);
  m[8] = static_cast<float>(ca * cb);
}

// The input is copied before the first write, so `in` and `out` may be the same array.
void rotatePoint(const float m[9], const float in[3], float out[3]) {
  const float x = in[0], y = in[1], z = in[2];
  out[0] = m[0] * x + m[1] * y + m[2] * z;
  out[1] = m[3] * x + m[4] * y + m[5] * z;
  out[2] = m[6] * x + m[7] * y + m[8] * z;
}

ViewBox programBox(const ProgramExtents& e, const MachineSettings& s) {
  ViewBox b;
  for (int k = 0; k < 3; ++k) {
    const float spm = static_cast<float>(s.stepPulse[k]);
    b.min[k] = static_cast<float>(e.min[k]) / spm;
    b.max[k] = static_cast<float>(e.max[k]) / spm;
  }
  return b;
}

// The product must fit in 32 bits. 100.5 mm at 1000 steps per mm gives 100500, which programBox
// divides back to 100.5.
ProgramExtents limitExtents(const MachineSettings& s) {
  ProgramExtents e;
  for (int k = 0; k < 3; ++k) {
    const float spm = static_cast<float>(s.stepPulse[k]);
    e.max[k] = static_cast<std::int32_t>(s.workspaceLimitPlus[k] * spm);
    e.min[k] = static_cast<std::int32_t>(s.workspaceLimitMinus[k] * spm);
  }
  return e;
}

TrackView setupTrackView(const ViewBox& box, const TrackPaintArgs& args, const TrackStyle& style,
                         int viewWidth, int viewHeight, bool rotate, bool useZMargin) {
  TrackView v;
  v.diaoxiang = style.diaoxiang;
  // NaN fails the comparison and counts as 1, as every value below 1 does.
  double m = style.trackMult >= 1.0f ? static_cast<double>(style.trackMult) : 1.0;

  // [Margins] the box widened on both sides.
  const float zMargin = useZMargin ? args.zMargin : 0.0f;
  const float lo[3] = {box.min[0] - args.xyMargin, box.min[1] - args.xyMargin, box.min[2] - zMargin};
  const float hi[3] = {box.max[0] + args.xyMargin, box.max[1] + args.xyMargin, box.max[2] + zMargin};

  // [Rotation] the eight corners into the view; their bounds are the rotated box.
  v.rotate = rotate;
  rotationMatrix(args.rotation[0], args.rotation[1], args.rotation[2], v.matrix);
  float bmin[3] = {lo[0], lo[1], lo[2]}, bmax[3] = {hi[0], hi[1], hi[2]};
  if (rotate) {
    // Bits 0, 1 and 2 of `corner` pick the high side in X, Y and Z: corner 5 is high X, low Y,
    // high Z. Corner 0 overwrites the unrotated bounds, which would otherwise linger in the
    // result.
    for (int corner = 0; corner < 8; ++corner) {
      const float p[3] = {corner & 1 ? hi[0] : lo[0], corner & 2 ? hi[1] : lo[1],
                          corner & 4 ? hi[2] : lo[2]};
      float r[3];
      rotatePoint(v.matrix, p, r);
      for (int k = 0; k < 3; ++k) {
        if (corner == 0 || r[k] < bmin[k]) bmin[k] = r[k];
        if (corner == 0 || r[k] > bmax[k]) bmax[k] = r[k];
      }
    }
  }
  v.xmin = bmin[0], v.ymin = bmin[1], v.zmin = bmin[2];
  v.xmax = bmax[0], v.ymax = bmax[1], v.zmax = bmax[2];
  v.rangeX = v.xmax - v.xmin;
  v.rangeY = v.ymax - v.ymin;
  v.rangeZ = v.zmax - v.zmin;
  // When this is false, the picture sizes and both ratios stay 0 and the zoom stays 1.
  v.drawable = v.rangeX > 0 && v.rangeY > 0;

  // [Pictures] the scale picture at the widget's aspect, m times the size that fits.
  if (v.drawable && viewWidth > 0 && viewHeight > 0) {
    const double W = viewWidth, H = viewHeight, RX = v.rangeX, RY = v.rangeY;
    // [Zoom bound] the picture at m is m^2 times the one that fits; 0.1 below the exact bound,
    // so that the truncations below cannot round the picture above the budget.
    const double fitPixels = RX / RY < W / H ? RX * H / RY * H : W * (RY * W / RX);
    // A 700 x 500 picture has 350000 pixels, so mMax is about 13.85 and a larger request becomes
    // 13.7. The lower bound of 1 still holds when the fitting picture alone exceeds the budget.
    const double mMax = std::sqrt(kScalePixelBudget / std::max(fitPixels, 1.0));
    if (m > mMax) {
      m = static_cast<float>(std::max(1.0, std::floor(mMax * 10.0 - 1.0) / 10.0));
      v.zoomLimited = true;
    }
    v.zoom = static_cast<float>(m);
    // A box narrower than the widget fills the height, any other fills the width. A 100 x 50 mm
    // box in a 700 x 500 widget at zoom 2 gives 1400 x 700 pixels, a scale ratio of 14 and a full
    // ratio of 7.
    if (RX / RY < W / H) {
      v.scaleWidth = static_cast<int>(RX * m * H / RY);
      v.scaleHeight = static_cast<int>(m * H);
    } else {
      v.scaleWidth = static_cast<int>(m * W);
      v.scaleHeight = static_cast<int>(RY * m * W / RX);
    }
    // Truncation can leave the two axes with slightly different ratios; the smaller one keeps the
    // box inside the picture both ways.
    v.scaleRatio = static_cast<float>(
        std::min(static_cast<double>(v.scaleWidth) / RX, static_cast<double>(v.scaleHeight) / RY));
    v.fullRatio = v.scaleRatio / v.zoom;
  }

  // [Depth] the Z span of the index steps. A flat box has none: 1 mm is taken instead, which
  // draws it in one colour.
  float d = v.rangeZ;
  // The relief range ends at validZ only if that lies strictly inside the box: from -10 to 5 mm
  // with validZ 0, the range is 10 rather than 15.
  if (style.diaoxiang && v.zmin < style.validZ && style.validZ < v.zmax) d = style.validZ - v.zmin;
  v.depthRange = d > 0 ? d : 1.0f;
  v.top = style.diaoxiang && v.zmin < 0 && 0 < v.zmax ? 0.0f : v.zmax;
  // Only a flat box gets here, and it must not hand the arcs an empty span between zmin and top.
  if (v.top == v.zmin) v.top = v.zmin + v.depthRange;

  // [Start] the start point in the view and its index.
  if (rotate) {
    rotatePoint(v.matrix, args.start, v.startRotated);
  } else {
    for (int k = 0; k < 3; ++k) v.startRotated[k] = args.start[k];
  }
  const double c0 = (static_cast<double>(v.startRotated[2]) - v.zmin) * 255.0 / v.depthRange;
  v.startIndex = static_cast<float>(style.diaoxiang ? c0 : c0 + 1.0);
  return v;
}

// Picture rows grow downwards, so Y is measured from ymax. A step count of 0 is taken as 1 to keep
// the divisions in drawNode defined.
TrackDrawer::TrackDrawer(const TrackView& view, const std::uint32_t stepPulse[3]) : view_(view) {
  for (int k = 0; k < 3; ++k) stepPulse_[k] = static_cast<float>(stepPulse[k] ? stepPulse[k] : 1);
  const float ratios[2] = {view.fullRatio, view.scaleRatio};
  for (int p = 0; p < 2; ++p) {
    pen_[p][0] = (view.startRotated[0] - view.xmin) * ratios[p];
    pen_[p][1] = (view.ymax - view.startRotated[1]) * ratios[p];
  }
  k_ = view.startIndex;
  zs_ = 0;
}

// Passes a displacement, not an end point, and leaves the pen alone; advance must follow once both
// pictures are drawn. With a depth range of 10 mm, a 5 mm descent is -127 index steps.
void TrackDrawer::drawLine(const float v[3], DepthImage* img, int picture) const {
  if (!img) return;
  const float ratio = picture == 0 ? view_.fullRatio : view_.scaleRatio;
  drawDepthLine(*img, static_cast<int>(pen_[picture][0]), static_cast<int>(pen_[picture][1]),
                static_cast<int>(k_), static_cast<int>(v[0] * ratio), -static_cast<int>(v[1] * ratio),
                static_cast<int>(v[2] * 254.0f / view_.depthRange));
}

// Keeps the fractions that drawLine truncates: three moves of 0.4 pixel from 0 leave the pen near
// 1.2, so the next segment starts at pixel 1.
void TrackDrawer::advance(const float v[3]) {
  const float ratios[2] = {view_.fullRatio, view_.scaleRatio};
  for (int p = 0; p < 2; ++p) {
    pen_[p][0] += v[0] * ratios[p];
    pen_[p][1] -= v[1] * ratios[p];
  }
  k_ += v[2] * 254.0f / view_.depthRange;
  zs_ += v[2];
}

void TrackDrawer::drawNode(const TrackControl& node, DepthImage* full, DepthImage* scale) {
  float v[3];
  if (node.motion() != Motion::Circular) {
    const float raw[3] = {static_cast<float>(node.dx) / stepPulse_[0],
                          static_cast<float>(node.dy) / stepPulse_[1],
                          static_cast<float>(node.dz) / stepPulse_[2]};
    if (view_.rotate) {
      rotatePoint(view_.matrix, raw, v);
    } else {
      for (int k = 0; k < 3; ++k) v[k] = raw[k];
    }
    drawLine(v, full, 0);
    drawLine(v, scale, 1);
    advance(v);
    return;
  }

  // [Arc] plane coordinates in mm, each with its own axis' steps per mm.
  const int plane = std::clamp(kind::plane(node.kind), 0, 2);
  const int* ax = kArcPlaneAxes[plane];
  const float as = static_cast<float>(node.x0()) / stepPulse_[ax[0]];
  const float bs = static_cast<float>(node.y0()) / stepPulse_[ax[1]];
  const float ae = static_cast<float>(node.x1()) / stepPulse_[ax[0]];
  const float be = static_cast<float>(node.y1()) / stepPulse_[ax[1]];
  const float h = static_cast<float>(node.helixTravel) / stepPulse_[ax[2]];
  DepthImage* images[2] = {full, scale};
  const float ratios[2] = {view_.fullRatio, view_.scaleRatio};
  for (int p = 0; p < 2; ++p) {
    if (!images[p]) continue;
    const float r = ratios[p];
    ArcDrawArgs a;
    // Depth goes to the arc in pixel units, like zmin and top below, and is counted from the start
    // point.
    a.baseDepth = static_cast<int>(zs_ * r);
    a.startFirst = static_cast<int>(r * as);
    a.startSecond = static_cast<int>(r * bs);
    a.endFirst = static_cast<int>(r * ae);
    a.endSecond = static_cast<int>(r * be);
    a.helixSteps = static_cast<int>(r * h);
    a.direction = kind::ccw(node.kind) ? 1 : 0;
    // Compared in millimetres before scaling, so a short arc whose ends truncate to the same pixel
    // still gets 1; only coinciding ends give 0.
    a.zeroArcFlag = (as != ae || bs != be) ? 1 : 0;
    a.plane = plane;
    std::copy(view_.matrix, view_.matrix + 9, a.matrix);
    a.scaledZmin = view_.zmin * r;
    a.scaledTop = view_.top * r;
    a.rotate = view_.rotate;
    a.putong = !view_.diaoxiang;
    drawDepthArc(*images[p], static_cast<int>(pen_[p][0]), static_cast<int>(pen_[p][1]), a);
  }
  // The arc is passed unrotated with its matrix, but the pens need the displacement in the view. A
  // full circle moves them by the helix travel alone.
  float raw[3] = {0, 0, 0};
  raw[ax[0]] = ae - as;
  raw[ax[1]] = be - bs;
  raw[ax[2]] = h;
  if (view_.rotate) {
    rotatePoint(view_.matrix, raw, v);
  } else {
    for (int k = 0; k < 3; ++k) v[k] = raw[k];
  }
  advance(v);
}

}  // namespace tarnex
