#include "platform/linux/x11_clipboard_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/linux/x11_support.h"

namespace tolvek::platform::x11 {
namespace {

// Targets that describe the selection instead of holding its data.
constexpr const char* kMetaTargets[] = {"TARGETS", "MULTIPLE",         "TIMESTAMP",       "SAVE_TARGETS",
                                        "DELETE",  "INSERT_SELECTION", "INSERT_PROPERTY", "_GTK_TEXT_BUFFER_CONTENTS"};

bool is_meta_target(const std::string& name) {
  return std::find_if(std::begin(kMetaTargets), std::end(kMetaTargets),
                      [&](const char* meta) { return name == meta; }) != std::end(kMetaTargets);
}

}  // namespace

ClipboardReader::ClipboardReader(Display* display) : display_(display) {
  watch_errors(display_);
  clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
  property_ = XInternAtom(display_, "_TOLVEK_CLIPBOARD_READ", False);
  incr_ = XInternAtom(display_, "INCR", False);
  XSetWindowAttributes attributes{};
  attributes.event_mask = PropertyChangeMask;
  window_ = XCreateWindow(display_, DefaultRootWindow(display_), -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                          CopyFromParent, CWEventMask, &attributes);
}
ClipboardReader::~ClipboardReader() {
  XDestroyWindow(display_, window_);
  XCloseDisplay(display_);
  unwatch_errors(display_);
}

Result<ClipboardContent> ClipboardReader::snapshot() {
  ClipboardContent content;
  if (XGetSelectionOwner(display_, clipboard_) == None) return content;
  auto listed = convert(XInternAtom(display_, "TARGETS", False));
  if (!listed) return make_error(listed.error());
  if (!*listed || (*listed)->format != 32) {
    return make_error("l'application propriétaire du presse-papier ne donne pas la liste de ses formats");
  }
  std::vector<Atom> targets;
  const std::string& list = (*listed)->bytes;
  for (size_t i = 0; i + 4 <= list.size(); i += 4) {
    uint32_t target = 0;
    std::memcpy(&target, list.data() + i, 4);
    if (std::find(targets.begin(), targets.end(), target) == targets.end()) targets.push_back(target);
  }
  for (Atom target : targets) {
    const std::string name = atom_name(display_, target);
    if (name.empty() || is_meta_target(name)) continue;
    auto value = convert(target);
    if (!value) return make_error(value.error());
    // A target the owner lists but will not convert is left out.
    if (!*value) continue;
    content.push_back({name, atom_name(display_, (*value)->type), (*value)->format, std::move((*value)->bytes)});
  }
  return content;
}

// The owner's answer for one target; nullopt when it refuses that target.
Result<std::optional<PropertyValue>> ClipboardReader::convert(Atom target) {
  forget_property_events();
  XConvertSelection(display_, clipboard_, target, property_, window_, CurrentTime);
  XEvent event;
  const bool answered = wait_for_event(
      display_, event,
      [&](const XEvent& e) {
        return e.type == SelectionNotify && e.xselection.requestor == window_ && e.xselection.target == target;
      },
      Clock::now() + kAnswerTimeout);
  if (!answered) return make_error("l'application propriétaire du presse-papier ne répond pas");
  if (event.xselection.property == None) return std::optional<PropertyValue>();
  auto value = take_property(display_, window_, property_);
  if (!value) return std::optional<PropertyValue>();
  if (value->type != incr_) return std::optional<PropertyValue>(std::move(*value));
  // Large data: the owner writes piece after piece, each once we deleted
  // the previous one, and ends with an empty piece. A new value counts
  // only after the notice of our own deletion: the one queued before it
  // is the announcement we just read.
  PropertyValue whole{None, 8, ""};
  bool deleted = false;
  while (true) {
    const bool more = wait_for_event(
        display_, event,
        [&](const XEvent& e) {
          return e.type == PropertyNotify && e.xproperty.window == window_ && e.xproperty.atom == property_;
        },
        Clock::now() + kAnswerTimeout);
    if (!more) return make_error("l'application propriétaire du presse-papier a interrompu l'envoi");
    if (event.xproperty.state == PropertyDelete) {
      deleted = true;
      continue;
    }
    if (!deleted) continue;
    deleted = false;
    auto piece = take_property(display_, window_, property_);
    if (!piece) return make_error("morceau illisible dans l'envoi du presse-papier");
    if (piece->bytes.empty()) break;
    whole.type = piece->type;
    whole.format = piece->format;
    whole.bytes += piece->bytes;
  }
  return std::optional<PropertyValue>(std::move(whole));
}

// Drops the notices about our property left from earlier answers, before
// a new question: none of them is about the coming answer.
void ClipboardReader::forget_property_events() {
  XEvent event;
  while (XCheckWindowEvent(display_, window_, PropertyChangeMask, &event)) {
  }
}

}  // namespace tolvek::platform::x11
