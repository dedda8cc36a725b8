#pragma once
// Plain HTTP GET for the updater: the feed and the update file. Redirects
// are not followed here; the caller decides whether the next address is
// acceptable and asks again.
//
// A client may be used from one thread at a time; create one per worker.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "common/result.h"

namespace tolvek::platform {

struct HttpHead {
  int status = 0;
  std::optional<uint64_t> content_length;  // absent or unparsable: unknown
  std::string location;                    // the Location header, as sent
};

struct HttpSink {
  // Once the head has arrived. Answering false stops without reading the
  // body (the transfer then ends without error).
  std::function<bool(const HttpHead&)> on_head;
  // Each piece of the body, in order. Answering false aborts the transfer,
  // which then fails.
  std::function<bool(std::span<const uint8_t>)> on_chunk;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // Fails on a network or TLS error, an aborted transfer or a body cut
  // short; any HTTP status is an answer, not an error.
  virtual Result<HttpHead> get(const std::string& url, const HttpSink& sink) = 0;
};

struct HttpClientOptions {
  unsigned timeout_seconds = 30;  // connecting and each wait for data
  std::string user_agent;
};

}  // namespace tolvek::platform
