#pragma once
// In-process HTTP for unit tests: answers scripted per address, bodies cut
// into chunks of a chosen size, every request recorded.

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/http_client.h"

namespace tolvek::fake {

struct FakeHttpAnswer {
  int status = 200;
  std::string body{};
  bool announce_length = true;  // false: the length is unknown to the client
  std::string location{};
  size_t chunk_size = 4096;
  std::string network_error{};  // not empty: the request fails with this text
};

// Shared by every client the factory makes, so that a test can script and
// inspect what the code under test does on its own clients.
struct FakeHttpServer {
  std::mutex mutex;
  std::map<std::string, FakeHttpAnswer> answers;
  std::vector<std::string> requested;

  void answer(const std::string& url, FakeHttpAnswer reply) {
    std::lock_guard lock(mutex);
    answers[url] = std::move(reply);
  }
  std::vector<std::string> requests() {
    std::lock_guard lock(mutex);
    return requested;
  }
};

class FakeHttpClient final : public platform::HttpClient {
 public:
  explicit FakeHttpClient(std::shared_ptr<FakeHttpServer> server) : server_(std::move(server)) {}

  Result<platform::HttpHead> get(const std::string& url, const platform::HttpSink& sink) override {
    FakeHttpAnswer reply;
    {
      std::lock_guard lock(server_->mutex);
      server_->requested.push_back(url);
      const auto it = server_->answers.find(url);
      if (it == server_->answers.end()) {
        reply.status = 404;
      } else {
        reply = it->second;
      }
    }
    if (!reply.network_error.empty()) return make_error(reply.network_error);
    platform::HttpHead head;
    head.status = reply.status;
    head.location = reply.location;
    if (reply.announce_length) head.content_length = reply.body.size();
    if (sink.on_head && !sink.on_head(head)) return head;
    const auto* bytes = reinterpret_cast<const uint8_t*>(reply.body.data());
    for (size_t at = 0; at < reply.body.size(); at += reply.chunk_size) {
      const size_t length = std::min(reply.chunk_size, reply.body.size() - at);
      if (sink.on_chunk && !sink.on_chunk(std::span<const uint8_t>(bytes + at, length)))
        return make_error("transfert abandonné");
    }
    return head;
  }

 private:
  std::shared_ptr<FakeHttpServer> server_;
};

}  // namespace tolvek::fake
