/*
 * Takes a page's posted text to one answered call. read_page_message vets the text and returns it
 * as a JSON object; handle_message turns that into a BridgeRequest, and route picks a built-in
 * module, a plugin handler or the command hook by the name. handle_message does not look at the
 * page key, so a page's text has to go through read_page_message first. Refusals reach the page
 * through the same reply as answers do. The router holds references to the App and the
 * PluginRegistry, so both must outlive it.
 */
#include "shell/bridge.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/log.h"

namespace tolvek::shell {

Result<BridgeRequest> parse_bridge_message(const Json& message) {
  if (!message.is_object()) return make_error("message du pont invalide : objet attendu");
  const auto name = message.find("name");
  if (name == message.end() || !name->is_string())
    return make_error("message du pont invalide : nom de commande absent");
  BridgeRequest request;
  request.name = name->get<std::string>();

  // A byte body wins: when "bytes" is present, even as an empty array, "args" is not looked at and
  // request.args stays nullopt. route relies on that to tell such a call from one with empty
  // arguments.
  if (const auto bytes = message.find("bytes"); bytes != message.end()) {
    if (!bytes->is_array()) return make_error("message du pont invalide : corps d'octets mal formé");
    request.bytes.reserve(bytes->size());
    for (const auto& b : *bytes) {
      // The type is tested first because get on a string or an object would throw. 0 and 255 pass,
      // 256 and 1.0 do not; an unsigned number above the int64 range converts to a negative one
      // and falls to the same test.
      if (!b.is_number_integer() || b.get<int64_t>() < 0 || b.get<int64_t>() > 255)
        return make_error("message du pont invalide : corps d'octets mal formé");
      request.bytes.push_back(static_cast<uint8_t>(b.get<int64_t>()));
    }
    return request;
  }

  const auto args = message.find("args");
  // Missing and null arguments both become an empty object, so handlers can look members up
  // without a null case.
  if (args == message.end() || args->is_null()) {
    request.args = Json::object();
  } else if (args->is_object()) {
    request.args = *args;
  } else {
    return make_error("message du pont invalide : les arguments doivent être un objet");
  }
  return request;
}

namespace {

// Whether arrays and objects nest deeper than the cap, outside strings.
// Runs before the parser, whose work (and that of copying and freeing what
// it builds) grows with the nesting.
bool nests_too_deep(std::string_view text) {
  // Only the count matters here: 64 opening brackets in a row pass and the 65th returns true.
  // Whether "[" is closed by "]" or by "}" is left to the parser.
  size_t depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      // The character after a backslash is skipped, so an escaped quote does not end the string.
      // Otherwise the brackets in the rest of that string would be counted as nesting.
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxBridgeDepth) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // The depth > 0 test keeps a stray closing bracket from wrapping the unsigned counter; the
      // parser rejects such text later.
      --depth;
    }
  }
  return false;
}

// Differences are gathered over the whole length instead of stopping at the first, so the time
// taken does not tell how many leading characters matched. An empty expected key matches nothing,
// so a view without a key refuses each message.
bool same_key(std::string_view given, std::string_view expected) {
  if (given.size() != expected.size() || expected.empty()) return false;
  unsigned char differ = 0;
  for (size_t i = 0; i < expected.size(); ++i) differ |= static_cast<unsigned char>(given[i] ^ expected[i]);
  return differ == 0;
}

}  // namespace

// The order matters: size and nesting are cheap scans that bound the parser's work, and the key
// can only be compared once the text is parsed.
Result<Json> read_page_message(std::string_view text, std::string_view page_key) {
  if (text.size() > kMaxBridgeMessageBytes) return make_error("message du pont trop volumineux");
  if (nests_too_deep(text)) return make_error("message du pont trop imbriqué");
  // The parser keeps the last of a key given twice in one object; such a
  // call, which no page's JSON.stringify writes, is refused whole.
  std::vector<std::set<std::string>> open_objects;
  std::optional<std::string> repeated;
  // One set of names per object still open, pushed at its start and popped at its end.
  // {"a":{"a":1}} passes because the two names sit in different sets; {"a":1,"a":2} fails its
  // second insert. Only the first repeat is kept for the error text, and returning true leaves the
  // parsed value untouched.
  const Json::parser_callback_t note_keys = [&](int, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::object_start) open_objects.emplace_back();
    if (event == Json::parse_event_t::object_end && !open_objects.empty()) open_objects.pop_back();
    if (event == Json::parse_event_t::key && !open_objects.empty() && !repeated &&
        !open_objects.back().insert(parsed.get<std::string>()).second) {
      repeated = parsed.get<std::string>();
    }
    return true;
  };
  Json message = Json::parse(text, note_keys, /*allow_exceptions=*/false);
  // Malformed text is reported before a repeated key, since parsing may have stopped after one was
  // noted.
  if (message.is_discarded()) return make_error("message du pont invalide : JSON attendu");
  if (repeated) return make_error("message du pont invalide : duplicate field `" + *repeated + "`");
  // The key must be known to be a string before get_ref, which throws on another type. The
  // returned message still carries "key"; parse_bridge_message ignores it.
  const auto key = message.is_object() ? message.find("key") : message.end();
  if (!message.is_object() || key == message.end() || !key->is_string() ||
      !same_key(key->get_ref<const std::string&>(), page_key)) {
    LOG_WARN(log::kShellTarget, "appel du pont refusé : pas le cadre principal de la page");
    return make_error("Appel refusé : ce cadre n'est pas la page de l'application");
  }
  return message;
}

Json reply_envelope(const Result<Json>& answer) {
  Json reply = Json::object();
  reply["ok"] = answer.ok();
  if (answer.ok()) reply["value"] = answer.value();
  else reply["error"] = answer.error();
  return reply;
}

// Both parts are views into the name given, so they are good only while that string lives. The cut
// is at the first bar: "plugin:a|b|c" gives module "a" and command "b|c".
std::optional<ShellCommandName> split_shell_command(std::string_view name) {
  constexpr std::string_view prefix = "plugin:";
  if (name.substr(0, prefix.size()) != prefix) return std::nullopt;
  name.remove_prefix(prefix.size());
  const size_t bar = name.find('|');
  if (bar == std::string_view::npos) return std::nullopt;
  ShellCommandName split{name.substr(0, bar), name.substr(bar + 1)};
  if (split.module.empty() || split.command.empty()) return std::nullopt;
  return split;
}

Status PluginRegistry::add_table(std::string_view module, PluginTable table) {
  // The table is collected aside and merged at the end, so a clash on its third command leaves
  // handlers_ as it was. Each key is tested against both maps, to catch a command registered
  // earlier and one named twice in this table.
  std::map<std::string, PluginHandler, std::less<>> added;
  for (PluginCommand& command : table) {
    std::string key = std::string(module) + "|" + std::string(command.name);
    if (handlers_.count(key) || added.count(key)) return make_error("commande de module déjà enregistrée : " + key);
    added.emplace(std::move(key), std::move(command.run));
  }
  handlers_.merge(added);
  return {};
}

Status PluginRegistry::add(std::string_view module, std::string_view command, PluginHandler handler) {
  return add_table(module, {{command, std::move(handler)}});
}

// Builds the key in the same "module|command" form as add_table. The pointer stays valid while
// more commands are added, because map nodes do not move.
const PluginHandler* PluginRegistry::find(std::string_view module, std::string_view command) const {
  const auto it = handlers_.find(std::string(module) + "|" + std::string(command));
  return it == handlers_.end() ? nullptr : &it->second;
}

void PluginRegistry::on_page_gone(PageGoneHook hook) { page_gone_hooks_.push_back(std::move(hook)); }

// Hooks run in the order they were added. A hook must not add another from here: growing the
// vector would invalidate this loop.
void PluginRegistry::page_gone(std::string_view label) const {
  for (const PageGoneHook& hook : page_gone_hooks_) hook(label);
}

BridgeRouter::BridgeRouter(OriginPolicy origins, PermissionCheck is_permitted, CommandHook command, App& app,
                           const PluginRegistry& plugins)
    : origins_(std::move(origins)),
      is_permitted_(std::move(is_permitted)),
      command_(std::move(command)),
      app_(app),
      plugins_(plugins) {}

// A second module of the same name replaces the first, whereas PluginRegistry refuses a duplicate.
void BridgeRouter::add_module(std::string module, ModuleHandler handler) {
  modules_[std::move(module)] = std::move(handler);
}

void BridgeRouter::handle_message(const Json& message, const Caller& caller, CommandReply reply) const {
  auto request = parse_bridge_message(message);
  if (!request) return reply(make_error(request.error()));
  route(*request, caller, std::move(reply));
}

void BridgeRouter::route(const BridgeRequest& request, const Caller& caller, CommandReply reply) const {
  if (!origins_.is_app_url(caller.page_url)) {
    LOG_WARN(log::kShellTarget, "appel du pont refusé : origine étrangère", {"window", std::string(caller.label)});
    return reply(make_error("Appel refusé : cette page n'est pas celle de l'application"));
  }

  // The prefix alone decides, so a malformed name such as "plugin:window" is refused here and
  // never falls through to the command hook.
  if (request.name.rfind("plugin:", 0) == 0) {
    const auto name = split_shell_command(request.name);
    if (!name) return reply(make_error("Commande " + request.name + " refusée : nom mal formé"));
    return reply(route_shell_command(request, *name, caller));
  }

  // Null for a byte body. The pointer leads into the request, which is a local of handle_message,
  // so a hook that answers later must not hold on to it.
  const Json* args = request.args ? &*request.args : nullptr;
  // Kept for the not-found answer: the hook takes the reply only when it
  // knows the command.
  auto shared = std::make_shared<CommandReply>(std::move(reply));
  // The shared pointer keeps the reply alive for an answer that comes after route has returned,
  // and leaves it usable below when the hook says no. An unset hook counts as not knowing the
  // command.
  const bool known = command_ && command_(CommandRequest{request.name, args, caller.label}, app_,
                                          [shared](Result<Json> answer) { (*shared)(std::move(answer)); });
  if (!known) (*shared)(make_error("Command " + request.name + " not found"));
}

Result<Json> BridgeRouter::route_shell_command(const BridgeRequest& request, const ShellCommandName& name,
                                               const Caller& caller) const {
  // The check is given the full bridge name, prefix included, and comes before any lookup, so a
  // refused window does not learn whether the command exists. Without a check set, every shell
  // command is refused.
  if (!is_permitted_ || !is_permitted_(request.name, caller.label)) {
    LOG_DEBUG(log::kShellTarget, "commande du shell refusée", {"command", request.name},
              {"window", std::string(caller.label)});
    return make_error("Commande " + request.name + " refusée pour la fenêtre " + std::string(caller.label));
  }
  static const Json kNoArgs = Json::object();
  const Json& args = request.args ? *request.args : kNoArgs;

  // A built-in module owns its name: when it lacks the command the call ends here, and a plugin
  // registered under the same module name is not asked. The outer optional says whether the
  // command is known, the inner Result whether it succeeded.
  if (const auto module = modules_.find(name.module); module != modules_.end()) {
    auto answer = module->second(name.command, args, caller);
    if (answer) return std::move(*answer);
    return make_error("Commande " + request.name + " non prise en charge par ce shell");
  }
  if (const PluginHandler* handler = plugins_.find(name.module, name.command))
    return (*handler)(PluginCall{name.command, args, caller, app_});
  return make_error("Commande " + request.name + " indisponible : le module " + std::string(name.module) +
                    " n'est pas chargé");
}

}  // namespace tolvek::shell
