#include "all_desktops/pinning.h"

#include <string>

#include "common/log.h"

namespace tolvek::all_desktops {
namespace {

constexpr std::string_view kWidgetLabel = "ambient-widget";
constexpr std::string_view kOverlayLabel = "overlay";

void log_window_failure(std::string_view message, std::string_view label, const std::string& error) {
  LOG_DEBUG(kWindowLogTarget, message, {"label", std::string(label)}, {"err", error});
}

// Clicking the widget must leave the keyboard focus in the application the
// physician dictates into. Written only when missing, so the steady state is
// one read. Failures are not worth a line: the next pass tries again.
void make_widget_non_activating(platform::VirtualDesktops& desktops, platform::NativeWindow handle) {
  Result<bool> already = desktops.is_non_activating(handle);
  if (!already.ok() || *already) return;
  (void)desktops.make_non_activating(handle);
}

// Brings a visible window to the desktop the user works on, when pinning did
// not already put it there.
Status move_to_users_desktop(platform::VirtualDesktops& desktops, platform::NativeWindow handle) {
  Result<bool> on_current = desktops.is_on_current_desktop(handle);
  if (!on_current) return make_error(on_current.error());
  if (*on_current) return {};
  auto active = desktops.active_window();
  if (!active) return make_error(active.error());
  if (!active->has_value() || **active == handle) return {};
  Result<uint32_t> desktop = desktops.desktop_of(**active);
  if (!desktop) return make_error(desktop.error());
  return desktops.move_to_desktop(handle, *desktop);
}

void pin_one(shell::App& app, std::string_view label, const DesktopsSource& source) {
  shell::Window* window = app.window(label);
  if (window == nullptr) return;

  if (Status flagged = window->set_visible_on_all_workspaces(true); !flagged)
    LOG_DEBUG(kLogTarget, "set_visible_on_all_workspaces", {"label", std::string(label)}, {"err", flagged.error()});

  const std::optional<unsigned long> handle = window->native_handle();
  if (!handle) return;
  Result<platform::VirtualDesktops*> desktops = source();

  if (label == kWidgetLabel && desktops) make_widget_non_activating(**desktops, *handle);

  // A visibility that cannot be read counts as hidden: pinned, never moved.
  Result<bool> visible = window->is_visible();
  const bool shown = visible.ok() && *visible;

  Status pinned = desktops ? (*desktops)->pin_to_all_desktops(*handle) : Status(make_error(desktops.error()));
  if (!pinned) log_window_failure("pin virtual desktop", label, pinned.error());
  if (!shown) return;

  Status moved = desktops ? move_to_users_desktop(**desktops, *handle) : Status(make_error(desktops.error()));
  if (!moved) log_window_failure("move to current desktop", label, moved.error());
}

}  // namespace

void pin_floating_windows(shell::App& app, const DesktopsSource& desktops) {
  for (std::string_view label : {kWidgetLabel, kOverlayLabel}) pin_one(app, label, desktops);
}

}  // namespace tolvek::all_desktops
