// The track view in the window, offscreen at 1280 x 800: the fresh view, the slider ranges of
// the scale view, a painted program's colours at chosen pixels in both styles and with the
// overlay, the paint refused without a preview, the old picture kept while the paint thread
// holds the images, and the run-time drawer on hand-made runTrack nodes.
#include "app/prompter.h"
#include "app/tarnex_form.h"
#include "app/window_host.h"

#include "core/run_state.h"
#include "device/motion_device.h"
#include "gcode/parse_runs.h"
#include "gcode/program_store.h"
#include "machine/run_engine.h"
#include "motion/segments.h"
#include "motion/track_list.h"
#include "tests/app/form_globals.h"
#include "tests/app/qt_support.h"
#include "tests/support/temp_data_dir.h"
#include "track/paint_thread.h"
#include "track/track_paint.h"

#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <QTranslator>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace tarnex {
namespace {

using test::FakeDevice;
using test::TempDataDir;

class TrackSlots : public ::testing::Test {
 protected:
  void SetUp() override {
    test::qtApp();
    resetRunState();
    gcode::store.clearStore();
    gcode::dumpStoreAfterPreview = false;
    gcode::selectedProgram = 0;
    setPrompter(&prompts);
    form = std::make_unique<TarnexForm>();
    host.setResultList(form->parseResultList);
    host.setDialogParent(form.get());
    setHost(&host);
    form->resize(1280, 800);
    form->show();
    // The window's scroll area lays its page out in posted events of its own.
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    view = form->trackPaintWidget;
  }
  void TearDown() override {
    waitWhile([] { return paintingTrack.load() || !parseDone.load(); });
    form.reset();
    QCoreApplication::processEvents();
    setHost(nullptr);
    setPrompter(nullptr);
    trackShowSpeed = 0;
    trackShowStyle = 0;
    resetPaintSpeedMemory(0);
    test::resetParseGlobals();
  }

  template <class F>
  void waitWhile(F busy) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (busy() || (form && form->parseTimer->isActive())) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "did not end";
      QCoreApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Also the window's scroll area, which lays out its page in posted events of its own.
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  }

  // Loads and previews `text`, then paints it from the top at speed 1 (no pacing sleep).
  void paint(const std::string& text) {
    const std::string path = data.file("p.nc");
    TempDataDir::write(path, text);
    ASSERT_TRUE(form->loadProgram(QString::fromStdString(path)));
    waitWhile([] { return !parseDone.load(); });
    form->finishProgramLoad();
    form->preview_slot();
    waitWhile([] { return !parseDone.load(); });
    ASSERT_TRUE(programParsed.load());
    form->paintNcTrack_slot();
    waitWhile([] { return paintingTrack.load(); });
  }

  // The widget as the screen would show it now.
  QImage screen() { return view->grab().toImage().convertToFormat(QImage::Format_RGB32); }

  // The pixel of a point of the program (mm) in the full view of the last drawing run.
  QPoint pixelOf(float x, float y, float xmin, float ymax) {
    const float r = view->fullRatio();
    return {static_cast<int>((x - xmin) * r), static_cast<int>((ymax - y) * r)};
  }

  QStringList rows() const {
    QStringList r;
    for (int i = 0; i < form->parseResultList->count(); ++i) r << form->parseResultList->item(i)->text();
    return r;
  }

  TempDataDir data;
  FakeDevice device;
  ScriptedPrompter prompts;
  WindowHost host;
  std::unique_ptr<TarnexForm> form;
  TrackPaint* view = nullptr;
};

TEST_F(TrackSlots, AFreshViewIsBlackWithTheOverlay) {
  const QImage s = screen();
  ASSERT_EQ(s.size(), view->size());
  EXPECT_EQ(s.pixel(s.width() - 5, s.height() - 5), qRgb(0, 0, 0));
  ASSERT_GE(s.width(), 200);
  ASSERT_GE(s.height(), 260);
  int white = 0;
  for (int y = 10; y < 160; ++y) {
    for (int x = 40; x < s.width(); ++x) white += s.pixel(x, y) == qRgb(255, 255, 255);
  }
  EXPECT_GT(white, 200) << "the title and the three axes";
  int below = 0;
  for (int y = 200; y < 260; ++y) {
    for (int x = 0; x < s.width(); ++x) below += s.pixel(x, y) != qRgb(0, 0, 0);
  }
  EXPECT_EQ(below, 0) << "no run lines while idle";
}

TEST_F(TrackSlots, ScaleShowBeforeAnyRunDisablesBothSliders) {
  form->hSlider->setEnabled(true);
  form->vSlider->setEnabled(true);
  form->scaleShowButton->click();
  EXPECT_FALSE(form->hSlider->isEnabled());
  EXPECT_FALSE(form->vSlider->isEnabled());
  EXPECT_EQ(view->showMode(), 0);
}

TEST_F(TrackSlots, PaintWithoutAPreviewIsRefused) {
  form->paintNcTrack_slot();
  ASSERT_EQ(prompts.prompts.size(), 1u);
  EXPECT_EQ(prompts.prompts[0].title, "linux Tarnex");
  EXPECT_EQ(prompts.prompts[0].text, "paint before please parse file!\n");
  EXPECT_FALSE(paintingTrack.load());
}

// A 20 x 10 mm rectangle cut at Z -1 with a quarter arc, travels at Z 0 (the start, the top of
// the box: not drawn). With margins 1 mm the view spans -1..21 x -1..11 mm.
constexpr const char* kRectangle =
    "G1 Z-1 F300\nG1 X20 F600\nG1 Y5\nG3 X15 Y10 I-5 J0\nG1 X0\nG1 Y0\nG0 Z0\nG0 X10 Y5\nM30\n";

TEST_F(TrackSlots, APaintedProgramHasItsHeightColours) {
  form->showStyleButton3->setChecked(true);  // the track alone
  form->trackMultEdit->setText("2");
  paint(kRectangle);
  EXPECT_EQ(rows(), QStringList{"paint track end!"});
  EXPECT_EQ(view->showMode(), 1);
  const QVector<QRgb> colours = TrackPaint::colourTable(false);
  // The start at Z 0 is index 256; the plunge of the whole depth lowers it by 254: index 2.
  const QRgb cut = colours[2];
  const QImage s = screen();
  for (const auto& p : {std::pair{10.0f, 0.0f}, {20.0f, 2.0f}, {5.0f, 10.0f}, {0.0f, 6.0f}}) {
    const QPoint px = pixelOf(p.first, p.second, -1, 11);
    EXPECT_EQ(s.pixel(px), cut) << p.first << "," << p.second << " at " << px.x() << "," << px.y();
  }
  // The arc from (20, 5) round the centre (15, 5): its point at 45 degrees. Arcs take their
  // colour from the depth travelled, truncated to whole pixels, against the box: an index just
  // above the floor's (a few hue degrees of red).
  const QPoint arc = pixelOf(15 + 3.5355f, 5 + 3.5355f, -1, 11);
  int arcHits = 0;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const QRgb c = s.pixel(arc + QPoint(dx, dy));
      for (int i = 1; i <= 8; ++i) arcHits += c == colours[i];
    }
  }
  EXPECT_GT(arcHits, 0) << "the arc passes within a pixel of its 45-degree point";
  EXPECT_EQ(s.pixel(pixelOf(10, 5, -1, 11)), qRgb(0, 0, 0)) << "inside; the travel is not drawn";

  // Zoomed twice: the scale picture is larger than the widget, so a slider opens.
  form->scaleShowButton->click();
  EXPECT_TRUE(form->hSlider->isEnabled() || form->vSlider->isEnabled());
  EXPECT_EQ(form->hSlider->value(), 0);
  form->fullShowButton->click();
  EXPECT_FALSE(form->hSlider->isEnabled());
  EXPECT_FALSE(form->vSlider->isEnabled());

  // Show style 2: the overlay alone, on black.
  trackShowStyle = 1;
  const QImage overlayOnly = screen();
  EXPECT_EQ(overlayOnly.pixel(pixelOf(10, 0, -1, 11)), qRgb(0, 0, 0));
}

TEST_F(TrackSlots, APaintFromAStartLinePreviewsThereFirst) {
  form->showStyleButton3->setChecked(true);
  const std::string path = data.file("p.nc");
  TempDataDir::write(path, kRectangle);
  ASSERT_TRUE(form->loadProgram(QString::fromStdString(path)));
  waitWhile([] { return !parseDone.load(); });
  form->preview_slot();
  waitWhile([] { return !parseDone.load(); });
  form->gCodeLineEdit->setText("3");  // from "G1 Y5" on: the first side along X is not drawn
  form->paintNcTrack_slot();
  EXPECT_TRUE(rows().contains("Preview..."));
  waitWhile([] { return !parseDone.load() || paintingTrack.load(); });
  EXPECT_EQ(rows(), QStringList{"paint track end!"});
  // The paint starts where the tool stands at line 3, (20, 0) at Z -1, the bottom of the box:
  // index 1 (from the top, the 1 mm plunge lowers 256 by 254, to 2).
  const QRgb cut = TrackPaint::colourTable(false)[1];
  const QImage s = screen();
  EXPECT_EQ(s.pixel(pixelOf(10, 0, -1, 11)), qRgb(0, 0, 0)) << "line 2, before the start line";
  EXPECT_EQ(s.pixel(pixelOf(20, 2, -1, 11)), cut) << "line 3";
  EXPECT_EQ(s.pixel(pixelOf(5, 10, -1, 11)), cut) << "line 5";
}

TEST_F(TrackSlots, ABoxWithoutXRangeIsRefusedBeforeAnyParseStarts) {
  // Margin 0 and a program that never moves X. Refused at the button; a preview right after it
  // runs alone (it used to start over the paint's abandoned run parse).
  form->dxyAxisEdit->setText("0");
  const std::string path = data.file("p.nc");
  TempDataDir::write(path, "G1 Y10 F600\nG1 Y0\nM30\n");
  ASSERT_TRUE(form->loadProgram(QString::fromStdString(path)));
  waitWhile([] { return !parseDone.load(); });
  form->preview_slot();
  waitWhile([] { return !parseDone.load(); });
  ASSERT_TRUE(programParsed.load());
  form->paintNcTrack_slot();
  ASSERT_EQ(prompts.prompts.size(), 1u);
  EXPECT_EQ(prompts.prompts[0].text, "paint track: no X or Y range to draw!\n");
  EXPECT_FALSE(paintingTrack.load());
  EXPECT_TRUE(parseDone.load()) << "no parse was started";
  EXPECT_TRUE(form->previewButton->isEnabled());
  form->preview_slot();
  waitWhile([] { return !parseDone.load(); });
  EXPECT_TRUE(programParsed.load());
  EXPECT_TRUE(rows().contains("Preview2 Success!")) << rows().join("|").toStdString();
}

TEST_F(TrackSlots, AHugeZoomIsLoweredToWhatFitsAndTheScaleViewStillScrolls) {
  // Zoom 400 asked 27 GB of picture; the view takes what fits, says so in the zoom edit, and
  // the zoomed view scrolls over a picture of the bounded size.
  form->showStyleButton3->setChecked(true);
  form->trackMultEdit->setText("400");
  paint(kRectangle);
  EXPECT_EQ(rows(), QStringList{"paint track end!"});
  const float zoom = form->trackMultEdit->text().toFloat();
  EXPECT_GT(zoom, 1.0f);
  EXPECT_LT(zoom, 400.0f);
  const QSize s = view->scaleSize();
  EXPECT_LE(static_cast<double>(s.width()) * s.height(), kScalePixelBudget);
  form->scaleShowButton->click();
  EXPECT_TRUE(form->hSlider->isEnabled());
  EXPECT_TRUE(form->vSlider->isEnabled());
  // A run's track at the same zoom asks nothing more.
  const float origin[3] = {0, 0, 0};
  form->trackMultEdit->setText("400");
  form->paintRunTrack(1, origin);
  EXPECT_EQ(form->trackMultEdit->text().toFloat(), zoom);
  EXPECT_LE(static_cast<double>(view->scaleSize().width()) * view->scaleSize().height(), kScalePixelBudget);
}

TEST_F(TrackSlots, TheToolsPlaceIsMarkedOverThePath) {
  form->showStyleButton3->setChecked(true);
  paint(kRectangle);
  const std::uint32_t* spm = previewTrack.settings.stepPulse;
  auto markedAt = [&](float x, float y) {
    form->position[0] = static_cast<std::int32_t>(x * spm[0]);
    form->position[1] = static_cast<std::int32_t>(y * spm[1]);
    const QImage s = screen();
    const QPoint c = pixelOf(x, y, -1, 11);
    // The cross's right arm, 8 pixels right of the tool.
    return s.pixel(c + QPoint(8, 0)) == qRgb(255, 255, 255);
  };
  EXPECT_TRUE(markedAt(10, 5));
  form->position[0] = form->position[1] = 0;
  EXPECT_NE(screen().pixel(pixelOf(10, 5, -1, 11) + QPoint(8, 0)), qRgb(255, 255, 255))
      << "the marker went with the tool";
  EXPECT_TRUE(markedAt(4, 8));
}

TEST_F(TrackSlots, TheVerticalSliderMovesTheWayThePictureDoes) {
  form->showStyleButton3->setChecked(true);
  form->trackMultEdit->setText("3");
  paint(kRectangle);
  form->scaleShowButton->click();
  QSlider* v = form->vSlider;
  ASSERT_TRUE(v->isEnabled());
  // At the picture's top (value 0) the handle is at the slider's top, at its bottom below.
  // The using-declaration makes the protected member nameable; the pointer it gives is a
  // pointer to QSlider's own member, so it is called on the slider without a cast.
  struct Peek : QSlider {
    using QSlider::initStyleOption;
  };
  void (QSlider::*initOption)(QStyleOptionSlider*) const = &Peek::initStyleOption;
  auto handleY = [&] {
    QStyleOptionSlider opt;
    (v->*initOption)(&opt);
    return v->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, v).center().y();
  };
  const int top = handleY();
  v->setValue(v->maximum());
  EXPECT_EQ(view->vScrollValue(), v->maximum());
  EXPECT_GT(handleY(), top) << "the handle went down with the picture's window";
  EXPECT_LT(top, v->height() / 2);
}

TEST_F(TrackSlots, TheOverlayAndTheDeviceMessageComeFromTheCatalogue) {
  const QImage keys = screen();
  QTranslator translator;
  ASSERT_TRUE(translator.load(QString(TARNEX_SHARE_DIR) + "/.tarnex-gb.qm", "."));
  QCoreApplication::installTranslator(&translator);
  const QImage translated = screen();
  const QString device = QCoreApplication::translate("TarnexForm", kDeviceMissingText);
  QCoreApplication::removeTranslator(&translator);
  EXPECT_NE(keys, translated) << "the title is drawn from the catalogue";
  EXPECT_NE(device, QString(kDeviceMissingText));
}

TEST_F(TrackSlots, AnotherProgramLoadedClearsTheOldPathAndAPreviewNeedsAFile) {
  form->showStyleButton3->setChecked(true);
  paint(kRectangle);
  const QRgb cut = TrackPaint::colourTable(false)[2];
  ASSERT_EQ(screen().pixel(pixelOf(10, 0, -1, 11)), cut);
  const std::string other = data.file("q.nc");
  TempDataDir::write(other, "G1 X1 F600\n");
  ASSERT_TRUE(form->loadProgram(QString::fromStdString(other)));
  waitWhile([] { return !parseDone.load(); });
  EXPECT_EQ(screen().pixel(pixelOf(10, 0, -1, 11)), qRgb(0, 0, 0)) << "the old program's path is gone";
  EXPECT_EQ(view->scaleSize(), QSize());

  // A fresh window has no program: Preview says so and reports no success.
  form = std::make_unique<TarnexForm>();
  host.setResultList(form->parseResultList);
  prompts.prompts.clear();
  form->preview_slot();
  ASSERT_EQ(prompts.prompts.size(), 1u);
  EXPECT_EQ(prompts.prompts[0].text, "preview: no program file loaded!\n");
  EXPECT_FALSE(rows().join("|").contains("Success"));
  EXPECT_TRUE(parseDone.load());
  view = form->trackPaintWidget;
}

TEST_F(TrackSlots, ReliefStyleColours) {
  form->showStyleButton3->setChecked(true);
  form->diaoxiangStyleRadioButton->setChecked(true);
  paint(kRectangle);
  const QVector<QRgb> relief = TrackPaint::colourTable(true);
  EXPECT_EQ(relief[0], qRgb(0, 0, 0));
  EXPECT_EQ(relief[1], qRgb(0, 0, 0));
  EXPECT_EQ(relief[255], qRgb(254, 254, 0));
  // "diaoxiang": the start at Z 0 is index 255, the cut 254 lower: index 1, black like the
  // background - a relief shows what stands above the floor of the cut.
  const QImage s = screen();
  EXPECT_EQ(s.pixel(pixelOf(10, 0, -1, 11)), qRgb(0, 0, 0));
}

TEST_F(TrackSlots, TheScreenKeepsItsPictureWhileThePaintThreadDraws) {
  ViewBox box;
  box.max[0] = box.max[1] = 10;
  view->prepareDrawing(box, TrackPaintArgs{}, TrackStyle{}, false, true);  // colours, clear images
  trackShowStyle = 2;  // no overlay
  view->repaint();
  const QRgb before = view->fullPixmap().toImage().pixel(view->width() - 5, view->height() - 5);
  // A "paint thread" holds the images and draws index 7 everywhere meanwhile.
  std::atomic<int> phase{0};
  std::thread drawer([&] {
    std::lock_guard lock(view->images().lock);
    DepthImage& img = view->images().fullImage;
    for (std::size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = 7;
    phase = 1;
    while (phase.load() != 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  while (phase.load() != 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  view->repaint();  // cannot take the images: the picture is not converted
  EXPECT_EQ(view->fullPixmap().toImage().pixel(view->width() - 5, view->height() - 5), before);
  phase = 2;
  drawer.join();
  view->repaint();  // now it can
  EXPECT_EQ(view->fullPixmap().toImage().pixel(view->width() - 5, view->height() - 5),
            TrackPaint::colourTable(false)[7]);
}

TEST_F(TrackSlots, TheRunTimeDrawerDrawsEachCompletedLineOnce) {
  // No program parsed: the soft limits are the box (default -400..400 mm, 400 steps/mm).
  const float start[3] = {0, 0, 0};
  form->paintRunTrack(1, start);
  EXPECT_EQ(runTrack.extents.max[0], 400 * 400) << "the limits are written back as the extents";
  auto addLine = [](int lineNo, int dx, std::uint32_t ctl) {
    TrackControl* n = appendNode(runTrack);
    n->kind = kind::make(Motion::Linear);
    n->dx = dx;
    n->lineNo = lineNo;
    n->record.ctl = ctl;
  };
  addLine(1, 40000, 0);               // 100 mm in X
  addLine(1, 40000, 0);               // the same line again: not drawn, the pen stays
  addLine(2, 0, ctl::kEmpty);         // empty record: skipped
  addLine(3, -40000, 0);              // back
  setDisplayCursorToFirst(runTrack);
  auto count = [&] {
    int n = 0;
    for (std::uint8_t p : view->images().fullImage.pixels) n += p != 0;
    return n;
  };
  std::vector<int> drawn;
  for (int i = 0; i < 4; ++i) {
    form->paintRunTrack(0, nullptr);
    drawn.push_back(count());
    advanceDisplayCursor(runTrack);
  }
  EXPECT_GT(drawn[0], 0);
  EXPECT_EQ(drawn[1], drawn[0]) << "a line already drawn";
  EXPECT_EQ(drawn[2], drawn[0]) << "an empty record";
  // Back over the same pixels (the truncated start of the way back may lie one pixel beyond
  // the end of the way out): had the pen moved for line 1's second part, the way back would
  // have drawn as many pixels again.
  EXPECT_GE(drawn[3], drawn[0]);
  EXPECT_LE(drawn[3], drawn[0] + 1) << "the pen moved for line 1's second part";
  form->paintRunTrack(0, nullptr);  // no node under the cursor: nothing happens
  clearTrack(runTrack);
}

TEST_F(TrackSlots, ARunsTrackUsesTheProgramsBoxAndItsRetiredSegments) {
  const std::string path = data.file("p.nc");
  TempDataDir::write(path, kRectangle);
  ASSERT_TRUE(form->loadProgram(QString::fromStdString(path)));
  waitWhile([] { return !parseDone.load(); });
  form->preview_slot();
  waitWhile([] { return !parseDone.load(); });
  form->sampleTrackControls();  // the paint timer takes the extents while no parse runs
  // A run parse is under way and has started the live extents again.
  parseDone = false;
  const ProgramExtents previewed = previewTrack.extents;
  previewTrack.extents = ProgramExtents{};
  const float start[3] = {0, 0, 0};
  form->paintRunTrack(1, start);
  parseDone = true;
  previewTrack.extents = previewed;
  // The program's box (-1..21 x -1..11 mm), not the soft limits.
  // (Within one pixel of the picture's truncated side.)
  EXPECT_NEAR(view->fullRatio(), std::min(view->width() / 22.0, view->height() / 12.0), 1.0 / 12);
  RetiredSegment plunge, side;
  plunge.kind = side.kind = kind::make(Motion::Linear);
  plunge.dz = -400;  // to Z -1: the start's index 256 (not drawn) goes down to 2
  plunge.lineNo = 1;
  side.dx = 20 * 400;  // X 0 -> 20 at the cut's depth
  side.lineNo = 2;
  form->paintRunTrack(plunge);
  form->paintRunTrack(side);
  trackShowStyle = 2;
  view->repaint();
  const QImage s = view->fullPixmap().toImage();
  EXPECT_EQ(s.pixel(pixelOf(10, 0, -1, 11)), TrackPaint::colourTable(false)[2]);
  EXPECT_EQ(s.pixel(pixelOf(10, 5, -1, 11)), qRgb(0, 0, 0));
}

}  // namespace
}  // namespace tarnex
