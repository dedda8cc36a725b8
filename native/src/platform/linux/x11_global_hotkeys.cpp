// System-wide key combinations as passive key grabs on the root window, on a
// connection of our own read by a thread of its own. Every request to the
// server goes through that thread, so the connection is never shared.

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <xkbcommon/xkbcommon.h>

#include "common/log.h"
#include "common/thread_name.h"
#include "platform/global_hotkeys.h"
#include "platform/linux/backends.h"
#include "platform/linux/x11_support.h"

#include <X11/XF86keysym.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#undef Status

namespace tolvek::platform {
namespace {

// Records of the shell's plugins go under the shell's own target.
constexpr std::string_view kTarget = log::kShellTarget;

KeySym named_keysym(NamedKey key) {
  if (key >= NamedKey::F1 && key <= NamedKey::F24)
    return XK_F1 + (static_cast<int>(key) - static_cast<int>(NamedKey::F1));
  if (key >= NamedKey::Numpad0 && key <= NamedKey::Numpad9)
    return XK_KP_0 + (static_cast<int>(key) - static_cast<int>(NamedKey::Numpad0));
  switch (key) {
    case NamedKey::Space: return XK_space;
    case NamedKey::Enter: return XK_Return;
    case NamedKey::Tab: return XK_Tab;
    case NamedKey::Backspace: return XK_BackSpace;
    case NamedKey::Delete: return XK_Delete;
    case NamedKey::Insert: return XK_Insert;
    case NamedKey::Escape: return XK_Escape;
    case NamedKey::Home: return XK_Home;
    case NamedKey::End: return XK_End;
    case NamedKey::PageUp: return XK_Prior;
    case NamedKey::PageDown: return XK_Next;
    case NamedKey::Up: return XK_Up;
    case NamedKey::Down: return XK_Down;
    case NamedKey::Left: return XK_Left;
    case NamedKey::Right: return XK_Right;
    case NamedKey::NumpadAdd: return XK_KP_Add;
    case NamedKey::NumpadSubtract: return XK_KP_Subtract;
    case NamedKey::NumpadMultiply: return XK_KP_Multiply;
    case NamedKey::NumpadDivide: return XK_KP_Divide;
    case NamedKey::NumpadDecimal: return XK_KP_Decimal;
    case NamedKey::NumpadEnter: return XK_KP_Enter;
    case NamedKey::NumpadEqual: return XK_KP_Equal;
    case NamedKey::CapsLock: return XK_Caps_Lock;
    case NamedKey::NumLock: return XK_Num_Lock;
    case NamedKey::ScrollLock: return XK_Scroll_Lock;
    case NamedKey::Pause: return XK_Pause;
    case NamedKey::PrintScreen: return XK_Print;
    case NamedKey::ContextMenu: return XK_Menu;
    case NamedKey::VolumeUp: return XF86XK_AudioRaiseVolume;
    case NamedKey::VolumeDown: return XF86XK_AudioLowerVolume;
    case NamedKey::VolumeMute: return XF86XK_AudioMute;
    case NamedKey::MediaPlayPause: return XF86XK_AudioPlay;
    case NamedKey::MediaStop: return XF86XK_AudioStop;
    case NamedKey::MediaNext: return XF86XK_AudioNext;
    case NamedKey::MediaPrevious: return XF86XK_AudioPrev;
    default: return NoSymbol;
  }
}

KeySym keysym_of(const HotkeyKey& key) {
  if (key.named != NamedKey::Character) return named_keysym(key.named);
  // The legacy keysym where one exists: layouts name "€" EuroSign, not U+20AC.
  const KeySym keysym = xkb_utf32_to_keysym(key.character);
  if (keysym == NoSymbol) return NoSymbol;
  KeySym lower = keysym, upper = keysym;
  XConvertCase(keysym, &lower, &upper);
  return lower;
}

// The modifier bits of the current mapping that a key with `keysym` sets.
unsigned modifier_mask_of(XModifierKeymap* map, Display* display, KeySym keysym) {
  if (map == nullptr) return 0;
  unsigned mask = 0;
  for (int bit = 0; bit < 8; ++bit)
    for (int k = 0; k < map->max_keypermod; ++k) {
      const KeyCode code = map->modifiermap[bit * map->max_keypermod + k];
      if (code != 0 && XkbKeycodeToKeysym(display, code, 0, 0) == keysym) mask |= 1u << bit;
    }
  return mask;
}

struct ModifierLayout {
  unsigned alt = Mod1Mask;
  unsigned super = Mod4Mask;
  // Each state of Caps Lock, Num Lock and Scroll Lock, as the masks to add
  // to a grab so that it holds in that state.
  std::vector<unsigned> lock_variants{0};
  unsigned locks = 0;

  bool operator==(const ModifierLayout&) const = default;
};

ModifierLayout read_modifiers(Display* display) {
  ModifierLayout layout;
  XModifierKeymap* map = XGetModifierMapping(display);
  if (const unsigned alt = modifier_mask_of(map, display, XK_Alt_L); alt != 0) layout.alt = alt;
  if (const unsigned super = modifier_mask_of(map, display, XK_Super_L); super != 0) layout.super = super;
  std::vector<unsigned> locks = {LockMask};
  for (KeySym keysym : {XK_Num_Lock, XK_Scroll_Lock}) {
    const unsigned mask = modifier_mask_of(map, display, keysym);
    if (mask != 0 && mask != LockMask) locks.push_back(mask);
  }
  if (map != nullptr) XFreeModifiermap(map);
  for (unsigned lock : locks) {
    const size_t known = layout.lock_variants.size();
    for (size_t i = 0; i < known; ++i) layout.lock_variants.push_back(layout.lock_variants[i] | lock);
    layout.locks |= lock;
  }
  return layout;
}

class X11GlobalHotkeys final : public GlobalHotkeys {
 public:
  X11GlobalHotkeys(Display* display, int wake_fd, HotkeyListener listener)
      : display_(display), root_(DefaultRootWindow(display)), wake_fd_(wake_fd), listener_(std::move(listener)) {
    x11::watch_errors(display_);
    Bool detectable = False;
    XkbSetDetectableAutoRepeat(display_, True, &detectable);
    if (!detectable)
      LOG_WARN(kTarget, "répétition automatique non détectable : une touche maintenue peut se répéter");
    modifiers_ = read_modifiers(display_);
    thread_ = std::thread([this] { run(); });
  }

  ~X11GlobalHotkeys() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake();
    thread_.join();
    for (const auto& [id, grab] : grabs_) ungrab_variants(grab);
    XSync(display_, False);
    x11::unwatch_errors(display_);
    XCloseDisplay(display_);
    close(wake_fd_);
  }

  Status grab(HotkeyId id, const Hotkey& hotkey) override {
    return on_thread<Status>([this, id, hotkey] { return grab_now(id, hotkey); });
  }

  void release(HotkeyId id) override {
    on_thread<bool>([this, id] {
      release_now(id);
      return true;
    });
  }

 private:
  struct Grab {
    Hotkey hotkey;
    KeyCode keycode = 0;  // 0: the key is not on the current layout
    unsigned modifiers = 0;
  };

  struct Held {
    HotkeyId id;
    KeyCode keycode;
  };

  // Runs `work` on the connection's thread and waits for its answer.
  template <typename T>
  T on_thread(std::function<T()> work) {
    if (std::this_thread::get_id() == thread_.get_id()) return work();
    auto task = std::make_shared<std::packaged_task<T()>>(std::move(work));
    auto answer = task->get_future();
    {
      std::lock_guard lock(mutex_);
      requests_.push_back([task] { (*task)(); });
    }
    wake();
    return answer.get();
  }

  void wake() {
    const uint64_t one = 1;
    (void)!write(wake_fd_, &one, sizeof one);
  }

  unsigned x_modifiers(uint8_t modifiers) const {
    unsigned mask = 0;
    if (modifiers & modifier::kShift) mask |= ShiftMask;
    if (modifiers & modifier::kControl) mask |= ControlMask;
    if (modifiers & modifier::kAlt) mask |= modifiers_.alt;
    if (modifiers & modifier::kSuper) mask |= modifiers_.super;
    return mask;
  }

  void ungrab_variants(const Grab& grab) {
    if (grab.keycode == 0) return;
    for (unsigned variant : modifiers_.lock_variants)
      XUngrabKey(display_, grab.keycode, grab.modifiers | variant, root_);
  }

  // Places the grab on the current layout; on failure nothing is held.
  Status place(Grab& grab) {
    const KeySym keysym = keysym_of(grab.hotkey.key);
    if (keysym == NoSymbol) return make_error("touche inconnue");
    grab.keycode = XKeysymToKeycode(display_, keysym);
    if (grab.keycode == 0) return make_error("touche absente de la disposition actuelle du clavier");
    grab.modifiers = x_modifiers(grab.hotkey.modifiers);
    for (const auto& [other_id, other] : grabs_)
      if (&other != &grab && other.keycode == grab.keycode && other.modifiers == grab.modifiers) {
        grab.keycode = 0;
        return make_error("même touche qu'un autre raccourci de l'application sur cette disposition");
      }
    XSync(display_, False);
    (void)x11::take_error(display_);
    for (unsigned variant : modifiers_.lock_variants)
      XGrabKey(display_, grab.keycode, grab.modifiers | variant, root_, False, GrabModeAsync, GrabModeAsync);
    XSync(display_, False);
    const auto refused = x11::take_error(display_);
    if (!refused) return {};
    // Ungrabbing touches only our own grabs: the other client keeps its own.
    ungrab_variants(grab);
    XSync(display_, False);
    (void)x11::take_error(display_);
    grab.keycode = 0;
    if (refused->rfind("BadAccess", 0) == 0) return make_error("combinaison déjà utilisée par une autre application");
    return make_error("combinaison refusée par le serveur d'affichage (" + *refused + ")");
  }

  Status grab_now(HotkeyId id, const Hotkey& hotkey) {
    release_now(id);
    Grab& grab = grabs_[id];
    grab.hotkey = hotkey;
    if (Status placed = place(grab); !placed) {
      grabs_.erase(id);
      return placed;
    }
    return {};
  }

  void release_now(HotkeyId id) {
    const auto found = grabs_.find(id);
    if (found == grabs_.end()) return;
    ungrab_variants(found->second);
    XSync(display_, False);
    (void)x11::take_error(display_);
    grabs_.erase(found);
    std::erase_if(held_, [id](const Held& held) { return held.id == id; });
  }

  // The layout or the modifier keys changed: the same combinations now sit
  // on other keys.
  void follow_mapping(XMappingEvent& event) {
    XRefreshKeyboardMapping(&event);
    if (event.request != MappingKeyboard && event.request != MappingModifier) return;
    // The server also announces a mapping each time keys come from another
    // keyboard (a second keyboard, or the keys we type ourselves through
    // XTEST), most often with the same layout. Grabs that still sit where
    // they are stay in place: taking them off and on again would let a
    // combination typed meanwhile through to the focused window.
    if (!layout_moved_grabs()) return;
    for (auto& [id, grab] : grabs_) ungrab_variants(grab);
    XSync(display_, False);
    (void)x11::take_error(display_);
    for (auto& [id, grab] : grabs_) grab.keycode = 0;
    modifiers_ = read_modifiers(display_);
    // A combination held meanwhile stays held: its key keeps its keycode
    // whatever the layout says now, and its release is still ours to report.
    for (auto& [id, grab] : grabs_) {
      if (Status placed = place(grab); !placed)
        LOG_WARN(kTarget, "raccourci global inactif après changement de clavier", {"err", placed.error()});
    }
  }

  bool layout_moved_grabs() const {
    if (read_modifiers(display_) != modifiers_) return true;
    for (const auto& [id, grab] : grabs_) {
      const KeySym keysym = keysym_of(grab.hotkey.key);
      const KeyCode now = keysym == NoSymbol ? 0 : XKeysymToKeycode(display_, keysym);
      if (now != grab.keycode || x_modifiers(grab.hotkey.modifiers) != grab.modifiers) return true;
    }
    return false;
  }

  void handle(XEvent& event) {
    if (event.type == MappingNotify) {
      follow_mapping(event.xmapping);
      return;
    }
    if (event.type != KeyPress && event.type != KeyRelease) return;
    const XKeyEvent& key = event.xkey;
    const auto held = std::find_if(held_.begin(), held_.end(), [&key](const Held& entry) { return entry.keycode == key.keycode; });
    if (event.type == KeyRelease) {
      // Matched by key alone: the modifiers may be let go first.
      if (held != held_.end()) {
        const HotkeyId id = held->id;
        held_.erase(held);
        listener_(id, HotkeyState::Released);
      }
      return;
    }
    if (held != held_.end()) return;  // still held
    const unsigned state = key.state & (ShiftMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask |
                                        Mod5Mask) & ~modifiers_.locks;
    for (const auto& [id, grab] : grabs_) {
      if (grab.keycode == key.keycode && grab.modifiers == state) {
        held_.push_back(Held{id, grab.keycode});
        listener_(id, HotkeyState::Pressed);
        return;
      }
    }
  }

  void run() {
    set_current_thread_name("tolvek-global-shortcuts");
    pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    while (true) {
      std::deque<std::function<void()>> requests;
      bool stopping = false;
      {
        std::lock_guard lock(mutex_);
        requests.swap(requests_);
        stopping = stopping_;
      }
      for (auto& request : requests) request();
      if (stopping) return;
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        handle(event);
      }
      poll(fds, 2, -1);
      if (fds[1].revents & POLLIN) {
        uint64_t count = 0;
        (void)!read(wake_fd_, &count, sizeof count);
      }
    }
  }

  Display* display_;
  Window root_;
  int wake_fd_;
  HotkeyListener listener_;
  std::thread thread_;

  std::mutex mutex_;
  std::deque<std::function<void()>> requests_;
  bool stopping_ = false;

  // The connection's thread only.
  ModifierLayout modifiers_;
  std::map<HotkeyId, Grab> grabs_;
  // Every combination down now: another one pressed while push-to-talk is
  // held must not make the first one's release go unheard.
  std::vector<Held> held_;
};

}  // namespace

Result<std::unique_ptr<GlobalHotkeys>> make_x11_global_hotkeys(HotkeyListener listener,
                                                               const std::string& display_name) {
  Display* display = XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str());
  if (display == nullptr) return make_error("raccourcis globaux indisponibles : aucun serveur d'affichage X");
  // A restarted application must not inherit the connection, or the grabs
  // would outlive it.
  fcntl(ConnectionNumber(display), F_SETFD, FD_CLOEXEC);
  const int wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd < 0) {
    XCloseDisplay(display);
    return make_error("raccourcis globaux indisponibles : eventfd impossible");
  }
  return std::unique_ptr<GlobalHotkeys>(std::make_unique<X11GlobalHotkeys>(display, wake_fd, std::move(listener)));
}

}  // namespace tolvek::platform
