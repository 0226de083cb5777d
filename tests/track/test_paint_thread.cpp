// The paint thread end to end without a window: a preview, then the run parse producing
// runTrack while the thread consumes and draws it into a fake window's pictures. Checked: the
// window calls in order, the drawn picture, the line indicators after M2 and M30, the pause at
// speed 3 with its one message, the second that a speed change costs, and a program stop (M0)
// selecting the pause. A reader takes the image lock the way the paint event does, so the
// thread sanitizer sees every hand-over.
#include "tests/gcode/interp_fixture.h"
#include "track/paint_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarnex {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

class FakeWindow : public PaintWindow {
 public:
  void setFullShow() override { record("full show"); }
  TrackView prepareDrawing(const ViewBox& box, const TrackPaintArgs& args, const TrackStyle& style,
                           bool rotate) override {
    record("prepare");
    const TrackView v = setupTrackView(box, args, style, 200, 100, rotate, true);
    std::lock_guard lock(images_.lock);
    images_.fullImage.create(200, 100);
    images_.scaleImage.create(v.scaleWidth, v.scaleHeight);
    return v;
  }
  TrackImages& images() override { return images_; }
  void addResult(const char* key) override { record(key); }
  void selectPauseSpeed() override { record("speed4"); }
  void endPaint() override { record("end"); }

  struct Call {
    std::string what;
    Clock::time_point at;
  };
  std::vector<Call> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const Call& c : calls()) out.push_back(c.what);
    return out;
  }

 private:
  void record(const std::string& what) {
    std::lock_guard lock(mutex_);
    calls_.push_back({what, Clock::now()});
  }
  std::mutex mutex_;
  std::vector<Call> calls_;
  TrackImages images_;
};

class PaintThreadTest : public gcode::test::GcodeInterpTest {
 protected:
  void TearDown() override {
    trackShowSpeed = 0;  // a test that failed while the paint was paused must not hang here
    if (paintThread.joinable()) paintThread.join();
    if (parser.joinable()) parser.join();
    resetPaintSpeedMemory(0);
    GcodeInterpTest::TearDown();
  }

  // The preview, then what paintNcTrack_slot starts for a paint from the beginning. The program
  // spans 0..10 mm in X and Y, so the 200 x 100 view maps it at 100/12 pixels per mm.
  void startPaint(const std::string& text, float xyMargin = 1.0f) {
    preview(text);
    ASSERT_EQ(errors(), std::vector<gcode::test::ReportedError>{});
    ASSERT_EQ(parseDone.load(), true);
    gcode::programFlowFlag = false;
    parseDone = false;
    paintingTrack = true;
    paintedLine = -1;
    highlightLine = 0;
    abortRun = false;
    gcode::startLine = -1;
    gcode::resumeState = gcode::ResumeState{};
    PaintRun run;
    run.window = &window;
    run.args.xyMargin = xyMargin;
    run.box = programBox(previewTrack.extents, previewTrack.settings);
    for (int k = 0; k < 3; ++k) run.stepPulse[k] = previewTrack.settings.stepPulse[k];
    parser = std::thread(gcode::runParse);
    paintThread = std::thread(paintTrackThread, run);
  }

  // Waits for the end of the paint, taking the image lock as the paint event does meanwhile.
  void waitForEnd() {
    const auto deadline = Clock::now() + 30s;
    while (paintingTrack.load() && Clock::now() < deadline) {
      {
        std::unique_lock lock(window.images().lock, std::try_to_lock);
        if (lock.owns_lock()) {
          unsigned sum = 0;
          for (std::uint8_t p : window.images().fullImage.pixels) sum += p;
          readerSum = sum;
        }
      }
      std::this_thread::sleep_for(1ms);
    }
    ASSERT_FALSE(paintingTrack.load()) << "the paint ends";
    paintThread.join();
    parser.join();
  }

  // Waits until the window has had at least `count` calls; the deadline only keeps a broken
  // build from hanging.
  void waitForCalls(std::size_t count) {
    const auto deadline = Clock::now() + 30s;
    while (window.calls().size() < count && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
    ASSERT_GE(window.calls().size(), count) << "the paint did not get that far";
  }

  int setPixels() {
    std::lock_guard lock(window.images().lock);
    int n = 0;
    for (std::uint8_t p : window.images().fullImage.pixels) n += p != 0;
    return n;
  }

  FakeWindow window;
  std::thread parser, paintThread;
  unsigned readerSum = 0;
};

TEST_F(PaintThreadTest, DrawsAProgramAndRewindsTheLineAfterM30) {
  // A square at Z -1 after a plunge; the travel at Z 0 is the top of the box: index 256, not
  // drawn in the "putong" style.
  startPaint("G0 X0 Y0\nG1 Z-1 F300\nG1 X10\nG1 Y10\nG1 X0\nG1 Y0\nG0 Z0\nG0 X5 Y5\nM30\n");
  waitForEnd();
  EXPECT_EQ(window.names(), (std::vector<std::string>{"full show", "prepare", "end"}));
  const DepthImage& img = window.images().fullImage;
  // 100/12 = 8.33 px/mm, the box from -1 to 11 mm: X 0 is column 8, Y 0 row 91, 10 mm column 91.
  // The start at Z 0 has index 256; the 1 mm plunge lowers it by 254, so every side of the
  // square carries index 2. The plunge itself stays on the corner pixel with the highest index
  // it passed that can be drawn.
  EXPECT_EQ(img.at(50, 91), 2) << "the side along X at Y 0";
  EXPECT_EQ(img.at(91, 50), 2) << "the side along Y at X 10";
  EXPECT_EQ(img.at(50, 8), 2) << "the side at Y 10";
  EXPECT_EQ(img.at(8, 50), 2) << "the side at X 0";
  EXPECT_EQ(img.at(8, 91), 255) << "the plunge";
  EXPECT_EQ(img.at(50, 50), 0) << "inside the square";
  EXPECT_EQ(img.at(29, 70), 0) << "the travel at the top of the box stays invisible";
  EXPECT_EQ(setPixels(), 4 * 83) << "four sides of 83 pixels, the corners shared";
  EXPECT_EQ(paintedLine.load(), -1) << "after M30 the indicator rewinds";
  EXPECT_EQ(highlightLine.load(), 0);
  // runTrack is drained down to the last node drawn.
  EXPECT_LE(runTrack.count.load(), 1);
}

TEST_F(PaintThreadTest, AfterM2TheIndicatorsStayOnTheLastLine) {
  startPaint("G1 X10 Y10 F600\nG1 X0\nM2\n");
  waitForEnd();
  EXPECT_GE(paintedLine.load(), 1);
  EXPECT_GE(highlightLine.load(), 1);
  EXPECT_GT(setPixels(), 0);
}

TEST_F(PaintThreadTest, PausedBeforeTheStartThenASpeedChangeCostsASecond) {
  resetPaintSpeedMemory(3);
  trackShowSpeed = 3;
  startPaint("G1 X10 Y10 F600\nG1 X0\n");
  waitForCalls(3);
  std::this_thread::sleep_for(300ms);  // ten rounds of the pause loop, for a repeated message
  EXPECT_EQ(window.names(), (std::vector<std::string>{"full show", "prepare", "paint track pause."}))
      << "the first node waits, with one message";
  EXPECT_EQ(setPixels(), 0);
  const auto resumed = Clock::now();
  trackShowSpeed = 0;
  waitForEnd();
  const std::vector<FakeWindow::Call> calls = window.calls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls.back().what, "end");
  // One second for the change, two at the end.
  EXPECT_GE(calls.back().at - resumed, 3s);
  EXPECT_GT(setPixels(), 0);
}

TEST_F(PaintThreadTest, AProgramStopSelectsThePause) {
  startPaint("G1 X10 F600\nM0\nG1 Y10\nG1 X0\n");
  const auto deadline = Clock::now() + 10s;
  while (trackShowSpeed.load() != 3 && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(trackShowSpeed.load(), 3) << "the stop selects speed 4";
  // The pause message comes with the next node, after the stop's own node is drawn.
  waitForCalls(4);
  const int drawnAtStop = setPixels();
  EXPECT_GT(drawnAtStop, 0) << "the segment before the stop is drawn";
  const std::vector<std::string> names = window.names();
  ASSERT_GE(names.size(), 4u);
  EXPECT_EQ(names[2], "speed4");
  EXPECT_EQ(names[3], "paint track pause.");
  EXPECT_TRUE(paintingTrack.load());
  trackShowSpeed = 0;
  waitForEnd();
  EXPECT_GT(setPixels(), drawnAtStop) << "the rest follows after the pause";
}

}  // namespace
}  // namespace tarnex

namespace tarnex {
namespace {

TEST_F(PaintThreadTest, ABoxWithoutXRangeEndsTheParseItStartedAsWell) {
  // Margin 0 and a program that never moves X: nothing can be drawn. The run parse has more
  // nodes to make than the throttle lets wait for a consumer; it must end with the paint rather
  // than sit at the throttle, where the next parse would start over its state.
  startPaint("#1=0\nWHILE [#1 LT 3500] DO 1\nG1 Y[#1/100] F3000\n#1=#1+1\nEND 1\nM30\n", 0.0f);
  const auto deadline = Clock::now() + 30s;
  while ((paintingTrack.load() || !parseDone.load()) && Clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(parseDone.load()) << "the run parse was left waiting";
  ASSERT_FALSE(paintingTrack.load());
  EXPECT_EQ(window.names(), (std::vector<std::string>{"full show", "prepare", "end"}));
  paintThread.join();
  parser.join();
}

}  // namespace
}  // namespace tarnex
