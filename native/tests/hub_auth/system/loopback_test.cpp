// The listener on real sockets of 127.0.0.1, ports 5170-5179. ctest runs
// these tests one at a time (they share the port range).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "hub_auth/commands.h"
#include "hub_auth/listener.h"
#include "hub_auth/request.h"
#include "platform/fake/fake_app.h"
#include "platform/linux/backends.h"

namespace tolvek::hub_auth {
namespace {

using namespace std::chrono_literals;

// Owns one descriptor. The move constructor leaves -1 behind, so the descriptor is closed once,
// and declaring it rules out copies.
class Socket {
 public:
  Socket() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  int fd() const { return fd_; }

 private:
  int fd_;
};

sockaddr_in address(const char* ip, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  ::inet_pton(AF_INET, ip, &a.sin_addr);
  return a;
}

std::optional<Socket> connect_to(uint16_t port, const char* ip = "127.0.0.1") {
  Socket s;
  const auto a = address(ip, port);
  // The kernel completes a connection as soon as it is in the listening socket's queue, so success
  // here doesn't mean that the listener has accepted it. On failure `s` closes its descriptor on
  // return.
  if (::connect(s.fd(), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) return std::nullopt;
  return s;
}

// Everything the listener answers until it closes the connection.
std::string read_all(const Socket& s) {
  std::string out;
  char buffer[4096];
  for (;;) {
    pollfd p{s.fd(), POLLIN, 0};
    // Ten seconds without data ends the read with a marker in the text, so that a hanging listener
    // fails a comparison instead of blocking the run.
    if (::poll(&p, 1, 10000) <= 0) return out + "<no answer>";
    const ssize_t n = ::recv(s.fd(), buffer, sizeof buffer, 0);
    // Zero is the peer's orderly close. A reset gives a negative value and ends the read too,
    // keeping what came before it.
    if (n <= 0) return out;
    out.append(buffer, static_cast<size_t>(n));
  }
}

std::string request(uint16_t port, const std::string& bytes) {
  auto s = connect_to(port);
  // The marker can't equal a real answer, so a refused connection shows up in the failed
  // comparison.
  if (!s) return "<refused>";
  (void)::send(s->fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
  return read_all(*s);
}

// The tokens go into the path as given, so the caller must escape them.
std::string callback(const std::string& nonce, const std::string& access = "acc", const std::string& refresh = "ref") {
  return "GET /hub-auth/" + nonce + "/" + access + "/" + refresh + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

// Without a CRLF the whole text is returned, so the markers of request() and read_all() stay
// visible in a failure.
std::string status_of(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

// A socket of another program holding a port of the range.
std::optional<Socket> hold_port(uint16_t port) {
  Socket s;
  // Earlier tests leave connections in TIME_WAIT on these ports.
  const int on = 1;
  ::setsockopt(s.fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  const auto a = address("127.0.0.1", port);
  // On Linux, sockets with SO_REUSEADDR may share a port while none of them listens, so it is
  // listen() that really holds it.
  if (::bind(s.fd(), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || ::listen(s.fd(), 1) != 0)
    return std::nullopt;
  return s;
}

// The probe is a real connection, closed at once. A listener that is still running sees it as a
// client that sent nothing.
bool port_refuses(uint16_t port) { return !connect_to(port).has_value(); }

class LoopbackListener : public ::testing::Test {
 protected:
  fake::FakeApp app;
  std::vector<std::shared_future<ListenerEnd>> threads;
  // The command's sockets as the application hands them over.
  static inline platform::LoopbackNetwork* network = platform::make_tcp_loopback_network().release();

  void SetUp() override { app.add_window("main"); }
  // No listener thread may outlive the application it was given.
  void TearDown() override {
    // Closing comes first, because it is what makes a waiting listener return; the loop then gives
    // each thread up to 10 s to finish.
    close_current_listener();
    for (auto& finished : threads) ASSERT_EQ(finished.wait_for(10s), std::future_status::ready);
  }

  StartedListener start(ListenerLimits limits = {}) {
    auto started = start_listener(app, *network, limits);
    EXPECT_TRUE(started.ok()) << (started.ok() ? "" : started.error());
    // ASSERT macros need a function returning void, so a failed start is recorded and an empty
    // result returned.
    if (!started.ok()) return {};
    threads.push_back(started->finished);
    return *started;
  }

  // The event comes right after the answer, from the listener's thread.
  std::vector<fake::EmittedEvent> events_after(const std::shared_future<ListenerEnd>& finished) {
    // Waiting for the thread's end first means that the event has been emitted, or never will be,
    // when the list is read.
    EXPECT_EQ(finished.wait_for(10s), std::future_status::ready);
    return app.events();
  }
};

TEST_F(LoopbackListener, TheCommandAnswersThePortAndTheNonceAndDeliversTheTokens) {
  HubAuth hub_auth(*network);
  auto answer = start_hub_listener(hub_auth, app);
  ASSERT_TRUE(answer.ok()) << answer.error();
  ASSERT_TRUE(answer->is_object());
  ASSERT_EQ(answer->size(), 2u);
  // Sorted keys would put "nonce" first, so this checks that the answer keeps the order in which
  // it was written.
  EXPECT_EQ(answer->begin().key(), "port");
  const auto port = (*answer)["port"].get<uint16_t>();
  const auto nonce = (*answer)["nonce"].get<std::string>();
  EXPECT_GE(port, kLoopbackPortMin);
  EXPECT_LE(port, kLoopbackPortMax);

  const std::string reply = request(port, callback(nonce, "a%2Fb", "r+s"));
  EXPECT_EQ(reply, http_answer(true));
  // The listener ends with the tokens, and its port is free again.
  for (int i = 0; i < 1000 && !port_refuses(port); ++i) std::this_thread::sleep_for(10ms);
  // The command's answer holds no future, so the loop above polls the port instead, for up to 1000
  // × 10 ms = 10 s.
  EXPECT_TRUE(port_refuses(port));
  const auto events = app.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload.dump(), R"({"access_token":"a/b","refresh_token":"r s"})");
  EXPECT_EQ(app.drain_tasks(), 1u);
  EXPECT_EQ(static_cast<fake::FakeWindow*>(app.window("main"))->calls, (std::vector<std::string>{"show", "set_focus"}));
}

TEST_F(LoopbackListener, RefusedRequestsGetTheFailurePageAndTheListenerStays) {
  const auto started = start();
  // As long as a real nonce, so that it is refused for its content and not for its length.
  const std::string other_nonce(32, 'a');
  for (const std::string& bad :
       {callback(other_nonce), std::string("GET /hub-auth/acc/ref HTTP/1.1\r\n\r\n"),
        "POST /hub-auth/" + started.nonce + "/acc/ref HTTP/1.1\r\n\r\n", callback(started.nonce, "", "ref")}) {
    EXPECT_EQ(request(started.port, bad), http_answer(false)) << bad;
  }
  EXPECT_TRUE(app.events().empty());
  EXPECT_EQ(status_of(request(started.port, callback(started.nonce))), "HTTP/1.1 200 OK");
  EXPECT_EQ(events_after(started.finished).size(), 1u);
}

TEST_F(LoopbackListener, ASilentClientDoesNotHoldTheListener) {
  // A short time-out, because the valid client below has to wait until the silent one has used it
  // up.
  const auto started = start({.receive_timeout = 200ms});
  auto silent = connect_to(started.port);
  ASSERT_TRUE(silent);
  // Connected after the silent one, so accepted after it.
  const std::string reply = request(started.port, callback(started.nonce));
  EXPECT_EQ(status_of(reply), "HTTP/1.1 200 OK");
  // The silent client is answered as well: its time-out ends in the failure page, not in a bare
  // close.
  EXPECT_EQ(status_of(read_all(*silent)), "HTTP/1.1 404 Not Found");
  EXPECT_EQ(events_after(started.finished).size(), 1u);
}

TEST_F(LoopbackListener, JunkAndWrongNonceConnectionsDoNotEndTheListener) {
  const auto started = start();
  const std::string other_nonce(32, 'b');
  // Far more refused connections than a browser would ever make.
  for (int i = 0; i < 40; ++i) {
    // The three kinds take turns: over 40 rounds, 14 send bytes that aren't HTTP, 13 a wrong nonce
    // and 13 a path that isn't the callback.
    const std::string junk = i % 3 == 0   ? std::string("\x16\x03\x01 not http")
                             : i % 3 == 1 ? callback(other_nonce)
                                          : std::string("GET / HTTP/1.1\r\n\r\n");
    ASSERT_EQ(status_of(request(started.port, junk)), "HTTP/1.1 404 Not Found") << i;
  }
  EXPECT_EQ(status_of(request(started.port, callback(started.nonce))), "HTTP/1.1 200 OK");
  EXPECT_EQ(events_after(started.finished).size(), 1u);
}

TEST_F(LoopbackListener, ARequestLineSplitOverSeveralSendsIsAccepted) {
  const auto started = start({.receive_timeout = 2000ms});
  const std::string whole = callback(started.nonce, "acc%2Fess", "re+fresh");
  auto s = connect_to(started.port);
  ASSERT_TRUE(s);
  // The target arrives in three pieces, the line end last.
  const int on = 1;
  ::setsockopt(s->fd(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  // The first piece is "GET /hub-" (9 bytes), the second runs to the end of the refresh token, and
  // the third holds the rest of the request. After the second piece the tokens look complete, but
  // the listener must still wait for the line end.
  const size_t cuts[] = {0, 9, whole.find(" HTTP/1.1"), whole.size()};
  for (size_t i = 0; i + 1 < std::size(cuts); ++i) {
    ASSERT_GT(::send(s->fd(), whole.data() + cuts[i], cuts[i + 1] - cuts[i], MSG_NOSIGNAL), 0);
    // The pauses, with TCP_NODELAY, keep the pieces from arriving together. Three of 100 ms stay
    // well within the 2000 ms time-out.
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(status_of(read_all(*s)), "HTTP/1.1 200 OK");
  const auto events = events_after(started.finished);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload.dump(), R"({"access_token":"acc/ess","refresh_token":"re fresh"})");
}

TEST_F(LoopbackListener, AnUnfinishedOrOverlongRequestLineIsRefused) {
  const auto started = start({.receive_timeout = 300ms});
  // The line never ends before the time-out: nothing of it is taken.
  auto slow = connect_to(started.port);
  ASSERT_TRUE(slow);
  // parse_hub_request accepts such a line without its end, so it is the listener that must refuse
  // it: the refresh token could have been cut anywhere.
  const std::string line = "GET /hub-auth/" + started.nonce + "/acc/ref";
  ASSERT_GT(::send(slow->fd(), line.data(), line.size(), MSG_NOSIGNAL), 0);
  EXPECT_EQ(status_of(read_all(*slow)), "HTTP/1.1 404 Not Found");
  EXPECT_TRUE(app.events().empty());
  // A line longer than the buffer would lose the end of its refresh token.
  const std::string overlong = callback(started.nonce, "acc", std::string(kRequestBufferSize, 'r'));
  // Only success is ruled out, not a 404 required: closing a socket with unread bytes can reset
  // the connection and lose the answer on its way.
  EXPECT_NE(status_of(request(started.port, overlong)), "HTTP/1.1 200 OK");
  EXPECT_TRUE(app.events().empty());
  EXPECT_EQ(status_of(request(started.port, callback(started.nonce))), "HTTP/1.1 200 OK");
  EXPECT_EQ(events_after(started.finished).size(), 1u);
}

TEST_F(LoopbackListener, ListensOn127001Only) {
  const auto started = start();
  EXPECT_FALSE(connect_to(started.port, "127.0.0.2").has_value());
  EXPECT_TRUE(connect_to(started.port, "127.0.0.1").has_value());
}

TEST_F(LoopbackListener, SkipsPortsOtherProgramsHold) {
  std::vector<Socket> held;
  // Stops before the last port, so that 5179 is the only one left for the listener.
  for (uint16_t port = kLoopbackPortMin; port < kLoopbackPortMax; ++port)
    if (auto s = hold_port(port)) held.push_back(std::move(*s));
  // A port this test could not take is held by someone else: as good.
  auto last = hold_port(kLoopbackPortMax);
  if (!last) GTEST_SKIP() << "port 5179 is held by another program";
  // The hold was only a test that the port can be had; it is given up so that the listener can
  // take it.
  last.reset();

  const auto started = start();
  EXPECT_EQ(started.port, kLoopbackPortMax);
  close_current_listener();

  // Works only if closing released the port at once. Now all ten ports are held, and the next
  // start must fail.
  auto taken_last = hold_port(kLoopbackPortMax);
  ASSERT_TRUE(taken_last.has_value());
  auto none = start_listener(app, *network);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "Aucun port libre dans la plage 5170-5179");
}

TEST_F(LoopbackListener, ANewLoginSupersedesThePreviousOne) {
  const auto first = start();
  const auto second = start();
  // The first port is released at once, so the second listener takes it.
  EXPECT_EQ(second.port, first.port);
  EXPECT_EQ(first.finished.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(first.finished.get(), ListenerEnd::Closed);
  // The old callback reaches the right port but carries the superseded nonce, so it is refused and
  // the new listener goes on.
  EXPECT_EQ(status_of(request(second.port, callback(first.nonce))), "HTTP/1.1 404 Not Found");
  EXPECT_EQ(status_of(request(second.port, callback(second.nonce))), "HTTP/1.1 200 OK");
  EXPECT_EQ(events_after(second.finished).size(), 1u);
}

TEST_F(LoopbackListener, AnUnfinishedLoginEndsAndFreesItsPort) {
  // No client connects here, so the lifetime alone has to end the listener.
  const auto started = start({.lifetime = 300ms});
  EXPECT_EQ(started.finished.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(started.finished.get(), ListenerEnd::Expired);
  EXPECT_TRUE(port_refuses(started.port));
}

}  // namespace
}  // namespace tolvek::hub_auth
