#include "track/depth_raster.h"

#include "motion/arc_count.h"

#include <cstdlib>
#include <new>

namespace tarnex {
namespace {

// How a point is put into the picture: with the depth test (the track) or without (the floor of
// the benchmark). Both skip points outside the picture.
struct DepthPlot {
  // One read and one write, without a branch on the data: an index outside 1..top becomes 0,
  // which never beats the pixel, and the larger of the two is written back.
  static void plot(DepthImage& img, int x, int y, int n, int top) {
    if (static_cast<unsigned>(x) >= static_cast<unsigned>(img.width) ||
        static_cast<unsigned>(y) >= static_cast<unsigned>(img.height))
      return;
    std::uint8_t& p = img.pixels[static_cast<std::size_t>(y) * img.stride + x];
    const unsigned v = static_cast<unsigned>(n) <= static_cast<unsigned>(top) ? static_cast<unsigned>(n) : 0u;
    const unsigned old = p;
    p = static_cast<std::uint8_t>(v > old ? v : old);
  }
};
struct PlainPlot {
  static void plot(DepthImage& img, int x, int y, int n, int) {
    if (static_cast<unsigned>(x) >= static_cast<unsigned>(img.width) ||
        static_cast<unsigned>(y) >= static_cast<unsigned>(img.height))
      return;
    img.pixels[static_cast<std::size_t>(y) * img.stride + x] = static_cast<std::uint8_t>(n);
  }
};

// The line walks its longest axis one unit per point; each of the two shorter axes keeps a
// Bresenham error that starts at L - 2m and steps that axis whenever it has gone negative.
// Worked for (4, 2, 0): e1 = 0, -4 (step), 0, -4 (step): y advances at points 2 and 4.
template <class Plot>
void line(DepthImage& img, int x0, int y0, int c0, int dx, int dy, int dc) {
  Plot::plot(img, x0, y0, c0, kTopLineIndex);
  if (dx == 0 && dy == 0 && dc == 0) return;
  int p[3] = {x0, y0, c0};
  const int s[3] = {dx < 0 ? -1 : 1, dy < 0 ? -1 : 1, dc < 0 ? -1 : 1};
  const int a[3] = {std::abs(dx), std::abs(dy), std::abs(dc)};
  int major, m1, m2;
  if (a[0] >= a[1] && a[0] >= a[2]) {
    major = 0, m1 = 1, m2 = 2;
  } else if (a[1] >= a[0] && a[1] >= a[2]) {
    major = 1, m1 = 0, m2 = 2;
  } else {
    major = 2, m1 = 0, m2 = 1;
  }
  const int L = a[major];
  int e1 = L - 2 * a[m1], e2 = L - 2 * a[m2];
  const int up1 = 2 * (L - a[m1]), down1 = 2 * a[m1];
  const int up2 = 2 * (L - a[m2]), down2 = 2 * a[m2];
  for (int i = 0; i < L; ++i) {
    p[major] += s[major];
    if (e1 < 0) {
      p[m1] += s[m1];
      e1 += up1;
    } else {
      e1 -= down1;
    }
    if (e2 < 0) {
      p[m2] += s[m2];
      e2 += up2;
    } else {
      e2 -= down2;
    }
    Plot::plot(img, p[0], p[1], p[2], kTopLineIndex);
  }
}

// The arc walks the controller's interpolation for its N moves (step of the count: one more than
// the controller makes, so it ends one move past the end point) and spreads the H helix steps over
// them with a Bresenham ratio; whichever count is larger advances every point. Each point is
// rotated into the view, and its depth turned into an index against the depth range. The index
// only changes with the depth, so it is recomputed only when the depth does.
template <class Plot>
void arc(DepthImage& img, int x0, int y0, const ArcDrawArgs& a) {
  if (std::abs(a.startFirst) <= 1 && std::abs(a.startSecond) <= 1) return;
  const int s = a.helixSteps < 0 ? -1 : 1;
  const int H = std::abs(a.helixSteps);
  int endFirst = a.endFirst, endSecond = a.endSecond;
  ArcCount count;
  if (!arcStepCount(a.startFirst, a.startSecond, endFirst, endSecond, a.direction,
                    a.zeroArcFlag != 0, &count, nullptr))
    return;
  const int N = count.step;
  const int* axes = kArcPlaneAxes[a.plane >= 0 && a.plane <= 2 ? a.plane : 0];
  int off[3] = {0, 0, 0};
  ArcWalk walk = startArcWalk(a.startFirst, a.startSecond, a.direction);

  const bool flat = a.scaledTop == a.scaledZmin;
  const float range = a.scaledTop - a.scaledZmin;
  const float bias = a.putong ? 1.0f : 0.0f;
  int lastDepth = 0;
  int lastIndex = -1;
  bool haveIndex = false;
  auto indexOf = [&](int depth) {
    if (!haveIndex || depth != lastDepth) {
      lastIndex = flat ? kTopArcIndex
                       : static_cast<int>((static_cast<float>(depth) - a.scaledZmin) * 255.0f / range +
                                          bias);
      lastDepth = depth;
      haveIndex = true;
    }
    return lastIndex;
  };
  auto plot = [&] {
    int X = off[0], Y = off[1], Z = off[2];
    if (a.rotate) {
      const float fx = static_cast<float>(off[0]), fy = static_cast<float>(off[1]),
                  fz = static_cast<float>(off[2]);
      const float* m = a.matrix;
      X = static_cast<int>(m[0] * fx + m[1] * fy + m[2] * fz);
      Y = static_cast<int>(m[3] * fx + m[4] * fy + m[5] * fz);
      Z = static_cast<int>(m[6] * fx + m[7] * fy + m[8] * fz);
    }
    const int px = x0 + X, py = y0 - Y;
    if (static_cast<unsigned>(px) >= static_cast<unsigned>(img.width) ||
        static_cast<unsigned>(py) >= static_cast<unsigned>(img.height))
      return;
    Plot::plot(img, px, py, indexOf(Z + a.baseDepth), kTopArcIndex);
  };
  auto circleStep = [&] {
    int mx, my;
    arcWalkMove(walk, mx, my);
    off[axes[0]] += mx;
    off[axes[1]] += my;
  };
  auto helixStep = [&] { off[axes[2]] += s; };

  if (N >= H) {
    int e = N - 2 * H;
    for (int i = 0; i < N; ++i) {
      if (e >= 0) {
        e -= 2 * H;
      } else {
        e += 2 * (N - H);
        helixStep();
      }
      circleStep();
      plot();
    }
  } else {
    int e = H - 2 * N;
    for (int i = 0; i < H; ++i) {
      helixStep();
      if (e >= 0) {
        e -= 2 * N;
      } else {
        e += 2 * (H - N);
        circleStep();
      }
      plot();
    }
  }
}

}  // namespace

bool DepthImage::create(int w, int h) {
  width = w > 0 ? w : 0;
  height = h > 0 ? h : 0;
  stride = (width + 3) & ~3;
  // The old pixels go first, so that a large picture is never held twice.
  std::vector<std::uint8_t>().swap(pixels);
  try {
    pixels.assign(static_cast<std::size_t>(stride) * height, 0);
  } catch (const std::bad_alloc&) {
    width = height = stride = 0;
    std::vector<std::uint8_t>().swap(pixels);
    return false;
  }
  return true;
}

void DepthImage::fill(std::uint8_t index) { pixels.assign(pixels.size(), index); }

void drawDepthLine(DepthImage& image, int x0, int y0, int c0, int dx, int dy, int dc) {
  line<DepthPlot>(image, x0, y0, c0, dx, dy, dc);
}
void drawDepthArc(DepthImage& image, int x0, int y0, const ArcDrawArgs& args) {
  arc<DepthPlot>(image, x0, y0, args);
}
void drawPlainLine(DepthImage& image, int x0, int y0, int c0, int dx, int dy, int dc) {
  line<PlainPlot>(image, x0, y0, c0, dx, dy, dc);
}
void drawPlainArc(DepthImage& image, int x0, int y0, const ArcDrawArgs& args) {
  arc<PlainPlot>(image, x0, y0, args);
}

}  // namespace tarnex
