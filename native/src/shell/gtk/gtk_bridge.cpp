// The bridge on WebKitGTK: page scripts at document start, one script
// message handler with reply per view, and the navigation policy.

#include <gio/gio.h>
#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "common/log.h"
#include "shell/gtk/gtk_app.h"

namespace tolvek::shell {

namespace {

constexpr const char* kHandlerName = "tolvek";

struct BridgeBinding {
  GtkShellApp* app;
  std::string label;
  std::string key;  // given to this view's top-level frame only
};

// 128 random bits as hexadecimal digits; empty when the system has none
// to give, and then no message is accepted.
std::string draw_page_key() {
  unsigned char bytes[16];
  size_t filled = 0;
  while (filled < sizeof bytes) {
    const ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      LOG_ERROR(log::kShellTarget, "clé du pont impossible à tirer", {"err", std::strerror(errno)});
      return {};
    }
    filled += static_cast<size_t>(got);
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string key;
  for (const unsigned char byte : bytes) {
    key.push_back(kDigits[byte >> 4]);
    key.push_back(kDigits[byte & 0xF]);
  }
  return key;
}

void add_script(WebKitUserContentManager* manager, const std::string& source) {
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

std::string dump(const Json& value) { return value.dump(-1, ' ', true, Json::error_handler_t::replace); }

// A call's reply to the page, kept until its answer comes: at once for most
// commands, later from the event loop for one that ran on a worker. Sent
// once; released on the main thread (a reply dropped on a worker, when the
// loop has ended, is released by the loop, or never if it has stopped).
class PendingReply {
 public:
  PendingReply(GtkShellApp& app, WebKitScriptMessageReply* reply, JSCContext* context)
      : app_(app), reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  ~PendingReply() {
    if (app_.is_main_thread()) {
      release(reply_, context_);
      return;
    }
    auto* held = new std::pair<WebKitScriptMessageReply*, JSCContext*>(reply_, context_);
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) {
          auto* pair = static_cast<std::pair<WebKitScriptMessageReply*, JSCContext*>*>(data);
          release(pair->first, pair->second);
          delete pair;
          return G_SOURCE_REMOVE;
        },
        held, nullptr);
  }

  void send(const Result<Json>& answer) {
    if (sent_) return;
    sent_ = true;
    // A command that joins a thread (the end of a capture) answers after
    // that thread's last events: they reach the page first.
    const gint64 began = g_get_monotonic_time();
    app_.deliver_posted();
    delivering_us_ = g_get_monotonic_time() - began;
    // As text: objects crossing to the web process lose their key order.
    JSCValue* value = jsc_value_new_string(context_, dump(reply_envelope(answer)).c_str());
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }

  // How long the answer waited for the posted work it delivered first.
  gint64 delivering_ms() const { return delivering_us_ / 1000; }

 private:
  static void release(WebKitScriptMessageReply* reply, JSCContext* context) {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }

  GtkShellApp& app_;
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  bool sent_ = false;
  gint64 delivering_us_ = 0;
};

void answer_message(const BridgeBinding& binding, JSCValue* message, const std::shared_ptr<PendingReply>& pending) {
  const auto reply = [pending](Result<Json> answer) { pending->send(answer); };
  GtkShellWindow* window = binding.app->find_window(binding.label);
  if (window == nullptr) return reply(make_error("fenêtre fermée"));
  // The page sends its message as JSON text (see scripts/bridge.js).
  if (!jsc_value_is_string(message)) return reply(make_error("message du pont invalide : JSON attendu"));
  char* text = jsc_value_to_string(message);
  auto parsed = read_page_message(text, binding.key);
  g_free(text);
  if (!parsed) return reply(make_error(parsed.error()));
  // The view's address is the top-level frame's: the key above is what
  // tells that frame's messages from those of a frame inside it.
  const char* uri = webkit_web_view_get_uri(window->view());
  const Caller caller{binding.label, uri ? uri : ""};
  const gint64 began = g_get_monotonic_time();
  try {
    binding.app->router().handle_message(*parsed, caller, reply);
    const gint64 took_ms = (g_get_monotonic_time() - began) / 1000;
    if (took_ms > 10) {
      const auto name = parsed->find("name");
      // The time spent delivering what other threads posted before it is
      // not the command's own.
      LOG_DEBUG(log::kShellTarget, "commande longue sur le fil principal", {"ms", std::to_string(took_ms)},
                {"posted_ms", std::to_string(pending->delivering_ms())},
                {"command", name != parsed->end() && name->is_string() ? name->get<std::string>() : "?"});
    }
  } catch (const std::exception& error) {
    // Every call is answered, whatever a handler does.
    LOG_ERROR(log::kShellTarget, "commande en échec interne", {"err", error.what()});
    reply(make_error(std::string("erreur interne : ") + error.what()));
  }
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  const auto* binding = static_cast<const BridgeBinding*>(data);
  answer_message(*binding, message,
                 std::make_shared<PendingReply>(*binding->app, reply, jsc_value_get_context(message)));
  return TRUE;
}

void open_externally(const GtkShellApp& app, const char* uri) {
  if (!app.hooks().open_externally) return;
  if (auto opened = app.hooks().open_externally(uri); !opened) {
    // The address itself may carry a login nonce: only the scheme is logged.
    LOG_WARN(log::kShellTarget, "ouverture dans le navigateur impossible", {"scheme", url_scheme(uri)},
             {"err", opened.error()});
  }
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto* app = static_cast<GtkShellApp*>(data);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const NavigationDecision verdict = decide_navigation(app->origins(), uri ? uri : "");
  if (verdict == NavigationDecision::OpenExternally) open_externally(*app, uri);
  // The application never opens windows of its own from a page.
  if (verdict == NavigationDecision::Allow && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    webkit_policy_decision_use(decision);
  } else {
    if (verdict == NavigationDecision::Block)
      LOG_DEBUG(log::kShellTarget, "navigation refusée", {"scheme", url_scheme(uri ? uri : "")});
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

}  // namespace

void attach_bridge(GtkShellApp& app, WebKitUserContentManager* manager, const std::string& label) {
  Json meta = Json::object();
  meta["label"] = label;
  auto* binding = new BridgeBinding{&app, label, draw_page_key()};
  // Both scripts go to the top-level frame only. The bridge script takes
  // the key and deletes it before any script of the page runs.
  add_script(manager, "Object.defineProperty(window,'__TOLVEK_WINDOW__',{value:Object.freeze(" + dump(meta) +
                          "),configurable:false,writable:false});"
                          "Object.defineProperty(window,'__TOLVEK_BRIDGE_KEY__',{value:" +
                          dump(Json(binding->key)) + ",configurable:true,writable:false});");
  for (const auto& script : config::injected_scripts()) add_script(manager, std::string(script.source));

  g_signal_connect_data(
      manager, (std::string("script-message-with-reply-received::") + kHandlerName).c_str(), G_CALLBACK(on_message),
      binding, [](gpointer data, GClosure*) { delete static_cast<BridgeBinding*>(data); }, GConnectFlags(0));
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandlerName, nullptr);
}

void attach_navigation_policy(GtkShellApp& app, WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &app);
}

}  // namespace tolvek::shell
