#include "track/track_paint.h"

#include <QPainter>

namespace tarnex {

TrackPaint::TrackPaint(QWidget* parent) : QWidget(parent) {
  setObjectName("trackPaintWidget");
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // The view repaints itself completely; nothing of the parent needs to shine through.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

// Until the rasteriser exists there is no path to fit or scale: both entry points recentre
// the (empty) view, which is what the operator would see for an empty program.
void TrackPaint::FullShowNcTrack() {
  vScroll_ = hScroll_ = 0;
  emit ResetNcTrackScroll(0, 0);
  update();
}

void TrackPaint::ScaleShowNcTrack() {
  vScroll_ = hScroll_ = 0;
  emit ResetNcTrackScroll(0, 0);
  update();
}

void TrackPaint::VScrollNcTrack(int value) {
  vScroll_ = value;
  update();
}

void TrackPaint::HScrollNcTrack(int value) {
  hScroll_ = value;
  update();
}

void TrackPaint::paintEvent(QPaintEvent*) {
  // The empty track area: dark background with a thin frame, as the machine's path view
  // looks before any program is drawn.
  QPainter p(this);
  p.fillRect(rect(), QColor(16, 20, 28));
  p.setPen(QColor(70, 80, 95));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace tarnex
