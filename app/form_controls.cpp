/*
 * Creates the form's widgets and layouts with common sizes, and paints the button icons in memory.
 * Each maker hands its widget to the given parent, which then owns it, and returns the pointer for
 * the builder to keep or place. Captions pass through formText(), while object names and line edit
 * contents are taken as they are. Buttons start as text only, and setPicture() later adds an icon
 * made by picture() and changes the style. Nothing is remembered between calls, so a later setting
 * on a widget simply replaces the maker's default.
 */
#include "app/form_controls.h"

#include "app/tarnex_from_base.h"

#include <algorithm>

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarnex::form {

QFrame* frame(QWidget* parent, const char* name) {
  auto* f = named(new QFrame(parent), name);
  f->setFrameShape(QFrame::NoFrame);
  return f;
}

QGroupBox* group(QWidget* parent, const char* name, const char* title) {
  return named(new QGroupBox(formText(title), parent), name);
}

QToolButton* toolButton(QWidget* parent, const char* name, const char* text, bool toggle) {
  auto* b = named(new QToolButton(parent), name);
  b->setText(formText(text));
  // A checkable button flips before it emits clicked, so a slot that calls isChecked() sees the
  // new state.
  b->setCheckable(toggle);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // Buttons share their row evenly and are tall enough for a finger on the panel.
  b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  b->setMinimumHeight(30);
  return b;
}

// Measures by putting each translated caption on the button in turn and reading its size hint,
// then restores the caption it had. With captions 70 and 90 pixels wide the minimum becomes 90.
// The measurement holds for the current font and style, so an icon has to be set before this call,
// not after it.
void reserveCaptions(QToolButton* b, std::initializer_list<const char*> keys) {
  const QString shown = b->text();
  int width = 0;
  for (const char* key : keys) {
    b->setText(formText(key));
    width = std::max(width, b->sizeHint().width());
  }
  b->setText(shown);
  // A larger minimum set earlier is kept; this call can only widen the button.
  b->setMinimumWidth(std::max(width, b->minimumWidth()));
}

QLineEdit* lineEdit(QWidget* parent, const char* name, const char* text) {
  auto* e = named(new QLineEdit(QString::fromLatin1(text), parent), name);
  e->setMinimumWidth(48);
  return e;
}

QRadioButton* radio(QWidget* parent, const char* name, const char* text) {
  return named(new QRadioButton(formText(text), parent), name);
}

QCheckBox* check(QWidget* parent, const char* name, const char* text) {
  return named(new QCheckBox(formText(text), parent), name);
}

QGridLayout* grid(QWidget* w, int margin, int spacing) {
  // Passing the widget installs the layout on it. A widget takes only one layout, so call this or
  // column() once per widget.
  auto* g = new QGridLayout(w);
  g->setContentsMargins(margin, margin, margin, margin);
  g->setSpacing(spacing);
  return g;
}

QVBoxLayout* column(QWidget* w, int margin, int spacing) {
  auto* v = new QVBoxLayout(w);
  v->setContentsMargins(margin, margin, margin, margin);
  v->setSpacing(spacing);
  return v;
}

// The two buttons exclude each other because Qt does that for radio buttons with the same parent,
// here the group box. Neither is checked yet, and both out pointers must be valid.
QGroupBox* radioPair(QWidget* parent, const char* name, const char* title, QRadioButton** plus,
                     const char* plusName, QRadioButton** minus, const char* minusName,
                     const char* plusText, const char* minusText) {
  QGroupBox* g = group(parent, name, title);
  auto* l = new QHBoxLayout(g);
  l->setContentsMargins(4, 2, 4, 2);
  *plus = radio(g, plusName, plusText);
  *minus = radio(g, minusName, minusText);
  l->addWidget(*plus);
  l->addWidget(*minus);
  return g;
}

namespace {

QIcon picture(Picture which) {
  QPixmap pm(18, 18);
  // A new pixmap has undefined contents, so it is cleared before anything is painted.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink(40, 60, 90), accent(220, 140, 30), paper(250, 250, 245);
  p.setPen(QPen(ink, 1.2));
  switch (which) {
    case Picture::Open:  // a folder
      p.setBrush(accent);
      p.drawRect(QRectF(1.5, 5.5, 15, 10));
      p.drawRect(QRectF(1.5, 3.5, 6, 2));
      break;
    case Picture::Save:  // a disk
      p.setBrush(ink);
      p.drawRect(QRectF(2.5, 2.5, 13, 13));
      p.setBrush(paper);
      p.drawRect(QRectF(5.5, 2.5, 7, 5));
      p.drawRect(QRectF(4.5, 10.5, 9, 5));
      break;
    case Picture::Preview:  // an eye
      p.setBrush(paper);
      p.drawEllipse(QRectF(1.5, 5, 15, 8));
      p.setBrush(ink);
      p.drawEllipse(QRectF(6.5, 6.5, 5, 5));
      break;
    // The braces give the path its own scope; without them the later case labels would jump past
    // its initialization, which C++ rejects.
    case Picture::Download: {  // an arrow into the machine
      p.setBrush(accent);
      QPainterPath arrow;
      arrow.moveTo(7, 1.5);
      arrow.lineTo(11, 1.5);
      arrow.lineTo(11, 8);
      arrow.lineTo(14.5, 8);
      arrow.lineTo(9, 13.5);
      arrow.lineTo(3.5, 8);
      arrow.lineTo(7, 8);
      arrow.closeSubpath();
      p.drawPath(arrow);
      p.drawLine(QPointF(2, 16), QPointF(16, 16));
      break;
    }
    case Picture::Settings:  // a gear
      p.setBrush(ink);
      for (int i = 0; i < 8; ++i) {
        // Moving the origin to the centre before rotating makes the tooth turn about (9, 9); i = 2
        // puts it at 90 degrees. Save and restore keep the turns from adding up. The teeth reach
        // inside the disc drawn next, which hides their inner ends.
        p.save();
        p.translate(9, 9);
        p.rotate(45.0 * i);
        p.drawRect(QRectF(-1.2, -8, 2.4, 4));
        p.restore();
      }
      p.drawEllipse(QRectF(3.5, 3.5, 11, 11));
      p.setBrush(paper);
      p.drawEllipse(QRectF(6.5, 6.5, 5, 5));
      break;
    case Picture::Fit:  // a frame with corners
      p.drawRect(QRectF(4.5, 4.5, 9, 9));
      p.setPen(QPen(accent, 2));
      for (QPointF c : {QPointF(1.5, 1.5), QPointF(16.5, 1.5), QPointF(1.5, 16.5), QPointF(16.5, 16.5)}) {
        // The arms point inwards: from the corner (16.5, 1.5) they run to (12.5, 1.5) and (16.5,
        // 5.5).
        const double dx = c.x() < 9 ? 4 : -4, dy = c.y() < 9 ? 4 : -4;
        p.drawLine(c, c + QPointF(dx, 0));
        p.drawLine(c, c + QPointF(0, dy));
      }
      break;
    case Picture::Zoom:  // a magnifier with a plus
      p.setBrush(paper);
      p.drawEllipse(QRectF(1.5, 1.5, 11, 11));
      p.drawLine(QPointF(4.5, 7), QPointF(9.5, 7));
      p.drawLine(QPointF(7, 4.5), QPointF(7, 9.5));
      p.setPen(QPen(ink, 2.5));
      p.drawLine(QPointF(11, 11), QPointF(16.5, 16.5));
      break;
    case Picture::Draw:  // a tool path on X-Y axes
      p.drawLine(QPointF(2, 16), QPointF(16, 16));
      p.drawLine(QPointF(2, 16), QPointF(2, 2));
      p.setPen(QPen(accent, 1.6));
      p.drawPolyline(QPolygonF({QPointF(4, 13), QPointF(7, 6), QPointF(11, 11), QPointF(15, 3)}));
      break;
    case Picture::Locate:  // an arrow pointing at a line of text
      p.setPen(QPen(ink, 1.5));
      for (double y : {4.0, 9.0, 14.0}) p.drawLine(QPointF(8, y), QPointF(17, y));
      p.setBrush(accent);
      // The text lines need the pen, so it is switched off only after them.
      p.setPen(Qt::NoPen);
      p.drawPolygon(QPolygonF({QPointF(1, 5.5), QPointF(6, 9), QPointF(1, 12.5)}));
      break;
  }
  return QIcon(pm);
}

}  // namespace

void setPicture(QToolButton* b, Picture which) {
  b->setIcon(picture(which));
  b->setIconSize(QSize(18, 18));
  b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

}  // namespace tarnex::form
