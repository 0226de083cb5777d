/*
 * Feeds a text into the editor in steps: load inserts the first slice itself and starts the timer
 * only if text remains, then each timeout adds a slice until next_ reaches the end. Read-only is
 * set here but not lifted, so the completion callback must do that.
 */
#include "app/editor_loader.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

namespace tarnex {

EditorLoader::EditorLoader(QPlainTextEdit* editor, QObject* parent)
    : QObject(parent), editor_(editor) {
  setObjectName("editorLoader");
  timer_.setObjectName("editorLoaderTimer");
  timer_.setInterval(0);
  connect(&timer_, &QTimer::timeout, this, &EditorLoader::insertSlice);
}

void EditorLoader::load(QString text, std::function<void()> done) {
  cancel();
  text_ = std::move(text);
  next_ = 0;
  done_ = std::move(done);
  pending_ = true;
  editor_->setUndoRedoEnabled(false);
  editor_->setReadOnly(true);
  editor_->clear();
  insertSlice();
  if (pending_) timer_.start();
}

void EditorLoader::insertSlice() {
  QElapsedTimer clock;
  clock.start();
  // The clock is read after a piece, so every slice inserts at least one.
  while (pending_) {
    insertPiece();
    if (clock.elapsed() >= kSliceMs) break;
  }
}

void EditorLoader::insertPiece() {
  // With 10000 characters and next_ at 0, end is 4096; a last line feed at index 4000 makes it
  // 4001.
  qsizetype end = std::min(next_ + kPieceChars, text_.size());
  if (end < text_.size()) {
    // Pieces end after a line feed, so that a carriage return and its line feed, and the text of
    // one line, always arrive together.
    const qsizetype lf = text_.lastIndexOf(u'\n', end - 1);
    if (lf >= next_) end = lf + 1;
  }
  if (end > next_) {
    QTextCursor cursor(editor_->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringView(text_).mid(next_, end - next_).toString());
  }
  next_ = end;
  if (next_ >= text_.size()) complete();
}

void EditorLoader::finish() {
  while (pending_) insertPiece();
}

void EditorLoader::cancel() {
  timer_.stop();
  pending_ = false;
  done_ = nullptr;
  text_.clear();
}

void EditorLoader::complete() {
  timer_.stop();
  pending_ = false;
  text_.clear();
  editor_->moveCursor(QTextCursor::Start);
  editor_->setUndoRedoEnabled(true);
  // The callback is moved out first, so it can call load again without losing the new done_.
  std::function<void()> done = std::move(done_);
  done_ = nullptr;
  if (done) done();
}

}  // namespace tarnex
