// TrackPaint: the track view of the main window. It shows the tool path as a height map in two
// pictures: the full view, exactly the widget's size, with the status overlay on it, and the
// scale view, trackMult times the picture that fits, seen through the two sliders.
//
// The pictures are 8-bit images of colour indices (track/depth_raster.h) with one 256-entry
// colour table each; the drawers write indices, the paint event turns them into colours. The
// paint thread (track/paint_thread.h) draws into them under the image lock; the paint event only
// tries the lock and, when the thread holds it, leaves the screen as it was. The run-time drawer
// (paintRunTrack) draws on the GUI thread.
//
// The widget never erases itself and never repaints on its own: the main window's paint timer
// repaints it every third tick.
//
// Threads: GUI thread for every member; `images()` is shared with the paint thread under its
// lock.
#pragma once

#include "track/paint_thread.h"
#include "track/status_texts.h"
#include "track/track_view.h"

#include <QPixmap>
#include <QVector>
#include <QWidget>

#include <functional>

namespace tarnex {

class TrackPaint : public QWidget {
  Q_OBJECT
 public:
  explicit TrackPaint(QWidget* parent = nullptr);

  // 1 full show, 0 scale show. Resets both scroll offsets and tells the sliders their ranges.
  void setShowMode(int m);
  int showMode() const { return showMode_; }
  int vScrollValue() const { return vScroll_; }
  int hScrollValue() const { return hScroll_; }
  int viewWidth() const { return viewWidth_; }
  int viewHeight() const { return viewHeight_; }
  float scaleRatio() const { return scaleRatio_; }
  float fullRatio() const { return fullRatio_; }
  // The size of the scale picture; empty before the first drawing run.
  QSize scaleSize() const { return scaleSize_; }
  const QPixmap& fullPixmap() const { return fullPixmap_; }
  TrackImages& images() { return images_; }

  // The start of a drawing run: view setup on the widget's size, the full picture black, the
  // scale picture sized, both images re-created, cleared and given the style's colours. The
  // scale picture's memory is bounded (kScalePixelBudget, then halving the zoom while the memory
  // is not there); the view says which zoom it got and whether that is less than asked.
  TrackView prepareDrawing(const ViewBox& box, const TrackPaintArgs& args, const TrackStyle& style,
                           bool rotate, bool useZMargin);

  // The run-time drawer. Mode 1 prepares the view at a run's start (rotation always applied, no
  // Z margin) with `start` the run's start point in mm; any other mode draws `segment` (or, when
  // it is null, the oldest completed segment of runTrack, under its display cursor) into the
  // full picture, unless it is an empty record or its program line was drawn already.
  void paintRunTrack(const TrackPaintArgs& args, int mode, const float start[3], const ViewBox& box,
                     const TrackStyle& style, const TrackControl* segment = nullptr);

  // Forgets the last drawing run (another program was loaded): both pictures black, no scale
  // view, no tool marker, full show. Nothing while the paint thread holds the pictures.
  void clearPicture();

  // The zoom of the last prepared drawing run when it was lowered from trackMult, else 0.
  float limitedZoom() const { return limitedZoom_; }

  // What the overlay shows, asked on every paint in full show.
  void setStatusSource(std::function<StatusValues()> source) { statusSource_ = std::move(source); }
  // Draws the status overlay onto `pixmap` (show style 2 blacks it out first).
  void drawStatusOverlay(QPixmap& pixmap) const;
  // Where the tool stands in the full view of the last drawing run (its work coordinates, as
  // the status source gives them, through the run's view), in pixels; false before any run.
  bool toolMarkerPixel(QPointF* at) const;

  // The colours of entry i in the "putong" (hue) and "diaoxiang" (relief) styles.
  static QVector<QRgb> colourTable(bool diaoxiang);

 public slots:
  void FullShowNcTrack();
  void ScaleShowNcTrack();
  void VScrollNcTrack(int value);
  void HScrollNcTrack(int value);
  // The direction of view is set by the three rotation angles alone; these do nothing.
  void ShowXYNcTrack() {}
  void ShowXZNcTrack() {}
  void ShowYZNcTrack() {}

 signals:
  // New scroll ranges of the two sliders (a range of 0 or less disables a slider).
  void ResetNcTrackScroll(int h, int v);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  QSize sizeHint() const override { return {480, 360}; }
  QSize minimumSizeHint() const override { return {200, 150}; }

 private:
  // Re-creates the full picture at the widget's size; retried later while the thread draws.
  void recreateFullPicture();

  int viewWidth_ = 0;
  int viewHeight_ = 0;
  int hScroll_ = 0;
  int vScroll_ = 0;
  int showMode_ = 1;
  QPixmap scalePixmap_;  // the visible window of the scale view
  QSize scaleSize_;
  QPixmap fullPixmap_;
  TrackImages images_;
  QVector<QRgb> fullColours_;
  QVector<QRgb> scaleColours_;
  float scaleRatio_ = 0;
  float fullRatio_ = 0;
  float limitedZoom_ = 0;
  TrackView markerView_;  // the view of the last drawing run, for the tool marker
  bool markerReady_ = false;
  std::function<StatusValues()> statusSource_;
  // The run-time drawer's state.
  TrackDrawer runDrawer_;
  int lastDrawnLine_ = -10;
  bool runPrepared_ = false;
};

}  // namespace tarnex
