#include "shell/gtk/gtk_app.h"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/log.h"
#include "shell/builtin_modules.h"
#include "shell/events.h"
#include "shell/loop_probe.h"
#include "shell/window_commands.h"

namespace tolvek::shell {

namespace {

// Upper bound on how long the floating windows wait for the main page to
// paint, counted from the moment its document exists: a loaded machine may
// take longer than that to start the web process at all, and the floating
// pages, loaded meanwhile, would then hold up the main page's first frame.
constexpr guint kDeferredPagesDelayMs = 1500;
// And for a main page that never gets that far.
constexpr guint kDeferredPagesLastDelayMs = 10000;

// How long after the last window's first page has loaded the start-up is
// taken as over: the pages' first calls to the host come within it.
constexpr guint kPagesSettleDelayMs = 2000;

// TOLVEK_MAIN_LOOP_PROBE=1 (make bench): a timer of the main loop, every
// 5 ms, logs each gap between two of its turns above 10 ms: a time when the
// windows could neither paint nor take an event. Each gap says how much of
// it the main thread ran and how much it waited for a processor (the
// kernel's schedstat of the thread), so that a loaded machine's share is
// told from the application's.
constexpr guint kProbePeriodMs = 5;
constexpr gint64 kProbeReportedGapUs = 10'000;

struct LoopProbe {
  gint64 last_turn_us = g_get_monotonic_time();
  // The main thread's schedstat, opened on the main thread; -1 when absent.
  int schedstat_fd = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
  std::optional<ThreadTimes> last_times = read_times();

  std::optional<ThreadTimes> read_times() const {
    if (schedstat_fd < 0) return std::nullopt;
    char line[96];
    const ssize_t got = ::pread(schedstat_fd, line, sizeof line - 1, 0);
    if (got <= 0) return std::nullopt;
    return parse_schedstat(std::string_view(line, static_cast<size_t>(got)));
  }
};

gboolean probe_main_loop(gpointer data) {
  auto* probe = static_cast<LoopProbe*>(data);
  const gint64 now = g_get_monotonic_time();
  const auto times = probe->read_times();
  if (now - probe->last_turn_us > kProbeReportedGapUs) {
    const LoopGap gap = loop_gap(probe->last_turn_us, now, probe->last_times, times);
    const auto ms = [](const std::optional<int64_t>& value) { return value ? std::to_string(*value) : "?"; };
    LOG_INFO(log::kShellTarget, "boucle principale arrêtée", {"ms", std::to_string(gap.ms)},
             {"running_ms", ms(gap.running_ms)}, {"waiting_for_cpu_ms", ms(gap.waiting_for_cpu_ms)});
  }
  probe->last_turn_us = now;
  probe->last_times = times;
  return G_SOURCE_CONTINUE;
}

// What scripts/first-paint.js posts once the main page has painted.
constexpr const char* kFirstPaintHandler = "tolvek-first-paint";

std::optional<std::string> env_value(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// Timers, animations and audio of hidden windows keep their full rate: the
// overlay and the widget work while hidden, and the main window records
// while the user is elsewhere.
void disable_background_throttling(WebKitSettings* settings) {
  static constexpr const char* kThrottling[] = {
      "HiddenPageDOMTimerThrottling",
      "HiddenPageDOMTimerThrottlingAutoIncreases",
      "HiddenPageCSSAnimationSuspension",
      "DOMTimersThrottling",
  };
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    const char* id = webkit_feature_get_identifier(feature);
    for (const char* name : kThrottling)
      if (std::strcmp(id, name) == 0) webkit_settings_set_feature_enabled(settings, feature, FALSE);
  }
  webkit_feature_list_unref(features);
}

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer self) {
  auto* app = static_cast<GtkShellApp*>(self);
  GtkShellWindow* main = app->find_window("main");
  return main ? main->view() : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  auto* app = static_cast<GtkShellApp*>(self);
  const auto& identity = app->context().identity;
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, identity.product_name.c_str());
  webkit_application_info_set_version(info, identity.version_major, identity.version_minor, identity.version_patch);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), app);
  LOG_INFO(log::kShellTarget, "session d'automatisation ouverte");
}

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer self) {
  auto* app = static_cast<GtkShellApp*>(self);
  const char* uri = webkit_web_view_get_uri(view);
  const bool ours = uri && app->origins().is_app_url(uri);
  bool allow = false;
  // Our pages capture the microphone (when native capture is unavailable)
  // and post notifications; nothing else is granted, and nothing to a page
  // of another origin.
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    allow = ours && webkit_user_media_permission_is_for_audio_device(media) &&
            !webkit_user_media_permission_is_for_video_device(media) &&
            !webkit_user_media_permission_is_for_display_device(media);
  } else if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) {
    allow = ours;
  } else if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
    allow = ours;
  }
  if (allow) webkit_permission_request_allow(request);
  else webkit_permission_request_deny(request);
  return TRUE;
}

void set_default_icon(const Image& icon) {
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != size_t(icon.width) * icon.height * 4) return;
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, int(icon.width), int(icon.height),
                                                int(icon.width) * 4);
  gtk_window_set_default_icon(pixbuf);
  g_object_unref(pixbuf);
  g_bytes_unref(bytes);
}

}  // namespace

GtkShellApp::GtkShellApp(ShellOptions options)
    : options_(std::move(options)),
      origins_(options_.context->dev_build, options_.context->dev_url),
      main_thread_(std::this_thread::get_id()),
      queue_([this] { g_idle_add_full(G_PRIORITY_DEFAULT, drain_queue, this, nullptr); }) {
  const auto automation = env_value("TOLVEK_AUTOMATION");
  automation_ = automation && *automation == "1";
}

GtkShellApp::~GtkShellApp() {
  queue_.close();
  // Plugins may have threads that post to the queue: they end while the
  // queue still answers (closed) rather than after it is gone.
  options_.plugins = PluginRegistry();
  windows_.clear();
  if (settings_) g_object_unref(settings_);
  if (web_context_) g_object_unref(web_context_);
}

Status GtkShellApp::create_web_context() {
  const DirectoryEnvironment env{options_.context->identity.identifier, env_value};
  const auto data_dir = resolve_base_directory("AppData", env);
  const auto cache_dir = resolve_base_directory("AppCache", env);
  if (!data_dir || !cache_dir) return make_error("dossier de données introuvable (HOME et XDG_DATA_HOME absents)");
  if (g_mkdir_with_parents(data_dir->c_str(), 0700) != 0 || g_mkdir_with_parents(cache_dir->c_str(), 0700) != 0)
    return make_error("impossible de créer le dossier de données " + *data_dir);

  // One persistent store for the three views: web storage and IndexedDB
  // are common to the windows and survive a restart.
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", data_dir->c_str(),
                                                                   "base-cache-directory", cache_dir->c_str(), nullptr);
  const std::string cookies = *data_dir + "/cookies.sqlite";
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data), cookies.c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  web_context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  // The document-viewer model keeps no resource that no page holds at the
  // moment: a module fetched by its preload and then by its import, a font
  // or the style sheet asked for by the second and third windows, each came
  // again from the scheme and was kept a second time by the web process. This
  // one keeps them (the scheme marks the hashed files as never changing), so
  // that each file comes once and is held once for the three windows.
  webkit_web_context_set_cache_model(web_context_, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);

  register_app_scheme(*this, web_context_);

  if (automation_) {
    webkit_web_context_set_automation_allowed(web_context_, TRUE);
    g_signal_connect(web_context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }

  settings_ = webkit_settings_new();
  g_object_ref_sink(settings_);
  // Software compositing costs about 100 MB per web process on a machine
  // without a GPU, and the pages need no 3D: draw without it.
  webkit_settings_set_hardware_acceleration_policy(settings_, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_javascript(settings_, TRUE);
  webkit_settings_set_media_playback_requires_user_gesture(settings_, FALSE);
  webkit_settings_set_enable_media_stream(settings_, TRUE);
  webkit_settings_set_enable_developer_extras(settings_, options_.context->dev_build);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings_, options_.context->dev_build);
  disable_background_throttling(settings_);
  return {};
}

Result<WebKitWebView*> GtkShellApp::create_view(const config::WindowConfig& definition, WebKitWebView* related) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  attach_bridge(*this, content, definition.label);
  WebKitWebsitePolicies* policies =
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);

  // The second and third views are related to the first: one web process
  // serves the three windows.
  GObject* object =
      related ? G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager", content,
                                      "settings", settings_, "website-policies", policies,
                                      "is-controlled-by-automation", gboolean(automation_), nullptr))
              : G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager",
                                      content, "settings", settings_, "website-policies", policies,
                                      "is-controlled-by-automation", gboolean(automation_), nullptr));
  g_object_unref(policies);
  g_object_unref(content);
  if (object == nullptr) return make_error("impossible de créer la vue web de la fenêtre " + definition.label);
  WebKitWebView* view = WEBKIT_WEB_VIEW(object);
  attach_navigation_policy(*this, view);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_view_load_changed), this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), this);
  return view;
}

std::string GtkShellApp::page_url(const config::WindowConfig& window) const {
  std::string relative = window.url;
  while (!relative.empty() && relative.front() == '/') relative.erase(relative.begin());
  if (options_.context->dev_build) {
    std::string base = options_.context->dev_url;
    if (base.empty() || base.back() != '/') base += '/';
    return base + relative;
  }
  return std::string(kAppOrigin) + "/" + relative;
}

Status GtkShellApp::build() {
  if (auto status = create_web_context(); !status) return status;
  LOG_DEBUG(log::kStartupTarget, "étape du démarrage", {"step", "contexte web"});
  set_default_icon(options_.context->default_window_icon);

  const auto& context = *options_.context;
  router_ = std::make_unique<BridgeRouter>(
      origins_, [&context](std::string_view name, std::string_view label) { return context.is_permitted(name, label); },
      options_.hooks.command, *this, options_.plugins);
  const WindowDirectory directory{[this](std::string_view label) -> ShellWindow* { return find_window(label); },
                                  [this] { return labels(); }};
  router_->add_module("window", make_window_module(directory));
  router_->add_module("webview", make_webview_module(directory));
  router_->add_module("event", make_event_module(*this));
  router_->add_module(
      "app", make_app_module({context.identity.product_name, context.identity.version, context.identity.identifier}));
  router_->add_module("path", make_path_module({context.identity.identifier, env_value}));

  WebKitWebView* first = nullptr;
  for (const auto& definition : context.windows) {
    auto view = create_view(definition, first);
    if (!view) return make_error(view.error());
    if (first == nullptr) first = *view;
    GtkShellWindow::Callbacks callbacks{
        [this](GtkShellWindow& w) { close_requested(w); },
        [this](GtkShellWindow& w, bool focused) { focus_changed(w, focused); },
    };
    windows_.push_back(std::make_unique<GtkShellWindow>(definition, *view, std::move(callbacks)));
    if (windows_.size() == 1) {
      WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(*view);
      g_signal_connect(content, (std::string("script-message-received::") + kFirstPaintHandler).c_str(),
                       G_CALLBACK(on_main_page_painted), this);
      webkit_user_content_manager_register_script_message_handler(content, kFirstPaintHandler);
      windows_.back()->load(page_url(definition));
      LOG_DEBUG(log::kStartupTarget, "étape du démarrage", {"step", "vue principale"});
    }
    windows_.back()->show_if_visible_at_start();
    LOG_DEBUG(log::kShellTarget, "fenêtre créée", {"label", definition.label});
  }
  // The three views share one web process: the floating windows load their
  // pages once the main page has painted its first frame, so that the frame
  // the user waits for is not held up by their scripts, styles and fonts
  // (the main page's load event comes too early for that: its first chunk
  // is loaded, not yet run). A bounded delay covers a main page that never
  // paints.
  if (first != nullptr) g_timeout_add(kDeferredPagesLastDelayMs, load_deferred_pages, this);
  return {};
}

void GtkShellApp::on_main_page_painted(WebKitUserContentManager*, JSCValue*, gpointer self) {
  LOG_DEBUG(log::kStartupTarget, "étape du démarrage", {"step", "page principale peinte"});
  load_deferred_pages(self);
}

// A finished load counts toward the end of the start-up. A committed load
// is a new document in the view (a reload among them): the
// one before it, and whatever it registered, is gone. Its scripts have not
// run yet, so what it registers comes after the clean-up.
void GtkShellApp::on_view_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto* app = static_cast<GtkShellApp*>(self);
  if (event == WEBKIT_LOAD_FINISHED) app->first_load_finished(view);
  if (event != WEBKIT_LOAD_COMMITTED) return;
  app->page_gone(view);
  if (!app->deferred_pages_timed_ && !app->windows_.empty() && app->windows_.front()->view() == view) {
    app->deferred_pages_timed_ = true;
    g_timeout_add(kDeferredPagesDelayMs, load_deferred_pages, app);
  }
}

// Once every window's page has loaded, and a moment later, the program is
// told that the start-up is over (it gives back what start-up used).
void GtkShellApp::first_load_finished(WebKitWebView* view) {
  if (pages_loaded_reported_ || window_of_view(view) == nullptr) return;
  if (std::find(loaded_views_.begin(), loaded_views_.end(), view) != loaded_views_.end()) return;
  loaded_views_.push_back(view);
  if (loaded_views_.size() < windows_.size()) return;
  pages_loaded_reported_ = true;
  g_timeout_add(kPagesSettleDelayMs, report_pages_loaded, this);
}

// The drawing library uploads each frame of a window to the display through
// a pool of X shared memory (32 MB for a frame of the main window's size)
// that it keeps, with every page it ever touched, while any block of it is
// taken. A frame uploaded before the library knows the display has read the
// previous one, or while a smaller upload splits its block, takes another
// block, and the last frame's block is only released at the next upload:
// the frames of the start-up left two or three copies of the main window's
// image resident (5 to 8 MB, shared with the display server). Once the display has
// caught up, a small image made and dropped at once makes the library
// release the queued block and then the pool, free by then; the next frame
// opens a new pool sized to itself.
void GtkShellApp::give_back_image_upload_pool() const {
  for (const auto& window : windows_) {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window->gtk_window()));
    if (gdk_window == nullptr) continue;
    gdk_display_sync(gdk_window_get_display(gdk_window));
    // Large enough to come from the shared pool (the library draws smaller
    // images in ordinary memory).
    constexpr int kSide = 64;
    cairo_surface_t* image = gdk_window_create_similar_image_surface(gdk_window, CAIRO_FORMAT_ARGB32, kSide, kSide, 1);
    cairo_surface_destroy(image);
    return;  // one pool serves every window of the display
  }
}

gboolean GtkShellApp::report_pages_loaded(gpointer self) {
  auto* app = static_cast<GtkShellApp*>(self);
  app->give_back_image_upload_pool();
  if (app->options_.hooks.pages_loaded) app->options_.hooks.pages_loaded(*app);
  return G_SOURCE_REMOVE;
}

void GtkShellApp::on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer self) {
  static_cast<GtkShellApp*>(self)->page_gone(view);
}

void GtkShellApp::page_gone(WebKitWebView* view) {
  if (const GtkShellWindow* window = window_of_view(view)) options_.plugins.page_gone(window->label());
}

gboolean GtkShellApp::load_deferred_pages(gpointer self) {
  auto* app = static_cast<GtkShellApp*>(self);
  if (!app->deferred_pages_loaded_) {
    app->deferred_pages_loaded_ = true;
    for (size_t i = 1; i < app->windows_.size(); ++i)
      app->windows_[i]->load(app->page_url(app->windows_[i]->definition()));
  }
  return G_SOURCE_REMOVE;
}

GtkShellWindow* GtkShellApp::find_window(std::string_view label) const {
  for (const auto& window : windows_)
    if (window->label() == label) return window.get();
  return nullptr;
}

GtkShellWindow* GtkShellApp::window_of_view(WebKitWebView* view) const {
  for (const auto& window : windows_)
    if (window->view() == view) return window.get();
  return nullptr;
}

std::vector<std::string> GtkShellApp::labels() const {
  std::vector<std::string> out;
  for (const auto& window : windows_) out.push_back(window->label());
  return out;
}

Window* GtkShellApp::window(std::string_view label) { return find_window(label); }

void GtkShellApp::exit(int code) {
  exit_code_ = code;
  if (loop_running_) gtk_main_quit();
  else quit_requested_ = true;
}

void GtkShellApp::deliver(const std::string& target, const std::string& script) {
  for (const auto& window : windows_)
    if (target.empty() || window->label() == target) window->evaluate(script);
}

Status GtkShellApp::emit(std::string_view event, const Json& payload) {
  if (!valid_event_name(event)) return make_error("nom d'événement invalide : " + std::string(event));
  return queue_.run_in_order([this, script = delivery_script(event, payload)] { deliver("", script); },
                             is_main_thread());
}

Status GtkShellApp::emit_to(std::string_view label, std::string_view event, const Json& payload) {
  if (!valid_event_name(event)) return make_error("nom d'événement invalide : " + std::string(event));
  if (label.empty()) return make_error("fenêtre cible absente");
  return queue_.run_in_order(
      [this, target = std::string(label), script = delivery_script(event, payload)] { deliver(target, script); },
      is_main_thread());
}

Status GtkShellApp::run_on_main_thread(std::function<void()> task) {
  return queue_.run_or_post(std::move(task), is_main_thread());
}

bool GtkShellApp::is_main_thread() const { return std::this_thread::get_id() == main_thread_; }

gboolean GtkShellApp::drain_queue(gpointer self) {
  const gint64 began = g_get_monotonic_time();
  const size_t ran = static_cast<GtkShellApp*>(self)->queue_.drain();
  const gint64 took_ms = (g_get_monotonic_time() - began) / 1000;
  if (took_ms > 10)
    LOG_DEBUG(log::kShellTarget, "travail posté long sur le fil principal", {"ms", std::to_string(took_ms)},
              {"tasks", std::to_string(ran)});
  return G_SOURCE_REMOVE;
}

void GtkShellApp::close_requested(GtkShellWindow& window) {
  WindowEvent event(WindowEvent::Kind::CloseRequested);
  if (options_.hooks.window_event) options_.hooks.window_event(window, event);
  if (event.close_prevented()) return;
  remove_window(window);
}

void GtkShellApp::remove_window(GtkShellWindow& window) {
  WindowEvent destroyed(WindowEvent::Kind::Destroyed);
  if (options_.hooks.window_event) options_.hooks.window_event(window, destroyed);
  for (auto it = windows_.begin(); it != windows_.end(); ++it) {
    if (it->get() == &window) {
      // Destroyed after the signal that asked for it has returned.
      GtkShellWindow* raw = it->release();
      windows_.erase(it);
      g_idle_add_full(
          G_PRIORITY_DEFAULT,
          [](gpointer w) {
            delete static_cast<GtkShellWindow*>(w);
            return G_SOURCE_REMOVE;
          },
          raw, nullptr);
      return;
    }
  }
}

void GtkShellApp::focus_changed(GtkShellWindow& window, bool focused) {
  WindowEvent event(focused ? WindowEvent::Kind::Focused : WindowEvent::Kind::Blurred);
  if (options_.hooks.window_event) options_.hooks.window_event(window, event);
  (void)emit_to(window.label(), kFocusChangedEvent, Json(focused));
}

gboolean GtkShellApp::run_setup(gpointer self) {
  auto* app = static_cast<GtkShellApp*>(self);
  if (!app->options_.hooks.setup) return G_SOURCE_REMOVE;
  if (auto status = app->options_.hooks.setup(*app); !status) {
    LOG_ERROR(log::kShellTarget, "échec du démarrage", {"err", status.error()});
    std::fprintf(stderr, "Échec du démarrage de l'application : %s\n", status.error().c_str());
    app->exit(1);
  }
  return G_SOURCE_REMOVE;
}

int GtkShellApp::run() {
  if (quit_requested_) {
    queue_.close();
    return exit_code_;
  }
  g_idle_add_full(G_PRIORITY_HIGH, run_setup, this, nullptr);
  if (const auto probe = env_value("TOLVEK_MAIN_LOOP_PROBE"); probe && *probe == "1") {
    static LoopProbe loop_probe;
    g_timeout_add(kProbePeriodMs, probe_main_loop, &loop_probe);
  }
  loop_running_ = true;
  gtk_main();
  loop_running_ = false;
  queue_.close();
  return exit_code_;
}

Result<std::unique_ptr<Shell>> build_shell(ShellOptions options) {
  if (!options.context) return make_error("configuration de l'application absente");
  if (!gtk_init_check(nullptr, nullptr)) return make_error("impossible d'ouvrir l'affichage (DISPLAY)");
  LOG_DEBUG(log::kStartupTarget, "étape du démarrage", {"step", "affichage"});
  auto app = std::make_unique<GtkShellApp>(std::move(options));
  if (auto status = app->build(); !status) return make_error(status.error());
  return std::unique_ptr<Shell>(std::move(app));
}

}  // namespace tolvek::shell
