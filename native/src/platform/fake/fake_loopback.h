#pragma once
// Scripted loopback sockets for unit tests. A listener hands out the
// connections of its script in order; once the script is used up, accept
// answers "none in time", as a real listener whose waiting time ran out.
// Each connection records what it was asked and what was sent on it.
//
// Not thread-safe, except close() and closed().

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/loopback.h"

namespace tolvek::fake {

struct ConnectionScript {
  std::string request = {};                       // the bytes the receives give, then the end
  std::optional<std::string> receive_error = {};  // the receive fails instead
  std::optional<std::string> send_error = {};     // the send fails
  std::function<void()> on_send = {};             // runs when the answer is sent
};

struct ConnectionRecord {
  std::vector<size_t> receive_sizes;
  std::vector<std::chrono::milliseconds> receive_timeouts;
  std::string sent;
};

class FakeLoopbackConnection : public platform::LoopbackConnection {
 public:
  FakeLoopbackConnection(ConnectionScript script, std::shared_ptr<ConnectionRecord> record)
      : script_(std::move(script)), record_(std::move(record)) {}

  Result<size_t> receive_once(std::span<char> buffer, std::chrono::milliseconds timeout) override {
    record_->receive_sizes.push_back(buffer.size());
    record_->receive_timeouts.push_back(timeout);
    if (script_.receive_error) return make_error(*script_.receive_error);
    const size_t n = std::min(buffer.size(), script_.request.size() - given_);
    std::memcpy(buffer.data(), script_.request.data() + given_, n);
    given_ += n;
    return n;
  }
  Status send_all(std::string_view bytes) override {
    if (script_.on_send) script_.on_send();
    if (script_.send_error) return make_error(*script_.send_error);
    record_->sent.append(bytes);
    return {};
  }

 private:
  ConnectionScript script_;
  std::shared_ptr<ConnectionRecord> record_;
  size_t given_ = 0;
};

class FakeLoopbackListener : public platform::LoopbackListener {
 public:
  explicit FakeLoopbackListener(uint16_t port) : port_(port) {}

  // --- script ---
  std::deque<ConnectionScript> connections;
  std::optional<std::string> accept_error;  // once the connections are used up
  std::optional<std::string> port_error;

  // --- record ---
  std::vector<std::shared_ptr<ConnectionRecord>> served;
  std::vector<std::chrono::milliseconds> accept_timeouts;
  bool closed() const override { return closed_; }

  Result<uint16_t> local_port() const override {
    if (port_error) return make_error(*port_error);
    return port_;
  }
  Result<std::unique_ptr<platform::LoopbackConnection>> accept(std::chrono::milliseconds timeout) override {
    accept_timeouts.push_back(timeout);
    if (closed_) return make_error("listener closed");
    if (connections.empty()) {
      if (accept_error) return make_error(*accept_error);
      return std::unique_ptr<platform::LoopbackConnection>();
    }
    auto record = std::make_shared<ConnectionRecord>();
    served.push_back(record);
    auto connection = std::make_unique<FakeLoopbackConnection>(std::move(connections.front()), record);
    connections.pop_front();
    return std::unique_ptr<platform::LoopbackConnection>(std::move(connection));
  }
  void close() override { closed_ = true; }

 private:
  uint16_t port_;
  std::atomic<bool> closed_{false};
};

// Ports in `taken` refuse to bind; every listener made is kept so that the
// test can script it before the listener thread runs, or inspect it after.
class FakeLoopbackNetwork : public platform::LoopbackNetwork {
 public:
  std::set<uint16_t> taken;
  std::vector<uint16_t> attempts;
  // Applied to each new listener before it is handed out.
  std::function<void(FakeLoopbackListener&)> prepare;
  std::map<uint16_t, std::vector<std::shared_ptr<FakeLoopbackListener>>> made;

  Result<std::unique_ptr<platform::LoopbackListener>> listen(uint16_t port) override {
    attempts.push_back(port);
    if (taken.contains(port)) return make_error("Address already in use");
    auto listener = std::make_shared<FakeLoopbackListener>(port);
    if (prepare) prepare(*listener);
    made[port].push_back(listener);
    return std::unique_ptr<platform::LoopbackListener>(std::make_unique<Shared>(listener));
  }

 private:
  // Hands the listener out while the network keeps a view of it.
  class Shared : public platform::LoopbackListener {
   public:
    explicit Shared(std::shared_ptr<FakeLoopbackListener> inner) : inner_(std::move(inner)) {}
    Result<uint16_t> local_port() const override { return inner_->local_port(); }
    Result<std::unique_ptr<platform::LoopbackConnection>> accept(std::chrono::milliseconds timeout) override {
      return inner_->accept(timeout);
    }
    void close() override { inner_->close(); }
    bool closed() const override { return inner_->closed(); }

   private:
    std::shared_ptr<FakeLoopbackListener> inner_;
  };
};

}  // namespace tolvek::fake
