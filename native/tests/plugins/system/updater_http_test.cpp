// The updater over the system's HTTP client: a small in-process server for
// the transfer itself, and the local backend's feed.

#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/http_client.h"
#include "platform/linux/backends.h"
#include "plugins/updater.h"
#include "updater_test_support.h"

namespace tolvek::plugins {
namespace {

using shell::Json;

// An HTTP server on 127.0.0.1 with its own thread and main context.
class LocalServer {
 public:
  explicit LocalServer(std::string payload) : payload_(std::move(payload)) {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    thread_ = std::thread([this] { serve(); });
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return port_ != 0 || failed_; });
  }
  ~LocalServer() {
    g_main_loop_quit(loop_);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
    auto* self = static_cast<LocalServer*>(data);
    const std::string route = path;
    if (route == "/file") {
      soup_server_message_set_status(message, 200, nullptr);
      soup_server_message_set_response(message, "application/octet-stream", SOUP_MEMORY_COPY, self->payload_.data(),
                                       self->payload_.size());
    } else if (route == "/chunked") {
      soup_server_message_set_status(message, 200, nullptr);
      soup_message_headers_set_encoding(soup_server_message_get_response_headers(message), SOUP_ENCODING_CHUNKED);
      SoupMessageBody* body = soup_server_message_get_response_body(message);
      for (size_t at = 0; at < self->payload_.size(); at += 1000)
        soup_message_body_append(body, SOUP_MEMORY_COPY, self->payload_.data() + at,
                                 std::min<size_t>(1000, self->payload_.size() - at));
      soup_message_body_complete(body);
    } else if (route == "/moved") {
      soup_server_message_set_redirect(message, 302, "/file");
    } else {
      soup_server_message_set_status(message, 404, nullptr);
    }
  }

  void serve() {
    g_main_context_push_thread_default(context_);
    SoupServer* server = soup_server_new(nullptr, nullptr);
    soup_server_add_handler(server, nullptr, handle, this, nullptr);
    GError* error = nullptr;
    const bool listening = soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error);
    {
      std::lock_guard lock(mutex_);
      if (listening) {
        GSList* uris = soup_server_get_uris(server);
        port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
      } else {
        failed_ = true;
        g_clear_error(&error);
      }
    }
    ready_.notify_all();
    if (listening) g_main_loop_run(loop_);
    soup_server_disconnect(server);
    g_object_unref(server);
    g_main_context_pop_thread_default(context_);
  }

  std::string payload_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable ready_;
  int port_ = 0;
  bool failed_ = false;
};

struct Received {
  platform::HttpHead head;
  std::string body;
  size_t chunks = 0;
};

Result<Received> fetch(const std::string& url) {
  auto client = platform::make_soup_http_client({.timeout_seconds = 10, .user_agent = "tests"});
  Received received;
  platform::HttpSink sink;
  sink.on_head = [&](const platform::HttpHead&) { return true; };
  sink.on_chunk = [&](std::span<const uint8_t> chunk) {
    received.body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    ++received.chunks;
    return true;
  };
  auto head = client->get(url, sink);
  if (!head) return make_error(head.error());
  received.head = *head;
  return received;
}

TEST(SystemHttpClientTest, ReadsBodiesWithAndWithoutALengthAndLeavesRedirectsToTheCaller) {
  std::string payload;
  for (int i = 0; i < 20000; ++i) payload += static_cast<char>('a' + i % 26);
  LocalServer server(payload);

  auto sized = fetch(server.url("/file"));
  ASSERT_TRUE(sized.ok()) << sized.error();
  EXPECT_EQ(sized->head.status, 200);
  EXPECT_EQ(sized->head.content_length, payload.size());
  EXPECT_EQ(sized->body, payload);

  auto chunked = fetch(server.url("/chunked"));
  ASSERT_TRUE(chunked.ok()) << chunked.error();
  EXPECT_EQ(chunked->head.content_length, std::nullopt);
  EXPECT_EQ(chunked->body, payload);

  auto moved = fetch(server.url("/moved"));
  ASSERT_TRUE(moved.ok()) << moved.error();
  EXPECT_EQ(moved->head.status, 302);
  EXPECT_EQ(moved->head.location, server.url("/file"));

  EXPECT_EQ(fetch(server.url("/absent"))->head.status, 404);
  EXPECT_FALSE(fetch("http://127.0.0.1:1/refused").ok());
}

TEST(SystemHttpClientTest, AnUpdateDownloadedOverHttpIsVerifiedAndInstalled) {
  testing_support::SigningKeys keys;
  ASSERT_TRUE(keys.problem.empty()) << keys.problem;
  LocalServer server(keys.payload);
  testing_support::TempDir dir;
  const std::string target = dir.path() + "/velkaro-tolvek";
  testing_support::write_text(target, "ancienne version");

  // The feed comes from one local server, the file from another through a
  // redirect.
  const Json feed = {
      {"version", "0.4.0"},
      {"platforms",
       {{"linux-x86_64", {{"url", server.url("/moved")}, {"signature", testing_support::base64(keys.signature)}}}}}};
  LocalServer feed_server(feed.dump());
  auto files = platform::make_posix_files();
  auto deps = updater_deps(*files, platform::make_soup_http_client);
  deps.install_target = [&]() -> Result<std::string> { return target; };
  deps.spawn = [](std::function<void()> job) { job(); };
  UpdaterSettings settings{{feed_server.url("/file")}, keys.ours.pubkey_setting, "0.3.0"};
  auto updater = std::make_shared<UpdaterService>([&]() -> Result<UpdaterSettings> { return settings; }, *files, deps);

  auto found = updater->check();
  ASSERT_TRUE(found.ok()) << found.error();
  ASSERT_TRUE(found->is_object());
  uint64_t total = 0;
  std::optional<uint64_t> announced;
  UpdateProgress progress;
  progress.started = [&](std::optional<uint64_t> length) { announced = length; };
  progress.chunk = [&](uint64_t length) { total += length; };
  auto installed = updater->download_and_install((*found)["rid"].get<uint64_t>(), progress);
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(announced, keys.payload.size());
  EXPECT_EQ(total, keys.payload.size());
  EXPECT_EQ(testing_support::read_text(target), keys.payload);
}

// The local backend in a process of its own. Its standard output stays open
// (a closed pipe would end it at its next log line) and unread after the
// first line, which names its address.
struct LocalBackend {
  explicit LocalBackend(const std::string& directory) {
    gchar* argv[] = {const_cast<gchar*>("node"), const_cast<gchar*>("--import"), const_cast<gchar*>("tsx"),
                     const_cast<gchar*>("src/main.ts"), nullptr};
    gchar** env = g_get_environ();
    for (const char* name : {"TOLVEK_DEV_BACKEND_PORT", "TOLVEK_DEV_HUB_PORT", "TOLVEK_DEV_WEB_PORT"})
      env = g_environ_setenv(env, name, "0", TRUE);
    const auto flags =
        static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDERR_TO_DEV_NULL);
    const bool spawned = g_spawn_async_with_pipes(directory.c_str(), argv, env, flags, nullptr, nullptr, &pid, nullptr,
                                                  &out, nullptr, nullptr);
    g_strfreev(env);
    if (!spawned) return;
    std::string line;
    char c = 0;
    while (read(out, &c, 1) == 1 && c != '\n') line += c;
    if (const auto at = line.find("http://"); at != std::string::npos) url = line.substr(at);
  }
  ~LocalBackend() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    g_spawn_close_pid(pid);
    close(out);
  }
  LocalBackend(const LocalBackend&) = delete;
  LocalBackend& operator=(const LocalBackend&) = delete;

  GPid pid = 0;
  int out = -1;
  std::string url;
};

TEST(LocalBackendFeedTest, TheCheckReadsTheFeedTheLocalBackendServes) {
  const std::string backend_dir = std::string(TOLVEK_SOURCE_ROOT) + "/tools/dev-backend";
  if (!testing_support::exists(backend_dir + "/node_modules/tsx"))
    GTEST_SKIP() << "npm ci has not run in tools/dev-backend";
  LocalBackend backend(backend_dir);
  ASSERT_FALSE(backend.url.empty()) << "the local backend did not start";
  const std::string base = backend.url;

  UpdaterSettings settings{{base + "/latest.json"}, "", "0.3.0"};
  auto files = platform::make_posix_files();
  auto updater = std::make_shared<UpdaterService>([&]() -> Result<UpdaterSettings> { return settings; }, *files,
                                                  updater_deps(*files, platform::make_soup_http_client));
  // Nothing published yet: no update.
  auto nothing = updater->check();
  ASSERT_TRUE(nothing.ok()) << nothing.error();
  EXPECT_EQ(*nothing, Json(nullptr));

  const Json feed = {{"version", "0.4.0"},
                     {"notes", "Dictée plus rapide"},
                     {"pub_date", "2025-03-01T09:00:00Z"},
                     {"platforms",
                      {{"linux-x86_64",
                        {{"url", "https://releases.velkaro.fr/tolvek/velkaro-tolvek"},
                         {"signature", testing_support::base64("signature")}}}}}};
  SoupSession* session = soup_session_new();
  SoupMessage* publish = soup_message_new("POST", (base + "/__dev/update-feed").c_str());
  const std::string body = feed.dump();
  GBytes* bytes = g_bytes_new(body.data(), body.size());
  soup_message_set_request_body_from_bytes(publish, "application/json", bytes);
  GBytes* answer = soup_session_send_and_read(session, publish, nullptr, nullptr);
  EXPECT_EQ(soup_message_get_status(publish), 204u);
  if (answer) g_bytes_unref(answer);
  g_bytes_unref(bytes);
  g_object_unref(publish);
  g_object_unref(session);

  auto found = updater->check();
  ASSERT_TRUE(found.ok()) << found.error();
  ASSERT_TRUE(found->is_object());
  EXPECT_EQ((*found)["version"], "0.4.0");
  EXPECT_EQ((*found)["body"], "Dictée plus rapide");

  settings.current_version = "0.4.0";
  EXPECT_EQ(updater->check().value(), Json(nullptr));
}

}  // namespace
}  // namespace tolvek::plugins
