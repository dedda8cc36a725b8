/*
 * Simulates a window manager with a map of window records, a current desktop and an active window
 * that the test sets directly. Every operation first asks refuse() whether its name is in the
 * failure set, so a failed call neither records a write nor changes a window. Looking up an
 * unknown window creates its record with default values, so windows need no registration. Nothing
 * here is locked: calls from several threads need outside synchronisation.
 */
#pragma once
// In-process virtual desktops for unit tests: windows are records of their
// desktop, stickiness and focus model; every write is recorded; any
// operation can be made to fail.

#include <map>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/virtual_desktops.h"

namespace tolvek::fake {

class FakeVirtualDesktops : public platform::VirtualDesktops {
 public:
  struct WindowRecord {
    uint32_t desktop = 0;
    bool sticky = false;
    bool non_activating = false;
  };

  // Operation names, as in `fail`: "pin_to_all_desktops",
  // "is_on_current_desktop", "active_window", "desktop_of",
  // "move_to_desktop", "is_non_activating", "make_non_activating".
  static std::string failure_text(const std::string& operation) { return operation + " failed"; }

  Status pin_to_all_desktops(platform::NativeWindow window) override {
    if (auto failed = refuse("pin_to_all_desktops")) return *failed;
    WindowRecord& record = windows[window];
    // Pinning twice records one write. Both conditions count: a pinned window later moved to
    // desktop 2 is still sticky, but the next pin records a write and restores its desktop.
    if (record.desktop == platform::kEveryDesktop && record.sticky) return {};
    writes.push_back(fmt::format("pin {:#x}", window));
    record.desktop = platform::kEveryDesktop;
    record.sticky = true;
    return {};
  }

  Result<bool> is_on_current_desktop(platform::NativeWindow window) override {
    if (auto failed = refuse("is_on_current_desktop")) return *failed;
    // An unknown window gets desktop 0, which is also the initial current desktop, so the answer
    // is then true.
    const uint32_t desktop = windows[window].desktop;
    return desktop == platform::kEveryDesktop || desktop == current_desktop;
  }

  Result<std::optional<platform::NativeWindow>> active_window() override {
    if (auto failed = refuse("active_window")) return *failed;
    // An empty value is a success meaning that no window is active.
    return active;
  }

  Result<uint32_t> desktop_of(platform::NativeWindow window) override {
    if (auto failed = refuse("desktop_of")) return *failed;
    return windows[window].desktop;
  }

  Status move_to_desktop(platform::NativeWindow window, uint32_t desktop) override {
    if (auto failed = refuse("move_to_desktop")) return *failed;
    writes.push_back(fmt::format("move {:#x} to {}", window, desktop));
    // Stickiness is left as it was, and the move is recorded even if the desktop does not change.
    windows[window].desktop = desktop;
    return {};
  }

  Result<bool> is_non_activating(platform::NativeWindow window) override {
    if (auto failed = refuse("is_non_activating")) return *failed;
    return windows[window].non_activating;
  }

  Status make_non_activating(platform::NativeWindow window) override {
    if (auto failed = refuse("make_non_activating")) return *failed;
    // Recorded on every call, even when the window is already non-activating, unlike a repeated
    // pin.
    writes.push_back(fmt::format("non-activating {:#x}", window));
    windows[window].non_activating = true;
    return {};
  }

  std::map<platform::NativeWindow, WindowRecord> windows;
  uint32_t current_desktop = 0;
  std::optional<platform::NativeWindow> active;
  // A name keeps failing its operation until the test removes it.
  std::set<std::string> fail;
  // Every change made, in order ("pin 0x10", "move 0x10 to 2",
  // "non-activating 0x10").
  std::vector<std::string> writes;

 private:
  // An empty result means the operation may go on.
  std::optional<Error> refuse(const std::string& operation) const {
    if (fail.count(operation) == 0) return std::nullopt;
    return make_error(failure_text(operation));
  }
};

}  // namespace tolvek::fake
