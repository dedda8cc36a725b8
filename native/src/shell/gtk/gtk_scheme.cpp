// tolvek://localhost/<path>: the embedded web files, with the content
// security policy as a real response header on HTML pages.

#include <libsoup/soup.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/log.h"
#include "shell/gtk/gtk_app.h"
#include "shell/stored_pages.h"

namespace tolvek::shell {

namespace {

void fail(WebKitURISchemeRequest* request, const std::string& text) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, text.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// The stored files are read-only pages of the executable: once a file is
// decompressed into its answer, the pages it was read from (and those the
// kernel mapped around them) would stay in the host's memory for the life of
// the process. Dropping them loses nothing: a later read of the same bytes
// brings them back from the file. Only whole pages inside the stored run are
// given back, never a byte of the data around it.
void give_back_stored_pages(std::string_view stored) {
  static const long page_size = sysconf(_SC_PAGESIZE);
  if (page_size <= 0) return;
  const auto pages = whole_pages_in(stored, static_cast<std::size_t>(page_size));
  if (!pages) return;
  if (madvise(reinterpret_cast<void*>(pages->start), pages->length, MADV_DONTNEED) != 0)
    LOG_DEBUG(log::kShellTarget, "pages des fichiers web non rendues", {"err", std::strerror(errno)});
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* app = static_cast<GtkShellApp*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const auto origin = parse_origin(uri ? uri : "");
  if (!origin || origin->host != kAppHost || origin->port != -1) {
    fail(request, "hôte inconnu");
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  static bool first_request = true;
  if (first_request) {
    first_request = false;
    LOG_DEBUG(log::kStartupTarget, "étape du démarrage", {"step", "première requête"}, {"path", path ? path : ""});
  }
  auto served = app->context().serve(path && *path ? path : "/");
  if (!served) {
    LOG_DEBUG(log::kShellTarget, "ressource introuvable", {"path", path ? path : ""}, {"err", served.error()});
    fail(request, served.error());
    return;
  }

  LOG_DEBUG(log::kShellTarget, "ressource servie", {"path", served->path});
  give_back_stored_pages(app->context().stored_assets());
  auto* body = new std::string(std::move(served->body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                             [](gpointer b) { delete static_cast<std::string*>(b); }, body);
  const auto length = static_cast<gint64>(g_bytes_get_size(bytes));
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);

  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, served->content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", served->content_type.c_str());
  soup_message_headers_append(headers, "Cache-Control", served->cache_control.c_str());
  if (served->content_security_policy)
    soup_message_headers_append(headers, "Content-Security-Policy", served->content_security_policy->c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

}  // namespace

void register_app_scheme(GtkShellApp& app, WebKitWebContext* context) {
  const std::string scheme(kAppScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_request, &app, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace tolvek::shell
