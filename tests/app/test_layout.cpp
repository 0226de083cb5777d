// The window is usable on the 1280 x 800, 1024 x 600 and 800 x 480 panels and on a desktop
// screen: in every tab and with either right-hand panel, and with tarnex-sim's machine panel in
// it, no control overlaps a sibling, leaves its parent or is squeezed below the size its text
// needs; on the small panels the run controls are on screen and the rest can be scrolled to. With TARNEX_SCREENSHOT_DIR set, each checked view is also
// saved there as a PNG for a person to look at.
#include "app/tarnex_from_base.h"
#include "sim/panel/sim_panel.h"
#include "sim/sim_machine.h"
#include "tests/app/qt_support.h"
#include "track/track_paint.h"

#include <QAbstractButton>
#include <QAction>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>
#include <QToolBar>
#include <QTranslator>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>

namespace tarnex {
namespace {

bool isControl(const QWidget* w) {
  return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLabel*>(w) ||
         qobject_cast<const QLineEdit*>(w) || qobject_cast<const QSlider*>(w) ||
         qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractScrollArea*>(w) ||
         qobject_cast<const QAbstractSpinBox*>(w) ||
         qobject_cast<const QGroupBox*>(w) || qobject_cast<const QTabWidget*>(w) ||
         qobject_cast<const TrackPaint*>(w) ||
         (qobject_cast<const QFrame*>(w) && !w->objectName().isEmpty() &&
          !w->objectName().startsWith("qt_"));
}

// Inner parts of Qt's composite widgets are laid out by Qt itself.
bool insideComposite(const QWidget* w, const QWidget* top) {
  for (const QWidget* p = w->parentWidget(); p && p != top; p = p->parentWidget()) {
    if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QLineEdit*>(p) ||
        qobject_cast<const QAbstractSpinBox*>(p) ||
        (qobject_cast<const QAbstractScrollArea*>(p) && !p->inherits("QScrollArea")) ||
        qobject_cast<const QAbstractButton*>(p)) {
      return true;
    }
  }
  return false;
}

QStringList layoutProblems(QWidget* top) {
  QStringList problems;
  QList<QWidget*> shown;
  for (QWidget* w : top->findChildren<QWidget*>()) {
    if (!w->isVisible() || !isControl(w) || insideComposite(w, top)) continue;
    shown << w;
  }
  for (QWidget* w : shown) {
    const QString name = w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName();
    QWidget* parent = w->parentWidget();
    // The settings page scrolls: it may be taller than its viewport.
    const bool scrolled = parent && parent->objectName() == "qt_scrollarea_viewport";
    if (parent && !scrolled && !parent->rect().contains(w->geometry())) {
      problems << name + " leaves its parent " + parent->objectName();
    }
    // An edit's minimum size ignores its text; a value cut off at the left reads as another value.
    if (const auto* e = qobject_cast<const QLineEdit*>(w); e && !e->text().isEmpty()) {
      const int need = e->fontMetrics().horizontalAdvance(e->text()) + 4;
      if (e->width() < need) {
        problems << QString("%1 cuts \"%2\": %3 wide, needs %4").arg(name, e->text())
                        .arg(e->width()).arg(need);
      }
    }
    const bool elastic = w->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored;
    const QSize need = w->minimumSizeHint();
    if (!elastic && need.isValid() &&
        (w->width() < need.width() || w->height() < need.height())) {
      problems << QString("%1 squeezed to %2x%3, needs %4x%5")
                      .arg(name).arg(w->width()).arg(w->height()).arg(need.width())
                      .arg(need.height());
    }
  }
  for (int i = 0; i < shown.size(); ++i) {
    for (int j = i + 1; j < shown.size(); ++j) {
      QWidget *a = shown[i], *b = shown[j];
      if (a->parentWidget() != b->parentWidget()) continue;
      if (a->geometry().intersects(b->geometry())) {
        problems << a->objectName() + " overlaps " + b->objectName();
      }
    }
  }
  return problems;
}

// The window's scroll area sizes its page in posted events of its own, after the layout's.
void settleLayout() {
  for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
}

void maybeSave(QWidget* form, const QString& name) {
  const char* dir = std::getenv("TARNEX_SCREENSHOT_DIR");
  if (dir && *dir) form->grab().save(QDir(dir).filePath(name + ".png"));
}

struct Screen {
  QSize size;
  bool translated;  // with the shipped catalogue, whose texts are longer than the keys
  bool machinePanel = false;  // with tarnex-sim's "Simulated machine" panel in the window
};

// Names the case in test listings (the default would dump the raw bytes, padding included).
void PrintTo(const Screen& s, std::ostream* os) {
  *os << s.size.width() << "x" << s.size.height() << (s.translated ? " translated" : " keys")
      << (s.machinePanel ? " with the machine panel" : "");
}

class LayoutTest : public ::testing::TestWithParam<Screen> {};

TEST_P(LayoutTest, NothingOverlapsOrIsCutOff) {
  test::qtApp();
  const QSize screen = GetParam().size;
  QTranslator translator;
  if (GetParam().translated) {
    ASSERT_TRUE(translator.load(QString(TARNEX_SHARE_DIR) + "/.tarnex-gb.qm", "."));
    QCoreApplication::installTranslator(&translator);
  }
  TarnexFromBase form;
  sim::SimMachine machine;
  if (GetParam().machinePanel) form.addMachinePanel(new sim::SimPanel(machine));
  // The start-up arrangement: browser and settings hidden, program extents shown once a file
  // is loaded (the tighter case).
  form.fileBrowser->hide();
  form.editParameFrame->hide();
  form.udTableFrame->hide();
  form.hdFrame->hide();
  // The soft limits hold values of the machine's size once the settings are loaded.
  for (QLineEdit* e : {form.xzWorkspaceLimitEdit, form.xfWorkspaceLimitEdit, form.yzWorkspaceLimitEdit,
                       form.yfWorkspaceLimitEdit, form.zzWorkspaceLimitEdit, form.zfWorkspaceLimitEdit}) {
    e->setText("-1000.000");
  }
  // Every break point recorded, far from both zeros (the summary's path shows its end only).
  for (int n = 0; n < 6; ++n) {
    for (QLineEdit* e : form.breakFileEdits[n]) e->setText("-1000.000");
    form.breakFileWorkLabels[n]->setText(breakWorkLine(5, "-1999.999", "-1999.999", "-1999.999"));
  }
  form.resize(screen);
  form.show();

  // The page the window scrolls fits the panels from 1024 x 600 on.
  // (tarnex-sim's machine panel is for a desktop screen.)
  const QSize minimum = form.windowScrollArea->widget()->minimumSizeHint();
  if (!GetParam().machinePanel) {
    EXPECT_LE(minimum.width(), 1024);
    EXPECT_LE(minimum.height(), 600);
  }

  const QString size = QString("%1x%2%3%4").arg(screen.width()).arg(screen.height())
                           .arg(GetParam().translated ? "-gb" : "")
                           .arg(GetParam().machinePanel ? "-sim" : "");
  auto check = [&](const QString& view) {
    settleLayout();
    EXPECT_EQ(form.size(), screen) << view.toStdString();
    const QStringList problems = layoutProblems(&form);
    EXPECT_TRUE(problems.isEmpty()) << view.toStdString() << ":\n  "
                                    << problems.join("\n  ").toStdString();
    maybeSave(&form, size + "-" + view);
  };
  for (int t = 0; t < form.tabWidget4->count(); ++t) {
    form.tabWidget4->setCurrentIndex(t);
    if (form.tabWidget4->widget(t) != form.tab_8) {
      check(form.tabWidget4->widget(t)->objectName());
      continue;
    }
    // The canned jobs share one place; the window shows the chosen job's panel alone.
    const QList<QWidget*> planes = {form.rectMillerPlane, form.circularMillerPlane, form.holePlane};
    for (QWidget* shown : planes) {
      for (QWidget* p : planes) p->setVisible(p == shown);
      check(form.tab_8->objectName() + "-" + shown->objectName());
    }
  }
  form.tabWidget4->setCurrentIndex(0);
  form.handCtrlFrame->hide();
  form.hdFrame->show();
  check("handwheel");
  // The settings panel in place of the process panel; the browser in place of the editor.
  form.mainFrame->hide();
  form.editParameFrame->show();
  for (int t = 0; t < form.TabWidget2->count(); ++t) {
    form.TabWidget2->setCurrentIndex(t);
    check("settings-" + form.TabWidget2->widget(t)->objectName());
  }
  form.gFileEditFrame->hide();
  form.fileBrowser->show();
  check("browser");
  // A tool bar too narrow for its actions folds the rest behind a chevron, whose buttons the
  // checks above never see; on the panel every file action must be one touch away.
  const auto bars = form.fileBrowser->findChildren<QToolBar*>();
  int tools = 0;
  for (const QToolBar* bar : bars) {
    for (QAction* a : bar->actions()) {
      const QWidget* button = bar->widgetForAction(a);
      if (!a->objectName().endsWith("Action")) continue;
      ++tools;
      EXPECT_TRUE(button && button->isVisible() && bar->rect().contains(button->geometry()))
          << size.toStdString() << ": " << a->objectName().toStdString() << " folded away";
    }
  }
  EXPECT_EQ(tools, 6);
  QCoreApplication::removeTranslator(&translator);
}

// An error row names the whole path of the program before its message; in the panel's narrow
// program column the message must wrap onto further lines rather than run off to the right.
TEST(ResultRows, ALongRowWrapsWithinTheList) {
  test::qtApp();
  TarnexFromBase form;
  form.fileBrowser->hide();
  form.editParameFrame->hide();
  form.udTableFrame->hide();
  form.hdFrame->hide();
  form.resize(1280, 800);
  form.show();
  QListWidget* list = form.parseResultList;
  list->addItem("/media/usb/jobs/customer/engraving.nc");
  list->addItem("/media/usb/jobs/customer/engraving.nc(7):Arc without centre words for its "
                "plane and without R");
  QCoreApplication::processEvents();
  const QRect one = list->visualItemRect(list->item(0));
  const QRect row = list->visualItemRect(list->item(1));
  EXPECT_LE(row.right(), list->viewport()->width()) << row.width();
  EXPECT_GT(row.height(), one.height());
  EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
}

#ifdef TARNEX_HAVE_FILE_BROWSER
// The browser's own texts come from the catalogue too; the new-file button creates a G-code
// file, and says so rather than promising a folder.
TEST(BrowserTexts, TheCatalogueNamesWhatTheActionsDo) {
  test::qtApp();
  QTranslator translator;
  ASSERT_TRUE(translator.load(QString(TARNEX_SHARE_DIR) + "/.tarnex-gb.qm", "."));
  QCoreApplication::installTranslator(&translator);
  TarnexFromBase form;
  auto* newFile = form.fileBrowser->findChild<QAction*>("newFolderAction");
  ASSERT_NE(newFile, nullptr);
  EXPECT_EQ(newFile->text(), "New file");
  EXPECT_EQ(newFile->whatsThis(), "Creates a new empty G-code file and names it");
  auto* open = form.fileBrowser->findChild<QAction*>("openMenuAction");
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->text(), "Open");
  QCoreApplication::removeTranslator(&translator);
}
#endif

// The part of `w` the screen shows: its rectangle in the window, cut by every scroll area's
// viewport between it and the window.
QRect shownPart(const QWidget* w, const QWidget* top) {
  QRect r(w->mapTo(top, QPoint(0, 0)), w->size());
  for (const QWidget* p = w->parentWidget(); p && p != top; p = p->parentWidget()) {
    if (p->objectName() == "qt_scrollarea_viewport") {
      r &= QRect(p->mapTo(top, QPoint(0, 0)), p->size());
    }
  }
  return r & top->rect();
}

// Brings `w` into view in every scroll area around it, innermost first, as a finger would.
void scrollTo(QWidget* w, QWidget* top) {
  for (QWidget* p = w->parentWidget(); p && p != top; p = p->parentWidget()) {
    if (auto* area = qobject_cast<QScrollArea*>(p)) {
      // The whole widget (ensureWidgetVisible would bring only an edit's text cursor in).
      const QPoint centre = w->mapTo(area->widget(), w->rect().center());
      area->ensureVisible(centre.x(), centre.y(), w->width() / 2 + 1, w->height() / 2 + 1);
      settleLayout();
    }
  }
}

class SmallScreenTest : public ::testing::TestWithParam<Screen> {};

// From 1024 x 600 on every control of a run is on screen whole without scrolling; on a smaller
// screen every control of the window can be scrolled into view whole. Changing captions (pause
// and resume, the lock toggles) move nothing.
TEST_P(SmallScreenTest, RunControlsOnScreenAndEveryControlReachable) {
  test::qtApp();
  const QSize screen = GetParam().size;
  QTranslator translator;
  if (GetParam().translated) {
    ASSERT_TRUE(translator.load(QString(TARNEX_SHARE_DIR) + "/.tarnex-gb.qm", "."));
    QCoreApplication::installTranslator(&translator);
  }
  TarnexFromBase form;
  form.fileBrowser->hide();
  form.editParameFrame->hide();
  form.udTableFrame->hide();
  form.hdFrame->hide();
  form.resize(screen);
  form.show();
  settleLayout();
  ASSERT_EQ(form.size(), screen);
  const bool panelSize = screen.width() >= 1024 && screen.height() >= 600;
  QWidget* run[] = {form.previewButton,       form.curveButton,       form.pauseButton,
                    form.suddenlyStopButton,  form.g1AdjustSpeedSlider, form.g1AdjustSpeedEdit,
                    form.g0AdjustSpeedSlider, form.g0AdjustSpeedEdit};
  for (QWidget* w : run) {
    if (!panelSize) scrollTo(w, &form);
    EXPECT_EQ(shownPart(w, &form).size(), w->size()) << w->objectName().toStdString() << " is cut";
  }
  if (panelSize) {
    EXPECT_FALSE(form.windowScrollArea->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(form.windowScrollArea->verticalScrollBar()->isVisible());
    // Captions that change keep every control where it was.
    std::vector<std::pair<QWidget*, QRect>> before;
    for (QWidget* w : form.findChildren<QWidget*>()) {
      if (w->isVisible()) before.emplace_back(w, w->geometry());
    }
    form.pauseButton->setText(formText("resume"));
    form.lockZAxisButton->setText(formText("zlock"));
    form.lockMachButton->setText(formText("machlock"));
    settleLayout();
    for (const auto& [w, g] : before) {
      EXPECT_EQ(w->geometry(), g) << w->objectName().toStdString() << " moved";
    }
    form.pauseButton->setText(formText("pause"));
  }
  // Every control, one after the other.
  for (QWidget* w : form.findChildren<QWidget*>()) {
    if (!w->isVisible() || !isControl(w) || insideComposite(w, &form)) continue;
    // Frames and groups may be larger than a small screen; what counts is that each control in
    // them can be shown whole, so only controls that hold no others are checked.
    const bool holdsControls = std::any_of(w->children().begin(), w->children().end(), [&](QObject* c) {
      auto* child = qobject_cast<QWidget*>(c);
      return child && child->isVisible() && (isControl(child) || !child->children().isEmpty());
    });
    if (holdsControls || w->width() == 0 || w->height() == 0) continue;
    scrollTo(w, &form);
    const QRect shown = shownPart(w, &form);
    EXPECT_EQ(shown.size(), w->size()) << w->objectName().toStdString() << " cannot be shown whole: " << shown.width() << "x" << shown.height() << " of " << w->width() << "x" << w->height();
  }
  QCoreApplication::removeTranslator(&translator);
}

INSTANTIATE_TEST_SUITE_P(Panels, SmallScreenTest,
                         ::testing::Values(Screen{{1024, 600}, false}, Screen{{1024, 600}, true},
                                           Screen{{800, 480}, true}, Screen{{1280, 800}, true}),
                         [](const auto& info) {
                           return std::to_string(info.param.size.width()) + "x" +
                                  std::to_string(info.param.size.height()) +
                                  (info.param.translated ? "_gb" : "_keys");
                         });

INSTANTIATE_TEST_SUITE_P(Screens, LayoutTest,
                         ::testing::Values(Screen{{1280, 800}, false}, Screen{{1280, 800}, true},
                                           Screen{{1024, 600}, false}, Screen{{1024, 600}, true},
                                           Screen{{800, 480}, true},
                                           Screen{{1920, 1080}, true},
                                           Screen{{1280, 800}, true, true},
                                           Screen{{1920, 1080}, true, true}),
                         [](const auto& info) {
                           return std::to_string(info.param.size.width()) + "x" +
                                  std::to_string(info.param.size.height()) +
                                  (info.param.translated ? "_gb" : "_keys") +
                                  (info.param.machinePanel ? "_sim" : "");
                         });

}  // namespace
}  // namespace tarnex
