#pragma once
// Pieces shared by the X11 facilities that keep connections of their own.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <X11/Xlib.h>
#include <sys/types.h>

namespace tolvek::platform::x11 {

// Errors of a watched connection are kept for take_error() instead of going
// to the process-wide handler, whose default ends the process (a client we
// serve may vanish at any moment). Other connections, the toolkit's among
// them, still reach the handler installed before.
void watch_errors(Display* display);
void unwatch_errors(Display* display);
// The first error since the last call, as the server's text; nullopt: none.
// Call after XSync to cover every request sent so far.
std::optional<std::string> take_error(Display* display);

// Waits until an event that `wanted` accepts is queued and removes it from
// the queue; other events stay queued in order. False once `deadline` passed.
bool wait_for_event(Display* display, XEvent& event, const std::function<bool(const XEvent&)>& wanted,
                    std::chrono::steady_clock::time_point deadline);

std::string atom_name(Display* display, Atom atom);

// A property of the window holding one 32-bit value of `type`.
std::optional<unsigned long> cardinal_property(Display* display, Window window, Atom property, Atom type);

// Whether the server tells the process of its clients (X-Resource 1.2).
bool has_client_ids(Display* display);

// The process of the client that created `window`. The server knows it for
// its local clients when it has client ids (X-Resource 1.2, `client_ids`);
// otherwise the window's _NET_WM_PID, which toolkits put on top-level
// windows only, so the ancestors are looked at too.
std::optional<pid_t> window_process(Display* display, Window window, bool client_ids);

// The window that keys go to now: the input focus, else the window manager's
// active window; None when neither names one.
Window focused_window(Display* display);

// Code points of UTF-8 text; an invalid sequence gives U+FFFD.
std::u32string decode_utf8(std::string_view text);

}  // namespace tolvek::platform::x11
