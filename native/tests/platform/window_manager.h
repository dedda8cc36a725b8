#pragma once
// The wait for the window manager of a system suite's desktop: a window
// mapped before the manager runs is never managed and never gets the focus,
// so the keys a test sends would reach nobody.

#include <string>

#include "platform/linux/x11_support.h"
#include "test_processes.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#undef Status

namespace tolvek::testing_support {

// True once a window manager has announced itself on `display`.
inline bool window_manager_runs(const std::string& display) {
  Display* x = XOpenDisplay(display.c_str());
  if (x == nullptr) return false;
  const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
  const bool managed = eventually(
      [&] { return platform::x11::cardinal_property(x, DefaultRootWindow(x), check, XA_WINDOW).has_value(); });
  XCloseDisplay(x);
  return managed;
}

}  // namespace tolvek::testing_support
