// EditorLoader: puts a program's text into the G-code editor in slices, one slice per turn of
// the event loop, so that loading a long program never holds the window still for long (laying
// out a 2 MB text in one go takes a third of a second and more). A program that fits into one
// slice is complete when `load` returns.
//
// While slices are pending the editor is read-only and its undo history off; when the last slice
// is in, the cursor goes to the first line, undo is switched back on (which starts an empty
// history) and the completion callback runs.
//
// Threads: GUI thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class QPlainTextEdit;

namespace tarnex {

class EditorLoader : public QObject {
 public:
  // A slice is made of pieces of about this many characters and ends once it has taken
  // kSliceMs, so the pause it causes is the same on a fast desktop and on the panel.
  static constexpr qsizetype kPieceChars = 4 * 1024;
  static constexpr qint64 kSliceMs = 8;

  explicit EditorLoader(QPlainTextEdit* editor, QObject* parent = nullptr);

  // Replaces the editor's text by `text`; `done` runs once the whole text is in (also when that
  // happens before `load` returns). A load still pending is abandoned first.
  void load(QString text, std::function<void()> done);
  // True while slices are still to be inserted.
  bool pending() const { return pending_; }
  // Inserts what is left at once (before the text is saved or searched) and completes.
  void finish();
  // Abandons a pending load: no more slices, no completion.
  void cancel();

 private:
  void insertSlice();
  void insertPiece();
  void complete();

  QPlainTextEdit* editor_;
  QTimer timer_;
  QString text_;
  qsizetype next_ = 0;
  bool pending_ = false;
  std::function<void()> done_;
};

}  // namespace tarnex
