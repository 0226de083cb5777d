// The control makers of the main window's form: each creates one control with its object name
// and the translation of its caption (formText), sized for a finger on the panel, so that the
// region builders (app/form_*.cpp) read as the list of what each region holds.
//
// Threads: GUI thread only. Units: pixels.
#pragma once

#include <initializer_list>

#include <QString>

class QCheckBox;
class QFrame;
class QGridLayout;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace tarnex::form {

// `w` with the object name `name`.
template <class W>
W* named(W* w, const char* name) {
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

// A frame without a border.
QFrame* frame(QWidget* parent, const char* name);
// A group box titled `title`.
QGroupBox* group(QWidget* parent, const char* name, const char* title);
// A text-only button captioned `text`, a toggle when `toggle`: it shares its row evenly with its
// neighbours and is tall enough for a finger.
QToolButton* toolButton(QWidget* parent, const char* name, const char* text, bool toggle = false);
// A button whose caption changes with the state it shows is as wide as its widest caption, so
// that a change of caption never moves its neighbours.
void reserveCaptions(QToolButton* b, std::initializer_list<const char*> keys);
// A line edit holding `text` as it is (not translated).
QLineEdit* lineEdit(QWidget* parent, const char* name, const char* text = "");
QRadioButton* radio(QWidget* parent, const char* name, const char* text);
QCheckBox* check(QWidget* parent, const char* name, const char* text);
// A grid or a column laid on `w`, with these margins and spacing.
QGridLayout* grid(QWidget* w, int margin = 4, int spacing = 4);
QVBoxLayout* column(QWidget* w, int margin = 4, int spacing = 4);
// A group of two exclusive radio buttons side by side.
QGroupBox* radioPair(QWidget* parent, const char* name, const char* title, QRadioButton** plus,
                     const char* plusName, QRadioButton** minus, const char* minusName,
                     const char* plusText = "positive", const char* minusText = "negative");

// The small pictures of the file bar and the track view buttons, drawn at 18 x 18 so that no
// image files have to travel with the program.
enum class Picture { Open, Save, Preview, Download, Settings, Fit, Zoom, Draw, Locate };

// Shows the picture `which` beside the button's caption.
void setPicture(QToolButton* b, Picture which);

}  // namespace tarnex::form
