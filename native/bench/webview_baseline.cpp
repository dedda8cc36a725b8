// The floor against which the application's memory and first paint are
// read: one GTK window of the main window's size with one WebKitGTK view on a
// small static page of ours, served through a custom scheme the way the
// application serves its own pages. No bridge, no tray, no second window, no
// persistent website data: what is left is what WebKitGTK itself costs.
//
// With TOLVEK_AUTOMATION=1 it accepts WebKitWebDriver, exactly like the
// application, so that the app benchmark measures both the same way.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

constexpr int kWidth = 987;
constexpr int kHeight = 680;
constexpr const char* kScheme = "tolvek-baseline";
constexpr const char* kPageUrl = "tolvek-baseline://localhost/index.html";

constexpr std::string_view kPage = R"(<!doctype html>
<html lang="fr">
<head>
<meta charset="UTF-8">
<title>Velkaro Tolvek — référence</title>
<style>
  html, body { margin: 0; height: 100%; background: #F1F3F6; color: #1F2937;
               font: 15px/1.5 system-ui, sans-serif; }
  main { max-width: 640px; margin: 96px auto; padding: 32px; background: #fff;
         border-radius: 12px; box-shadow: 0 1px 3px rgba(0,0,0,.12); }
  h1 { margin: 0 0 12px; font-size: 22px; }
</style>
</head>
<body>
<main>
  <h1>Dictée</h1>
  <p>Appuyez sur le micro pour commencer une dictée. Le texte apparaît ici.</p>
</main>
</body>
</html>
)";

// The application's start-up moments in its log's format, for the moments
// both programs have: the benchmark reads them the same way from both.
void startup_step(const char* step) {
  GDateTime* now = g_date_time_new_now_utc();
  gchar* stamp = g_date_time_format(now, "%Y-%m-%dT%H:%M:%S");
  g_print("%s.%06dZ DEBUG tolvek_shell::startup: étape du démarrage step=%s\n", stamp, g_date_time_get_microsecond(now),
          step);
  g_free(stamp);
  g_date_time_unref(now);
}

void on_page_request(WebKitURISchemeRequest* request, gpointer) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  static bool first_request = true;
  if (first_request) {
    first_request = false;
    startup_step("première requête");
  }
  if (path == nullptr || std::strcmp(path, "/index.html") != 0) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "ressource introuvable");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  GInputStream* stream = g_memory_input_stream_new_from_data(kPage.data(), gssize(kPage.size()), nullptr);
  webkit_uri_scheme_request_finish(request, stream, gint64(kPage.size()), "text/html; charset=utf-8");
  g_object_unref(stream);
}

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer view) {
  return WEBKIT_WEB_VIEW(view);
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "webview-baseline");
  webkit_application_info_set_version(info, 1, 0, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), view);
}

}  // namespace

int main(int argc, char** argv) {
  // WebKitWebDriver adds its own arguments; none of them concern this page.
  (void)argc;
  (void)argv;
  if (!gtk_init_check(nullptr, nullptr)) {
    g_printerr("webview_baseline : impossible d'ouvrir l'affichage (DISPLAY)\n");
    return 1;
  }
  startup_step("affichage");
  const char* automation = std::getenv("TOLVEK_AUTOMATION");
  const bool automated = automation != nullptr && std::strcmp(automation, "1") == 0;

  WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_register_uri_scheme(context, kScheme, on_page_request, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), kScheme);

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "is-controlled-by-automation", gboolean(automated), nullptr));
  if (automated) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), view);
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(view, kPageUrl);
  startup_step("vue principale");
  gtk_widget_show_all(window);

  gtk_main();
  g_object_unref(context);
  return 0;
}
