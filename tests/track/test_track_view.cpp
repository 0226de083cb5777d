// The view setup: picture sizes, ratios, depth range and start index for one unrotated and one
// rotated box, the style rules of the depth range, and the flat program.
#include "motion/machine_settings.h"
#include "motion/track_list.h"
#include "track/track_view.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tarnex {
namespace {

ViewBox boxOf(float x0, float x1, float y0, float y1, float z0, float z1) {
  ViewBox b;
  b.min[0] = x0, b.max[0] = x1;
  b.min[1] = y0, b.max[1] = y1;
  b.min[2] = z0, b.max[2] = z1;
  return b;
}

TEST(TrackViewSetup, UnrotatedBoxWiderThanTheWidget) {
  // 0..100 x 0..50 x -5..0 mm, margins 1 mm (XY) and 0 (Z), a 400 x 300 widget, trackMult 2.
  TrackPaintArgs args;
  TrackStyle style;
  style.trackMult = 2;
  const TrackView v = setupTrackView(boxOf(0, 100, 0, 50, -5, 0), args, style, 400, 300, false, true);
  EXPECT_TRUE(v.drawable);
  EXPECT_FLOAT_EQ(v.xmin, -1);
  EXPECT_FLOAT_EQ(v.ymax, 51);
  EXPECT_FLOAT_EQ(v.rangeX, 102);
  EXPECT_FLOAT_EQ(v.rangeY, 52);
  // 102/52 is wider than 400/300: the width is m * W, the height follows the box.
  EXPECT_EQ(v.scaleWidth, 800);
  EXPECT_EQ(v.scaleHeight, 407);  // 52 * 2 * 400 / 102 = 407.8
  EXPECT_FLOAT_EQ(v.scaleRatio, static_cast<float>(407.0 / 52.0));
  EXPECT_FLOAT_EQ(v.fullRatio, v.scaleRatio / 2);
  EXPECT_FLOAT_EQ(v.depthRange, 5);
  // "putong": the start at Z 0, the top of the box, is index 256 - above what is drawn.
  EXPECT_FLOAT_EQ(v.startIndex, 256);
  EXPECT_FLOAT_EQ(v.top, 0);
}

TEST(TrackViewSetup, RotatedAboutZByAQuarterTurn) {
  // 90° about Z: x' = -y, y' = x. The widened box -1..101 x -1..51 becomes -51..1 x -1..101.
  TrackPaintArgs args;
  args.rotation[2] = static_cast<float>(M_PI / 2);
  args.start[0] = 10;
  args.start[1] = 20;
  TrackStyle style;
  const TrackView v = setupTrackView(boxOf(0, 100, 0, 50, -5, 0), args, style, 400, 300, true, true);
  EXPECT_NEAR(v.matrix[1], -1, 1e-6);
  EXPECT_NEAR(v.matrix[3], 1, 1e-6);
  EXPECT_NEAR(v.xmin, -51, 1e-4);
  EXPECT_NEAR(v.xmax, 1, 1e-4);
  EXPECT_NEAR(v.ymin, -1, 1e-4);
  EXPECT_NEAR(v.ymax, 101, 1e-4);
  // Taller than the widget: the height is H, the width follows.
  EXPECT_EQ(v.scaleWidth, 152);  // 52 * 300 / 102 = 152.9
  EXPECT_EQ(v.scaleHeight, 300);
  EXPECT_NEAR(v.scaleRatio, 152.0 / 52.0, 1e-5);
  EXPECT_FLOAT_EQ(v.fullRatio, v.scaleRatio);
  EXPECT_NEAR(v.startRotated[0], -20, 1e-5);
  EXPECT_NEAR(v.startRotated[1], 10, 1e-5);
}

TEST(TrackViewSetup, DepthRangeByStyle) {
  struct Case {
    const char* name;
    bool diaoxiang;
    float validZ, zMargin, zmin, zmax;
    float depthRange, startIndex, top;
  };
  const Case cases[] = {
      {"putong, Z margin 1", false, 0, 1, -4, 0, 6, 5.0f * 255 / 6 + 1, 1},
      {"diaoxiang, valid Z inside the box", true, -1, 0, -4, 2, 3, 4.0f * 255 / 3, 0},
      {"diaoxiang, valid Z above the box", true, 5, 0, -4, 2, 6, 4.0f * 255 / 6, 0},
      {"diaoxiang, box above zero", true, 0, 0, 1, 3, 2, -1.0f * 255 / 2, 3},
      // A flat program takes 1 mm as its range: every point gets the start's index.
      {"flat, putong", false, 0, 0, 0, 0, 1, 1, 1},
      {"flat, diaoxiang", true, 0, 0, 0, 0, 1, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrackPaintArgs args;
    args.zMargin = c.zMargin;
    TrackStyle style;
    style.diaoxiang = c.diaoxiang;
    style.validZ = c.validZ;
    const TrackView v =
        setupTrackView(boxOf(0, 10, 0, 10, c.zmin, c.zmax), args, style, 100, 100, false, true);
    EXPECT_FLOAT_EQ(v.depthRange, c.depthRange);
    EXPECT_FLOAT_EQ(v.startIndex, c.startIndex);
    EXPECT_FLOAT_EQ(v.top, c.top);
  }
}

TEST(TrackViewSetup, NothingToDrawWithoutXOrYRange) {
  TrackPaintArgs args;
  args.xyMargin = 0;
  const TrackView v = setupTrackView(boxOf(0, 0, 0, 10, 0, 0), args, TrackStyle{}, 100, 100, false, true);
  EXPECT_FALSE(v.drawable);
  EXPECT_EQ(v.scaleWidth, 0);
}

TEST(TrackViewSetup, NoZoomValueMakesThePictureExceedItsBudget) {
  // A 700 x 500 view of a 100 x 50 mm box (102 x 52 with the margins): the fitting picture is
  // 700 x 357 pixels, so the
  // budget allows a zoom of about 16.3. Below it the zoom is as asked; above it, and for values
  // that are no numbers, the picture stays within the budget and the ratios keep their relation.
  TrackPaintArgs args;
  struct Case {
    float asked;
    bool limited;
    float zoom;
  };
  const Case cases[] = {{1, false, 1},         {0.5f, false, 1},       {-3, false, 1},
                        {std::nanf(""), false, 1}, {10, false, 10},    {16, false, 16},
                        {17, true, 16.2f},     {100, true, 16.2f},     {400, true, 16.2f},
                        {1e30f, true, 16.2f},  {INFINITY, true, 16.2f}};
  for (const Case& c : cases) {
    TrackStyle style;
    style.trackMult = c.asked;
    const TrackView v = setupTrackView(boxOf(0, 100, 0, 50, -1, 0), args, style, 700, 500, false, true);
    SCOPED_TRACE(c.asked);
    ASSERT_TRUE(v.drawable);
    EXPECT_EQ(v.zoomLimited, c.limited);
    EXPECT_NEAR(v.zoom, c.zoom, 0.05f);
    EXPECT_LE(static_cast<double>(v.scaleWidth) * v.scaleHeight, kScalePixelBudget);
    EXPECT_GE(v.scaleWidth, 700);
    EXPECT_FLOAT_EQ(v.fullRatio, v.scaleRatio / v.zoom);
  }
}

TEST(TrackViewSetup, ExtentsAndLimitsInMillimetres) {
  MachineSettings s;
  s.stepPulse[0] = 400, s.stepPulse[1] = 200, s.stepPulse[2] = 100;
  ProgramExtents e;
  e.min[0] = -400, e.max[0] = 4000, e.max[1] = 1000, e.min[2] = -150;
  const ViewBox b = programBox(e, s);
  EXPECT_FLOAT_EQ(b.min[0], -1);
  EXPECT_FLOAT_EQ(b.max[0], 10);
  EXPECT_FLOAT_EQ(b.max[1], 5);
  EXPECT_FLOAT_EQ(b.min[2], -1.5);
  s.workspaceLimitPlus[0] = 12.3456f;
  s.workspaceLimitMinus[2] = -7.5f;
  const ProgramExtents l = limitExtents(s);
  EXPECT_EQ(l.max[0], 4938);  // 12.3456 * 400, truncated
  EXPECT_EQ(l.min[2], -750);
}

}  // namespace
}  // namespace tarnex
