/*
 * Converts between packed bytes and the arrays Xlib works with, where a 32-bit unit sits in a long
 * and a 16-bit one in a short. change_property() widens the units on the way out, and
 * from_xlib_units() narrows them for take_property() on the way in. Units keep the host's byte
 * order both ways.
 */
#include "platform/linux/x11_selection_data.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace tolvek::platform::x11 {

// For a null name, XDisplayName gives the one XOpenDisplay would use, from DISPLAY.
std::string display_label(const char* display_name) {
  const char* name = display_name != nullptr ? display_name : XDisplayName(nullptr);
  return name != nullptr ? name : "";
}

// An unknown format counts as single bytes, so callers can divide by the result.
size_t unit_size(int format) { return format == 32 ? 4 : format == 16 ? 2 : 1; }

std::string from_xlib_units(const unsigned char* data, unsigned long count, int format) {
  std::string bytes;
  if (format == 32) {
    const auto* longs = reinterpret_cast<const long*>(data);
    bytes.resize(count * 4);
    for (unsigned long i = 0; i < count; ++i) {
      // A long has 8 bytes on 64-bit Linux; the cut makes three units 12 bytes, not 24.
      const auto unit = static_cast<uint32_t>(longs[i]);
      std::memcpy(bytes.data() + i * 4, &unit, 4);
    }
  } else if (format == 16) {
    const auto* shorts = reinterpret_cast<const short*>(data);
    bytes.resize(count * 2);
    for (unsigned long i = 0; i < count; ++i) {
      const auto unit = static_cast<uint16_t>(shorts[i]);
      std::memcpy(bytes.data() + i * 2, &unit, 2);
    }
  } else {
    bytes.assign(reinterpret_cast<const char*>(data), count);
  }
  return bytes;
}

// The caller keeps first + count within the units of `bytes`. A count of 0 writes an empty
// property, which is how a large transfer is closed.
void change_property(Display* display, Window window, Atom property, Atom type, int format, const std::string& bytes,
                     size_t first, size_t count, int mode) {
  if (format == 32 || format == 16) {
    std::vector<long> longs;
    std::vector<short> shorts;
    const unsigned char* data = nullptr;
    if (format == 32) {
      longs.resize(count);
      for (size_t i = 0; i < count; ++i) {
        uint32_t unit = 0;
        // `first` counts units, not bytes: with first = 2 and i = 1 the copy starts at byte 12.
        std::memcpy(&unit, bytes.data() + (first + i) * 4, 4);
        longs[i] = static_cast<long>(unit);
      }
      data = reinterpret_cast<const unsigned char*>(longs.data());
    } else {
      shorts.resize(count);
      for (size_t i = 0; i < count; ++i) {
        uint16_t unit = 0;
        std::memcpy(&unit, bytes.data() + (first + i) * 2, 2);
        shorts[i] = static_cast<short>(unit);
      }
      data = reinterpret_cast<const unsigned char*>(shorts.data());
    }
    XChangeProperty(display, window, property, type, format, mode, data, static_cast<int>(count));
    return;
  }
  XChangeProperty(display, window, property, type, 8, mode,
                  reinterpret_cast<const unsigned char*>(bytes.data() + first), static_cast<int>(count));
}

std::optional<PropertyValue> take_property(Display* display, Window window, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The length is in 32-bit units, so it reaches just under 2 GiB; the server deletes the property
  // only when nothing is left unread.
  const int status = XGetWindowProperty(display, window, property, 0, 0x1FFFFFFF, True, AnyPropertyType, &type, &format,
                                        &count, &after, &data);
  if (status != Success) return std::nullopt;
  // A missing property is no failure here: it gives type None, no bytes, and format 0 turned into
  // 8.
  PropertyValue value{type, format == 0 ? 8 : format, ""};
  if (data != nullptr) {
    value.bytes = from_xlib_units(data, count, value.format);
    XFree(data);
  }
  return value;
}

}  // namespace tolvek::platform::x11
