// Synthetic keys through the XTEST extension, found on the XKB keyboard
// layout of the moment.

#include <unistd.h>

#include <algorithm>
#include <array>
#include <optional>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <xkbcommon/xkbcommon.h>

#include "platform/input_simulation.h"
#include "platform/linux/backends.h"
#include "platform/linux/x11_support.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#undef Status

namespace tolvek::platform {
namespace {

using std::chrono::milliseconds;

// A client translates a key with the keyboard map it fetches when it handles
// the key, which may come well after the key was sent (a busy application
// lags behind the keys). So a borrowed key keeps one meaning for the whole
// text, and keeps it this long after the last key before it is given back.
constexpr milliseconds kRemapSettle{150};
// Between two key events. Toolkits lose characters of a burst of synthetic
// keys that carry modifier changes (Shift, AltGr) with no time between them.
constexpr milliseconds kTypingPause{4};

// Where a character sits on the layout: its key and the modifiers of its
// level (Shift, AltGr…).
struct Placement {
  KeyCode key = 0;
  unsigned modifiers = 0;
};

int modifier_count(unsigned mask) { return __builtin_popcount(mask); }

class XTestInput final : public InputSimulation {
 public:
  explicit XTestInput(Display* display) : display_(display) { x11::watch_errors(display_); }

  ~XTestInput() override {
    release_everything();
    give_back_borrowed();
    XCloseDisplay(display_);
    x11::unwatch_errors(display_);
  }

  Status key_down(Key key) override {
    read_layout();
    auto code = key_of(key);
    if (!code) return make_error(code.error());
    return press(*code);
  }

  Status key_up(Key key) override {
    read_layout();
    auto code = key_of(key);
    if (!code) return make_error(code.error());
    Status released = release(*code);
    give_back_borrowed();
    return released;
  }

  Status type_text(std::string_view utf8) override {
    read_layout();
    // The server applies a locked Caps Lock to every letter key it is sent,
    // so "a" would come out as "A" and Shift+"a" as "a". It is unlocked
    // while the text is typed and locked again after the last key.
    const bool caps_locked = caps_lock_locked();
    if (caps_locked) XkbLockModifiers(display_, XkbUseCoreKbd, LockMask, 0);
    Status typed = type_all(x11::decode_utf8(utf8));
    // Nothing stays down and no key keeps a borrowed meaning, whatever
    // happened above.
    release_everything();
    give_back_borrowed();
    if (caps_locked) XkbLockModifiers(display_, XkbUseCoreKbd, LockMask, LockMask);
    XSync(display_, False);
    if (auto error = x11::take_error(display_); error && typed) return make_error("saisie refusée : " + *error);
    return typed;
  }

  Result<bool> modifiers_held() override {
    XkbStateRec state{};
    if (XkbGetState(display_, XkbUseCoreKbd, &state) != Success) {
      return make_error("état du clavier illisible");
    }
    // Caps Lock and Num Lock stay locked rather than held; the keys pressed
    // are the base modifiers.
    return (state.base_mods & ~static_cast<unsigned>(LockMask | Mod2Mask)) != 0;
  }

  Result<std::optional<KeyTarget>> key_target() override {
    const Window window = x11::focused_window(display_);
    if (window == None) return std::optional<KeyTarget>();
    const std::optional<pid_t> process = x11::window_process(display_, window, x11::has_client_ids(display_));
    if (auto error = x11::take_error(display_)) return make_error("fenêtre au premier plan illisible : " + *error);
    return std::optional<KeyTarget>(KeyTarget{window, process == getpid()});
  }

 private:
  bool caps_lock_locked() {
    XkbStateRec state{};
    if (XkbGetState(display_, XkbUseCoreKbd, &state) != Success) return false;
    return (state.locked_mods & LockMask) != 0;
  }

  Status type_all(const std::u32string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
      const char32_t c = text[i];
      // CR LF is one line break; other control characters have no key.
      if (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') continue;
      const bool line_break = c == U'\n' || c == U'\r';
      if (!line_break && c != U'\t' && (c < 0x20 || (c >= 0x7F && c < 0xA0))) continue;
      Status typed = line_break   ? tap(XKeysymToKeycode(display_, XK_Return), 0)
                     : c == U'\t' ? tap(XKeysymToKeycode(display_, XK_Tab), 0)
                                  : type_character(c);
      if (!typed) return typed;
    }
    return {};
  }

  Status type_character(char32_t c) {
    auto placed = placements_.find(c);
    if (placed != placements_.end()) return tap(placed->second.key, placed->second.modifiers);
    auto spare = borrow_key(keysym_of(c));
    if (!spare) return make_error(spare.error());
    return tap(*spare, 0);
  }

  // Press and release of one key with the modifiers of its level.
  Status tap(KeyCode key, unsigned modifiers) {
    if (key == 0) return make_error("touche introuvable sur la disposition du clavier");
    std::vector<KeyCode> pressed_modifiers;
    for (int bit = 0; bit < 8; ++bit) {
      if (!(modifiers & (1u << bit))) continue;
      const KeyCode modifier = modifier_keys_[bit];
      if (modifier == 0) return make_error("modificateur introuvable sur la disposition du clavier");
      if (Status down = press(modifier); !down) return down;
      pressed_modifiers.push_back(modifier);
    }
    if (Status down = press(key); !down) return down;
    if (Status up = release(key); !up) return up;
    for (auto it = pressed_modifiers.rbegin(); it != pressed_modifiers.rend(); ++it) {
      if (Status up = release(*it); !up) return up;
    }
    return {};
  }

  Status press(KeyCode key) {
    if (!XTestFakeKeyEvent(display_, key, True, CurrentTime)) return make_error("événement clavier refusé");
    held_.push_back(key);
    XFlush(display_);
    std::this_thread::sleep_for(kTypingPause);
    return {};
  }

  Status release(KeyCode key) {
    if (!XTestFakeKeyEvent(display_, key, False, CurrentTime)) return make_error("événement clavier refusé");
    auto found = std::find(held_.begin(), held_.end(), key);
    if (found != held_.end()) held_.erase(found);
    XFlush(display_);
    std::this_thread::sleep_for(kTypingPause);
    return {};
  }

  void release_everything() {
    while (!held_.empty()) {
      const KeyCode key = held_.back();
      held_.pop_back();
      XTestFakeKeyEvent(display_, key, False, CurrentTime);
    }
    XFlush(display_);
  }

  static KeySym keysym_of(char32_t c) {
    return (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF) ? static_cast<KeySym>(c) : 0x01000000 | c;
  }

  // The key of a shortcut, pressed alone: Ctrl, or the key whose any level
  // gives the character in the current group.
  Result<KeyCode> key_of(Key key) {
    if (key.kind == Key::Kind::Control) {
      const KeyCode control = XKeysymToKeycode(display_, XK_Control_L);
      if (control == 0) return make_error("touche Ctrl introuvable sur la disposition du clavier");
      return control;
    }
    if (key.kind == Key::Kind::Delete) {
      const KeyCode del = XKeysymToKeycode(display_, XK_Delete);
      if (del == 0) return make_error("touche Suppr introuvable sur la disposition du clavier");
      return del;
    }
    auto placed = placements_.find(key.character);
    if (placed != placements_.end()) return placed->second.key;
    return borrow_key(keysym_of(key.character));
  }

  // A key without meaning of its own, given the keysym until
  // give_back_borrowed().
  Result<KeyCode> borrow_key(KeySym keysym) {
    auto known = borrowed_.find(keysym);
    if (known != borrowed_.end()) return known->second;
    if (free_keys_.empty() && !borrowed_.empty()) {
      // More characters off the layout than free keys: start again with
      // every key free once the keys sent so far were read.
      give_back_borrowed();
      read_layout();
    }
    if (free_keys_.empty()) return make_error("aucune touche libre pour ce caractère");
    const KeyCode key = free_keys_.back();
    KeySym both[2] = {keysym, keysym};
    XChangeKeyboardMapping(display_, key, 2, both, 1);
    XSync(display_, False);
    if (auto error = x11::take_error(display_)) return make_error("touche libre indisponible : " + *error);
    free_keys_.pop_back();
    borrowed_[keysym] = key;
    return key;
  }

  void give_back_borrowed() {
    if (borrowed_.empty()) return;
    std::this_thread::sleep_for(kRemapSettle);
    KeySym none[2] = {NoSymbol, NoSymbol};
    for (const auto& [keysym, key] : borrowed_) {
      XChangeKeyboardMapping(display_, key, 2, none, 1);
      free_keys_.push_back(key);
    }
    XSync(display_, False);
    (void)x11::take_error(display_);
    borrowed_.clear();
  }

  // Reads where each character is on the current layout and group, the key
  // of each modifier and a key free for borrowing.
  void read_layout() {
    placements_.clear();
    modifier_keys_.fill(0);
    // Lock and Num Lock toggle instead of holding: no level is reached
    // through them.
    unsigned toggling = LockMask;
    XModifierKeymap* modifiers = XGetModifierMapping(display_);
    if (modifiers != nullptr) {
      for (int bit = 0; bit < 8; ++bit) {
        for (int k = 0; k < modifiers->max_keypermod; ++k) {
          const KeyCode key = modifiers->modifiermap[bit * modifiers->max_keypermod + k];
          if (key == 0) continue;
          const KeySym keysym = XkbKeycodeToKeysym(display_, key, 0, 0);
          if (keysym == XK_Num_Lock) toggling |= 1u << bit;
          // Mode_switch changes the group, not the level it shares a
          // modifier with.
          if (keysym == XK_Mode_switch || modifier_keys_[bit] != 0) continue;
          modifier_keys_[bit] = key;
        }
      }
      XFreeModifiermap(modifiers);
    }
    XkbDescPtr keyboard = XkbGetMap(display_, XkbKeyTypesMask | XkbKeySymsMask | XkbModifierMapMask, XkbUseCoreKbd);
    if (keyboard == nullptr) return;
    XkbStateRec state{};
    XkbGetState(display_, XkbUseCoreKbd, &state);
    free_keys_.clear();
    for (int code = keyboard->min_key_code; code <= keyboard->max_key_code; ++code) {
      const int groups = XkbKeyNumGroups(keyboard, code);
      if (is_borrowed(static_cast<KeyCode>(code))) continue;
      if (groups == 0) {
        // Taken from the end: the last keys are the least likely to come
        // from a real keyboard.
        free_keys_.push_back(static_cast<KeyCode>(code));
        continue;
      }
      const int group = state.group < groups ? state.group : state.group % groups;
      XkbKeyTypePtr type = XkbKeyKeyType(keyboard, code, group);
      for (int level = 0; level < type->num_levels; ++level) {
        const KeySym keysym = XkbKeySymEntry(keyboard, code, level, group);
        const uint32_t c = xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(keysym));
        if (c == 0) continue;
        auto level_mods = level_modifiers(type, level, toggling);
        if (!level_mods) continue;
        auto known = placements_.find(c);
        if (known == placements_.end() || modifier_count(*level_mods) < modifier_count(known->second.modifiers)) {
          placements_[c] = {static_cast<KeyCode>(code), *level_mods};
        }
      }
    }
    XkbFreeKeyboard(keyboard, 0, True);
  }

  bool is_borrowed(KeyCode key) const {
    return std::any_of(borrowed_.begin(), borrowed_.end(), [&](const auto& entry) { return entry.second == key; });
  }

  // The modifiers that select `level`, the fewest of them, none of the
  // `toggling` ones. nullopt: no usable way to that level.
  static std::optional<unsigned> level_modifiers(XkbKeyTypePtr type, int level, unsigned toggling) {
    if (level == 0) return 0u;
    std::optional<unsigned> best;
    for (int i = 0; i < type->map_count; ++i) {
      const XkbKTMapEntryRec& entry = type->map[i];
      if (!entry.active || entry.level != level || (entry.mods.mask & toggling)) continue;
      if (!best || modifier_count(entry.mods.mask) < modifier_count(*best)) best = entry.mods.mask;
    }
    return best;
  }

  Display* display_;
  std::map<uint32_t, Placement> placements_;
  std::array<KeyCode, 8> modifier_keys_{};
  std::vector<KeyCode> held_;
  std::vector<KeyCode> free_keys_;
  std::map<KeySym, KeyCode> borrowed_;
};

}  // namespace

Result<std::unique_ptr<InputSimulation>> make_xtest_input(const char* display_name) {
  Display* display = XOpenDisplay(display_name);
  if (display == nullptr) {
    const char* name = display_name != nullptr ? display_name : XDisplayName(nullptr);
    return make_error(fmt::format("saisie clavier indisponible : affichage X « {} » injoignable", name ? name : ""));
  }
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
    XCloseDisplay(display);
    return make_error("saisie clavier indisponible : extension XTEST absente du serveur X");
  }
  int xkb_opcode = 0, xkb_event = 0, xkb_error = 0, xkb_major = XkbMajorVersion, xkb_minor = XkbMinorVersion;
  if (!XkbQueryExtension(display, &xkb_opcode, &xkb_event, &xkb_error, &xkb_major, &xkb_minor)) {
    XCloseDisplay(display);
    return make_error("saisie clavier indisponible : extension XKEYBOARD absente du serveur X");
  }
  return std::unique_ptr<InputSimulation>(new XTestInput(display));
}

}  // namespace tolvek::platform
