// The file browser the main window embeds in place of the program editor: it lists one directory
// at a time (subdirectories and G-code files only) and offers navigation, copy and paste, delete,
// rename and a new empty G-code file. Choosing a file ends the browser with fileBrowserEnd(true)
// (double click) or, from the view, fileBrowserEnd2(true) (file menu "open"); the main window then
// reads fileView()->chosenPath().
//
//   FileBrowser  the frame: "Dir" menu, tool bar, the view as central widget
//   FileView     the listing and every file operation
//   InlineEdit   the in-place editor for renaming
//   FileItem     one row, carrying the file's information
//
// Threads: GUI thread only. Storage-media changes (a USB stick or card mounted or removed) are
// noticed through the kernel's mount table and relist the current directory on the GUI thread.
// Sizes are in bytes.
#pragma once

#include "files/file_prompter.h"

#include <QHash>
#include <QIcon>
#include <QLineEdit>
#include <QMainWindow>
#include <QStringList>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <cstdint>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QMimeType;

namespace tarnex::files {

class MountWatcher;

// True for the G-code program files the browser lists: a last extension of exactly "txt", "nc",
// "NC" or "tap" (case-sensitive). Only the name is looked at.
bool isProgramFileName(const QString& fileName);
// True for a library file: base name starting with "lib", complete suffix containing "so" or "a".
bool isLibraryFileName(const QString& fileName);
// The size column's text: "1.5G", "2.0M", "3.4K" above each power of 1024, else "512B".
QString sizeText(std::int64_t sizeBytes);

// One row of the listing. Column 0 the name with its icon, column 1 the size text followed by a
// space, column 2 the type ("directory", "library" or the MIME description).
class FileItem : public QTreeWidgetItem {
 public:
  FileItem(const QString& path, const QString& name, std::int64_t sizeBytes, bool isDir,
           bool readable, const QString& typeText, const QIcon& icon);

  const QString& path() const { return path_; }
  const QString& name() const { return name_; }
  std::int64_t sizeBytes() const { return sizeBytes_; }
  bool isDir() const { return isDir_; }
  bool isReadable() const { return readable_; }
  // A regular file with a program extension.
  bool isProgramFile() const { return !isDir_ && isProgramFileName(name_); }

  // Sort key of a column: column 0 a NUL then the lower-cased name for a directory (so
  // directories come first), the lower-cased name for a file; column 1 the size as "%08d";
  // column 2 the lower-cased type text.
  QString sortKey(int column) const;
  bool operator<(const QTreeWidgetItem& other) const override;

 private:
  QString path_;
  QString name_;
  QString nameKey_;  // sortKey(0), made once
  std::int64_t sizeBytes_;
  bool isDir_;
  bool readable_;
};

// The rename editor: a frameless line edit that reports losing the focus.
class InlineEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit InlineEdit(QWidget* parent = nullptr);

 signals:
  void lostFocus();

 protected:
  void focusOutEvent(QFocusEvent* event) override;
};

class FileView : public QTreeWidget {
  Q_OBJECT
 public:
  // Lists `startDir` at once.
  explicit FileView(const QString& startDir, QWidget* parent = nullptr);
  ~FileView() override;

  // Full path of the file the operator chose; empty until one was chosen.
  const QString& chosenPath() const { return chosenPath_; }
  void setChosenPath(const QString& path) { chosenPath_ = path; }
  // Canonical path of the listed directory.
  const QString& currentDir() const { return currentDir_; }
  // Directories left by setDir, most recent last.
  const QStringList& dirHistory() const { return dirHistory_; }
  // Paths recorded by the last copy.
  const QStringList& clipboardPaths() const { return clipboardPaths_; }

  // The row of the given name in the listing, or null.
  FileItem* findItem(const QString& name) const;
  FileItem* currentFileItem() const;
  // The rename editor (null before the first rename) and the row being renamed (null if none).
  InlineEdit* renameEdit() const { return renameEdit_; }
  FileItem* renamingItem() const { return renamingItem_; }
  QTimer* menuTimer() { return &menuTimer_; }
  // The long-press file menu (Rename, Copy, Paste, Delete, open).
  QMenu* fileMenu() const { return fileMenu_; }

  // Warnings and questions go to `prompter` (not owned); null restores the message boxes.
  void setPrompter(FilePrompter* prompter);
  FilePrompter& prompter() const { return *prompter_; }

  // Lists `path` (canonicalised); a missing or unreadable directory is ignored silently.
  // Returns true when the listing was made.
  bool listDirectory(const QString& path);
  // Hidden program files in `dir` are listed too (only there).
  void listHiddenIn(const QString& dir);

 public slots:
  // Changes to `path`, recording the current directory in the history. Anything under "/dev" is
  // refused with a warning.
  void setDir(const QString& path);
  void updateDir();
  void parentDir();
  void lastDir();
  void rename();
  void copy();
  void paste();
  void del();
  // Creates a new empty G-code file ("new_gcode.nc", "new_gcode1.nc", ...) and starts renaming it.
  void newFolder();
  void gFileOpen();
  // A click on a directory enters it.
  void onItemClicked(QTreeWidgetItem* item);
  void showFileMenu();
  void cancelMenuTimer();
  void endRenaming();

 signals:
  void dirChanged();
  void fileBrowserEnd2(bool ok);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QIcon iconFor(const QMimeType& mime, const QString& name, bool isDir, bool readable) const;
  void fitColumns();
  void makeCurrent(const QString& name);

  QString chosenPath_;
  QString currentDir_;
  QStringList hiddenListedDirs_;  // canonical directories whose hidden program files are listed
  QStringList dirHistory_;
  QStringList clipboardPaths_;
  QTimer menuTimer_;
  InlineEdit* renameEdit_ = nullptr;
  FileItem* renamingItem_ = nullptr;
  bool renamingWasSelected_ = false;
  FilePrompter* prompter_;
  QMenu* fileMenu_ = nullptr;
  mutable QHash<QString, QIcon> iconCache_;  // by kind: "folder", "locked", "mime:text/plain", ...
  QPoint menuPos_;
  // Counts listings, so a double click can tell that its first click changed the directory.
  unsigned listingSerial_ = 0;
  unsigned pressSerial_ = 0;
  bool swallowRelease_ = false;
};

class FileBrowser : public QMainWindow {
  Q_OBJECT
 public:
  // `startDir`: the directory listed first (the main window passes the process's current
  // directory, canonicalised). The object is named "fileBrowser".
  explicit FileBrowser(const QString& startDir, QWidget* parent = nullptr);
  ~FileBrowser() override;

  FileView* fileView() const { return fileView_; }
  QMenu* dirMenu() const { return dirMenu_; }

  // A folder the "Dir" menu always offers under the path, as `title` (the data directory's
  // programs folder, the canned jobs). The folder is made when it is missing. `listHidden`: its
  // hidden program files are listed as well (the canned jobs' names start with a dot).
  void addPlace(const QString& title, const QString& path, bool listHidden);
  QAction* backAction() const { return backAction_; }
  QAction* upAction() const { return upAction_; }
  QAction* pasteAction() const { return pasteAction_; }

  // Warnings and questions of the browser go to `prompter` (not owned); null restores the
  // message boxes.
  void setPrompter(FilePrompter* prompter);

 public slots:
  void updateDirMenu();
  // Enters the directory of the dirMenu entry `id` (0 = "/").
  void dirSelected(int id);
  // Ends the browser without a file: emits fileBrowserEnd(false). (Hides QWidget::close on
  // purpose: closing the embedded browser means leaving it.)
  void close();
  // A double click on a program file chooses it and emits fileBrowserEnd(true).
  void itemDblClicked(QTreeWidgetItem* item);
  // Storage media were mounted or removed: lists the current directory again, or, when it has
  // gone with the medium, its nearest remaining parent.
  void mediaChanged();

 signals:
  void fileBrowserEnd(bool ok);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void showDirLabel();

  FileView* fileView_;
  QLabel* dirLabel_ = nullptr;
  QMenu* dirMenu_;
  QMenuBar* menuBar_;
  QAction* backAction_;
  QAction* upAction_;
  QAction* pasteAction_;
  QStringList dirMenuPaths_;  // the directory of each dirMenu entry, by id
  QList<QPair<QString, QString>> places_;  // title, path
  MountWatcher* mountWatcher_;
};

}  // namespace tarnex::files
