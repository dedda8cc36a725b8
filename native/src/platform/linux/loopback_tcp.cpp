// POSIX TCP sockets on 127.0.0.1. Every wait is a poll() that also watches
// an eventfd, so that close() from another thread ends a pending accept or
// receive at once instead of leaving the thread blocked in the kernel.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/linux/backends.h"
#include "platform/loopback.h"

namespace tolvek::platform {
namespace {

using std::chrono::milliseconds;

std::string system_error(int code) { return std::strerror(code); }

// A peer that never reads must not hold the listener in send().
constexpr timeval kSendTimeout{5, 0};

// The eventfd that close() signals; it stays readable once signalled. Shared
// by the listener and its connections so that its number stays valid while
// any of them may poll it.
class Wake {
 public:
  Wake() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~Wake() {
    if (fd_ >= 0) ::close(fd_);
  }
  Wake(const Wake&) = delete;
  Wake& operator=(const Wake&) = delete;
  int fd() const { return fd_; }
  void signal() const {
    const uint64_t one = 1;
    (void)!::write(fd_, &one, sizeof one);
  }

 private:
  int fd_;
};

enum class Ready { Socket, Woken, TimedOut, Failed };

Ready wait_readable(int fd, const Wake& wake, milliseconds timeout, int& error) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {wake.fd(), POLLIN, 0}};
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
    const int n = ::poll(fds, 2, static_cast<int>(std::max<milliseconds::rep>(left.count(), 0)));
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return Ready::Failed;
    }
    if (n == 0) return Ready::TimedOut;
    if (fds[1].revents != 0) return Ready::Woken;
    return Ready::Socket;
  }
}

class TcpConnection final : public LoopbackConnection {
 public:
  TcpConnection(int fd, std::shared_ptr<const Wake> wake) : fd_(fd), wake_(std::move(wake)) {
    (void)::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &kSendTimeout, sizeof kSendTimeout);
  }
  ~TcpConnection() override { ::close(fd_); }

  Result<size_t> receive_once(std::span<char> buffer, milliseconds timeout) override {
    int error = 0;
    switch (wait_readable(fd_, *wake_, timeout, error)) {
      case Ready::Woken:
        return make_error("listener closed");
      case Ready::TimedOut:
        return make_error("nothing received in time");
      case Ready::Failed:
        return make_error(system_error(error));
      case Ready::Socket:
        break;
    }
    for (;;) {
      const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
      if (n >= 0) return static_cast<size_t>(n);
      if (errno != EINTR) return make_error(system_error(errno));
    }
  }

  Status send_all(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n < 0) {
        if (errno == EINTR) continue;
        return make_error(system_error(errno));
      }
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return {};
  }

 private:
  int fd_;
  std::shared_ptr<const Wake> wake_;
};

class TcpListener final : public LoopbackListener {
 public:
  TcpListener(int fd, std::shared_ptr<const Wake> wake) : fd_(fd), wake_(std::move(wake)) {}
  ~TcpListener() override { close(); }

  Result<uint16_t> local_port() const override {
    std::lock_guard lock(mutex_);
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (fd_ < 0) return make_error(system_error(EBADF));
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return make_error(system_error(errno));
    return ntohs(address.sin_port);
  }

  Result<std::unique_ptr<LoopbackConnection>> accept(milliseconds timeout) override {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      int fd;
      {
        std::lock_guard lock(mutex_);
        if (fd_ < 0) return make_error("listener closed");
        fd = fd_;
      }
      // If close() runs meanwhile, the number may already name another file;
      // the wake descriptor is signalled too, and the check below sees it.
      int error = 0;
      const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
      switch (wait_readable(fd, *wake_, std::max(left, milliseconds(0)), error)) {
        case Ready::Woken:
          return make_error("listener closed");
        case Ready::TimedOut:
          return std::unique_ptr<LoopbackConnection>();
        case Ready::Failed:
          return make_error(system_error(error));
        case Ready::Socket:
          break;
      }
      std::lock_guard lock(mutex_);
      if (fd_ < 0) return make_error("listener closed");
      const int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection >= 0) return std::unique_ptr<LoopbackConnection>(std::make_unique<TcpConnection>(connection, wake_));
      // The peer may have given up between poll and accept.
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED || errno == EINTR) continue;
      return make_error(system_error(errno));
    }
  }

  void close() override {
    std::lock_guard lock(mutex_);
    if (fd_ < 0) return;
    // A thread blocked in poll() keeps the socket alive past close(); the
    // shutdown takes it out of the listening state at once, so the port can
    // be bound again before that thread has woken up.
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    fd_ = -1;
    wake_->signal();
  }

  bool closed() const override {
    std::lock_guard lock(mutex_);
    return fd_ < 0;
  }

 private:
  mutable std::mutex mutex_;
  int fd_;
  std::shared_ptr<const Wake> wake_;
};

class TcpLoopbackNetwork final : public LoopbackNetwork {
 public:
  Result<std::unique_ptr<LoopbackListener>> listen(uint16_t port) override {
    auto wake = std::make_shared<const Wake>();
    if (wake->fd() < 0) return make_error(system_error(errno));
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return make_error(system_error(errno));
    // Connections this program closed linger in TIME_WAIT on the port; they
    // must not keep a later listener from binding it. Linux still refuses a
    // second listening socket on the same address.
    const int on = 1;
    (void)::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0) {
      const int error = errno;
      ::close(fd);
      return make_error(system_error(error));
    }
    return std::unique_ptr<LoopbackListener>(std::make_unique<TcpListener>(fd, std::move(wake)));
  }
};

}  // namespace

std::unique_ptr<LoopbackNetwork> make_tcp_loopback_network() { return std::make_unique<TcpLoopbackNetwork>(); }

}  // namespace tolvek::platform
