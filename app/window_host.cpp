#include "app/window_host.h"

#include "app/prompter.h"

#include <QApplication>
#include <QCoreApplication>
#include <QListWidget>
#include <QMetaObject>

namespace tarnex {
namespace {

QString tr(const std::string& key) {
  return QCoreApplication::translate(WindowHost::kContext, key.c_str());
}

}  // namespace

void WindowHost::setResultList(QListWidget* list) { resultList_ = list; }

void WindowHost::setDialogParent(QWidget* parent) { dialogParent_ = parent; }

void WindowHost::warn(const std::string& text) {
  prompter().warn(dialogParent_, tr(kTitle), tr(text), tr("OK"));
}

bool WindowHost::ask(const std::string& text) {
  return prompter().ask(dialogParent_, tr(kTitle), tr(text), {tr("Yes"), tr("No")}) == 0;
}

std::string WindowHost::translate(const std::string& key) { return tr(key).toStdString(); }

void WindowHost::addResultItem(const std::string& text) {
  // Always queued, also on the GUI thread, so rows from a worker and from the GUI thread keep
  // the order in which they were reported.
  QPointer<QListWidget> list = resultList_;
  const QString row = QString::fromStdString(text);
  post([list, row] {
    if (list) list->addItem(row);
  });
}

void WindowHost::post(std::function<void()> work) {
  if (!work) return;
  if (QCoreApplication* app = QCoreApplication::instance()) {
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
  }
}

}  // namespace tarnex
