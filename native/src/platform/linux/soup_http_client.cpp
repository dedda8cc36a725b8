// HTTP GET over libsoup 3, blocking, on the calling thread. TLS certificates
// are checked against the system's trust store by glib-networking.

#include <libsoup/soup.h>

#include <vector>

#include "platform/http_client.h"
#include "platform/linux/backends.h"

namespace tolvek::platform {

namespace {

// Performs one GET at a time per call, passing the response head and then the body to the caller's
// sink. All calls on a client share one session. get() sends the request, fills the head and asks
// on_head whether to go on; read_body() then pushes chunks until the end of the stream and checks
// the total against the announced length. An HTTP error status is not a failure here: it comes
// back in the head.
constexpr size_t kReadSize = 64 * 1024;

// Takes ownership of the error and frees it; the caller's pointer must not be used afterwards.
std::string take_error(GError* error, std::string_view fallback) {
  std::string text = error != nullptr && error->message != nullptr ? error->message : std::string(fallback);
  g_clear_error(&error);
  return text;
}

class SoupHttpClient final : public HttpClient {
 public:
  explicit SoupHttpClient(const HttpClientOptions& options) {
    session_ = soup_session_new();
    // Limits each wait on the socket, not the duration of the whole transfer.
    soup_session_set_timeout(session_, options.timeout_seconds);
    soup_session_set_idle_timeout(session_, options.timeout_seconds);
    if (!options.user_agent.empty()) soup_session_set_user_agent(session_, options.user_agent.c_str());
    // Chunk lengths and the announced length must describe the same bytes:
    // no transparent decompression.
    soup_session_remove_feature_by_type(session_, SOUP_TYPE_CONTENT_DECODER);
  }
  ~SoupHttpClient() override { g_object_unref(session_); }
  SoupHttpClient(const SoupHttpClient&) = delete;
  SoupHttpClient& operator=(const SoupHttpClient&) = delete;

  Result<HttpHead> get(const std::string& url, const HttpSink& sink) override {
    GError* error = nullptr;
    GUri* uri = g_uri_parse(url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), &error);
    if (uri == nullptr) return make_error("adresse invalide : " + take_error(error, "illisible"));
    SoupMessage* message = soup_message_new_from_uri(SOUP_METHOD_GET, uri);
    g_uri_unref(uri);
    if (message == nullptr) return make_error("adresse invalide");
    // A redirect is returned as it stands, with its status and Location, so the caller decides
    // whether to follow it.
    soup_message_set_flags(message, SOUP_MESSAGE_NO_REDIRECT);

    GInputStream* body = soup_session_send(session_, message, nullptr, &error);
    if (body == nullptr) {
      g_object_unref(message);
      return make_error("connexion impossible : " + take_error(error, "erreur inconnue"));
    }
    HttpHead head;
    head.status = static_cast<int>(soup_message_get_status(message));
    SoupMessageHeaders* headers = soup_message_get_response_headers(message);
    // Without this check a chunked response would report a length of 0, and read_body() would
    // reject any body it received.
    if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH)
      head.content_length = static_cast<uint64_t>(soup_message_headers_get_content_length(headers));
    if (const char* location = soup_message_headers_get_one(headers, "Location")) head.location = location;

    // When on_head declines, the body is not read and the head alone is the successful result.
    Result<HttpHead> outcome = head;
    if (!sink.on_head || sink.on_head(head)) outcome = read_body(body, head, sink);
    g_input_stream_close(body, nullptr, nullptr);
    g_object_unref(body);
    g_object_unref(message);
    return outcome;
  }

 private:
  // The one buffer is reused, so a chunk is valid only during its on_chunk call. Chunks already
  // delivered are not taken back when a later read fails.
  static Result<HttpHead> read_body(GInputStream* body, const HttpHead& head, const HttpSink& sink) {
    std::vector<uint8_t> buffer(kReadSize);
    uint64_t received = 0;
    for (;;) {
      GError* error = nullptr;
      const gssize got = g_input_stream_read(body, buffer.data(), buffer.size(), nullptr, &error);
      if (got < 0) return make_error("transfert interrompu : " + take_error(error, "erreur inconnue"));
      if (got == 0) break;
      received += static_cast<uint64_t>(got);
      if (sink.on_chunk && !sink.on_chunk(std::span<const uint8_t>(buffer.data(), static_cast<size_t>(got))))
        return make_error("transfert abandonné");
    }
    // With 200000 bytes announced, a stream that ends after 131072 is an error. With no announced
    // length, the end of the stream is accepted as it comes.
    if (head.content_length && received != *head.content_length)
      return make_error("transfert interrompu : " + std::to_string(received) + " octets reçus sur " +
                        std::to_string(*head.content_length));
    return head;
  }

  SoupSession* session_ = nullptr;
};

}  // namespace

std::unique_ptr<HttpClient> make_soup_http_client(const HttpClientOptions& options) {
  return std::make_unique<SoupHttpClient>(options);
}

}  // namespace tolvek::platform
