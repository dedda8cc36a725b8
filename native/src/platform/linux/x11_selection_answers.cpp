// Answering the clients that read what we serve: the list of targets, the
// time of our ownership, each representation, and MULTIPLE as clipboard
// managers ask.

#include "platform/linux/x11_clipboard_server.h"

namespace tolvek::platform::x11 {

void ClipboardServer::answer(const XSelectionRequestEvent& request) {
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.display = display_;
  reply.requestor = request.requestor;
  reply.selection = request.selection;
  reply.target = request.target;
  reply.time = request.time;
  reply.property = None;
  // Old clients name no property: the target then serves as one.
  const Atom property = request.property != None ? request.property : request.target;
  const bool ours = owns_ && served_ && request.selection == clipboard_ && request.owner == window_ &&
                    (request.time == CurrentTime || request.time >= owned_since_);
  text_sent_to_ = None;
  if (ours) {
    const bool converted = request.target == multiple_
                               ? request.property != None && convert_each(request.requestor, request.property)
                               : convert(request.requestor, request.target, property);
    if (converted) reply.property = property;
  }
  XSendEvent(display_, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
  if (text_sent_to_ == None) {
    XFlush(display_);
    return;
  }
  // The reader has the text only once the server has queued this notice for
  // it: a key sent after the paste would otherwise overtake the text.
  XSync(display_, False);
  delivered_to(text_sent_to_);
}

// Writes one target to a property of the reader's window; false when we do
// not offer it.
bool ClipboardServer::convert(Window requestor, Atom target, Atom property) {
  if (target == targets_) {
    std::vector<long> list = {static_cast<long>(targets_), static_cast<long>(timestamp_),
                              static_cast<long>(save_targets_)};
    for (const ServedItem& item : *served_) list.push_back(static_cast<long>(item.target));
    XChangeProperty(display_, requestor, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
    return true;
  }
  if (target == timestamp_) {
    const long stamp = static_cast<long>(owned_since_);
    XChangeProperty(display_, requestor, property, XA_INTEGER, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&stamp), 1);
    return true;
  }
  for (size_t i = 0; i < served_->size(); ++i) {
    const ServedItem& item = (*served_)[i];
    if (item.target != target) continue;
    if (transfers_.needs_pieces(item.bytes.size())) {
      transfers_.start(requestor, property, served_, i);
    } else {
      change_property(display_, requestor, property, item.type, item.format, item.bytes, 0,
                      item.bytes.size() / unit_size(item.format));
      text_sent_to_ = requestor;
    }
    return true;
  }
  return false;
}

// MULTIPLE: the reader's property lists (target, property) pairs. A target
// we cannot convert is replaced by None in the list, which is how the reader
// learns of it.
bool ClipboardServer::convert_each(Window requestor, Atom list_property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display_, requestor, list_property, 0, 0x1FFFFFFF, False, AnyPropertyType,
                                        &type, &format, &count, &after, &data);
  if (status != Success || data == nullptr || format != 32) {
    if (data != nullptr) XFree(data);
    return false;
  }
  const auto* listed = reinterpret_cast<const long*>(data);
  std::vector<long> pairs(listed, listed + (count - count % 2));
  XFree(data);
  bool refused = false;
  for (size_t i = 0; i < pairs.size(); i += 2) {
    const auto target = static_cast<Atom>(pairs[i]), property = static_cast<Atom>(pairs[i + 1]);
    if (property == None || target == multiple_ || !convert(requestor, target, property)) {
      pairs[i] = None;
      refused = true;
    }
  }
  if (refused) {
    XChangeProperty(display_, requestor, list_property, type, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(pairs.data()), static_cast<int>(pairs.size()));
  }
  return true;
}

// It is the paste's fetch only when the reader is the application that got
// Ctrl+V: the focused window's process.
void ClipboardServer::delivered_to(Window requestor) {
  if (!serving_text_) return;
  if (read_by_focused_application(display_, requestor, client_ids_)) fetch_.fetched();
}

}  // namespace tolvek::platform::x11
