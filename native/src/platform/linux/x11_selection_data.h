#pragma once
// What the clipboard's reading and serving sides share: units as the
// protocol counts them, property writes and reads, and how long an answer
// may take.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

// Every X header the clipboard's files use, before Xlib's Status macro is
// taken away again for ours.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/Xfixes.h>
#undef Status

namespace tolvek::platform::x11 {

using Clock = std::chrono::steady_clock;

// How long one answer of the owner may take (the list of targets, one
// target, one piece of a large transfer).
inline constexpr std::chrono::milliseconds kAnswerTimeout{1000};

inline constexpr std::string_view kClipboardLog = "velkaro_tolvek_lib::clipboard";

// The display's name for messages.
std::string display_label(const char* display_name);

// Bytes per unit as the protocol counts them; Xlib hands 32-bit units to and
// from the client as longs.
size_t unit_size(int format);

// Units as Xlib hands them over, as bytes (32-bit units as 4 bytes each).
std::string from_xlib_units(const unsigned char* data, unsigned long count, int format);

// Writes units [first, first + count) of `bytes` to a property.
void change_property(Display* display, Window window, Atom property, Atom type, int format, const std::string& bytes,
                     size_t first, size_t count, int mode = PropModeReplace);

// A property read whole, deleting it: the owner of a large transfer takes the
// deletion as the signal for the next piece.
struct PropertyValue {
  Atom type = None;
  int format = 8;
  std::string bytes;
};
std::optional<PropertyValue> take_property(Display* display, Window window, Atom property);

}  // namespace tolvek::platform::x11
