#include "files/file_browser.h"

#include "files/file_ops.h"
#include "files/mount_watcher.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolBar>

#include <sys/stat.h>

namespace tarnex::files {
namespace {

// Rows a finger can hit on the panel.
constexpr int kRowHeightPx = 46;
constexpr int kListIconPx = 28;
constexpr int kToolIconPx = 32;
constexpr int kMenuTimerMs = 350;
constexpr qreal kListFontScale = 1.2;
// Menu entries and the scroll bar sized for a finger.
constexpr const char* kTouchMenuStyle = "QMenu::item { padding: 12px 28px 12px 28px; }";
constexpr const char* kTouchMenuBarStyle =
    "QMenuBar { background: transparent; }"
    "QMenuBar::item { padding: 12px 22px; margin: 4px; border: 1px solid palette(mid);"
    " border-radius: 4px; background: palette(button); }"
    "QMenuBar::item:selected, QMenuBar::item:pressed { background: palette(highlight);"
    " color: palette(highlighted-text); }";
constexpr const char* kTouchScrollBarStyle = "QScrollBar:vertical { width: 30px; }";
// newFolder gives up after this many taken names rather than loop for ever.
constexpr int kMaxNewFileNumber = 100000;

std::string osPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// Also true for a dangling symbolic link, which a new file must not be written through.
bool pathExists(const QString& path) {
  struct stat st;
  return ::lstat(osPath(path).c_str(), &st) == 0;
}

// Characters a new name must not contain: the path separator, the characters that other tools
// on the panel treat as shell or pattern syntax, and control characters (NUL would cut the name
// short; a line feed or a tab would end the program's path in a break file, so that its break
// points could never be resumed).
bool isAcceptableNewName(const QString& name) {
  if (name.isEmpty()) return false;
  for (QChar c : name) {
    if (c == u'/' || c == u'$' || c == u'"' || c == u'\'' || c == u'*' || c == u'?' ||
        c.category() == QChar::Other_Control)
      return false;
  }
  return true;
}

// A padlock drawn over the lower right of an icon, for entries the operator cannot read.
QIcon lockedVariant(const QIcon& base, int sizePx) {
  QPixmap pm = base.pixmap(sizePx, sizePx);
  if (pm.isNull()) {
    pm = QPixmap(sizePx, sizePx);
    pm.fill(Qt::transparent);
  }
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = sizePx / 2.0;
  const QRectF body(sizePx - s, sizePx - s * 0.65, s * 0.9, s * 0.6);
  QPen pen(QColor(60, 60, 60), qMax(1.5, s / 8));
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawArc(QRectF(body.left() + body.width() * 0.2, body.top() - body.height() * 0.7,
                   body.width() * 0.6, body.height() * 1.2),
            0, 180 * 16);
  p.setBrush(QColor(230, 180, 40));
  p.drawRoundedRect(body, 2, 2);
  p.end();
  return QIcon(pm);
}

// Taller rows for a touch panel.
class RowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    s.setHeight(qMax(s.height(), kRowHeightPx));
    return s;
  }
};

// A panel without a desktop session has no icon theme chosen and often not even the system's
// icon folders on the search path, and then no MIME or action icon resolves. Add the usual
// folders and pick an installed theme in that case; a theme the platform chose is left alone.
void ensureIconTheme() {
  const QString current = QIcon::themeName();
  if (!current.isEmpty() && current != u"hicolor") return;
  QStringList paths = QIcon::themeSearchPaths();
  for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
    const QString icons = data + QStringLiteral("/icons");
    if (!paths.contains(icons) && QFileInfo(icons).isDir()) paths.append(icons);
  }
  QIcon::setThemeSearchPaths(paths);
  for (const char* name : {"Adwaita", "breeze", "oxygen", "Tango", "gnome"}) {
    for (const QString& dir : paths) {
      if (QFileInfo::exists(dir + u'/' + QLatin1String(name) + QStringLiteral("/index.theme"))) {
        QIcon::setThemeName(QLatin1String(name));
        return;
      }
    }
  }
}

QIcon themeIcon(const char* name, QStyle::StandardPixmap fallback, const QStyle* style) {
  return QIcon::fromTheme(QLatin1String(name), style->standardIcon(fallback));
}

}  // namespace

bool isProgramFileName(const QString& fileName) {
  const int dot = fileName.lastIndexOf(u'.');
  if (dot < 0) return false;
  const QString ext = fileName.mid(dot + 1);
  return ext == u"txt" || ext == u"nc" || ext == u"NC" || ext == u"tap";
}

bool isLibraryFileName(const QString& fileName) {
  const QFileInfo fi(fileName);
  const QString suffix = fi.completeSuffix();
  return fi.baseName().startsWith(u"lib") &&
         (suffix.contains(u"so") || suffix.contains(u'a'));
}

QString sizeText(std::int64_t sizeBytes) {
  const double size = static_cast<double>(sizeBytes);
  if (sizeBytes > 1073741824) return QString::asprintf("%.1fG", size / 1073741824.0);
  if (sizeBytes > 1048576) return QString::asprintf("%.1fM", size / 1048576.0);
  if (sizeBytes > 1024) return QString::asprintf("%.1fK", size / 1024.0);
  return QString::number(size, 'g', 6) + u'B';
}

// ---------------------------------------------------------------------------------------------

FileItem::FileItem(const QString& path, const QString& name, std::int64_t sizeBytes, bool isDir,
                   bool readable, const QString& typeText, const QIcon& icon)
    : QTreeWidgetItem(QTreeWidgetItem::UserType + 1),
      path_(path),
      name_(name),
      sizeBytes_(sizeBytes),
      isDir_(isDir),
      readable_(readable) {
  setText(0, name);
  setIcon(0, icon);
  setText(1, sizeText(sizeBytes) + u' ');
  setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
  setText(2, typeText);
  nameKey_ = isDir ? QChar(0) + name.toLower() : name.toLower();
}

QString FileItem::sortKey(int column) const {
  switch (column) {
    case 0:
      return nameKey_;
    case 1:
      return QString::asprintf("%08lld", static_cast<long long>(sizeBytes_));
    default:
      return text(column).toLower();
  }
}

bool FileItem::operator<(const QTreeWidgetItem& other) const {
  const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
  if (const auto* o = dynamic_cast<const FileItem*>(&other)) {
    if (column == 0)  // the listing's order, compared thousands of times per listing
      return nameKey_ != o->nameKey_ ? nameKey_ < o->nameKey_ : name_ < o->name_;
    const QString a = sortKey(column), b = o->sortKey(column);
    // Equal keys ("A.nc" and "a.nc") keep a fixed order by the exact name.
    return a != b ? a < b : name_ < o->name_;
  }
  return QTreeWidgetItem::operator<(other);
}

// ---------------------------------------------------------------------------------------------

InlineEdit::InlineEdit(QWidget* parent) : QLineEdit(parent) {}

void InlineEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  emit lostFocus();
}

// ---------------------------------------------------------------------------------------------

FileView::FileView(const QString& startDir, QWidget* parent)
    : QTreeWidget(parent), prompter_(&defaultFilePrompter()) {
  ensureIconTheme();
  setObjectName(QStringLiteral("fileView"));
  setFrameShape(QFrame::NoFrame);
  setColumnCount(3);
  setHeaderLabels({tr("Name"), tr("Size"), tr("Type")});
  headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setIconSize(QSize(kListIconPx, kListIconPx));
  setItemDelegate(new RowDelegate(this));
  QFont larger = font();
  if (larger.pointSizeF() > 0)
    larger.setPointSizeF(larger.pointSizeF() * kListFontScale);
  else
    larger.setPixelSize(qRound(larger.pixelSize() * kListFontScale));
  setFont(larger);
  verticalScrollBar()->setStyleSheet(kTouchScrollBarStyle);
  header()->hide();
  header()->setStretchLastSection(false);
  header()->setSectionResizeMode(0, QHeaderView::Interactive);
  header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  header()->setSectionResizeMode(2, QHeaderView::Interactive);
  // The type column exists (for sorting and for a wider screen) but is not shown on the panel.
  setColumnHidden(2, true);

  menuTimer_.setSingleShot(true);
  menuTimer_.setInterval(kMenuTimerMs);
  connect(&menuTimer_, &QTimer::timeout, this, &FileView::showFileMenu);
  connect(this, &QTreeWidget::itemClicked, this, &FileView::onItemClicked);
  connect(this, &QTreeWidget::itemSelectionChanged, this, &FileView::cancelMenuTimer);

  fileMenu_ = new QMenu(this);
  fileMenu_->setObjectName(QStringLiteral("fileMenu"));
  fileMenu_->setStyleSheet(kTouchMenuStyle);
  auto addMenuAction = [this](const QString& text, const char* name, const QIcon& icon,
                              void (FileView::*slot)()) {
    QAction* a = fileMenu_->addAction(icon, text);
    a->setObjectName(QLatin1String(name));
    connect(a, &QAction::triggered, this, slot);
  };
  const QStyle* st = style();
  addMenuAction(tr("Rename"), "renameMenuAction", QIcon(), &FileView::rename);
  addMenuAction(tr("Copy"), "copyMenuAction", themeIcon("edit-copy", QStyle::SP_FileIcon, st),
                &FileView::copy);
  addMenuAction(tr("Paste"), "pasteMenuAction",
                themeIcon("edit-paste", QStyle::SP_DirOpenIcon, st), &FileView::paste);
  addMenuAction(tr("Delete"), "deleteMenuAction", QIcon(), &FileView::del);
  fileMenu_->addSeparator();
  addMenuAction(tr("open"), "openMenuAction", QIcon(), &FileView::gFileOpen);

  listDirectory(startDir);
}

FileView::~FileView() {
  if (renameEdit_) disconnect(renameEdit_, nullptr, this, nullptr);
  renamingItem_ = nullptr;
}

void FileView::setPrompter(FilePrompter* prompter) {
  prompter_ = prompter ? prompter : &defaultFilePrompter();
}

FileItem* FileView::findItem(const QString& name) const {
  for (int i = 0; i < topLevelItemCount(); ++i) {
    auto* item = static_cast<FileItem*>(topLevelItem(i));
    if (item->name() == name) return item;
  }
  return nullptr;
}

FileItem* FileView::currentFileItem() const { return static_cast<FileItem*>(currentItem()); }

QIcon FileView::iconFor(const QMimeType& mime, const QString& name, bool isDir,
                        bool readable) const {
  // Thousands of rows share a handful of icons; theme look-ups and the padlock drawing are done
  // once per kind.
  QString key;
  if (isDir)
    key = readable ? QStringLiteral("folder") : QStringLiteral("lockedfolder");
  else if (!readable)
    key = QStringLiteral("locked");
  else if (isLibraryFileName(name))
    key = QStringLiteral("library");
  else
    key = QStringLiteral("mime:") + mime.name();
  if (const auto it = iconCache_.constFind(key); it != iconCache_.constEnd()) return *it;

  const QStyle* st = style();
  const QIcon folder = themeIcon("folder", QStyle::SP_DirIcon, st);
  const QIcon document = themeIcon("text-x-generic", QStyle::SP_FileIcon, st);
  QIcon icon;
  if (isDir) {
    icon = readable ? folder : lockedVariant(folder, kListIconPx);
  } else if (!readable) {
    icon = lockedVariant(document, kListIconPx);
  } else if (isLibraryFileName(name)) {
    icon = themeIcon("application-x-sharedlib", QStyle::SP_FileIcon, st);
  } else {
    icon = QIcon::fromTheme(mime.iconName());
    if (icon.isNull()) icon = QIcon::fromTheme(mime.genericIconName());
    if (icon.isNull()) {
      // No icon for the type: the generic document, scaled smoothly to the list's icon size.
      icon = QIcon(document.pixmap(64, 64).scaled(kListIconPx, kListIconPx, Qt::KeepAspectRatio,
                                                  Qt::SmoothTransformation));
    }
  }
  iconCache_.insert(key, icon);
  return icon;
}

void FileView::listHiddenIn(const QString& dir) {
  const QString canonical = QFileInfo(dir).canonicalFilePath();
  if (!canonical.isEmpty() && !hiddenListedDirs_.contains(canonical)) hiddenListedDirs_.append(canonical);
}

bool FileView::listDirectory(const QString& path) {
  const QFileInfo dirInfo(path);
  if (!dirInfo.exists() || !dirInfo.isDir() || !dirInfo.isReadable()) return false;
  // Rows are about to be deleted; a rename in progress is finished first so that its row does
  // not vanish under it.
  endRenaming();
  currentDir_ = dirInfo.canonicalFilePath();

  const QDir dir(currentDir_);
  QDir::Filters filters = QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::NoSymLinks;
  if (hiddenListedDirs_.contains(currentDir_)) filters |= QDir::Hidden;
  const QFileInfoList entries = dir.entryInfoList(filters, QDir::NoSort);
  const QMimeDatabase mimeDb;
  clear();
  ++listingSerial_;
  QList<QTreeWidgetItem*> items;
  for (const QFileInfo& fi : entries) {
    if (fi.isSymLink()) continue;
    const QString name = fi.fileName();
    const bool isDir = fi.isDir();
    if (!isDir && !(fi.isFile() && isProgramFileName(name))) continue;
    const bool readable = fi.isReadable();
    // By name only: reading every file's first bytes would be slow on a USB stick.
    const QMimeType mime =
        isDir ? QMimeType() : mimeDb.mimeTypeForFile(fi, QMimeDatabase::MatchExtension);
    QString type;
    if (isDir)
      type = tr("directory");
    else if (isLibraryFileName(name))
      type = tr("library");
    else
      type = mime.comment();
    items.append(new FileItem(fi.absoluteFilePath(), name, fi.size(), isDir, readable, type,
                              iconFor(mime, name, isDir, readable)));
  }
  addTopLevelItems(items);
  sortItems(0, Qt::AscendingOrder);
  fitColumns();
  emit dirChanged();
  return true;
}

void FileView::setDir(const QString& path) {
  if (path.startsWith(u"/dev") || QFileInfo(path).canonicalFilePath().startsWith(u"/dev")) {
    menuTimer_.stop();
    prompter_->warning(this, tr("File Manager"), tr("Can't show /dev/ directory."), tr("&OK"));
    return;
  }
  dirHistory_.append(currentDir_);
  listDirectory(path);
}

void FileView::updateDir() { listDirectory(currentDir_); }

void FileView::parentDir() {
  endRenaming();
  // "/" + "/.." is "/" again once made canonical.
  setDir(currentDir_ + QStringLiteral("/.."));
}

void FileView::lastDir() {
  endRenaming();
  if (dirHistory_.isEmpty()) return;
  listDirectory(dirHistory_.takeLast());
}

void FileView::onItemClicked(QTreeWidgetItem* item) {
  auto* fileItem = static_cast<FileItem*>(item);
  if (fileItem && fileItem->isDir()) setDir(fileItem->path());
}

void FileView::gFileOpen() {
  FileItem* item = currentFileItem();
  if (!item || !item->isProgramFile()) return;
  chosenPath_ = item->path();
  emit fileBrowserEnd2(true);
}

void FileView::showFileMenu() {
  if (!currentItem()) return;
  fileMenu_->popup(menuPos_);
}

void FileView::cancelMenuTimer() {
  if (menuTimer_.isActive()) menuTimer_.stop();
}

void FileView::mousePressEvent(QMouseEvent* event) {
  pressSerial_ = listingSerial_;
  QTreeWidget::mousePressEvent(event);
  // Started after the press has selected the row, so that this selection does not cancel it.
  menuPos_ = event->globalPosition().toPoint();
  menuTimer_.start();
}

void FileView::mouseDoubleClickEvent(QMouseEvent* event) {
  // The first click of a double click on a directory has already entered it; the second press
  // lands on a row of the new listing and must not enter that one as well.
  if (pressSerial_ != listingSerial_) {
    swallowRelease_ = true;
    event->accept();
    return;
  }
  QTreeWidget::mouseDoubleClickEvent(event);
}

void FileView::mouseReleaseEvent(QMouseEvent* event) {
  menuTimer_.stop();
  if (swallowRelease_) {
    swallowRelease_ = false;
    event->accept();
    return;
  }
  QTreeWidget::mouseReleaseEvent(event);
}

void FileView::resizeEvent(QResizeEvent* event) {
  QTreeWidget::resizeEvent(event);
  fitColumns();
}

void FileView::fitColumns() {
  // The name column takes the width left by the size column and the scroll bar; the type column
  // stays hidden.
  const int scrollBarPx =
      qMax(20, verticalScrollBar()->isVisible() ? verticalScrollBar()->width() : 0);
  const int nameWidth = width() - 2 * frameWidth() - scrollBarPx - columnWidth(1);
  setColumnWidth(0, qMax(nameWidth, 50));
}

void FileView::makeCurrent(const QString& name) {
  if (FileItem* item = findItem(name)) {
    setCurrentItem(item);
    scrollToItem(item);
  }
}

// --- copy and paste --------------------------------------------------------------------------

void FileView::copy() {
  endRenaming();
  // (Nothing is ever moved through a scratch folder here, so there is none to clean up.)
  clipboardPaths_.clear();
  for (QTreeWidgetItem* item : selectedItems())
    clipboardPaths_.append(static_cast<FileItem*>(item)->path());
}

void FileView::paste() {
  endRenaming();
  // At the root the prefix is empty, so targets start with a single "/".
  const QString targetDir = currentDir_ == u"/" ? QString() : currentDir_;
  for (const QString& source : clipboardPaths_) {
    const QString name = source.mid(source.lastIndexOf(u'/') + 1);
    QString target = targetDir + u'/' + name;
    if (pathExists(target)) {
      target = targetDir + QStringLiteral("/Copy of ") + name;
      for (int n = 1; pathExists(target); ++n)
        target = QStringLiteral("%1/Copy (%2) of %3").arg(targetDir).arg(n).arg(name);
    }
    const QFileInfo sourceInfo(source);
    const bool ok = sourceInfo.isDir() && !sourceInfo.isSymLink()
                        ? copyTree(osPath(target), osPath(source))
                        : copyFile(osPath(target), osPath(source));
    if (!ok) {
      prompter_->warning(this, tr("Paste file"), tr("Paste failed!"), tr("OK"));
      return;
    }
    listDirectory(currentDir_);
    makeCurrent(target.mid(target.lastIndexOf(u'/') + 1));
  }
}

// --- delete ----------------------------------------------------------------------------------

void FileView::del() {
  endRenaming();
  QStringList paths;
  for (QTreeWidgetItem* item : selectedItems()) paths.append(static_cast<FileItem*>(item)->path());
  if (paths.isEmpty()) return;
  const int answer =
      prompter_->question(this, tr("Delete"), tr("Are you sure?"), {tr("Yes"), tr("No")});
  if (answer == 0) {
    for (const QString& path : paths) {
      // One file at a time and never recursively: a folder cannot be deleted from here.
      if (!removeFile(osPath(path))) {
        prompter_->warning(this, tr("Delete"), tr("Delete failed!"), tr("OK"));
        break;
      }
    }
  }
  listDirectory(currentDir_);
}

// --- rename ----------------------------------------------------------------------------------

void FileView::rename() {
  FileItem* item = currentFileItem();
  if (!item) return;
  if (renamingItem_) endRenaming();
  if (!(item = currentFileItem())) return;  // ending the last rename may have relisted
  renamingItem_ = item;
  scrollToItem(item);
  horizontalScrollBar()->setValue(0);
  horizontalScrollBar()->setEnabled(false);
  verticalScrollBar()->setEnabled(false);
  renamingWasSelected_ = item->isSelected();
  item->setSelected(false);
  if (!renameEdit_) {
    renameEdit_ = new InlineEdit(viewport());
    renameEdit_->setObjectName(QStringLiteral("renameEdit"));
    renameEdit_->setFrame(false);
    connect(renameEdit_, &InlineEdit::lostFocus, this, &FileView::endRenaming);
    connect(renameEdit_, &QLineEdit::returnPressed, this, &FileView::endRenaming);
  }
  // Over the name cell, right of the icon; the rectangle is in viewport coordinates, which
  // already start below the (hidden) header.
  QRect cell = visualItemRect(item);
  const int iconPx = iconSize().width() + style()->pixelMetric(QStyle::PM_FocusFrameHMargin) * 2 + 4;
  cell.setLeft(cell.left() + iconPx);
  cell.setWidth(qMax(columnWidth(0) - iconPx, 40));
  renameEdit_->setGeometry(cell);
  renameEdit_->setText(item->name());
  renameEdit_->selectAll();
  renameEdit_->show();
  renameEdit_->setFocus(Qt::OtherFocusReason);
}

void FileView::endRenaming() {
  if (!renameEdit_ || !renamingItem_) return;
  // Cleared before the editor is hidden: hiding it moves the focus, which reports lostFocus()
  // and would come back here.
  FileItem* item = renamingItem_;
  renamingItem_ = nullptr;
  renameEdit_->hide();
  item->setSelected(renamingWasSelected_);
  const QString newName = renameEdit_->text();
  const QString oldPath = item->path();
  bool ok = true;
  if (newName != item->name()) {
    const QString dir = oldPath.left(oldPath.lastIndexOf(u'/'));
    ok = isAcceptableNewName(newName) &&
         renameNoReplace(osPath(oldPath), osPath(dir + u'/' + newName));
  }
  horizontalScrollBar()->setEnabled(true);
  verticalScrollBar()->setEnabled(true);
  if (ok) {
    listDirectory(currentDir_);
    makeCurrent(newName);
  } else {
    prompter_->warning(this, tr("Rename file"), tr("Rename failed!"), tr("&OK"));
  }
}

// --- new file --------------------------------------------------------------------------------

void FileView::newFolder() {
  endRenaming();
  const QString dir = currentDir_ == u"/" ? QString() : currentDir_;
  QString path = dir + QStringLiteral("/new_gcode.nc");
  bool created = false;
  for (int n = 1; n <= kMaxNewFileNumber; ++n) {
    bool taken = false;
    if (createNewFile(osPath(path), &taken)) {
      created = true;
      break;
    }
    if (!taken) break;
    path = QStringLiteral("%1/new_gcode%2.nc").arg(dir).arg(n);
  }
  if (!created) {
    prompter_->warning(this, tr("New G Code File"), tr("Nc File creation failed!"), tr("OK"));
    return;
  }
  listDirectory(currentDir_);
  makeCurrent(path.mid(path.lastIndexOf(u'/') + 1));
  rename();
}

// ---------------------------------------------------------------------------------------------

FileBrowser::FileBrowser(const QString& startDir, QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("fileBrowser"));
  setWindowTitle(tr("File Manager"));
  const QStyle* st = style();
  setWindowIcon(themeIcon("system-file-manager", QStyle::SP_DirOpenIcon, st));

  fileView_ = new FileView(startDir, this);
  setCentralWidget(fileView_);

  auto* menuTools = new QToolBar(tr("Dir"), this);
  menuTools->setObjectName(QStringLiteral("dirToolBar"));
  menuTools->setMovable(false);
  menuBar_ = new QMenuBar(menuTools);
  menuBar_->setObjectName(QStringLiteral("dirMenuBar"));
  menuBar_->setNativeMenuBar(false);
  dirMenu_ = menuBar_->addMenu(tr("Dir"));
  dirMenu_->setObjectName(QStringLiteral("dirMenu"));
  menuBar_->setStyleSheet(kTouchMenuBarStyle);
  menuBar_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  dirMenu_->setStyleSheet(kTouchMenuStyle);
  menuTools->addWidget(menuBar_);
  // Where the operator is: the listed directory, cut at the left when it is long.
  dirLabel_ = new QLabel(menuTools);
  dirLabel_->setObjectName(QStringLiteral("currentDirLabel"));
  dirLabel_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  dirLabel_->setMinimumWidth(120);
  menuTools->addWidget(dirLabel_);
  addToolBar(Qt::TopToolBarArea, menuTools);
  // The actions take three rows of their own, two to a row: the panel's program column is too
  // narrow for all six with their texts (on a 1024-pixel screen even for three), and a single
  // row would fold most of them behind the tool bar's chevron, out of the operator's sight.
  auto actionRow = [&](const char* name, const QString& title) {
    addToolBarBreak(Qt::TopToolBarArea);
    auto* bar = new QToolBar(title, this);
    bar->setObjectName(QLatin1String(name));
    bar->setMovable(false);
    bar->setIconSize(QSize(kToolIconPx, kToolIconPx));
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    addToolBar(Qt::TopToolBarArea, bar);
    return bar;
  };
  QToolBar* actionTools = actionRow("actionToolBar", tr("Actions"));

  auto addTool = [&](const QIcon& icon, const QString& text, const QString& help,
                     const char* name, auto* receiver, auto slot) {
    auto* a = new QAction(icon, text, this);
    a->setObjectName(QLatin1String(name));
    a->setWhatsThis(help);
    a->setStatusTip(help);
    a->setToolTip(help);
    connect(a, &QAction::triggered, receiver, slot);
    actionTools->addAction(a);
    if (QWidget* button = actionTools->widgetForAction(a))
      button->setObjectName(QLatin1String(name) + QStringLiteral("Button"));
    return a;
  };
  // Navigation and closing from the style (clear at a glance on the panel), the clipboard and
  // the new file from the icon theme where it has them.
  backAction_ = addTool(st->standardIcon(QStyle::SP_ArrowBack), tr("Previous dir"),
                        tr("Changes location to the previous directory"), "backAction", fileView_,
                        &FileView::lastDir);
  backAction_->setEnabled(false);
  upAction_ = addTool(st->standardIcon(QStyle::SP_ArrowUp), tr("Parent dir"),
                      tr("Changes location to the parent directory"), "upAction", fileView_,
                      &FileView::parentDir);
  actionTools = actionRow("fileToolBar", tr("File"));
  addTool(themeIcon("document-new", QStyle::SP_FileDialogNewFolder, st), tr("New folder"),
          tr("Creates a new folder"), "newFolderAction", fileView_, &FileView::newFolder);
  addTool(themeIcon("edit-copy", QStyle::SP_FileIcon, st), tr("Copy"),
          tr("Copies the selected item"), "copyAction", fileView_, &FileView::copy);
  actionTools = actionRow("clipboardToolBar", tr("Clipboard"));
  pasteAction_ = addTool(themeIcon("edit-paste", QStyle::SP_DirOpenIcon, st), tr("Paste"),
                         tr("Paste the contents of the last copy or cut operation"),
                         "pasteAction", fileView_, &FileView::paste);
  addTool(st->standardIcon(QStyle::SP_DialogCloseButton), tr("Close"),
          tr("close filebrowser"), "closeAction", this, &FileBrowser::close);

  connect(fileView_, &QTreeWidget::itemDoubleClicked, this, &FileBrowser::itemDblClicked);
  connect(fileView_, &FileView::dirChanged, this, &FileBrowser::updateDirMenu);
  connect(dirMenu_, &QMenu::triggered, this,
          [this](QAction* a) { dirSelected(a->data().toInt()); });

  mountWatcher_ = new MountWatcher(this);
  connect(mountWatcher_, &MountWatcher::mountsChanged, this, &FileBrowser::mediaChanged);

  updateDirMenu();
}

FileBrowser::~FileBrowser() {
  // Tearing the frame down moves the focus out of a rename in progress, which finishes it and
  // relists; the half-destroyed frame must not hear about that.
  disconnect(fileView_, nullptr, this, nullptr);
}

void FileBrowser::setPrompter(FilePrompter* prompter) { fileView_->setPrompter(prompter); }

void FileBrowser::updateDirMenu() {
  const QString dir = fileView_->currentDir();
  const QStringList parts = dir.split(u'/', Qt::SkipEmptyParts);
  dirMenu_->clear();
  dirMenuPaths_.clear();
  QAction* last = dirMenu_->addAction(tr("/"));
  last->setData(0);
  dirMenuPaths_.append(QStringLiteral("/"));
  QString path;
  for (int i = 0; i < parts.size(); ++i) {
    // Indented one space per level, so the menu reads as the path from the root down.
    last = dirMenu_->addAction(QString(i, u' ') + parts[i]);
    last->setData(i + 1);
    path += u'/' + parts[i];
    dirMenuPaths_.append(path);
  }
  last->setCheckable(true);
  last->setChecked(true);
  if (!places_.isEmpty()) dirMenu_->addSeparator();
  for (const auto& [title, placePath] : places_) {
    QAction* a = dirMenu_->addAction(title);
    a->setData(static_cast<int>(dirMenuPaths_.size()));
    dirMenuPaths_.append(placePath);
  }
  dirLabel_->setToolTip(dir);
  showDirLabel();
  backAction_->setEnabled(!fileView_->dirHistory().isEmpty());
  upAction_->setEnabled(dir != u"/");
}

void FileBrowser::addPlace(const QString& title, const QString& path, bool listHidden) {
  QDir().mkpath(path);
  places_.append({title, path});
  if (listHidden) fileView_->listHiddenIn(path);
  updateDirMenu();
}

void FileBrowser::showDirLabel() {
  const QString dir = fileView_->currentDir();
  dirLabel_->setText(dirLabel_->fontMetrics().elidedText(dir, Qt::ElideLeft,
                                                          qMax(dirLabel_->width(), 120)));
}

void FileBrowser::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  showDirLabel();
}

void FileBrowser::dirSelected(int id) {
  // The path of each entry is kept with the menu rather than rebuilt from its indented text,
  // so folder names with spaces and the root itself come out right.
  if (id < 0 || id >= dirMenuPaths_.size()) return;
  fileView_->setDir(dirMenuPaths_[id]);
}

void FileBrowser::close() { emit fileBrowserEnd(false); }

void FileBrowser::itemDblClicked(QTreeWidgetItem* item) {
  auto* fileItem = static_cast<FileItem*>(item);
  if (!fileItem || !fileItem->isProgramFile()) return;
  fileView_->setChosenPath(fileItem->path());
  emit fileBrowserEnd(true);
}

void FileBrowser::mediaChanged() {
  // A removed stick or card often takes its mount folder with it; the listing would then stay
  // on files that are gone. Go up to the nearest folder that is still there instead.
  QString dir = fileView_->currentDir();
  while (!QFileInfo(dir).isDir() && dir != u"/") {
    const int slash = dir.lastIndexOf(u'/');
    dir = slash > 0 ? dir.left(slash) : QStringLiteral("/");
  }
  fileView_->listDirectory(dir);
}

}  // namespace tarnex::files
