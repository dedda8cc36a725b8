#pragma once
// What the program hands the shell: the set-up hook (once, when the loop
// has started), the window-event hook (every event of every window), the
// command hook (the application's own commands), the pages-loaded hook
// (once, a moment after every window's first page has loaded: the start-up
// is over) and the open-externally hook (an address of another origin a
// page navigated to, for the desktop's application of its scheme). All are
// called on the main thread.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "shell/app.h"

namespace tolvek::shell {

class WindowEvent {
 public:
  enum class Kind { CloseRequested, Focused, Blurred, Destroyed };

  explicit WindowEvent(Kind kind) : kind_(kind) {}
  Kind kind() const { return kind_; }

  // Only meaningful for CloseRequested: the window stays open.
  void prevent_close() { close_prevented_ = true; }
  bool close_prevented() const { return close_prevented_; }

 private:
  Kind kind_;
  bool close_prevented_ = false;
};

struct CommandRequest {
  std::string_view name;
  const Json* args;  // nullptr: the call carried a raw byte body
  std::string_view window_label;
};

using SetupHook = std::function<Status(App&)>;
using WindowEventHook = std::function<void(Window&, WindowEvent&)>;
// Takes a call's answer, once, on the main thread.
using CommandReply = std::function<void(Result<Json>)>;
// false: no such command (the bridge answers "Command {name} not found") and
// the reply is never called. Otherwise the hook calls the reply with the
// answer, at once or later from the event loop (a command that may wait
// runs off the main thread).
using CommandHook = std::function<bool(const CommandRequest&, App&, CommandReply)>;

using PagesLoadedHook = std::function<void(App&)>;
// Fails with the reason when no application took the address.
using OpenExternallyHook = std::function<Status(const std::string& url)>;

struct Hooks {
  SetupHook setup;
  WindowEventHook window_event;
  CommandHook command;
  PagesLoadedHook pages_loaded;  // may be empty
  OpenExternallyHook open_externally;  // may be empty: nothing is opened
};

}  // namespace tolvek::shell
