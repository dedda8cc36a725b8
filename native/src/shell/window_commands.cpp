/*
 * Serves window and web view commands by turning JSON arguments into calls on a ShellWindow and
 * its results back into JSON. The window module finds a handler by command name in one shared
 * table, resolves the target window, then runs the handler on it; the web view module tests its
 * few names directly and shares the same target lookup and answer helpers. Handlers keep no state
 * of their own: what they need arrives as the window and the arguments. An unknown command gives
 * nullopt, whereas a known one that fails gives an error Result.
 */
#include "shell/window_commands.h"

#include <cmath>
#include <map>

#include "common/args.h"

namespace tolvek::shell {

Json to_json(const PhysicalSize& size) {
  Json j = Json::object();
  j["width"] = size.width;
  j["height"] = size.height;
  return j;
}

Json to_json(const PhysicalPosition& position) {
  Json j = Json::object();
  j["x"] = position.x;
  j["y"] = position.y;
  return j;
}

Json to_json(const MonitorInfo& monitor) {
  Json j = Json::object();
  // A monitor without a name keeps the key, with null as its value, so the object has the same
  // shape either way.
  j["name"] = monitor.name ? Json(*monitor.name) : Json(nullptr);
  j["size"] = to_json(monitor.size);
  j["position"] = to_json(monitor.position);
  j["scaleFactor"] = monitor.scale_factor;
  Json work = Json::object();
  work["position"] = to_json(monitor.work_position);
  work["size"] = to_json(monitor.work_size);
  j["workArea"] = std::move(work);
  return j;
}

namespace {

using Handler = std::function<Result<Json>(ShellWindow&, const Json& args)>;

// For commands that only act: success is answered with JSON null, and a failure passes its message
// on unchanged.
Result<Json> done(const Status& status) {
  if (!status) return make_error(status.error());
  return Json(nullptr);
}

template <typename T>
Result<Json> answer(const Result<T>& value) {
  if (!value) return make_error(value.error());
  // Decided at compile time, so the to_json call is not instantiated for bool, which has no
  // overload here; sizes and positions pick theirs by type.
  if constexpr (std::is_same_v<T, bool>)
    return Json(*value);
  else
    return to_json(*value);
}

Json optional_monitor(const std::optional<MonitorInfo>& monitor) {
  return monitor ? to_json(*monitor) : Json(nullptr);
}

// {"type": "Logical" | "Physical", ...}: the scale that turns it into
// logical pixels.
Result<double> unit_divisor(const Json& value, const ShellWindow& window) {
  const auto type = value.find("type");
  if (type == value.end() || !type->is_string()) return make_error("argument value invalide : type d'unité absent");
  if (*type == "Logical") return 1.0;
  if (*type == "Physical") {
    const double scale = window.scale_factor();
    // A scale of zero or below falls back to 1.0, since callers divide by this result.
    return scale > 0 ? scale : 1.0;
  }
  return make_error("argument value invalide : type d'unité inconnu");
}

// Checks the shape, the unit and the fields in that order and reports the first failure. A
// Physical 800 by 600 on a window of scale 2 becomes a logical 400 by 300.
Result<LogicalSize> logical_size(const Json& value, const ShellWindow& window) {
  if (!value.is_object()) return make_error("argument value invalide : taille attendue");
  auto divisor = unit_divisor(value, window);
  if (!divisor) return make_error(divisor.error());
  const auto fields = arg::Reader::for_shell(value);
  auto width = fields.number("width");
  if (!width) return make_error(width.error());
  auto height = fields.number("height");
  if (!height) return make_error(height.error());
  // Zero is refused along with negative and non-finite values. The test runs on the raw numbers,
  // and the divisor is positive, so dividing cannot change their sign.
  if (!std::isfinite(*width) || !std::isfinite(*height) || *width <= 0 || *height <= 0)
    return make_error("argument value invalide : taille hors limites");
  return LogicalSize{*width / *divisor, *height / *divisor};
}

const Json& value_of(const Json& args) { return arg::Reader::for_shell(args).any("value"); }

// Builds a handler around a pointer to a member function, so each boolean setter needs just a
// table entry. A value that cannot be read as a boolean is answered with an error and the setter
// is not called.
Handler set_bool(Status (ShellWindow::*setter)(bool)) {
  return [setter](ShellWindow& w, const Json& args) -> Result<Json> {
    auto value = arg::Reader::for_shell(args).boolean("value");
    if (!value) return make_error(value.error());
    return done((w.*setter)(*value));
  };
}

Handler set_limit(Status (ShellWindow::*setter)(std::optional<LogicalSize>)) {
  return [setter](ShellWindow& w, const Json& args) -> Result<Json> {
    const Json& value = value_of(args);
    // Null is a valid value here and passes nullopt to the setter instead of a size. It has to be
    // tested first because logical_size refuses anything that is not an object.
    if (value.is_null()) return done((w.*setter)(std::nullopt));
    auto size = logical_size(value, w);
    if (!size) return make_error(size.error());
    return done((w.*setter)(*size));
  };
}

// Captures which field to read, not its value: the traits are fetched from the window on each
// call.
Handler trait(bool WindowTraits::*field) {
  return [field](ShellWindow& w, const Json&) -> Result<Json> { return Json(w.traits().*field); };
}

const std::map<std::string, Handler, std::less<>>& window_handlers() {
  // Built on the first call and shared by later ones. The transparent std::less<> lets a
  // string_view be looked up without first making a std::string. Entries capture at most a member
  // pointer, so one table serves every window.
  static const std::map<std::string, Handler, std::less<>> handlers = {
      {"show", [](ShellWindow& w, const Json&) { return done(w.show()); }},
      {"hide", [](ShellWindow& w, const Json&) { return done(w.hide()); }},
      {"close", [](ShellWindow& w, const Json&) { return done(w.request_close()); }},
      {"minimize", [](ShellWindow& w, const Json&) { return done(w.minimize()); }},
      {"set_focus", [](ShellWindow& w, const Json&) { return done(w.set_focus()); }},
      {"start_dragging", [](ShellWindow& w, const Json&) { return done(w.start_dragging()); }},
      {"set_focusable", set_bool(&ShellWindow::set_focusable)},
      {"set_always_on_top", set_bool(&ShellWindow::set_always_on_top)},
      {"set_visible_on_all_workspaces", set_bool(&ShellWindow::set_visible_on_all_workspaces)},
      {"set_ignore_cursor_events", set_bool(&ShellWindow::set_ignore_cursor_events)},
      {"set_min_size", set_limit(&ShellWindow::set_min_size)},
      {"set_max_size", set_limit(&ShellWindow::set_max_size)},
      {"set_size",
       [](ShellWindow& w, const Json& args) -> Result<Json> {
         // Unlike the size limits, null is not accepted here: logical_size answers it with an
         // error.
         auto size = logical_size(value_of(args), w);
         if (!size) return make_error(size.error());
         return done(w.set_size(*size));
       }},
      {"set_position",
       [](ShellWindow& w, const Json& args) -> Result<Json> {
         const Json& value = value_of(args);
         if (!value.is_object()) return make_error("argument value invalide : position attendue");
         auto divisor = unit_divisor(value, w);
         if (!divisor) return make_error(divisor.error());
         const auto fields = arg::Reader::for_shell(value);
         auto x = fields.number("x");
         if (!x) return make_error(x.error());
         auto y = fields.number("y");
         if (!y) return make_error(y.error());
         // Only non-finite numbers are refused. Negative coordinates and zero pass, unlike for
         // sizes: a Physical x of -300 at scale 2 becomes -150.
         if (!std::isfinite(*x) || !std::isfinite(*y))
           return make_error("argument value invalide : position hors limites");
         return done(w.set_position(*x / *divisor, *y / *divisor));
       }},
      {"inner_size", [](ShellWindow& w, const Json&) { return answer(w.inner_size()); }},
      {"outer_size", [](ShellWindow& w, const Json&) { return answer(w.outer_size()); }},
      {"inner_position", [](ShellWindow& w, const Json&) { return answer(w.inner_position()); }},
      {"outer_position", [](ShellWindow& w, const Json&) { return answer(w.outer_position()); }},
      {"cursor_position", [](ShellWindow& w, const Json&) { return answer(w.cursor_position()); }},
      {"scale_factor", [](ShellWindow& w, const Json&) -> Result<Json> { return Json(w.scale_factor()); }},
      {"current_monitor",
       [](ShellWindow& w, const Json&) -> Result<Json> { return optional_monitor(w.current_monitor()); }},
      {"primary_monitor",
       [](ShellWindow& w, const Json&) -> Result<Json> { return optional_monitor(w.primary_monitor()); }},
      {"available_monitors",
       [](ShellWindow& w, const Json&) -> Result<Json> {
         Json list = Json::array();
         for (const auto& monitor : w.available_monitors()) list.push_back(to_json(monitor));
         return list;
       }},
      {"monitor_from_point",
       [](ShellWindow& w, const Json& args) -> Result<Json> {
         // The point is read from x and y directly in the arguments, with no "value" object and no
         // unit. It is compared unscaled with the monitors' position and size, so it has to be in
         // physical pixels.
         const auto point = arg::Reader::for_shell(args);
         auto x = point.number("x");
         if (!x) return make_error(x.error());
         auto y = point.number("y");
         if (!y) return make_error(y.error());
         for (const auto& m : w.available_monitors()) {
           // The left and top edges belong to a monitor, the right and bottom ones do not: at x 0
           // with width 1920 it holds 0 up to but not including 1920, which falls to a neighbour
           // starting there. Where monitors overlap, the first listed wins.
           if (*x >= m.position.x && *x < m.position.x + m.size.width && *y >= m.position.y &&
               *y < m.position.y + m.size.height)
             return to_json(m);
         }
         // A point outside every monitor is answered with null, not with an error.
         return Json(nullptr);
       }},
      {"is_visible", [](ShellWindow& w, const Json&) { return answer(w.is_visible()); }},
      {"is_focused", [](ShellWindow& w, const Json&) { return answer(w.is_focused()); }},
      {"is_enabled", [](ShellWindow&, const Json&) -> Result<Json> { return Json(true); }},
      {"is_decorated", trait(&WindowTraits::decorated)},
      {"is_resizable", trait(&WindowTraits::resizable)},
      {"is_maximizable", trait(&WindowTraits::maximizable)},
      {"is_minimizable", trait(&WindowTraits::minimizable)},
      {"is_closable", trait(&WindowTraits::closable)},
      {"is_always_on_top", trait(&WindowTraits::always_on_top)},
      {"is_maximized", trait(&WindowTraits::maximized)},
      {"is_minimized", trait(&WindowTraits::minimized)},
      {"is_fullscreen", trait(&WindowTraits::fullscreen)},
      {"title", [](ShellWindow& w, const Json&) -> Result<Json> { return Json(w.title()); }},
      // The system's theme is used; pages follow it through CSS.
      {"theme", [](ShellWindow&, const Json&) -> Result<Json> { return Json(nullptr); }},
  };
  return handlers;
}

Result<ShellWindow*> target(const WindowDirectory& windows, const Json& args, const Caller& caller) {
  auto label = arg::Reader::for_shell(args).optional_string("label");
  if (!label) return make_error(label.error());
  // Without a label the caller's own window is the target. A label that is given but matches no
  // window is an error; it does not fall back to the caller.
  const std::string name = label->value_or(std::string(caller.label));
  ShellWindow* window = windows.find(name);
  if (window == nullptr) return make_error("fenêtre introuvable : " + name);
  return window;
}

Json labels_json(const WindowDirectory& windows) {
  Json list = Json::array();
  for (const auto& label : windows.labels()) list.push_back(label);
  return list;
}

}  // namespace

ModuleHandler make_window_module(WindowDirectory windows) {
  return [windows](std::string_view command, const Json& args, const Caller& caller) -> std::optional<Result<Json>> {
    // Answered before a target is sought, because it concerns no single window; a label in the
    // arguments is not looked at.
    if (command == "get_all_windows") return Result<Json>(labels_json(windows));
    const auto& handlers = window_handlers();
    const auto handler = handlers.find(command);
    // The command is looked up before the window, so an unknown command gives nullopt even when
    // the label is wrong too.
    if (handler == handlers.end()) return std::nullopt;
    auto window = target(windows, args, caller);
    if (!window) return Result<Json>(make_error(window.error()));
    // The first star unwraps the Result, the second the window pointer, which target() never
    // leaves null on success.
    return handler->second(**window, args);
  };
}

ModuleHandler make_webview_module(WindowDirectory windows) {
  // One web view fills each window and bears the window's label.
  return [windows](std::string_view command, const Json& args, const Caller& caller) -> std::optional<Result<Json>> {
    if (command == "get_all_webviews") {
      Json list = Json::array();
      for (const auto& label : windows.labels()) {
        Json entry = Json::object();
        // Both keys carry the same label, since a view is named after its window; the window
        // module lists bare strings instead.
        entry["label"] = label;
        entry["windowLabel"] = label;
        list.push_back(std::move(entry));
      }
      return Result<Json>(std::move(list));
    }
    // Lets through just the names handled below, which is why the last return can toggle the
    // developer tools without testing the command again.
    if (command != "webview_size" && command != "webview_position" && command != "internal_toggle_devtools")
      return std::nullopt;
    auto window = target(windows, args, caller);
    if (!window) return Result<Json>(make_error(window.error()));
    if (command == "webview_size") return answer((*window)->inner_size());
    // The view starts at its window's corner, so the position is constant; the target is still
    // resolved first, and an unknown label fails here as well.
    if (command == "webview_position") return Result<Json>(to_json(PhysicalPosition{0, 0}));
    return done((*window)->toggle_devtools());
  };
}

}  // namespace tolvek::shell
