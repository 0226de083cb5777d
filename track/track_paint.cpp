#include "track/track_paint.h"

#include "motion/motion_record.h"
#include "motion/segments.h"
#include "motion/track_list.h"

#include <QColor>
#include <QCoreApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QResizeEvent>
#include <QTimer>

#include <algorithm>
#include <mutex>

namespace tarnex {
namespace {

// The 8-bit picture as the toolkit's indexed image, sharing its pixels (no copy).
QImage indexedImage(DepthImage& img, const QVector<QRgb>& colours) {
  QImage q(img.data(), img.width, img.height, img.stride, QImage::Format_Indexed8);
  q.setColorTable(colours);
  return q;
}

}  // namespace

TrackPaint::TrackPaint(QWidget* parent) : QWidget(parent) {
  setObjectName("trackPaintWidget");
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // Never erased before painting: the screen keeps its picture while the thread draws.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  fullColours_ = scaleColours_ = QVector<QRgb>(256, qRgb(0, 0, 0));
}

QVector<QRgb> TrackPaint::colourTable(bool diaoxiang) {
  QVector<QRgb> t(256);
  for (int i = 0; i < 256; ++i) {
    if (diaoxiang) {
      const int v = (i >> 1) + 127;
      t[i] = qRgb(v, v, 0);
    } else {
      t[i] = QColor::fromHsv(i, 200, 255).rgb();
    }
  }
  t[0] = qRgb(0, 0, 0);
  if (diaoxiang) t[1] = qRgb(0, 0, 0);
  return t;
}

void TrackPaint::setShowMode(int m) {
  showMode_ = m;
  hScroll_ = vScroll_ = 0;
  if (m == 1) {
    emit ResetNcTrackScroll(0, 0);
  } else {
    emit ResetNcTrackScroll(scaleSize_.width() - viewWidth_, scaleSize_.height() - viewHeight_);
  }
}

void TrackPaint::FullShowNcTrack() { setShowMode(1); }
void TrackPaint::ScaleShowNcTrack() { setShowMode(0); }
void TrackPaint::VScrollNcTrack(int value) { vScroll_ = value; }
void TrackPaint::HScrollNcTrack(int value) { hScroll_ = value; }

void TrackPaint::resizeEvent(QResizeEvent* event) {
  viewWidth_ = event->size().width();
  viewHeight_ = event->size().height();
  recreateFullPicture();
}

void TrackPaint::recreateFullPicture() {
  std::unique_lock lock(images_.lock, std::try_to_lock);
  if (!lock.owns_lock()) {
    // The paint thread is drawing a segment; the GUI never waits for it.
    QTimer::singleShot(1, this, &TrackPaint::recreateFullPicture);
    return;
  }
  if (viewWidth_ <= 0 || viewHeight_ <= 0) {
    fullPixmap_ = QPixmap();
    images_.fullImage.create(0, 0);
    return;
  }
  fullPixmap_ = QPixmap(viewWidth_, viewHeight_);
  fullPixmap_.fill(Qt::black);
  images_.fullImage.create(viewWidth_, viewHeight_);
  fullColours_ = QVector<QRgb>(256, qRgb(0, 0, 0));
}

void TrackPaint::paintEvent(QPaintEvent*) {
  if (showMode_ == 1) {
    if (fullPixmap_.isNull()) return;
    {
      std::unique_lock lock(images_.lock, std::try_to_lock);
      if (!lock.owns_lock()) return;  // the thread draws: the screen keeps the last picture
      if (!images_.fullImage.empty()) {
        fullPixmap_.convertFromImage(indexedImage(images_.fullImage, fullColours_));
      }
    }
    if (trackShowStyle.load() != 2) drawStatusOverlay(fullPixmap_);
    QPainter p(this);
    p.drawPixmap(0, 0, fullPixmap_);
    // The tool's place over the path (not over the black of the overlay-only style).
    QPointF tool;
    if (trackShowStyle.load() != 1 && toolMarkerPixel(&tool)) {
      p.setRenderHint(QPainter::Antialiasing);
      for (const auto& [colour, width] : {std::pair{QColor(0, 0, 0), 4.0}, std::pair{QColor(255, 255, 255), 2.0}}) {
        p.setPen(QPen(colour, width));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(tool, 5.0, 5.0);
        p.drawLine(tool + QPointF(-10, 0), tool + QPointF(-5, 0));
        p.drawLine(tool + QPointF(5, 0), tool + QPointF(10, 0));
        p.drawLine(tool + QPointF(0, -10), tool + QPointF(0, -5));
        p.drawLine(tool + QPointF(0, 5), tool + QPointF(0, 10));
      }
    }
    return;
  }
  if (scaleSize_.isEmpty()) return;
  // Only the window the sliders show is turned into colours: the scale image may be many
  // times the screen.
  const QRect window(hScroll_, vScroll_, viewWidth_, viewHeight_);
  {
    std::unique_lock lock(images_.lock, std::try_to_lock);
    if (lock.owns_lock() && !images_.scaleImage.empty()) {
      if (scalePixmap_.size() != window.size()) scalePixmap_ = QPixmap(window.size());
      scalePixmap_.fill(Qt::black);
      QPainter sp(&scalePixmap_);
      sp.drawImage(QPoint(0, 0), indexedImage(images_.scaleImage, scaleColours_), window);
    }
  }
  if (scalePixmap_.isNull()) return;
  QPainter p(this);
  p.drawPixmap(0, 0, scalePixmap_);
}

TrackView TrackPaint::prepareDrawing(const ViewBox& box, const TrackPaintArgs& args,
                                     const TrackStyle& style, bool rotate, bool useZMargin) {
  TrackView view = setupTrackView(box, args, style, viewWidth_, viewHeight_, rotate, useZMargin);
  if (!fullPixmap_.isNull()) fullPixmap_.fill(Qt::black);
  limitedZoom_ = 0;
  markerReady_ = false;
  if (!view.drawable) return view;
  // Uncontended: one drawing run at a time, and this is its start (the paint thread waits for
  // it; the run-time drawer is this thread).
  std::lock_guard lock(images_.lock);
  scalePixmap_ = QPixmap();
  scaleSize_ = QSize();
  images_.scaleImage.create(0, 0);  // the old scale picture goes before anything new is taken
  if (!images_.fullImage.create(viewWidth_, viewHeight_)) {
    view.drawable = false;
    return view;
  }
  // The scale picture is bounded already; should the memory still not be there, the zoom is
  // halved until it is, and at zoom 1 the run goes on with the full view alone.
  TrackStyle smaller = style;
  while (!images_.scaleImage.create(view.scaleWidth, view.scaleHeight)) {
    if (view.zoom <= 1.0f) {
      view.scaleWidth = view.scaleHeight = 0;
      break;
    }
    smaller.trackMult = std::max(1.0f, view.zoom / 2);
    view = setupTrackView(box, args, smaller, viewWidth_, viewHeight_, rotate, useZMargin);
    view.zoomLimited = true;
  }
  scaleSize_ = QSize(view.scaleWidth, view.scaleHeight);
  limitedZoom_ = view.zoomLimited ? view.zoom : 0.0f;
  scaleRatio_ = view.scaleRatio;
  fullRatio_ = view.fullRatio;
  fullColours_ = scaleColours_ = colourTable(style.diaoxiang);
  markerView_ = view;
  markerReady_ = true;
  return view;
}

void TrackPaint::paintRunTrack(const TrackPaintArgs& args, int mode, const float start[3],
                               const ViewBox& box, const TrackStyle& style,
                               const TrackControl* segment) {
  if (mode == 1) {
    lastDrawnLine_ = -10;
    TrackPaintArgs a = args;
    for (int k = 0; k < 3; ++k) a.start[k] = start ? start[k] : 0.0f;
    const TrackView view = prepareDrawing(box, a, style, true, false);
    runPrepared_ = view.drawable;
    if (runPrepared_) runDrawer_ = TrackDrawer(view, runTrack.settings.stepPulse);
    return;
  }
  if (!runPrepared_) return;
  const TrackControl* node = segment ? segment : displayNode(runTrack);
  if (!node || (node->record.ctl & ctl::kEmpty) || node->lineNo <= lastDrawnLine_) return;
  lastDrawnLine_ = node->lineNo;
  // The scale picture keeps the clear picture of the run start; its pen moves on all the same.
  runDrawer_.drawNode(*node, &images_.fullImage, nullptr);
}

void TrackPaint::clearPicture() {
  {
    std::unique_lock lock(images_.lock, std::try_to_lock);
    if (!lock.owns_lock()) return;
    images_.fullImage.fill(0);
    images_.scaleImage.create(0, 0);
    scaleSize_ = QSize();
    scalePixmap_ = QPixmap();
    markerReady_ = false;
    runPrepared_ = false;
  }
  if (!fullPixmap_.isNull()) fullPixmap_.fill(Qt::black);
  setShowMode(1);
}

bool TrackPaint::toolMarkerPixel(QPointF* at) const {
  if (!markerReady_ || !statusSource_) return false;
  const StatusValues v = statusSource_();
  float work[3], shown[3];
  for (int k = 0; k < 3; ++k) {
    const double steps = static_cast<double>(v.position[k]) - v.machineZero[k] - v.workOffset[k];
    work[k] = static_cast<float>(steps / (v.stepPulse[k] ? v.stepPulse[k] : 1));
  }
  if (markerView_.rotate) {
    rotatePoint(markerView_.matrix, work, shown);
  } else {
    for (int k = 0; k < 3; ++k) shown[k] = work[k];
  }
  *at = QPointF((shown[0] - markerView_.xmin) * markerView_.fullRatio,
                (markerView_.ymax - shown[1]) * markerView_.fullRatio);
  return true;
}

void TrackPaint::drawStatusOverlay(QPixmap& pixmap) const {
  const StatusTexts t = statusTexts(statusSource_ ? statusSource_() : StatusValues{}, [](const char* key) {
    return QCoreApplication::translate("TrackPaint", key).toStdString();
  });
  QPainter p(&pixmap);
  if (trackShowStyle.load() == 1) p.fillRect(0, 0, viewWidth_, viewHeight_, Qt::black);
  p.setPen(QPen(QColor(255, 255, 255), 0, Qt::SolidLine));
  // The sizes are pixel sizes: the texts stand at fixed pixel positions, and a point size would
  // grow with the screen's resolution until the speed ran into the time and a sign into its
  // label.
  QFont small("courier");
  small.setPixelSize(16);
  small.setStyleHint(QFont::TypeWriter);
  p.setFont(small);
  if (t.runLines) {
    p.drawText(205, 245, QString::fromStdString(t.time));
    p.drawText(5, 225, QString::fromStdString(t.frequency));
    p.drawText(5, 245, QString::fromStdString(t.speed));
    if (!t.remaining.empty()) p.drawText(5, 265, QString::fromStdString(t.remaining));
  }
  p.drawText(90, 30, QString::fromStdString(t.title));
  QFont large("courier");
  large.setPixelSize(28);
  large.setStyleHint(QFont::TypeWriter);
  p.setFont(large);
  static const char* const kLabels[3] = {"X:", "Y:", "Z:"};
  for (int k = 0; k < 3; ++k) {
    const int y = 70 + 40 * k;
    p.drawText(50, y, QCoreApplication::translate("TrackPaint", kLabels[k]));
    if (t.negative[k]) {
      p.drawText(92, y - 2, "-");
    } else {
      p.drawText(90, y, "+");
    }
    p.drawText(105, y, QString::fromStdString(t.value[k]));
  }
}

}  // namespace tarnex
