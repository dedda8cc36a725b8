#pragma once
// The window shell as the program's modules see it: windows reached by label,
// events to the web views, run-on-main-thread and exit. The GTK implementation
// lives under shell/gtk/; tests use platform/fake/fake_app.h.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"
#include "common/result.h"

namespace tolvek::shell {

using tolvek::Json;

// One of the application's windows. Main thread only.
class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;
  virtual Status show() = 0;
  virtual Status hide() = 0;
  virtual Status set_focus() = 0;
  virtual Result<bool> is_visible() const = 0;
  virtual Status set_visible_on_all_workspaces(bool visible) = 0;
  // The X11 window id once the window is realized.
  virtual std::optional<unsigned long> native_handle() const = 0;
};

class App {
 public:
  virtual ~App() = default;

  // Main thread only. nullptr when no window has that label.
  virtual Window* window(std::string_view label) = 0;
  // Main thread only. Orderly exit through the event loop.
  virtual void exit(int code) = 0;

  // Thread-safe. Events reach the web views in the order they were emitted.
  virtual Status emit(std::string_view event, const Json& payload) = 0;
  virtual Status emit_to(std::string_view label, std::string_view event, const Json& payload) = 0;

  // Thread-safe. On the main thread the task runs at once, before the call
  // returns; from any other thread it is queued to the event loop. Fails
  // when the event loop is gone.
  virtual Status run_on_main_thread(std::function<void()> task) = 0;
  virtual bool is_main_thread() const = 0;
};

}  // namespace tolvek::shell
