// WindowHost: the host of the core libraries inside the operator window. Warnings and questions
// become prompter boxes titled "linux Tarnex", texts are translated in the main window's
// context, result rows are appended to the parse result list and posted work runs on the GUI
// thread.
//
// Threads: `warn` and `ask` on the GUI thread; `addResultItem`, `translate` and `post` from any
// thread (rows and work are queued to the GUI thread, in the order they were handed over).
#pragma once

#include "core/host.h"

#include <QPointer>

class QListWidget;
class QWidget;

namespace tarnex {

class WindowHost final : public Host {
 public:
  static constexpr const char* kTitle = "linux Tarnex";
  static constexpr const char* kContext = "TarnexForm";

  // The list that receives result rows and the parent of the boxes; both may be null (rows are
  // then dropped, boxes have no parent). Set on the GUI thread before workers start.
  void setResultList(QListWidget* list);
  void setDialogParent(QWidget* parent);

  void warn(const std::string& text) override;
  bool ask(const std::string& text) override;
  std::string translate(const std::string& key) override;
  void addResultItem(const std::string& text) override;
  void post(std::function<void()> work) override;

 private:
  QPointer<QListWidget> resultList_;
  QPointer<QWidget> dialogParent_;
};

}  // namespace tarnex
