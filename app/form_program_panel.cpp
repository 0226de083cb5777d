// The form's program panel on the left: the file name, the program's extents and time, the
// parse results, the program index, and the editor or, in its place, the embedded file browser.
#include "app/tarnex_from_base.h"

#include "app/form_controls.h"
#include "app/prompter.h"

#ifdef TARNEX_HAVE_FILE_BROWSER
#include "files/file_browser.h"
#endif

#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarnex {

using namespace form;

namespace {

#ifdef TARNEX_HAVE_FILE_BROWSER
// The file browser's boxes go through the window's prompter like every other box.
class BrowserPrompter final : public files::FilePrompter {
 public:
  void warning(QWidget* parent, const QString& title, const QString& text,
               const QString& button) override {
    prompter().warn(parent, title, text, button);
  }
  int question(QWidget* parent, const QString& title, const QString& text,
               const QStringList& buttons) override {
    return prompter().ask(parent, title, text, buttons);
  }
};

BrowserPrompter& browserPrompter() {
  static BrowserPrompter p;
  return p;
}
#endif

}  // namespace

QWidget* TarnexFromBase::buildProgramPanel() {
  gFileChildFrame = frame(this, "gFileChildFrame");
  auto* v = column(gFileChildFrame, 0, 4);

  {
    auto* row = new QHBoxLayout;
    fileNameLabel = named(new QLabel(gFileChildFrame), "fileNameLabel");
    // The label holds the full path of the program; a long path must not widen the panel.
    fileNameLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    fileNameLabel->setFrameShape(QFrame::StyledPanel);
    fileNameLabel->setMinimumHeight(26);
    ShowParseListButton =
        toolButton(gFileChildFrame, "ShowParseListButton", "parse list", true);
    ShowParseListButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(fileNameLabel, 1);
    row->addWidget(ShowParseListButton);
    v->addLayout(row);
  }

  fileMessageFrame = frame(gFileChildFrame, "fileMessageFrame");
  {
    auto* f = column(fileMessageFrame, 0, 0);
    GroupBox147 = group(fileMessageFrame, "GroupBox147", "curveFileMessage");
    f->addWidget(GroupBox147);
    auto* g = grid(GroupBox147, 4, 3);
    struct Cell {
      const char* text;
      QLineEdit** edit;
      const char* name;
    } cells[] = {
        {"File x+:", &filexzEdit, "filexzEdit"}, {"File x-:", &filexfEdit, "filexfEdit"},
        {"File y+:", &fileyzEdit, "fileyzEdit"}, {"File y-:", &fileyfEdit, "fileyfEdit"},
        {"File z+:", &filezzEdit, "filezzEdit"}, {"File z-:", &filezfEdit, "filezfEdit"},
    };
    for (int i = 0; i < 6; ++i) {
      g->addWidget(label(GroupBox147, cells[i].text), i / 2, (i % 2) * 2);
      *cells[i].edit = lineEdit(GroupBox147, cells[i].name);
      g->addWidget(*cells[i].edit, i / 2, (i % 2) * 2 + 1);
    }
    g->addWidget(label(GroupBox147, "curve Time:"), 3, 0);
    curveTimeEdit = lineEdit(GroupBox147, "curveTimeEdit");
    g->addWidget(curveTimeEdit, 3, 1, 1, 3);
    g->addWidget(label(GroupBox147, "daxis :"), 4, 0);
    dxyAxisEdit = lineEdit(GroupBox147, "dxyAxisEdit", "1.0");
    g->addWidget(dxyAxisEdit, 4, 1);
    g->addWidget(label(GroupBox147, "(Z)"), 4, 2);
    dzAxisEdit = lineEdit(GroupBox147, "dzAxisEdit", "0.0");
    g->addWidget(dzAxisEdit, 4, 3);
  }
  v->addWidget(fileMessageFrame);

  parseResultList = named(new QListWidget(gFileChildFrame), "parseResultList");
  parseResultList->setMinimumHeight(70);
  // Error rows lead with the program's full path; wrapped, the message stays readable in the
  // narrow column without scrolling sideways. Rows are laid out again when the width changes.
  parseResultList->setWordWrap(true);
  parseResultList->setResizeMode(QListView::Adjust);
  parseResultList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  v->addWidget(parseResultList, 1);

  gFileEditFrame = frame(gFileChildFrame, "gFileEditFrame");
  {
    auto* g = grid(gFileEditFrame, 0);
    g->addWidget(label(gFileEditFrame, "G Code Sel"), 0, 0);
    gCodeIndexList = named(new QListWidget(gFileEditFrame), "gCodeIndexList");
    gCodeIndexList->setMaximumHeight(72);
    g->addWidget(gCodeIndexList, 0, 1, 2, 1);
    gCodeLocalButton = toolButton(gFileEditFrame, "gCodeLocalButton", "gCode local");
    gCodeLocalButton->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setPicture(gCodeLocalButton, Picture::Locate);
    g->addWidget(gCodeLocalButton, 1, 0);
    gCodeEdit = named(new QPlainTextEdit(gFileEditFrame), "gCodeEdit");
    gCodeEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    g->addWidget(gCodeEdit, 2, 0, 1, 2);
    g->setRowStretch(2, 1);
    g->setColumnStretch(1, 1);
  }
  v->addWidget(gFileEditFrame, 3);

#ifdef TARNEX_HAVE_FILE_BROWSER
  fileBrowser = new files::FileBrowser(QDir::currentPath(), gFileChildFrame);
  fileBrowser->setWindowFlags(Qt::Widget);
  fileBrowser->setPrompter(&browserPrompter());
#else
  fileBrowser = new QWidget(gFileChildFrame);
#endif
  fileBrowser->setObjectName("fileBrowser");
  v->addWidget(fileBrowser, 3);
  return gFileChildFrame;
}

}  // namespace tarnex
