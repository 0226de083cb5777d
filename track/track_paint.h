// TrackPaint: the track view of the main window - the area in which the previewed or running
// tool path is drawn, with its zoom, fit and scroll entry points.
//
// Not done yet: this widget only paints the empty dark track area and keeps the scroll
// positions it is given. The rasteriser, the paint thread and the status overlay replace the
// paint event and the view slots when they are built.
//
// Threads: GUI thread only. Scroll values are the raw slider values of the main window.
#pragma once

#include <QWidget>

namespace tarnex {

class TrackPaint : public QWidget {
  Q_OBJECT
 public:
  explicit TrackPaint(QWidget* parent = nullptr);

  int vScrollValue() const { return vScroll_; }
  int hScrollValue() const { return hScroll_; }

 public slots:
  // Fits the whole program into the view.
  void FullShowNcTrack();
  // Shows the program at the scale of the track multiplier.
  void ScaleShowNcTrack();
  // Scrolls the view to the given slider positions.
  void VScrollNcTrack(int value);
  void HScrollNcTrack(int value);

 signals:
  // Tells the main window the scroll ranges of the scale view: horizontal and vertical
  // maximum, 0 when the picture fits and the slider is not needed.
  void ResetNcTrackScroll(int hMax, int vMax);

 protected:
  void paintEvent(QPaintEvent* event) override;
  QSize sizeHint() const override { return {480, 360}; }
  QSize minimumSizeHint() const override { return {200, 150}; }

 private:
  int vScroll_ = 0;
  int hScroll_ = 0;
};

}  // namespace tarnex
