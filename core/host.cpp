/*
 * Gives callers one replaceable Host through an atomic pointer, falling back to a console version
 * while none is set. That fallback answers every question with No and runs posted work at once,
 * inside the call to post.
 */
#include "core/host.h"

#include <atomic>
#include <cstdio>

namespace tarnex {
namespace {

ConsoleHost& consoleHost() {
  static ConsoleHost h;
  return h;
}

// Not owned: a host must outlive its use through host().
std::atomic<Host*> current{nullptr};

}  // namespace

Host& host() {
  // Acquire pairs with the release in setHost, so a thread that sees the pointer also sees the
  // object as it was before being set.
  Host* h = current.load(std::memory_order_acquire);
  return h ? *h : consoleHost();
}

void setHost(Host* h) { current.store(h, std::memory_order_release); }

void ConsoleHost::warn(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

bool ConsoleHost::ask(const std::string& text) {
  std::fprintf(stderr, "%s [answered No]\n", text.c_str());
  return false;
}

std::string ConsoleHost::translate(const std::string& key) { return key; }

void ConsoleHost::addResultItem(const std::string& text) {
  std::fprintf(stdout, "%s\n", text.c_str());
}

void ConsoleHost::post(std::function<void()> work) {
  if (work) work();
}

}  // namespace tarnex
