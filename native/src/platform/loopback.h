#pragma once
// TCP listening sockets on the loopback address 127.0.0.1, as the login
// listener needs them: bind a given port, accept with a time-out, one
// receive with a time-out, one send. linux/loopback_tcp.cpp implements it
// over POSIX sockets; fake/fake_loopback.h scripts it for tests.
//
// A listener and its connections belong to one thread, except close(),
// which any thread may call.

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "common/result.h"

namespace tolvek::platform {

// One accepted connection. Closed when destroyed.
class LoopbackConnection {
 public:
  virtual ~LoopbackConnection() = default;
  // One receive of at most buffer.size() bytes. Answers the count (0 when
  // the peer closed without sending); fails when nothing came within
  // `timeout`, when the socket failed, or when the listener was closed.
  virtual Result<size_t> receive_once(std::span<char> buffer, std::chrono::milliseconds timeout) = 0;
  // Sends every byte, or fails.
  virtual Status send_all(std::string_view bytes) = 0;
};

// A listening socket bound to 127.0.0.1. Closed when destroyed.
class LoopbackListener {
 public:
  virtual ~LoopbackListener() = default;
  // The port the socket is bound to, read back from the socket.
  virtual Result<uint16_t> local_port() const = 0;
  // Waits at most `timeout` for the next connection: the connection, nullptr
  // when none came in time, an error when accepting failed or the listener
  // was closed.
  virtual Result<std::unique_ptr<LoopbackConnection>> accept(std::chrono::milliseconds timeout) = 0;
  // Thread-safe and idempotent. Releases the port before it returns; an
  // accept or receive in progress on another thread fails at once.
  virtual void close() = 0;
  // Thread-safe. Whether close() was called.
  virtual bool closed() const = 0;
};

class LoopbackNetwork {
 public:
  virtual ~LoopbackNetwork() = default;
  // Binds 127.0.0.1:`port` and listens; fails with the system's error text.
  virtual Result<std::unique_ptr<LoopbackListener>> listen(uint16_t port) = 0;
};

}  // namespace tolvek::platform
