/*
 * Builds and drives one top-level GTK window around a web view, from a window definition. The
 * constructor sets the window up, connects the GTK signals and realizes it without showing it.
 * From then on, close and focus signals go out through the owner's callbacks, and state changes
 * are kept in state_ for traits() to read. Sizes and positions come in as logical pixels, while
 * the size, position, monitor and cursor queries multiply by a scale factor and answer in physical
 * pixels. Requested sizes pass through clamp() into fixed_size_, which apply_geometry() turns into
 * window manager hints when the user may not resize the window.
 */
#include "shell/gtk/gtk_window.h"

#include <gdk/gdkx.h>
// Xlib names a type "Status" by macro; ours is tolvek::Status.
#undef Status

#include <algorithm>
#include <cmath>

#include "common/log.h"

namespace tolvek::shell {

namespace {

// Rounds to the nearest whole pixel, halves away from zero: a logical width of 1280 at scale 2
// gives 2560.
int64_t physical(double logical, double scale) { return static_cast<int64_t>(std::llround(logical * scale)); }

// GTK takes whole logical pixels, so a fractional size is rounded rather than cut: 799.5 becomes
// 800, not 799.
int pixels(double logical) { return static_cast<int>(std::lround(logical)); }

// A limit counts only when both its sides are given: a minimum width without a minimum height
// yields no limit at all.
std::optional<LogicalSize> size_of(const std::optional<double>& w, const std::optional<double>& h) {
  if (!w || !h) return std::nullopt;
  return LogicalSize{*w, *h};
}

MonitorInfo monitor_info(GdkMonitor* monitor) {
  // GDK reports the geometry and the work area in logical pixels, so both are multiplied by this
  // monitor's own scale. The work area leaves out what panels and docks reserve, so its position
  // can differ from the monitor's. The name keeps its default when GDK knows no model.
  MonitorInfo info;
  const double scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle geometry, work;
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work);
  if (const char* model = gdk_monitor_get_model(monitor)) info.name = model;
  info.size = {physical(geometry.width, scale), physical(geometry.height, scale)};
  info.position = {physical(geometry.x, scale), physical(geometry.y, scale)};
  info.work_size = {physical(work.width, scale), physical(work.height, scale)};
  info.work_position = {physical(work.x, scale), physical(work.y, scale)};
  info.scale_factor = scale;
  return info;
}

Error not_realized() { return make_error("la fenêtre n'est pas encore créée à l'écran"); }

}  // namespace

// Sinks the view's floating reference, or adds one if the view is already owned, so the view lives
// until the destructor gives that reference back. The definition is copied; always_on_top_ and
// focusable_ start from it but change later through their setters, which leave definition_ alone.
GtkShellWindow::GtkShellWindow(const config::WindowConfig& definition, WebKitWebView* view, Callbacks callbacks)
    : definition_(definition),
      view_(WEBKIT_WEB_VIEW(g_object_ref_sink(view))),
      callbacks_(std::move(callbacks)),
      always_on_top_(definition.always_on_top),
      focusable_(definition.focusable) {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, definition_.title.c_str());
  gtk_window_set_decorated(window_, definition_.decorations);
  gtk_window_set_keep_above(window_, definition_.always_on_top);
  gtk_window_set_skip_taskbar_hint(window_, definition_.skip_taskbar);
  gtk_window_set_skip_pager_hint(window_, definition_.skip_taskbar);
  // Accepting focus and taking it on map are separate: the first says whether the window may have
  // the focus at all, the second only whether showing it asks for the focus.
  gtk_window_set_accept_focus(window_, definition_.focusable);
  gtk_window_set_focus_on_map(window_, definition_.focus);
  if (definition_.visible_on_all_workspaces) gtk_window_stick(window_);
  if (definition_.center) gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  gtk_window_set_deletable(window_, definition_.closable);

  // The visual has to be chosen before the window is realized, since an X window keeps the visual
  // it was created with. Transparency takes three parts: a visual with an alpha channel, a window
  // whose themed background GTK does not paint, and a web view that clears to alpha 0.
  if (definition_.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window_));
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) {
      gtk_widget_set_visual(GTK_WIDGET(window_), rgba);
    } else {
      LOG_DEBUG(log::kShellTarget, "pas de visuel RGBA : fenêtre opaque", {"label", definition_.label});
    }
    gtk_widget_set_app_paintable(GTK_WIDGET(window_), TRUE);
    const GdkRGBA clear = {0, 0, 0, 0};
    webkit_web_view_set_background_color(view_, &clear);
  }

  // The order matters: clamp() reads both limits, and apply_geometry() reads fixed_size_, so the
  // limits are set first, then the clamped size, then the hints.
  min_size_ = size_of(definition_.min_width, definition_.min_height);
  max_size_ = size_of(definition_.max_width, definition_.max_height);
  fixed_size_ = clamp({definition_.width, definition_.height});
  gtk_window_set_default_size(window_, pixels(fixed_size_.width), pixels(fixed_size_.height));
  apply_geometry();

  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));

  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_out), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
  // Connected before the realize call below, as the signal is emitted during that call and a later
  // connection would miss it.
  g_signal_connect(window_, "realize", G_CALLBACK(on_realize), this);
  // The floating windows exist from the start, hidden: their X windows are
  // made now so that pinning and placement can reach them before any show.
  gtk_widget_realize(GTK_WIDGET(window_));
}

GtkShellWindow::~GtkShellWindow() {
  // The handlers go first: destroying the window can still emit signals such as focus-out, which
  // would otherwise call back into an object being torn down. Destroying the window also drops the
  // container's reference on the view, and the object's own reference is released last.
  g_signal_handlers_disconnect_by_data(window_, this);
  gtk_widget_destroy(GTK_WIDGET(window_));
  g_object_unref(view_);
}

void GtkShellWindow::load(const std::string& url) { webkit_web_view_load_uri(view_, url.c_str()); }

void GtkShellWindow::evaluate(const std::string& script) {
  // The length is passed, so the script need not end at a null byte. No completion callback is
  // given: the script's result and its errors are not reported here.
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

void GtkShellWindow::show_if_visible_at_start() {
  if (definition_.visible) gtk_widget_show(GTK_WIDGET(window_));
}

void GtkShellWindow::on_realize(GtkWidget*, gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  // A window that may not be maximized gets no maximize function from the
  // window manager (no button, no double click on the title).
  if (!window->definition_.maximizable) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window->window_));
    // The list names what is allowed, so maximize is withheld by leaving it out. Move and close
    // are kept for each such window; resize and minimize follow the definition.
    auto functions = GdkWMFunction(GDK_FUNC_MOVE | GDK_FUNC_CLOSE);
    if (window->definition_.resizable) functions = GdkWMFunction(functions | GDK_FUNC_RESIZE);
    if (window->definition_.minimizable) functions = GdkWMFunction(functions | GDK_FUNC_MINIMIZE);
    gdk_window_set_functions(gdk, functions);
  }
}

// Limits in logical pixels. A window the user may not resize gets
// min = max = its size; the program still resizes it through set_size.
void GtkShellWindow::apply_geometry() {
  // GDK reads only the fields named in the mask, so the zeroed ones set no limit. Each call
  // replaces the previous hints as a whole: a limit that has been cleared disappears because its
  // bit is not set, and a mask of 0 lifts them all.
  GdkGeometry geometry{};
  int mask = 0;
  if (!definition_.resizable) {
    geometry.min_width = geometry.max_width = pixels(fixed_size_.width);
    geometry.min_height = geometry.max_height = pixels(fixed_size_.height);
    mask = GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE;
  } else {
    if (min_size_) {
      geometry.min_width = pixels(min_size_->width);
      geometry.min_height = pixels(min_size_->height);
      mask |= GDK_HINT_MIN_SIZE;
    }
    if (max_size_) {
      geometry.max_width = pixels(max_size_->width);
      geometry.max_height = pixels(max_size_->height);
      mask |= GDK_HINT_MAX_SIZE;
    }
  }
  gtk_window_set_geometry_hints(window_, nullptr, &geometry, GdkWindowHints(mask));
}

// The maximum is applied after the minimum and so wins when they conflict: with a minimum width of
// 400 and a maximum of 300, a request for 350 becomes 400, then 300.
LogicalSize GtkShellWindow::clamp(LogicalSize size) const {
  if (min_size_) {
    size.width = std::max(size.width, min_size_->width);
    size.height = std::max(size.height, min_size_->height);
  }
  if (max_size_) {
    size.width = std::min(size.width, max_size_->width);
    size.height = std::min(size.height, max_size_->height);
  }
  return size;
}

gboolean GtkShellWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  // Without a callback the request is simply dropped and the window stays open.
  if (window->callbacks_.on_close_request) window->callbacks_.on_close_request(*window);
  return TRUE;  // the owner decides whether the window goes
}

gboolean GtkShellWindow::on_focus_in(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  if (window->callbacks_.on_focus_change) window->callbacks_.on_focus_change(*window, true);
  // FALSE lets GTK's own handler run as well; it keeps the active state that is_focused() reads.
  return FALSE;
}

gboolean GtkShellWindow::on_focus_out(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  if (window->callbacks_.on_focus_change) window->callbacks_.on_focus_change(*window, false);
  return FALSE;
}

gboolean GtkShellWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  // The state is stored before any correction, so traits() may report the window as maximized
  // until the event that follows the unmaximize arrives.
  window->state_ = event->new_window_state;
  // Some window managers maximize without asking for the function
  // (keyboard shortcuts, edge snapping): undo it.
  if (!window->definition_.maximizable && (event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) &&
      (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED)) {
    gtk_window_unmaximize(window->window_);
  }
  return FALSE;
}

Status GtkShellWindow::show() {
  gtk_widget_show(GTK_WIDGET(window_));
  return {};
}

Status GtkShellWindow::hide() {
  gtk_widget_hide(GTK_WIDGET(window_));
  return {};
}

Status GtkShellWindow::set_focus() {
  // Checked against the current value rather than the definition, so set_focusable() takes effect
  // here at once.
  if (!focusable_) return make_error("la fenêtre " + definition_.label + " ne prend pas le focus");
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  // The time is that of the event being handled. Outside an event, for instance when a command
  // arrives from the page, GTK gives GDK_CURRENT_TIME, and on X11 the server is asked for its time
  // instead, at the cost of a round trip.
  guint32 time = gtk_get_current_event_time();
  // Window managers refuse focus requests without a recent time stamp.
  if (time == GDK_CURRENT_TIME && gdk && GDK_IS_X11_WINDOW(gdk)) time = gdk_x11_get_server_time(gdk);
  gtk_window_present_with_time(window_, time);
  return {};
}

Result<bool> GtkShellWindow::is_visible() const {
  return static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(window_)));
}

Status GtkShellWindow::set_visible_on_all_workspaces(bool visible) {
  // The keeper asks again every pass: a window already where it is asked to
  // be sends the window manager nothing, so that the manager does not write
  // its state again and the toolkit and the desktop service need not read
  // it back from the server.
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  // Before the window is realized there is no state to read: it counts as not sticky, so a request
  // to stick still reaches GTK.
  const bool sticky = gdk != nullptr && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_STICKY) != 0;
  if (visible && !sticky) gtk_window_stick(window_);
  else if (!visible) gtk_window_unstick(window_);
  return {};
}

// Gives the X window id, or nothing when the window is not realized or the display is not X11.
std::optional<unsigned long> GtkShellWindow::native_handle() const {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  if (gdk == nullptr || !GDK_IS_X11_WINDOW(gdk)) return std::nullopt;
  return static_cast<unsigned long>(GDK_WINDOW_XID(gdk));
}

std::string GtkShellWindow::title() const {
  const char* title = gtk_window_get_title(window_);
  return title ? title : "";
}

// Mixes three sources: permissions fixed by the definition, the two settings that can change while
// running, and the state last announced by the window manager through on_window_state().
WindowTraits GtkShellWindow::traits() const {
  WindowTraits traits;
  traits.decorated = definition_.decorations;
  traits.resizable = definition_.resizable;
  traits.maximizable = definition_.maximizable;
  traits.minimizable = definition_.minimizable;
  traits.closable = definition_.closable;
  traits.focusable = focusable_;
  traits.always_on_top = always_on_top_;
  traits.maximized = state_ & GDK_WINDOW_STATE_MAXIMIZED;
  traits.minimized = state_ & GDK_WINDOW_STATE_ICONIFIED;
  traits.fullscreen = state_ & GDK_WINDOW_STATE_FULLSCREEN;
  return traits;
}

Status GtkShellWindow::set_focusable(bool focusable) {
  focusable_ = focusable;
  gtk_window_set_accept_focus(window_, focusable);
  return {};
}

Status GtkShellWindow::set_always_on_top(bool on_top) {
  always_on_top_ = on_top;
  gtk_window_set_keep_above(window_, on_top);
  return {};
}

Status GtkShellWindow::set_ignore_cursor_events(bool ignore) {
  // An empty input shape lets every click through to what lies below.
  if (ignore) {
    cairo_region_t* empty = cairo_region_create();
    gtk_widget_input_shape_combine_region(GTK_WIDGET(window_), empty);
    cairo_region_destroy(empty);
  } else {
    // A null region removes the input shape, so the whole window takes clicks again; an empty
    // region would keep refusing them.
    gtk_widget_input_shape_combine_region(GTK_WIDGET(window_), nullptr);
  }
  return {};
}

Status GtkShellWindow::set_position(double x, double y) {
  // Takes logical pixels, whereas outer_position() answers in physical ones: at scale 2, a value
  // of 200 read there corresponds to 100 here.
  gtk_window_move(window_, pixels(x), pixels(y));
  return {};
}

Status GtkShellWindow::set_size(LogicalSize size) {
  // The clamped size is stored even for a resizable window, but only a fixed one is held to it by
  // its hints.
  fixed_size_ = clamp(size);
  // The hints must change before the resize. For a window fixed at 400 by 300, the old hints would
  // still hold the width at 400 when 500 is asked for.
  if (!definition_.resizable) apply_geometry();
  gtk_window_resize(window_, pixels(fixed_size_.width), pixels(fixed_size_.height));
  return {};
}

Status GtkShellWindow::set_min_size(std::optional<LogicalSize> size) {
  // An empty value removes the limit. The window's stored size is not clamped again here: when the
  // user may not resize it, the hints stay at fixed_size_ and the new limit counts from the next
  // set_size().
  min_size_ = size;
  apply_geometry();
  return {};
}

Status GtkShellWindow::set_max_size(std::optional<LogicalSize> size) {
  max_size_ = size;
  apply_geometry();
  return {};
}

Status GtkShellWindow::minimize() {
  gtk_window_iconify(window_);
  return {};
}

Status GtkShellWindow::request_close() {
  // Takes the same path as the user's close button: the owner is told, and nothing is destroyed
  // here.
  if (callbacks_.on_close_request) callbacks_.on_close_request(*this);
  return {};
}

Status GtkShellWindow::start_dragging() {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  if (pointer == nullptr) return make_error("aucun pointeur");
  int x = 0, y = 0;
  // The position is in root window coordinates, as the drag call expects. The window manager then
  // carries out the move as if button 1 were held at that point, so this is meant to be called
  // while the button is down.
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(window_, 1, x, y, gtk_get_current_event_time());
  return {};
}

Status GtkShellWindow::toggle_devtools() {
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  if (!webkit_settings_get_enable_developer_extras(settings))
    return make_error("les outils de développement sont désactivés dans cette version");
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(view_);
  // The inspector has a view of its own only while it is loaded, so a non-null view stands for
  // "open" and decides between closing and showing.
  if (webkit_web_inspector_get_web_view(inspector) != nullptr) webkit_web_inspector_close(inspector);
  else webkit_web_inspector_show(inspector);
  return {};
}

double GtkShellWindow::scale_factor() const { return gtk_widget_get_scale_factor(GTK_WIDGET(window_)); }

Result<PhysicalSize> GtkShellWindow::inner_size() const {
  // The size is the content area without the window manager's frame. It needs no realized window:
  // 800 by 600 at scale 2 gives 1600 by 1200.
  int w = 0, h = 0;
  gtk_window_get_size(window_, &w, &h);
  const double scale = scale_factor();
  return PhysicalSize{physical(w, scale), physical(h, scale)};
}

// The window with its frame, in physical pixels.
Result<GdkRectangle> GtkShellWindow::physical_frame() const {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  if (gdk == nullptr) return not_realized();
  GdkRectangle frame;
  // The extents include the frame drawn by the window manager and are in root coordinates, in
  // logical pixels. outer_size() and outer_position() both take their answer from this one
  // rectangle.
  gdk_window_get_frame_extents(gdk, &frame);
  const double scale = scale_factor();
  return GdkRectangle{int(physical(frame.x, scale)), int(physical(frame.y, scale)), int(physical(frame.width, scale)),
                      int(physical(frame.height, scale))};
}

Result<PhysicalSize> GtkShellWindow::outer_size() const {
  auto frame = physical_frame();
  if (!frame) return make_error(frame.error());
  return PhysicalSize{frame->width, frame->height};
}

Result<PhysicalPosition> GtkShellWindow::inner_position() const {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  if (gdk == nullptr) return not_realized();
  int x = 0, y = 0;
  // The origin is the top left corner of the content in root coordinates, so it differs from
  // outer_position() by the left border and the title bar when the window manager draws them.
  gdk_window_get_origin(gdk, &x, &y);
  const double scale = scale_factor();
  return PhysicalPosition{physical(x, scale), physical(y, scale)};
}

Result<PhysicalPosition> GtkShellWindow::outer_position() const {
  auto frame = physical_frame();
  if (!frame) return make_error(frame.error());
  return PhysicalPosition{frame->x, frame->y};
}

Result<bool> GtkShellWindow::is_focused() const { return static_cast<bool>(gtk_window_is_active(window_)); }

std::optional<MonitorInfo> GtkShellWindow::current_monitor() const {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  if (gdk == nullptr) return primary_monitor();
  // The monitor that holds most of the window, else the one nearest its
  // centre. The window's place is the one the toolkit last heard from the
  // window manager: asking the X server instead would hold the main loop
  // for a round trip on every call.
  GdkRectangle place{0, 0, gdk_window_get_width(gdk), gdk_window_get_height(gdk)};
  gdk_window_get_position(gdk, &place.x, &place.y);
  GdkMonitor* best = nullptr;
  int best_area = 0;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle geometry, overlap;
    gdk_monitor_get_geometry(monitor, &geometry);
    // Compares overlap areas in logical pixels. A window 400 by 300 at x = 1800, across two
    // 1920-wide monitors side by side, covers 120 × 300 = 36000 of the first and 280 × 300 = 84000
    // of the second, which wins. On equal areas the earlier monitor is kept, as the test is
    // strict.
    if (gdk_rectangle_intersect(&place, &geometry, &overlap) && overlap.width * overlap.height > best_area) {
      best = monitor;
      best_area = overlap.width * overlap.height;
    }
  }
  // Reached when the window overlaps no monitor, for example when it was placed off screen.
  if (best == nullptr)
    best = gdk_display_get_monitor_at_point(display, place.x + place.width / 2, place.y + place.height / 2);
  if (best == nullptr) return primary_monitor();
  return monitor_info(best);
}

std::optional<MonitorInfo> GtkShellWindow::primary_monitor() const {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // A display may name no primary monitor; the first one listed then stands in. With no monitor at
  // all the answer is empty.
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return std::nullopt;
  return monitor_info(monitor);
}

std::vector<MonitorInfo> GtkShellWindow::available_monitors() const {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  std::vector<MonitorInfo> monitors;
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) monitors.push_back(monitor_info(gdk_display_get_monitor(display, i)));
  return monitors;
}

Result<PhysicalPosition> GtkShellWindow::cursor_position() const {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  if (pointer == nullptr) return make_error("aucun pointeur");
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  // The pointer's root position is scaled by this window's factor, not by that of the monitor
  // under the pointer.
  const double scale = scale_factor();
  return PhysicalPosition{physical(x, scale), physical(y, scale)};
}

}  // namespace tolvek::shell
