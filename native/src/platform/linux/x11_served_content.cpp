/*
 * Builds the read-only lists the clipboard server answers from, out of a saved content or a plain
 * text. Atoms are resolved here once, so finding a requested target only compares numbers.
 */
#include "platform/linux/x11_served_content.h"

#include "platform/linux/x11_support.h"

namespace tolvek::platform::x11 {
namespace {

std::string latin1_of(const std::string& utf8) {
  std::string out;
  // U+00E9 becomes the byte 0xE9, while U+20AC lies above 0xFF and becomes "?".
  for (char32_t c : decode_utf8(utf8)) out += c < 0x100 ? static_cast<char>(c) : '?';
  return out;
}

Atom atom(Display* display, const char* name) { return XInternAtom(display, name, False); }

}  // namespace

Served served_content(Display* display, const ClipboardContent& content) {
  auto items = std::make_shared<std::vector<ServedItem>>();
  for (const ClipboardItem& item : content) {
    items->push_back({atom(display, item.target.c_str()), atom(display, item.type.c_str()), item.format, item.bytes});
  }
  return items;
}

Served served_text(Display* display, const std::string& utf8) {
  auto items = std::make_shared<std::vector<ServedItem>>();
  const Atom utf8_string = atom(display, "UTF8_STRING"), plain_utf8 = atom(display, "text/plain;charset=utf-8");
  items->push_back({utf8_string, utf8_string, 8, utf8});
  items->push_back({plain_utf8, plain_utf8, 8, utf8});
  // TEXT leaves the encoding to the owner, so the type has to name the one chosen.
  items->push_back({atom(display, "TEXT"), utf8_string, 8, utf8});
  items->push_back({XA_STRING, XA_STRING, 8, latin1_of(utf8)});
  return items;
}

}  // namespace tolvek::platform::x11
