#pragma once
// Everything the shell's window commands can ask of one window, beyond the
// program-facing shell::Window. Implemented on GTK (gtk/gtk_window.h) and by
// test doubles. Main thread only.
//
// Sizes and positions given to the window are logical pixels; the answers
// are physical pixels (logical times the scale factor), as the page's
// window API expects.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "shell/app.h"

namespace tolvek::shell {

struct PhysicalSize {
  int64_t width = 0, height = 0;
  bool operator==(const PhysicalSize&) const = default;
};
struct PhysicalPosition {
  int64_t x = 0, y = 0;
  bool operator==(const PhysicalPosition&) const = default;
};
struct LogicalSize {
  double width = 0, height = 0;
  bool operator==(const LogicalSize&) const = default;
};

struct MonitorInfo {
  std::optional<std::string> name;
  PhysicalSize size;
  PhysicalPosition position;
  double scale_factor = 1;
  PhysicalSize work_size;
  PhysicalPosition work_position;
};

// The fixed traits of a window (from its definition) and its current state.
struct WindowTraits {
  bool decorated = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool focusable = true;
  bool always_on_top = false;
  bool maximized = false;
  bool minimized = false;
  bool fullscreen = false;
};

class ShellWindow : public Window {
 public:
  virtual std::string title() const = 0;
  virtual WindowTraits traits() const = 0;

  virtual Status set_focusable(bool focusable) = 0;
  virtual Status set_always_on_top(bool on_top) = 0;
  virtual Status set_ignore_cursor_events(bool ignore) = 0;
  virtual Status set_position(double x, double y) = 0;  // logical
  virtual Status set_size(LogicalSize size) = 0;
  virtual Status set_min_size(std::optional<LogicalSize> size) = 0;
  virtual Status set_max_size(std::optional<LogicalSize> size) = 0;
  virtual Status minimize() = 0;
  // As if the user closed it: goes through the window-event hook.
  virtual Status request_close() = 0;
  // Moves the window with the pointer, from where it is now.
  virtual Status start_dragging() = 0;
  virtual Status toggle_devtools() = 0;

  virtual double scale_factor() const = 0;
  virtual Result<PhysicalSize> inner_size() const = 0;
  virtual Result<PhysicalSize> outer_size() const = 0;
  virtual Result<PhysicalPosition> inner_position() const = 0;
  virtual Result<PhysicalPosition> outer_position() const = 0;
  virtual Result<bool> is_focused() const = 0;

  virtual std::optional<MonitorInfo> current_monitor() const = 0;
  virtual std::optional<MonitorInfo> primary_monitor() const = 0;
  virtual std::vector<MonitorInfo> available_monitors() const = 0;
  virtual Result<PhysicalPosition> cursor_position() const = 0;
};

}  // namespace tolvek::shell
