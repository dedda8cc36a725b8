#pragma once
// The application on GTK 3 + WebKitGTK: one web context shared by the
// windows, the custom scheme, the bridge, events and the main-thread queue.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "shell/bridge.h"
#include "shell/gtk/gtk_window.h"
#include "shell/main_queue.h"
#include "shell/origin.h"
#include "shell/shell.h"

namespace tolvek::shell {

class GtkShellApp : public App, public Shell {
 public:
  explicit GtkShellApp(ShellOptions options);
  ~GtkShellApp() override;

  // Creates the web context and the windows. Main thread, after gtk_init.
  Status build();

  // App
  Window* window(std::string_view label) override;
  void exit(int code) override;
  Status emit(std::string_view event, const Json& payload) override;
  Status emit_to(std::string_view label, std::string_view event, const Json& payload) override;
  Status run_on_main_thread(std::function<void()> task) override;
  bool is_main_thread() const override;

  // Shell
  App& app() override { return *this; }
  int run() override;

  // Used by the bridge, scheme and policy handlers (gtk_bridge.cpp,
  // gtk_scheme.cpp).
  GtkShellWindow* find_window(std::string_view label) const;
  GtkShellWindow* window_of_view(WebKitWebView* view) const;
  std::vector<std::string> labels() const;
  const config::AppContext& context() const { return *options_.context; }
  const OriginPolicy& origins() const { return origins_; }
  const Hooks& hooks() const { return options_.hooks; }
  const BridgeRouter& router() const { return *router_; }
  std::string page_url(const config::WindowConfig& window) const;
  // Runs what other threads posted before now (their events among them), so
  // that a command's answer never overtakes an event emitted before it.
  void deliver_posted() { queue_.drain(); }

 private:
  Status create_web_context();
  Result<WebKitWebView*> create_view(const config::WindowConfig& definition, WebKitWebView* related);
  void close_requested(GtkShellWindow& window);
  void focus_changed(GtkShellWindow& window, bool focused);
  void remove_window(GtkShellWindow& window);
  void deliver(const std::string& target, const std::string& script);
  static gboolean drain_queue(gpointer self);
  static gboolean run_setup(gpointer self);
  static void on_main_page_painted(WebKitUserContentManager* content, JSCValue* message, gpointer self);
  static void on_view_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self);
  void page_gone(WebKitWebView* view);
  static gboolean load_deferred_pages(gpointer self);
  void first_load_finished(WebKitWebView* view);
  static gboolean report_pages_loaded(gpointer self);
  void give_back_image_upload_pool() const;

  ShellOptions options_;
  OriginPolicy origins_;
  std::thread::id main_thread_;
  MainQueue queue_;
  std::unique_ptr<BridgeRouter> router_;
  WebKitWebContext* web_context_ = nullptr;
  WebKitSettings* settings_ = nullptr;
  std::vector<std::unique_ptr<GtkShellWindow>> windows_;
  bool automation_ = false;
  bool deferred_pages_loaded_ = false;
  bool deferred_pages_timed_ = false;  // the main page's document exists: its bounded wait runs
  std::vector<WebKitWebView*> loaded_views_;  // whose first page has finished loading
  bool pages_loaded_reported_ = false;
  bool loop_running_ = false;
  bool quit_requested_ = false;
  int exit_code_ = 0;
};

// gtk_scheme.cpp: answers tolvek://localhost/<path> from the asset table.
void register_app_scheme(GtkShellApp& app, WebKitWebContext* context);
// gtk_bridge.cpp: the page scripts and the message handler of one view.
void attach_bridge(GtkShellApp& app, WebKitUserContentManager* manager, const std::string& label);
// gtk_bridge.cpp: navigation and new-window requests of one view.
void attach_navigation_policy(GtkShellApp& app, WebKitWebView* view);

}  // namespace tolvek::shell
