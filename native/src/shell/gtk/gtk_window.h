#pragma once
// One application window on GTK: a GtkWindow holding one WebKitWebView.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>

#include "config/context.h"
#include "shell/window_ops.h"

namespace tolvek::shell {

class GtkShellWindow : public ShellWindow {
 public:
  struct Callbacks {
    // The user (or a page) asked to close the window.
    std::function<void(GtkShellWindow&)> on_close_request;
    std::function<void(GtkShellWindow&, bool focused)> on_focus_change;
  };

  // Takes a reference on `view`. The window is realized (it has its X
  // window) but shown only when the definition says so.
  GtkShellWindow(const config::WindowConfig& definition, WebKitWebView* view, Callbacks callbacks);
  ~GtkShellWindow() override;
  GtkShellWindow(const GtkShellWindow&) = delete;
  GtkShellWindow& operator=(const GtkShellWindow&) = delete;

  WebKitWebView* view() const { return view_; }
  GtkWindow* gtk_window() const { return window_; }
  void load(const std::string& url);
  void evaluate(const std::string& script);
  // Shows the window unless the definition keeps it hidden at start.
  void show_if_visible_at_start();

  // shell::Window
  const std::string& label() const override { return definition_.label; }
  const config::WindowConfig& definition() const { return definition_; }
  Status show() override;
  Status hide() override;
  Status set_focus() override;
  Result<bool> is_visible() const override;
  Status set_visible_on_all_workspaces(bool visible) override;
  std::optional<unsigned long> native_handle() const override;

  // ShellWindow
  std::string title() const override;
  WindowTraits traits() const override;
  Status set_focusable(bool focusable) override;
  Status set_always_on_top(bool on_top) override;
  Status set_ignore_cursor_events(bool ignore) override;
  Status set_position(double x, double y) override;
  Status set_size(LogicalSize size) override;
  Status set_min_size(std::optional<LogicalSize> size) override;
  Status set_max_size(std::optional<LogicalSize> size) override;
  Status minimize() override;
  Status request_close() override;
  Status start_dragging() override;
  Status toggle_devtools() override;
  double scale_factor() const override;
  Result<PhysicalSize> inner_size() const override;
  Result<PhysicalSize> outer_size() const override;
  Result<PhysicalPosition> inner_position() const override;
  Result<PhysicalPosition> outer_position() const override;
  Result<bool> is_focused() const override;
  std::optional<MonitorInfo> current_monitor() const override;
  std::optional<MonitorInfo> primary_monitor() const override;
  std::vector<MonitorInfo> available_monitors() const override;
  Result<PhysicalPosition> cursor_position() const override;

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer self);
  static void on_realize(GtkWidget*, gpointer self);

  void apply_geometry();
  Result<GdkRectangle> physical_frame() const;
  LogicalSize clamp(LogicalSize size) const;

  config::WindowConfig definition_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  Callbacks callbacks_;
  std::optional<LogicalSize> min_size_, max_size_;
  // A window the user may not resize is held at this size by its hints.
  LogicalSize fixed_size_;
  bool always_on_top_ = false;
  bool focusable_ = true;
  GdkWindowState state_ = GdkWindowState(0);
};

}  // namespace tolvek::shell
