// The rasterisers pixel by pixel on small pictures: every case draws into a fresh picture and
// compares it with a map of the expected indices ('.' is 0, a letter is 'a' + index - 1, '#' is
// an index of 255 or 254, digits are written as themselves in the index legend of each case).
#include "motion/arc_count.h"
#include "motion/track_control.h"
#include "track/depth_raster.h"
#include "track/track_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tarnex {
namespace {

// The picture as rows of characters: '.' for index 0, 'a' .. 'z' for 1 .. 26, '#' for 254 and
// 255, '?' for anything else.
std::string mapOf(const DepthImage& img) {
  std::string s;
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      const int n = img.at(x, y);
      s += n == 0 ? '.' : n <= 26 ? static_cast<char>('a' + n - 1) : n >= 254 ? '#' : '?';
    }
    s += '\n';
  }
  return s;
}

DepthImage picture(int w, int h) {
  DepthImage img;
  img.create(w, h);
  return img;
}

struct LineCase {
  const char* name;
  int w, h;
  int x0, y0, c0, dx, dy, dc;
  const char* expected;
};

TEST(DepthLine, DrawsTheBresenhamPointsOfEachCase) {
  const LineCase cases[] = {
      {"five pixels right: the start and five more", 8, 3, 1, 1, 1, 5, 0, 0,
       "........\n"
       ".aaaaaa.\n"
       "........\n"},
      {"a shallow slope steps y at every other point", 6, 4, 0, 0, 2, 4, 2, 0,
       "bb....\n"
       "..bb..\n"
       "....b.\n"
       "......\n"},
      {"leftwards and up, the index growing on the way", 6, 3, 5, 2, 1, -5, -2, 5,
       "fe....\n"
       "..dc..\n"
       "....ba\n"},
      {"along the index only: one pixel with the highest index up to 255", 3, 3, 1, 1, 200, 0, 0, 300,
       "...\n"
       ".#.\n"
       "...\n"},
      {"a falling index keeps the start's", 3, 1, 1, 0, 9, 0, 0, -8, ".i.\n"},
      {"points outside the picture are skipped", 4, 3, -2, -1, 1, 7, 3, 0,
       "aa..\n"
       "..aa\n"
       "....\n"},
      {"an index that never becomes positive draws nothing", 4, 1, 0, 0, -3, 3, 0, 2, "....\n"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    DepthImage img = picture(c.w, c.h);
    drawDepthLine(img, c.x0, c.y0, c.c0, c.dx, c.dy, c.dc);
    EXPECT_EQ(mapOf(img), c.expected);
  }
}

TEST(DepthLine, OnlyAHigherIndexReplacesAPixel) {
  DepthImage img = picture(9, 5);
  drawDepthLine(img, 0, 0, 10, 8, 4, 8);  // rising from 10 to 18
  const std::string once = mapOf(img);
  drawDepthLine(img, 0, 0, 10, 8, 4, 8);
  EXPECT_EQ(mapOf(img), once) << "the same path twice";
  drawDepthLine(img, 0, 0, 3, 8, 4, 8);
  EXPECT_EQ(mapOf(img), once) << "a lower path over a higher one";
  drawDepthLine(img, 0, 0, 26, 8, 4, 0);
  std::string higher = once;
  for (char& c : higher) {
    if (c >= 'a' && c <= 'z') c = 'z';
  }
  EXPECT_EQ(mapOf(img), higher) << "a higher path replaces it";
}

// The rasteriser's walk is the count's: after step - 1 moves it stands where the count stops,
// for arcs of every direction, quadrant and length, circles included.
TEST(ArcWalk, EndsWhereTheCountStops) {
  const struct {
    int x0, y0, x1, y1, d;
  } cases[] = {{100, 0, 0, 100, 1}, {100, 0, 0, 100, 0}, {2, 0, 2, 0, 0},     {1000, 0, 1000, 0, 1},
               {-37, 52, 60, -11, 0}, {-37, 52, 60, -11, 1}, {0, -80, -80, 0, 1}, {5, 5, 5, 5, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1 << " d" << c.d);
    int x1 = c.x1, y1 = c.y1;
    ArcCount count;
    ASSERT_EQ(arcStepCount(c.x0, c.y0, x1, y1, c.d, false, &count, nullptr), 1);
    ArcWalk w = startArcWalk(c.x0, c.y0, c.d);
    for (int i = 0; i < count.step - 1; ++i) {
      int mx, my;
      arcWalkMove(w, mx, my);
    }
    EXPECT_EQ(w.x, x1);
    EXPECT_EQ(w.y, y1);
  }
}

// Arc arguments of a circle of radius r in the XY plane, flat, coloured with `index`
// (scaled zmin 0 and top 255: depth d gives index d + 1).
ArcDrawArgs flatArc(int sx, int sy, int ex, int ey, int dir, int index) {
  ArcDrawArgs a;
  a.baseDepth = index - 1;
  a.startFirst = sx, a.startSecond = sy;
  a.endFirst = ex, a.endSecond = ey;
  a.direction = dir;
  a.zeroArcFlag = (sx != ex || sy != ey) ? 1 : 0;
  a.scaledZmin = 0;
  a.scaledTop = 255;
  return a;
}

TEST(DepthArc, AQuarterCircleFollowsTheControllersMoves) {
  // Radius 4, counter-clockwise from (4, 0) to (0, 4), centre at pixel (1, 5): the six moves of
  // the walk, (4, 1) (3, 2) (3, 3) (2, 3) (1, 4) (0, 4), and one more past the end point, (-1, 4);
  // the start itself is not drawn.
  DepthImage img = picture(7, 7);
  drawDepthArc(img, 5, 5, flatArc(4, 0, 0, 4, 1, 3));
  EXPECT_EQ(mapOf(img),
            ".......\n"
            "ccc....\n"
            "...cc..\n"
            "....c..\n"
            ".....c.\n"
            ".......\n"
            ".......\n");
}

TEST(DepthArc, AFullCircleIsClosedAndEveryPointLiesOnIt) {
  const int r = 10;
  DepthImage img = picture(25, 25);
  drawDepthArc(img, 12 + r, 12, flatArc(r, 0, r, 0, 0, 5));
  int x1 = r, y1 = 0;
  ArcCount count;
  ASSERT_EQ(arcStepCount(r, 0, x1, y1, 0, false, &count, nullptr), 1);
  int set = 0;
  for (int y = 0; y < 25; ++y) {
    for (int x = 0; x < 25; ++x) {
      if (img.at(x, y) == 0) continue;
      ++set;
      EXPECT_EQ(img.at(x, y), 5);
      EXPECT_NEAR(std::hypot(x - 12, y - 12), r, 0.75) << x << "," << y;
    }
  }
  // N points, one past the start, which the circle passes again: N - 1 distinct pixels.
  EXPECT_EQ(set, count.step - 1);
  EXPECT_EQ(img.at(12 + r, 12), 5) << "the circle closes at its start";
  EXPECT_EQ(img.at(12 - r, 12), 5);
  EXPECT_EQ(img.at(12, 12 - r), 5);
  EXPECT_EQ(img.at(12, 12 + r), 5);
}

TEST(DepthArc, HelixColoursAndSkips) {
  struct Case {
    const char* name;
    ArcDrawArgs args;
    int x0, y0;
    int expectedSet;  // pixels set, -1: not checked
  };
  ArcDrawArgs tiny = flatArc(1, -1, -1, 1, 1, 3);
  ArcDrawArgs outside = flatArc(5, 0, -5, 0, 1, 3);
  ArcDrawArgs steep = flatArc(3, 0, 0, 3, 1, 1);
  steep.helixSteps = 40;  // more helix than circle: every helix step is a point
  Case cases[] = {
      {"a start within one pixel of the centre draws nothing", tiny, 3, 3, 0},
      {"an arc far outside the picture draws nothing", outside, 100, 100, 0},
      {"an arc partly outside draws the inside part", outside, 9, 4, -1},
      {"a steep helix", steep, 4, 4, -1},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    DepthImage img = picture(9, 9);
    drawDepthArc(img, c.x0, c.y0, c.args);
    int set = 0, highest = 0;
    for (int y = 0; y < 9; ++y) {
      for (int x = 0; x < 9; ++x) {
        set += img.at(x, y) != 0;
        highest = std::max(highest, int{img.at(x, y)});
      }
    }
    if (c.expectedSet >= 0) {
      EXPECT_EQ(set, c.expectedSet);
    } else {
      EXPECT_GT(set, 0);
    }
    if (c.args.helixSteps > 0) {
      EXPECT_EQ(highest, 1 + 40) << "the top of the helix";
    }
  }
}

TEST(DepthArc, IndexStopsAt254AndOnlyRises) {
  DepthImage img = picture(12, 12);
  ArcDrawArgs a = flatArc(5, 0, 0, 5, 1, 1);
  a.baseDepth = 400;  // above the top: index over 254, nothing drawn
  drawDepthArc(img, 6, 6, a);
  EXPECT_EQ(mapOf(img), mapOf(picture(12, 12)));
  a.baseDepth = 253;  // index 254: drawn
  drawDepthArc(img, 6, 6, a);
  const std::string top = mapOf(img);
  EXPECT_NE(top, mapOf(picture(12, 12)));
  a.baseDepth = 10;  // lower: no change
  drawDepthArc(img, 6, 6, a);
  EXPECT_EQ(mapOf(img), top);
}

// The pen: an arc too small to draw still moves on by its whole displacement.
TEST(TrackDrawer, ATinyArcDrawsNothingButMovesThePen) {
  ViewBox box;
  box.min[0] = box.min[1] = 0;
  box.max[0] = box.max[1] = 10;
  TrackPaintArgs args;
  args.xyMargin = 0;
  TrackStyle style;
  const TrackView view = setupTrackView(box, args, style, 100, 100, false, true);
  ASSERT_FLOAT_EQ(view.fullRatio, 10.0f);
  const std::uint32_t spm[3] = {100, 100, 100};
  TrackDrawer drawer(view, spm);
  TrackControl arc;
  arc.kind = kind::make(Motion::Circular, true);
  arc.x0() = 5, arc.y0() = 0;  // 0.05 mm from the centre: half a pixel
  arc.x1() = -5, arc.y1() = 8;
  DepthImage full = picture(100, 100), scale = picture(100, 100);
  const float x = drawer.penX(0), y = drawer.penY(0);
  drawer.drawNode(arc, &full, &scale);
  EXPECT_EQ(mapOf(full), mapOf(picture(100, 100)));
  EXPECT_FLOAT_EQ(drawer.penX(0), x - 1.0f);
  EXPECT_FLOAT_EQ(drawer.penY(0), y - 0.8f);
}

}  // namespace
}  // namespace tarnex
