#pragma once
// The command bridge between the pages and the host, without the web view:
// what a page's message says, who may call what, and where each call goes.
//
// A page posts {"key": ..., "name": ..., "args": {...}} or, for a raw byte
// body, {"key": ..., "name": ..., "bytes": [0..255, ...]}. Names
// "plugin:<module>|<command>" are the shell's own commands and pass the
// permission table for the calling window's label; every other name is one
// of the application's commands and goes to the command hook. Messages from
// a frame other than the top-level one, and calls from a page outside our
// origin, are refused before anything else. Main thread: every answer goes
// to the call's reply on the main thread, at once except for an application
// command that the command hook answers later.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "shell/app.h"
#include "shell/hooks.h"
#include "shell/origin.h"

namespace tolvek::shell {

struct BridgeRequest {
  std::string name;
  std::optional<Json> args;    // nullopt: the call carried a byte body
  std::vector<uint8_t> bytes;  // the byte body
};

Result<BridgeRequest> parse_bridge_message(const Json& message);

// What the bridge agrees to parse of a page's message: a message beyond
// either is answered an error, never parsed, so that no page can exhaust
// the main thread's stack or memory.
inline constexpr size_t kMaxBridgeMessageBytes = 16 * 1024 * 1024;
inline constexpr size_t kMaxBridgeDepth = 64;  // nested arrays and objects, the message itself included

// The text a page posted, read as its message object. Every frame of a page
// reaches the view's message handler; only the top-level frame's bridge
// script was given the view's key, and it sends it as "key". A message
// without that key comes from a frame inside the page and is refused.
Result<Json> read_page_message(std::string_view text, std::string_view page_key);

// The answer as the page script reads it: {"ok": true, "value": v} or
// {"ok": false, "error": "text"}.
Json reply_envelope(const Result<Json>& answer);

struct ShellCommandName {
  std::string_view module;
  std::string_view command;
};
// "plugin:window|show" -> {window, show}; nullopt for other names.
std::optional<ShellCommandName> split_shell_command(std::string_view name);

struct Caller {
  std::string_view label;     // the calling window
  std::string_view page_url;  // the page's current address
};

struct PluginCall {
  std::string_view command;
  const Json& args;  // an empty object for a byte body
  const Caller& caller;
  App& app;
};
using PluginHandler = std::function<Result<Json>(const PluginCall&)>;

// One command of a plugin: its name and the handler that reads its
// arguments and runs it. Each plugin hands the registry the table of its
// module's commands.
struct PluginCommand {
  std::string_view name;
  PluginHandler run;
};
using PluginTable = std::vector<PluginCommand>;

// Called with a window's label when the page it showed is gone: a reload,
// a navigation to another document, or its web process ended. What a plugin
// holds for that page (a grab, a channel) has nobody to answer any more.
using PageGoneHook = std::function<void(std::string_view label)>;

// Where plugins put their commands. Filled before the application is built.
class PluginRegistry {
 public:
  // Fails, registering none of them, when a command of the table is
  // registered already or named twice.
  Status add_table(std::string_view module, PluginTable table);
  Status add(std::string_view module, std::string_view command, PluginHandler handler);
  const PluginHandler* find(std::string_view module, std::string_view command) const;

  void on_page_gone(PageGoneHook hook);
  // Main thread, before the window's next page runs any script.
  void page_gone(std::string_view label) const;

 private:
  std::map<std::string, PluginHandler, std::less<>> handlers_;
  std::vector<PageGoneHook> page_gone_hooks_;
};

// A module built into the shell (window, event, app, webview, path).
// nullopt: the module has no such command.
using ModuleHandler =
    std::function<std::optional<Result<Json>>(std::string_view command, const Json& args, const Caller& caller)>;

using PermissionCheck = std::function<bool(std::string_view bridge_name, std::string_view label)>;

class BridgeRouter {
 public:
  BridgeRouter(OriginPolicy origins, PermissionCheck is_permitted, CommandHook command, App& app,
               const PluginRegistry& plugins);

  void add_module(std::string module, ModuleHandler handler);

  void route(const BridgeRequest& request, const Caller& caller, CommandReply reply) const;
  // parse_bridge_message + route.
  void handle_message(const Json& message, const Caller& caller, CommandReply reply) const;

 private:
  Result<Json> route_shell_command(const BridgeRequest& request, const ShellCommandName& name,
                                   const Caller& caller) const;

  OriginPolicy origins_;
  PermissionCheck is_permitted_;
  CommandHook command_;
  App& app_;
  const PluginRegistry& plugins_;
  std::map<std::string, ModuleHandler, std::less<>> modules_;
};

}  // namespace tolvek::shell
