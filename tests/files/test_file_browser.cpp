// The file browser on real temporary directories: listing, navigation, the file operations and
// their warnings, and the mouse paths (click, double click, long press).
#include "files/file_browser.h"
#include "files/file_ops.h"
#include "tests/files/recording_prompter.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) {
  *os << '{' << l.join(", ").toStdString() << '}';
}

namespace tarnex::files {
namespace {

// One QApplication for the whole program, made before the first test and destroyed before
// main returns (not by static destruction, which runs after Qt's own globals are gone).
class QtEnvironment : public ::testing::Environment {
 public:
  // QApplication keeps a reference to argc and uses argv for as long as it lives, so both are
  // members here rather than locals of this method.
  void SetUp() override { application = std::make_unique<QApplication>(argc, argv); }
  // Deletes the application while main is still running. Widgets need a live QApplication, so a
  // browser must be gone by now, which holds because the fixture owning it dies with its test.
  void TearDown() override { application.reset(); }

 private:
  int argc = 1;
  // The size is exact: ten characters and the terminating zero. A longer name needs a larger
  // array.
  char name[11] = "test_files";
  // The list ends in a null pointer as the argv of main does, and argc counts just the one name
  // before it.
  char* argv[2] = {name, nullptr};
  std::unique_ptr<QApplication> application;
};
// Registration runs during static initialization, but it only constructs the environment object;
// the QApplication is made later in SetUp. GoogleTest takes ownership of the pointer and deletes
// it, so it must not be deleted here.
[[maybe_unused]] ::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);


// Turns a Qt path into the bytes the system calls take. The result is a temporary, so
// os(p).c_str() is valid only until the end of the full expression; a pointer needed for longer
// must come from a named string.
std::string os(const QString& p) { return QFile::encodeName(p).toStdString(); }

// Creates the file or replaces its whole content. The stream is flushed and closed when the
// function returns, so the bytes are there for the browser's next listing.
void writeFile(const QString& path, const std::string& bytes) {
  std::ofstream out(os(path), std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Gives the whole content, and an empty string if the file can't be opened. An empty result
// therefore does not prove that a file exists; tests ask exists() for that.
std::string readFile(const QString& path) {
  std::ifstream in(os(path), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Uses lstat, which does not follow links, so a dangling link counts as existing. A leftover link
// can't pass for an absent file this way.
bool exists(const QString& path) {
  struct stat st;
  return ::lstat(os(path).c_str(), &st) == 0;
}

// Describes the entry itself, not the target of a link. The structure is zeroed first, so for a
// missing path the fields read as 0 instead of stale memory, and a comparison with a nonzero mode
// or time fails.
struct stat statOf(const QString& path) {
  struct stat st {};
  ::lstat(os(path).c_str(), &st);
  return st;
}

// Fixture with a fresh temporary directory, prompter and script for each test. A test first puts
// files under root, then calls open(), and acts through view() or the browser's actions; what was
// asked or warned about is read from the prompter afterwards.
class BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test works on an empty
    // root.
    ASSERT_TRUE(tmp.isValid());
    // With links in the path resolved, root can be compared directly with currentDir(), even where
    // the system's temporary directory is reached through a link.
    root = QDir(tmp.path()).canonicalPath();
  }

  // A browser on `dir` with the recording prompter, sized like the panel's program area.
  FileBrowser& open(const QString& dir) {
    // A second open() replaces the browser: the new one is built before the old one is destroyed,
    // and references to the old view or its items are invalid from then on. The recorder is
    // attached after construction, so it sees nothing from the constructor itself.
    browser = std::make_unique<FileBrowser>(dir);
    browser->setPrompter(&prompter);
    browser->resize(800, 600);
    return *browser;
  }
  // Dereferences the browser, so open() must have been called before.
  FileView& view() { return *browser->fileView(); }

  // Names of the rows in display order, top level only. The cast in the loop relies on the view
  // holding FileItem rows.
  QStringList names() {
    QStringList out;
    for (int i = 0; i < view().topLevelItemCount(); ++i)
      out << static_cast<FileItem*>(view().topLevelItem(i))->name();
    return out;
  }
  // Makes the named row the current one, which copy, delete and rename then act on. The fatal
  // assertion returns from this helper only, so after a missing name the test itself goes on.
  void select(const QString& name) {
    FileItem* item = view().findItem(name);
    ASSERT_NE(item, nullptr) << name.toStdString();
    view().setCurrentItem(item);
  }
  QString path(const QString& name) const { return root + "/" + name; }
  QStringList warningTexts() const {
    QStringList out;
    for (const auto& w : prompter.warnings) out << w.text;
    return out;
  }

  // Members are destroyed in reverse order, so the browser goes first, while the prompter it
  // points to and the directory it shows still exist. Keep the browser last.
  QTemporaryDir tmp;
  QString root;
  test::RecordingPrompter prompter;
  std::unique_ptr<FileBrowser> browser;
};

// --- pure rules --------------------------------------------------------------------------------

TEST(FileRules, ProgramAndLibraryNames) {
  // The last suffix decides about programs: x.tar.nc is one, a.nc.bak is not. Upper-case NC is
  // accepted, but mixed case and TAP are not. The two answers are independent, as libfoo.a.nc
  // shows with true for both, while mylib.so lacks the leading lib.
  struct Case {
    const char* name;
    bool program, library;
  } cases[] = {
      {"a.nc", true, false},      {"a.NC", true, false},       {"a.txt", true, false},
      {"a.tap", true, false},     {"a.Nc", false, false},      {"a.TAP", false, false},
      {"a.nc.bak", false, false}, {"x.tar.nc", true, false},   {"nc", false, false},
      {"a.", false, false},       {"libm.so.6", false, true},  {"libfoo.a", false, true},
      {"libx.nc", true, false},   {"libfoo.a.nc", true, true},    {"mylib.so", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isProgramFileName(c.name), c.program) << c.name;
    EXPECT_EQ(isLibraryFileName(c.name), c.library) << c.name;
  }
}

// A value moves to the next unit only when it is above 1024 of the current one. So 1024 stays
// "1024B" and 1025 becomes 1025 / 1024 = 1.001, shown as "1.0K"; likewise 1048576 is still
// "1024.0K". The 5LL in the last case makes the product 64 bits wide.
TEST(FileRules, SizeText) {
  struct Case {
    std::int64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0B"},
      {1024, "1024B"},
      {1025, "1.0K"},
      {1536, "1.5K"},
      {1048576, "1024.0K"},
      {1048577, "1.0M"},
      {1073741824, "1024.0M"},
      {1073741825, "1.0G"},
      {5LL * 1073741824 + 536870912, "5.5G"},
  };
  for (const Case& c : cases) EXPECT_EQ(sizeText(c.bytes), QString(c.text)) << c.bytes;
}

// --- frame -------------------------------------------------------------------------------------

TEST_F(BrowserTest, FrameTitleAndToolBar) {
  writeFile(path("x.nc"), "X");
  open(root);
  EXPECT_EQ(browser->objectName(), QString("fileBrowser"));
  EXPECT_EQ(browser->windowTitle(), QString("File Manager"));
  EXPECT_EQ(browser->centralWidget(), &view());
  struct Case {
    const char* name;
    const char* text;
    const char* help;
  } cases[] = {
      {"backAction", "Previous dir", "Changes location to the previous directory"},
      {"upAction", "Parent dir", "Changes location to the parent directory"},
      {"newFolderAction", "New folder", "Creates a new folder"},
      {"copyAction", "Copy", "Copies the selected item"},
      {"pasteAction", "Paste", "Paste the contents of the last copy or cut operation"},
      {"closeAction", "Close", "close filebrowser"},
  };
  for (const Case& c : cases) {
    // The actions are looked up by object name, so renaming one breaks this lookup even if the
    // visible text stays the same.
    auto* a = browser->findChild<QAction*>(c.name);
    ASSERT_NE(a, nullptr) << c.name;
    EXPECT_EQ(a->text(), QString(c.text));
    EXPECT_EQ(a->whatsThis(), QString(c.help));
    EXPECT_FALSE(a->icon().isNull()) << c.name;
  }
  // The tool bar drives the view: Copy then Paste makes "Copy of x.nc".
  select("x.nc");
  // Copy takes the current row, which is why a row is selected before the action is triggered.
  browser->findChild<QAction*>("copyAction")->trigger();
  browser->pasteAction()->trigger();
  EXPECT_EQ(readFile(path("Copy of x.nc")), "X");
  // The spy is made just before closing, so the count of one covers the close action alone. The
  // signal's argument tells how the browser ended: false here, true when a file was chosen by
  // double click.
  QSignalSpy end(browser.get(), &FileBrowser::fileBrowserEnd);
  browser->findChild<QAction*>("closeAction")->trigger();
  ASSERT_EQ(end.count(), 1);
  EXPECT_FALSE(end[0][0].toBool());
}

// --- listing -----------------------------------------------------------------------------------

TEST_F(BrowserTest, ListsFoldersFirstThenProgramFilesCaseInsensitive) {
  // B.TAP, e.Nc, readme, x.nc.bak and .hidden.nc must all be missing from the list. Having both
  // B.TAP and b.tap needs a file system that distinguishes case.
  for (const char* f : {"a.nc", "B.TAP", "c.txt", "d.NC", "e.Nc", "b.tap", "readme", "x.nc.bak",
                        ".hidden.nc", "Z.nc"})
    writeFile(path(f), "G0 X1\n");
  QDir(root).mkdir("sub");
  QDir(root).mkdir("Alpha");
  // Links are never listed, whether to a program file, to a folder or dangling.
  ASSERT_EQ(::symlink(os(path("a.nc")).c_str(), os(path("link.nc")).c_str()), 0);
  ASSERT_EQ(::symlink(os(path("sub")).c_str(), os(path("linkdir")).c_str()), 0);
  ASSERT_EQ(::symlink("/nonexistent.nc", os(path("dangling.nc")).c_str()), 0);
  // A pipe has a fitting suffix but is no regular file, so the name alone must not get it listed.
  ASSERT_EQ(::mkfifo(os(path("pipe.nc")).c_str(), 0600), 0);

  open(root);
  // Attached after open(), so the first listing is not counted and the single updateDir() below
  // gives exactly one signal.
  QSignalSpy changed(&view(), &FileView::dirChanged);
  // Z.nc shows that sorting ignores case: in plain byte order a capital Z would come before a.nc.
  // Folders are sorted among themselves and precede the files.
  EXPECT_EQ(names(), QStringList({"Alpha", "sub", "a.nc", "b.tap", "c.txt", "d.NC", "Z.nc"}));
  EXPECT_EQ(view().currentDir(), root);

  FileItem* a = view().findItem("a.nc");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->path(), path("a.nc"));
  // "G0 X1" and its line feed are 6 bytes; the trailing space is part of the cell's text.
  EXPECT_EQ(a->text(1), QString("6B "));
  EXPECT_FALSE(a->icon(0).isNull());
  EXPECT_EQ(view().findItem("sub")->text(2), QString("directory"));
  EXPECT_TRUE(view().isColumnHidden(2));  // the type column is kept out of sight

  // Relisting picks up a new file and says so.
  writeFile(path("new.nc"), "");
  view().updateDir();
  EXPECT_TRUE(names().contains("new.nc"));
  EXPECT_EQ(changed.count(), 1);
}

TEST_F(BrowserTest, MediaChangeRelistsAndLeavesAVanishedMedium) {
  QDir(root).mkpath("media/stick/jobs");
  writeFile(path("media/stick/jobs/a.nc"), "");
  open(path("media/stick/jobs"));
  writeFile(path("media/stick/jobs/b.nc"), "");
  // The directory still exists, so this call only lists it again and picks up b.nc.
  browser->mediaChanged();
  EXPECT_EQ(names(), QStringList({"a.nc", "b.nc"}));

  // The stick is pulled and its mount folder removed.
  QDir(path("media/stick")).removeRecursively();
  browser->mediaChanged();
  // Both jobs and stick are gone, so the view climbs two levels to the nearest folder that still
  // exists, and it does so without a warning.
  EXPECT_EQ(view().currentDir(), path("media"));
  EXPECT_TRUE(names().isEmpty());
  EXPECT_TRUE(prompter.warnings.empty());
}

TEST_F(BrowserTest, MissingDirectoryIsIgnoredButRecordedInHistory) {
  open(root);
  const QStringList before = names();
  QSignalSpy changed(&view(), &FileView::dirChanged);
  view().setDir(path("gone"));
  EXPECT_EQ(view().currentDir(), root);
  EXPECT_EQ(names(), before);
  EXPECT_EQ(changed.count(), 0);
  // The directory being left enters the history although the move does not happen. A refused /dev,
  // by contrast, leaves the history empty.
  EXPECT_EQ(view().dirHistory(), QStringList({root}));
  EXPECT_TRUE(prompter.warnings.empty());
}

TEST_F(BrowserTest, DevIsRefused) {
  open(root);
  QDir(root).mkdir("devnull");
  ASSERT_EQ(::symlink("/dev", os(path("todev")).c_str()), 0);
  // The refusal goes by the leading text "/dev", so /devices is refused as well, whether or not it
  // exists. The link todev has a harmless name and is caught by where it leads.
  for (const QString& p : {QString("/dev"), QString("/dev/"), QString("/dev/shm"),
                           QString("/devices"), path("todev")}) {
    // Cleared in each round, so that the count of one belongs to this path alone.
    prompter.warnings.clear();
    view().setDir(p);
    ASSERT_EQ(prompter.warnings.size(), 1u) << p.toStdString();
    EXPECT_EQ(prompter.warnings[0].title, QString("File Manager"));
    EXPECT_EQ(prompter.warnings[0].text, QString("Can't show /dev/ directory."));
    EXPECT_EQ(prompter.warnings[0].buttons, QStringList({"&OK"}));
    EXPECT_EQ(view().currentDir(), root);
    EXPECT_TRUE(view().dirHistory().isEmpty());
  }
}

// --- navigation --------------------------------------------------------------------------------

TEST_F(BrowserTest, ParentHistoryAndDirMenu) {
  QDir(root).mkpath("my files/inner");
  open(root + "/my files/inner");
  EXPECT_FALSE(browser->backAction()->isEnabled());
  EXPECT_TRUE(browser->upAction()->isEnabled());

  // Going up records the folder being left, which is what enables the back action.
  view().parentDir();
  EXPECT_EQ(view().currentDir(), root + "/my files");
  EXPECT_TRUE(browser->backAction()->isEnabled());

  view().lastDir();
  EXPECT_EQ(view().currentDir(), root + "/my files/inner");
  EXPECT_FALSE(browser->backAction()->isEnabled());  // going back adds no history

  // The "Dir" menu: "/" then one entry per level, indented by depth, the last one checked.
  const QStringList parts = (root + "/my files/inner").split('/', Qt::SkipEmptyParts);
  const QList<QAction*> entries = browser->dirMenu()->actions();
  // No places have been added in this test, so the menu holds the path levels alone, plus one
  // entry for "/".
  ASSERT_EQ(entries.size(), parts.size() + 1);
  EXPECT_EQ(entries[0]->text(), QString("/"));
  for (int i = 0; i < parts.size(); ++i)
    EXPECT_EQ(entries[i + 1]->text(), QString(i, ' ') + parts[i]);
  EXPECT_TRUE(entries.last()->isChecked());

  // Choosing an entry goes to that level: a folder name with a space survives, and "/" is the
  // root.
  browser->dirSelected(int(parts.size()) - 1);
  EXPECT_EQ(view().currentDir(), root + "/my files");
  browser->dirSelected(0);
  EXPECT_EQ(view().currentDir(), QString("/"));
  EXPECT_FALSE(browser->upAction()->isEnabled());
  // At the top, going up must leave the view where it is.
  view().parentDir();
  EXPECT_EQ(view().currentDir(), QString("/"));
  EXPECT_FALSE(browser->upAction()->isEnabled());
}

TEST_F(BrowserTest, PlacesUnderTheDirMenuReachTheDataFolders) {
  // The data directory holds the canned jobs under hidden names; its programs folder is made
  // when missing. Only the place that asks for it lists hidden files.
  const QString data = root + "/tarnex";
  QDir(root).mkpath("tarnex");
  QDir(root).mkpath("elsewhere");
  writeFile(data + "/.rectmiller.nc", "G0 X0\n");
  writeFile(data + "/.curveSetting", "1\n");
  writeFile(root + "/elsewhere/.hidden.nc", "G0 X0\n");
  writeFile(root + "/elsewhere/shown.nc", "G0 X0\n");
  open(root + "/elsewhere");
  // The last argument says whether hidden files are listed at that place. The programs folder does
  // not exist yet; adding the place creates it.
  browser->addPlace("programs", data + "/programs", false);
  browser->addPlace("canned jobs", data, true);
  EXPECT_TRUE(QFileInfo(data + "/programs").isDir());
  // Adding a place that shows hidden files must not change the listing on display, so .hidden.nc
  // stays out.
  EXPECT_EQ(names(), QStringList{"shown.nc"});
  QList<QAction*> entries = browser->dirMenu()->actions();
  ASSERT_GE(entries.size(), 3);
  // Places follow the path levels in the order they were added, so they are counted from the end,
  // whatever the depth of root.
  EXPECT_EQ(entries[entries.size() - 2]->text(), QString("programs"));
  EXPECT_EQ(entries.last()->text(), QString("canned jobs"));
  entries.last()->trigger();
  EXPECT_EQ(view().currentDir(), data);
  // .curveSetting stays out even here: showing hidden files does not lift the rule on program
  // suffixes. The folder again precedes the file.
  EXPECT_EQ(names(), (QStringList{"programs", ".rectmiller.nc"}));
  // The places stay offered from anywhere, and the rows are tall enough for a finger.
  entries = browser->dirMenu()->actions();
  entries[entries.size() - 2]->trigger();
  EXPECT_EQ(view().currentDir(), data + "/programs");
  // Row heights are measured on a shown window, and processEvents() below lets pending layout work
  // finish before the measurement.
  browser->show();
  writeFile(data + "/programs/job.nc", "G0 X0\n");
  view().updateDir();
  QCoreApplication::processEvents();
  ASSERT_EQ(names(), QStringList{"job.nc"});
  EXPECT_GE(view().visualItemRect(view().topLevelItem(0)).height(), 40);
}

TEST_F(BrowserTest, ClickEntersFolderDoubleClickOnlyOnce) {
  QDir(root).mkpath("a/b");
  writeFile(path("x.nc"), "");
  open(root);
  browser->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(browser.get()));

  // Through the window, so that the second press becomes a double click the way a real one
  // does (press, release, press + double click, release).
  auto doubleClick = [this](const QString& name) {
    QWindow* window = browser->windowHandle();
    const QPoint at = view().visualItemRect(view().findItem(name)).center();
    QTest::mouseDClick(window, Qt::LeftButton, {},
                       window->mapFromGlobal(view().viewport()->mapToGlobal(at)));
  };
  // Both rows sit at the same place: "a" in the root and "b" in "a" are each the first row.
  doubleClick("a");
  // The first click enters "a" and the second lands on "b". If that one acted too, the directory
  // would be a/b.
  EXPECT_EQ(view().currentDir(), root + "/a");

  // Back to the root, where x.nc is listed, before the file is double clicked.
  view().lastDir();
  QSignalSpy end(browser.get(), &FileBrowser::fileBrowserEnd);
  doubleClick("x.nc");
  ASSERT_EQ(end.count(), 1);
  EXPECT_TRUE(end[0][0].toBool());
  EXPECT_EQ(view().chosenPath(), path("x.nc"));

  // A double click on a folder row itself chooses nothing.
  browser->itemDblClicked(view().findItem("a"));
  EXPECT_EQ(end.count(), 1);

  // Opening from the view reports through the view's own signal, separate from the browser's,
  // again with true for a chosen file.
  QSignalSpy end2(&view(), &FileView::fileBrowserEnd2);
  select("x.nc");
  view().gFileOpen();
  ASSERT_EQ(end2.count(), 1);
  EXPECT_TRUE(end2[0][0].toBool());
}

TEST_F(BrowserTest, LongPressOpensFileMenuShortPressDoesNot) {
  writeFile(path("x.nc"), "");
  open(root);
  browser->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(browser.get()));
  const QPoint at = view().visualItemRect(view().findItem("x.nc")).center();

  QTest::mousePress(view().viewport(), Qt::LeftButton, {}, at);
  // The last argument delays the release by 50 ms, which makes this a short press.
  QTest::mouseRelease(view().viewport(), Qt::LeftButton, {}, at, 50);
  // Gives a timer that was not stopped by the release time to fire; without the wait the check
  // would pass too early.
  QTest::qWait(450);
  EXPECT_FALSE(view().fileMenu()->isVisible());

  // The button stays down while waiting up to 2000 ms for the menu. The release is sent only after
  // the menu has been read and hidden.
  QTest::mousePress(view().viewport(), Qt::LeftButton, {}, at);
  EXPECT_TRUE(QTest::qWaitFor([&] { return view().fileMenu()->isVisible(); }, 2000));
  QStringList texts;
  for (QAction* a : view().fileMenu()->actions())
    if (!a->isSeparator()) texts << a->text();
  EXPECT_EQ(texts, QStringList({"Rename", "Copy", "Paste", "Delete", "open"}));
  view().fileMenu()->hide();
  QTest::mouseRelease(view().viewport(), Qt::LeftButton, {}, at);
}

// --- copy and paste ----------------------------------------------------------------------------

TEST_F(BrowserTest, PasteIntoSameFolderNamesCopies) {
  const std::string body(123457, 'g');  // more than two copy blocks, not a multiple of one
  writeFile(path("x.nc"), body);
  ::chmod(os(path("x.nc")).c_str(), 0640);
  open(root);
  select("x.nc");
  view().copy();
  // The clipboard holds the path, not the content, so the source is read when pasting.
  EXPECT_EQ(view().clipboardPaths(), QStringList({path("x.nc")}));
  for (const char* expected : {"Copy of x.nc", "Copy (1) of x.nc", "Copy (2) of x.nc"}) {
    // One copy serves every paste in this test. Each paste makes the new file the current row, yet
    // the next name is still built from x.nc and not from "Copy of x.nc".
    view().paste();
    EXPECT_TRUE(prompter.warnings.empty());
    EXPECT_EQ(readFile(path(expected)), body) << expected;
    // The mask removes the file type bits and leaves the permissions with the set-id and sticky
    // bits.
    EXPECT_EQ(statOf(path(expected)).st_mode & 07777, 0640u);
    ASSERT_NE(view().currentFileItem(), nullptr);
    EXPECT_EQ(view().currentFileItem()->name(), QString(expected));
  }

  // Into another folder the name is kept.
  QDir(root).mkdir("other");
  // Changing the directory keeps the clipboard. No x.nc exists in the new folder, so no "Copy of"
  // is needed.
  view().setDir(path("other"));
  view().paste();
  EXPECT_EQ(readFile(path("other/x.nc")), body);
}

TEST_F(BrowserTest, QuotesAndDollarSignsAreJustCharacters) {
  for (const char* n : {"it's.nc", "say \"hi\".nc", "$HOME.nc", "a;b `c` & d.nc"}) {
    const QString name = QString::fromUtf8(n);
    // Each file contains its own name, so a copy taken from the wrong file would be noticed.
    writeFile(path(name), n);
    open(root);
    select(name);
    view().copy();
    view().paste();
    EXPECT_EQ(readFile(path("Copy of " + name)), std::string(n));
    // After the paste the copy is the current row, so the original must be selected again or the
    // wrong file would be deleted.
    select(name);
    // Button 0 is "Yes". The recorder uses up the answer, so it must be set anew for each delete.
    prompter.answers = {0};
    view().del();
    EXPECT_FALSE(exists(path(name))) << n;
    EXPECT_TRUE(prompter.warnings.empty()) << n;
  }
  EXPECT_TRUE(exists(path("Copy of $HOME.nc")));
}

// Copies a tree with files, a relative link, a pipe and a read-only folder, and compares type,
// mode, owner and times. The read-only folders get their write permission back at the end, so that
// the temporary directory can be removed.
TEST_F(BrowserTest, PasteFolderKeepsTreeAttributes) {
  QDir(root).mkpath("job/sub/deep");
  writeFile(path("job/a.nc"), "A");
  writeFile(path("job/sub/deep/b.nc"), "BB");
  ASSERT_EQ(::symlink("../a.nc", os(path("job/sub/rel.nc")).c_str()), 0);
  ASSERT_EQ(::mkfifo(os(path("job/pipe")).c_str(), 0640), 0);
  ::chmod(os(path("job/a.nc")).c_str(), 0604);
  ::chmod(os(path("job/sub/deep")).c_str(), 0555);  // read-only folder still gets its content
  const bool asRoot = ::geteuid() == 0;
  // Only root may give a file to another user, so ownership is set and compared only in that case;
  // other users run the rest of the test.
  if (asRoot) {
    ASSERT_EQ(::lchown(os(path("job/a.nc")).c_str(), 1234, 2345), 0);
  }
  // utimensat takes the access time first, then the modification time. The 700 nanoseconds reveal
  // a copy that keeps whole seconds only.
  const struct timespec old[2] = {{1000000000, 5}, {1200000000, 700}};
  // The times are set after the tree is complete, because creating an entry changes the
  // modification time of its folder. For the same reason a copied folder can get its times only
  // once it has been filled.
  for (const char* p : {"job/a.nc", "job/sub/deep/b.nc", "job/sub/deep", "job/sub", "job"})
    ASSERT_EQ(::utimensat(AT_FDCWD, os(path(p)).c_str(), old, 0), 0) << p;

  QDir(root).mkdir("dest");
  open(root);
  select("job");
  view().copy();
  view().setDir(path("dest"));
  view().paste();
  ASSERT_TRUE(prompter.warnings.empty());

  // Times first: reading the copies below may touch their access times.
  for (const char* p : {"job/a.nc", "job/sub/deep/b.nc", "job/sub/deep", "job/sub", "job"}) {
    const struct stat st = statOf(path(QString("dest/") + p));
    EXPECT_EQ(st.st_mtim.tv_sec, 1200000000) << p;
    EXPECT_EQ(st.st_mtim.tv_nsec, 700) << p;
    EXPECT_EQ(st.st_atim.tv_sec, 1000000000) << p;
  }
  EXPECT_EQ(readFile(path("dest/job/a.nc")), "A");
  EXPECT_EQ(readFile(path("dest/job/sub/deep/b.nc")), "BB");
  // readlink adds no terminating zero. The zeroed buffer and the length of one less than its size
  // make sure that there is one.
  char link[64] = {};
  ASSERT_GT(::readlink(os(path("dest/job/sub/rel.nc")).c_str(), link, sizeof link - 1), 0);
  // The text of the link is kept as it stands, so in the copy it leads to dest/job/a.nc and not
  // back to the source.
  EXPECT_STREQ(link, "../a.nc");
  // The pipe must be created anew; opening it to read its content could block with no writer at
  // the other end.
  EXPECT_TRUE(S_ISFIFO(statOf(path("dest/job/pipe")).st_mode));
  EXPECT_EQ(statOf(path("dest/job/pipe")).st_mode & 07777, 0640u);
  EXPECT_EQ(statOf(path("dest/job/a.nc")).st_mode & 07777, 0604u);
  EXPECT_EQ(statOf(path("dest/job/sub/deep")).st_mode & 07777, 0555u);
  if (asRoot) {
    EXPECT_EQ(statOf(path("dest/job/a.nc")).st_uid, 1234u);
    EXPECT_EQ(statOf(path("dest/job/a.nc")).st_gid, 2345u);
  }
  ::chmod(os(path("job/sub/deep")).c_str(), 0755);
  ::chmod(os(path("dest/job/sub/deep")).c_str(), 0755);
}

// The target lies inside the source, so the copy appears in a folder that is itself being copied.
// Descending into the new job folder would never end; the result must hold one level of it and no
// more.
TEST_F(BrowserTest, PasteFolderIntoItselfCopiesOnce) {
  QDir(root).mkpath("job/sub");
  writeFile(path("job/sub/a.nc"), "A");
  open(root);
  select("job");
  view().copy();
  view().setDir(path("job/sub"));
  view().paste();
  ASSERT_TRUE(prompter.warnings.empty());
  EXPECT_EQ(readFile(path("job/sub/job/sub/a.nc")), "A");
  EXPECT_FALSE(exists(path("job/sub/job/sub/job")));
}

TEST_F(BrowserTest, FailedPasteWarnsAndLeavesNothingBehind) {
  // A folder holding a socket cannot be copied faithfully; the half-made copy is removed.
  QDir(root).mkdir("job");
  writeFile(path("job/a.nc"), "A");
  const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sock = os(path("job/zz.sock"));
  // sun_path is a short fixed array. The strict comparison leaves room for the terminating zero
  // that strcpy writes below.
  ASSERT_LT(sock.size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, sock.c_str());
  // Binding is what creates the socket entry in the folder.
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  writeFile(path("x.nc"), "X");

  open(root);
  select("job");
  view().copy();
  view().paste();
  ::close(s);
  ASSERT_EQ(prompter.warnings.size(), 1u);
  EXPECT_EQ(prompter.warnings[0].title, QString("Paste file"));
  EXPECT_EQ(prompter.warnings[0].text, QString("Paste failed!"));
  EXPECT_EQ(prompter.warnings[0].buttons, QStringList({"OK"}));
  // A paste into the same folder would have used this name, so nothing of the partial copy may be
  // found under it.
  EXPECT_FALSE(exists(path("Copy of job")));

  // A source that vanished after the copy.
  select("x.nc");
  view().copy();
  QFile::remove(path("x.nc"));
  view().paste();
  // The count includes the warning from the first part, since the recorder is not cleared in
  // between.
  EXPECT_EQ(prompter.warnings.size(), 2u);
  EXPECT_FALSE(exists(path("x.nc")));
}

TEST(FileOps, CopyFileBlockBoundaries) {
  QTemporaryDir tmp;
  // The sizes lie at and around the block limits: nothing, one byte, one below, exactly one and
  // one above a block, and two full blocks, where the last read ends exactly on a limit.
  for (std::size_t size : {std::size_t(0), std::size_t(1), kCopyBlockBytes - 1, kCopyBlockBytes,
                           kCopyBlockBytes + 1, 2 * kCopyBlockBytes}) {
    std::string body(size, '\0');
    // The letters repeat every 23 bytes, so bytes lost or shifted by any other distance show up in
    // the comparison.
    for (std::size_t i = 0; i < size; ++i) body[i] = char('a' + i % 23);
    const QString src = tmp.path() + "/src", dst = tmp.path() + "/dst";
    writeFile(src, body);
    // copyFile refuses an existing target, so the result of the round before must go first. Note
    // that it takes the target before the source.
    QFile::remove(dst);
    ASSERT_TRUE(copyFile(os(dst), os(src))) << size;
    EXPECT_EQ(readFile(dst), body) << size;
  }
  // Whatever stands at the target is left alone: a file, or a link and the file it points to.
  const QString src = tmp.path() + "/src", taken = tmp.path() + "/taken", link = tmp.path() + "/link";
  const QString pointed = tmp.path() + "/pointed";
  writeFile(taken, "taken");
  EXPECT_FALSE(copyFile(os(taken), os(src)));
  EXPECT_EQ(readFile(taken), "taken");
  writeFile(pointed, "pointed");
  ASSERT_TRUE(QFile::link(pointed, link));
  EXPECT_FALSE(copyFile(os(link), os(src)));
  EXPECT_EQ(readFile(pointed), "pointed");
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  QFile::remove(pointed);  // a dangling link is not followed either
  EXPECT_FALSE(copyFile(os(link), os(src)));
  // Writing through the dangling link would have created this file.
  EXPECT_FALSE(exists(pointed));
  // Copying a file onto itself must not truncate it.
  const QString self = tmp.path() + "/self";
  writeFile(self, "keep");
  EXPECT_FALSE(copyFile(os(self), os(self)));
  EXPECT_EQ(readFile(self), "keep");
  EXPECT_FALSE(copyFile(os(tmp.path() + "/out"), os(tmp.path() + "/missing")));
  // A source that can't be opened must not leave an empty target behind.
  EXPECT_FALSE(exists(tmp.path() + "/out"));
}

// --- delete ------------------------------------------------------------------------------------

TEST_F(BrowserTest, DeleteAsksAndNeverRemovesFolders) {
  writeFile(path("x.nc"), "X");
  QDir(root).mkdir("folder");
  writeFile(path("folder/keep.nc"), "K");
  open(root);

  select("x.nc");
  view().del();  // answered "No"
  ASSERT_EQ(prompter.questions.size(), 1u);
  EXPECT_EQ(prompter.questions[0].title, QString("Delete"));
  EXPECT_EQ(prompter.questions[0].text, QString("Are you sure?"));
  EXPECT_EQ(prompter.questions[0].buttons, QStringList({"Yes", "No"}));
  EXPECT_TRUE(exists(path("x.nc")));

  // Button 0 is "Yes"; with no script the recorder presses the last button, which was "No" above.
  prompter.answers = {0};
  select("x.nc");
  view().del();
  EXPECT_FALSE(exists(path("x.nc")));
  EXPECT_FALSE(names().contains("x.nc"));

  // A folder is asked about like a file, and the refusal comes after the answer as a failed
  // delete.
  prompter.answers = {0};
  select("folder");
  view().del();
  ASSERT_EQ(prompter.warnings.size(), 1u);
  EXPECT_EQ(prompter.warnings[0].title, QString("Delete"));
  EXPECT_EQ(prompter.warnings[0].text, QString("Delete failed!"));
  EXPECT_EQ(prompter.warnings[0].buttons, QStringList({"OK"}));
  EXPECT_EQ(readFile(path("folder/keep.nc")), "K");

  // Nothing selected: no question at all.
  view().clearSelection();
  view().setCurrentItem(nullptr);
  view().del();
  // Three questions: the file answered with No, the same file with Yes, and the folder. The last
  // call added none.
  EXPECT_EQ(prompter.questions.size(), 3u);
}

// --- rename ------------------------------------------------------------------------------------

TEST_F(BrowserTest, RenameRules) {
  // Accented letters are allowed, so the rule is not limited to ASCII. When adding cases, mind
  // that a hex escape takes in all hex digits that follow it; here each one ends at a dot, a
  // backslash or a letter that is no hex digit.
  struct Case {
    const char* newName;
    bool ok;
  } cases[] = {
      {"with space.nc", true}, {"a*b.nc", false},  {"a?b.nc", false}, {"$x.nc", false},
      {"q\"x.nc", false},      {"q'x.nc", false},  {"sub/x.nc", false}, {"", false},
      // Control characters: a line feed would end the path of the program's break points.
      {"a\nb.nc", false}, {"a\rb.nc", false}, {"tab\t.nc", false}, {"del\x7f.nc", false},
      {"esc\x1b.nc", false}, {"c1\xc2\x85.nc", false}, {"\xc3\xa9t\xc3\xa9.nc", true},
      {"other.nc", false},  // taken: renaming never replaces another file
      {"x.nc", true},       // unchanged: nothing to do, nothing to complain about
  };
  for (const Case& c : cases) {
    // Both files are written in each round, because a successful rename takes x.nc away. The
    // browser is then opened anew to list them.
    writeFile(path("x.nc"), "X");
    writeFile(path("other.nc"), "O");
    open(root);
    prompter.warnings.clear();
    select("x.nc");
    view().rename();
    ASSERT_NE(view().renameEdit(), nullptr);
    // The window is never shown in this test, so isVisible() would be false; isVisibleTo() asks
    // whether the editor would show along with the view.
    EXPECT_TRUE(view().renameEdit()->isVisibleTo(&view()));
    EXPECT_EQ(view().renameEdit()->text(), QString("x.nc"));
    EXPECT_EQ(view().renameEdit()->selectedText(), QString("x.nc"));
    // Scrolling is blocked while the editor is open, and must be possible again after the rename,
    // whether it worked or failed.
    EXPECT_FALSE(view().verticalScrollBar()->isEnabled());
    view().renameEdit()->setText(QString::fromUtf8(c.newName));
    emit view().renameEdit()->returnPressed();

    // The rename is over even after a refused name: the editor does not stay open for another try.
    EXPECT_EQ(view().renamingItem(), nullptr);
    EXPECT_TRUE(view().verticalScrollBar()->isEnabled());
    EXPECT_EQ(readFile(path("other.nc")), "O") << c.newName;
    if (c.ok) {
      EXPECT_TRUE(prompter.warnings.empty()) << c.newName;
      EXPECT_EQ(readFile(path(c.newName)), "X") << c.newName;
      EXPECT_TRUE(names().contains(c.newName));
      // Removes the result, so an accepted name can't stand in the way in a later round.
      QFile::remove(path(c.newName));
    } else {
      // Exactly one warning: a refused name must not be tried a second time while the editor
      // closes.
      ASSERT_EQ(prompter.warnings.size(), 1u) << c.newName;
      EXPECT_EQ(prompter.warnings[0].title, QString("Rename file"));
      EXPECT_EQ(prompter.warnings[0].text, QString("Rename failed!"));
      EXPECT_EQ(prompter.warnings[0].buttons, QStringList({"&OK"}));
      EXPECT_EQ(readFile(path("x.nc")), "X") << c.newName;
    }
  }
}

TEST_F(BrowserTest, RenameEndsWhenFocusLeavesOrTheListingChanges) {
  writeFile(path("x.nc"), "X");
  QDir(root).mkdir("sub");
  open(root);
  browser->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(browser.get()));
  select("x.nc");
  view().rename();
  // Keyboard focus may arrive after a delay. Without this wait the editor might have no focus to
  // lose below, and nothing would end the rename.
  ASSERT_TRUE(QTest::qWaitFor([&] { return view().renameEdit()->hasFocus(); }, 2000));
  view().renameEdit()->setText("y.nc");
  view().setFocus();  // the editor loses the focus
  EXPECT_EQ(view().renamingItem(), nullptr);
  EXPECT_TRUE(exists(path("y.nc")));

  // Navigating away in the middle of a rename finishes it first.
  select("y.nc");
  view().rename();
  view().renameEdit()->setText("z.nc");
  // The new name must be applied before the directory changes: z.nc belongs in root, not in sub.
  // There is no wait for focus here, since setDir itself has to finish the rename.
  view().setDir(path("sub"));
  EXPECT_TRUE(exists(path("z.nc")));
  EXPECT_EQ(view().currentDir(), path("sub"));
  EXPECT_TRUE(prompter.warnings.empty());
}

TEST_F(BrowserTest, ClosingInTheMiddleOfARenameKeepsTheName) {
  writeFile(path("x.nc"), "X");
  open(root);
  browser->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(browser.get()));
  select("x.nc");
  view().rename();
  ASSERT_TRUE(QTest::qWaitFor([&] { return view().renameEdit()->hasFocus(); }, 2000));
  view().renameEdit()->setText("typed.nc");
  // Destroying the browser with the editor still open must apply the typed text, while the view
  // and its row are still usable.
  browser.reset();
  EXPECT_EQ(readFile(path("typed.nc")), "X");
}

// --- new G-code file ---------------------------------------------------------------------------

TEST_F(BrowserTest, NewFileNamingAndImmediateRename) {
  QDir(root).mkdir("empty");
  open(path("empty"));
  // The first free name is taken: no number at first, then 1, then 2. Each new call finds the
  // rename of the previous file still open and ends it with the name unchanged, which must not
  // warn.
  for (const char* expected : {"new_gcode.nc", "new_gcode1.nc", "new_gcode2.nc"}) {
    // Despite its name, newFolder() creates an empty file and opens the rename editor on it.
    view().newFolder();
    EXPECT_TRUE(exists(path(QString("empty/") + expected))) << expected;
    ASSERT_NE(view().renamingItem(), nullptr);
    EXPECT_EQ(view().renamingItem()->name(), QString(expected));
    EXPECT_EQ(view().renameEdit()->text(), QString(expected));
  }
  // The operator types the name at once.
  view().renameEdit()->setText("pocket.nc");
  emit view().renameEdit()->returnPressed();
  // Only the third file was still being renamed, so new_gcode2.nc becomes pocket.nc and the other
  // two keep their names.
  EXPECT_EQ(names(), QStringList({"new_gcode.nc", "new_gcode1.nc", "pocket.nc"}));
  EXPECT_EQ(statOf(path("empty/pocket.nc")).st_size, 0);
  EXPECT_TRUE(prompter.warnings.empty());

  // The folder vanished under the browser.
  QDir(path("empty")).removeRecursively();
  // No file can be created in a folder that no longer exists, so the call ends in a single
  // warning.
  view().newFolder();
  ASSERT_EQ(prompter.warnings.size(), 1u);
  EXPECT_EQ(prompter.warnings[0].title, QString("New G Code File"));
  EXPECT_EQ(prompter.warnings[0].text, QString("Nc File creation failed!"));
  EXPECT_EQ(prompter.warnings[0].buttons, QStringList({"OK"}));
}

}  // namespace
}  // namespace tarnex::files
