#pragma once
// Virtual desktops of the window manager, as the floating windows need them:
// put a window on every desktop, find where it and the active window are,
// move it, and keep it from being activated by a click.
//
// Main thread only: the implementation keeps one display connection and a
// cache of what it has read, neither of which is locked.

#include <cstdint>
#include <memory>
#include <optional>

#include "common/result.h"

namespace tolvek::platform {

// An X11 window id (the shell's native handle).
using NativeWindow = unsigned long;

// The desktop number that stands for "every desktop".
inline constexpr uint32_t kEveryDesktop = 0xFFFFFFFFu;

class VirtualDesktops {
 public:
  virtual ~VirtualDesktops() = default;

  // Puts the window on every desktop and marks it sticky. Writes nothing when
  // both are already in place.
  virtual Status pin_to_all_desktops(NativeWindow window) = 0;

  // True when the window is shown on the desktop the user is on (a window on
  // every desktop always is).
  virtual Result<bool> is_on_current_desktop(NativeWindow window) = 0;

  // The window that has the user's attention; nullopt when there is none.
  virtual Result<std::optional<NativeWindow>> active_window() = 0;

  // The desktop a window sits on (kEveryDesktop for a pinned one).
  virtual Result<uint32_t> desktop_of(NativeWindow window) = 0;

  virtual Status move_to_desktop(NativeWindow window, uint32_t desktop) = 0;

  // A non-activating window takes clicks without taking the keyboard focus
  // away from the application the user works in.
  virtual Result<bool> is_non_activating(NativeWindow window) = 0;
  virtual Status make_non_activating(NativeWindow window) = 0;
};

}  // namespace tolvek::platform
