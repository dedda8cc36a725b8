// The listener's logic over scripted sockets: what each connection is
// answered, when the tokens go out, and how a listener starts and ends.
#include "hub_auth/listener.h"

#include <gtest/gtest.h>

#include <thread>

#include "hub_auth/request.h"
#include "platform/fake/fake_app.h"
#include "platform/fake/fake_loopback.h"

namespace tolvek::hub_auth {
namespace {

using namespace std::chrono_literals;

const std::string kNonce = "00112233445566778899aabbccddeeff";
const std::string kOk = "HTTP/1.1 200 OK\r\n";
const std::string kNotFound = "HTTP/1.1 404 Not Found\r\n";

// The default tokens carry one escape of each kind: "acc%2Fess" must come out as "acc/ess" without
// splitting the path, and "re+fresh" as "re fresh".
std::string valid_request(const std::string& nonce = kNonce) {
  return "GET /hub-auth/" + nonce + "/acc%2Fess/re+fresh HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

fake::ConnectionScript sends(std::string request) { return {.request = std::move(request)}; }

// The line keeps its CRLF to match kOk and kNotFound. With no CRLF in the answer, npos + 2 wraps
// to 1, so at most one character is returned and the comparison fails.
std::string status_line(const fake::ConnectionRecord& record) {
  return record.sent.substr(0, record.sent.find("\r\n") + 2);
}

class ServeHubListener : public ::testing::Test {
 protected:
  fake::FakeApp app;
  fake::FakeLoopbackListener listener{5170};
  ListenerLimits limits;

  void SetUp() override { app.add_window("main"); }

  // Runs the listener off the main thread, as the command does, so that the
  // window work is queued until the test drains it.
  ListenerEnd serve() {
    // join() orders the write to `end`, and what the thread did to the fakes, before the test
    // reads them.
    ListenerEnd end{};
    std::thread([&] { end = serve_hub_listener(app, listener, kNonce, limits); }).join();
    return end;
  }
  fake::FakeWindow& main_window() { return static_cast<fake::FakeWindow&>(*app.window("main")); }
};

TEST_F(ServeHubListener, AnswersTheSuccessPageThenEmitsTheTokensAndBringsMainForward) {
  fake::ConnectionScript script = sends(valid_request());
  // Starts as true so that the test also fails if the send hook never runs.
  bool emitted_before_answer = true;
  // Looks at the events at the very moment of the send: the browser must have its answer before
  // the application hears of the tokens.
  script.on_send = [&] { emitted_before_answer = !app.events().empty(); };
  listener.connections.push_back(std::move(script));

  EXPECT_EQ(serve(), ListenerEnd::TokensReceived);

  ASSERT_EQ(listener.served.size(), 1u);
  EXPECT_EQ(listener.served[0]->sent, http_answer(true));
  EXPECT_FALSE(emitted_before_answer);
  const auto events = app.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].target, "");
  EXPECT_EQ(events[0].event, "hub-auth-tokens");
  EXPECT_EQ(events[0].payload.dump(), R"({"access_token":"acc/ess","refresh_token":"re fresh"})");
  // The window is touched on the main thread only.
  EXPECT_TRUE(main_window().calls.empty());
  // One queued task makes both window calls, with show before set_focus.
  EXPECT_EQ(app.drain_tasks(), 1u);
  EXPECT_EQ(main_window().calls, (std::vector<std::string>{"show", "set_focus"}));
  EXPECT_TRUE(listener.closed());
}

TEST_F(ServeHubListener, ReceivesIntoTheFullBufferWithinTheTimeOut) {
  limits.receive_timeout = 1234ms;
  listener.connections.push_back(sends(valid_request()));
  serve();
  ASSERT_EQ(listener.served.size(), 1u);
  // The whole line came in the first receive: no second one.
  EXPECT_EQ(listener.served[0]->receive_sizes, std::vector<size_t>{kRequestBufferSize});
  ASSERT_EQ(listener.served[0]->receive_timeouts.size(), 1u);
  // The receive is given what remains of the limit, not a fixed value, so the test allows a range:
  // at most 1234 ms, and more than 1000 ms to leave slack for a slow machine.
  EXPECT_LE(listener.served[0]->receive_timeouts[0], 1234ms);
  EXPECT_GT(listener.served[0]->receive_timeouts[0], 1000ms);
}

// Seven connections are scripted: five are refused, the sixth delivers the tokens and the seventh
// must stay in the queue. The refusals cover a wrong nonce, a path without nonce, another method,
// an empty request and a failed receive, and they all get the same page.
TEST_F(ServeHubListener, RefusedRequestsGetTheFailurePageAndTheListenerGoesOn) {
  fake::ConnectionScript silent{.receive_error = "nothing received in time"};
  listener.connections = {
      sends(valid_request("ffffffffffffffffffffffffffffffff")),
      sends("GET /hub-auth/acc/ref HTTP/1.1\r\n\r\n"),
      sends("POST /hub-auth/" + kNonce + "/a/r HTTP/1.1\r\n\r\n"),
      sends(""),
      silent,
      sends(valid_request()),
      sends(valid_request()),
  };
  EXPECT_EQ(serve(), ListenerEnd::TokensReceived);
  ASSERT_EQ(listener.served.size(), 6u);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(listener.served[i]->sent, http_answer(false)) << i;
  EXPECT_EQ(status_line(*listener.served[5]), kOk);
  EXPECT_EQ(app.events().size(), 1u);
  // The connection after the tokens is never accepted.
  EXPECT_EQ(listener.connections.size(), 1u);
}

TEST_F(ServeHubListener, RefusedConnectionsNeverUseTheListenerUp) {
  // Odd rounds send a request for "/", even ones an empty request. With the valid request that
  // makes 100 + 1 = 101 served connections.
  for (size_t i = 0; i < 100; ++i) listener.connections.push_back(sends(i % 2 ? "GET / HTTP/1.1\r\n\r\n" : ""));
  listener.connections.push_back(sends(valid_request()));
  EXPECT_EQ(serve(), ListenerEnd::TokensReceived);
  EXPECT_EQ(listener.served.size(), 101u);
  EXPECT_EQ(app.events().size(), 1u);
  EXPECT_TRUE(listener.closed());
}

// Each way that accepting can stop has its own end value. No tokens arrive in these cases, so the
// listener runs directly on the test's thread, with an app and a listener of its own for each
// case.
TEST_F(ServeHubListener, EndsWithoutTokensWhenAcceptingStops) {
  struct Case {
    const char* name;
    std::optional<std::string> accept_error;
    bool closed_first;
    ListenerEnd end;
  };
  const Case cases[] = {
      {"no connection before the end of its lifetime", std::nullopt, false, ListenerEnd::Expired},
      {"accept fails", "Too many open files", false, ListenerEnd::AcceptFailed},
      {"closed by a newer login", std::nullopt, true, ListenerEnd::Closed},
  };
  for (const auto& c : cases) {
    fake::FakeApp app;
    fake::FakeLoopbackListener listener{5170};
    listener.accept_error = c.accept_error;
    // Closed before serving starts, so the listener has to notice a close that came before its
    // first accept.
    if (c.closed_first) listener.close();
    EXPECT_EQ(serve_hub_listener(app, listener, kNonce, {}), c.end) << c.name;
    EXPECT_TRUE(app.events().empty()) << c.name;
    EXPECT_TRUE(listener.closed()) << c.name;
  }
}

TEST_F(ServeHubListener, WaitsNoLongerThanItsLifetime) {
  limits.lifetime = 90s;
  EXPECT_EQ(serve(), ListenerEnd::Expired);
  // With no connection scripted, one accept spends the whole lifetime. The time-out handed to it
  // is the time left, so up to 10 s of slack is allowed below the 90 s.
  ASSERT_EQ(listener.accept_timeouts.size(), 1u);
  EXPECT_LE(listener.accept_timeouts[0], 90s);
  EXPECT_GT(listener.accept_timeouts[0], 80s);
}

// Once a valid request has been read, the login counts as done: each case breaks one later step
// and still expects TokensReceived. The other steps must go on, so an answer that can't be written
// still gives one event and both window calls, and a failed emit still brings the window forward.
TEST_F(ServeHubListener, FailuresAfterTheAnswerDoNotStopTheLogin) {
  struct Case {
    const char* name;
    bool send_fails, emit_fails, main_missing, loop_gone;
    size_t events;
    std::vector<std::string> main_calls;
  };
  const Case cases[] = {
      {"answer not written", true, false, false, false, 1, {"show", "set_focus"}},
      {"event not emitted", false, true, false, false, 0, {"show", "set_focus"}},
      {"no main window", false, false, true, false, 1, {}},
      {"event loop gone", false, false, false, true, 1, {}},
  };
  for (const auto& c : cases) {
    fake::FakeApp app;
    auto& main = app.add_window("main");
    fake::FakeLoopbackListener listener{5170};
    fake::ConnectionScript script = sends(valid_request());
    if (c.send_fails) script.send_error = "Broken pipe";
    listener.connections.push_back(std::move(script));
    app.fail_emit = c.emit_fails;
    app.loop_gone = c.loop_gone;
    ListenerEnd end{};
    std::thread([&] { end = serve_hub_listener(app, listener, kNonce, {}); }).join();
    // Removed after the listener has ended but before its queued task runs, so the task itself
    // meets the missing window.
    if (c.main_missing) app.remove_window("main");
    app.drain_tasks();
    EXPECT_EQ(end, ListenerEnd::TokensReceived) << c.name;
    EXPECT_EQ(app.events().size(), c.events) << c.name;
    // `main` refers to the window that was removed in that case, so it must not be read then.
    if (!c.main_missing) {
      EXPECT_EQ(main.calls, c.main_calls) << c.name;
    }
  }
}

// --- starting a listener ---

class StartListener : public ::testing::Test {
 protected:
  fake::FakeApp app;
  fake::FakeLoopbackNetwork network;
  std::vector<std::function<void()>> spawned;
  // Stores the thread's work instead of running it. Each test decides when, or whether, the
  // listener serves, by calling the stored function itself.
  Spawn keep = [this](std::function<void()> work) -> Status {
    spawned.push_back(std::move(work));
    return {};
  };
  // The current listener is reached without a handle and is not a member of the fixture, so it has
  // to be closed here or it would carry over into the next test.
  void TearDown() override { close_current_listener(); }
};

TEST_F(StartListener, TakesTheFirstFreePortOfTheRange) {
  struct Case {
    std::set<uint16_t> taken;
    std::optional<uint16_t> port;
  };
  // The range is tried from the bottom: with 5170 and 5172 taken, 5171 is chosen and 5172 is never
  // reached. With all ten taken, the start fails after ten attempts.
  const Case cases[] = {
      {{}, 5170},
      {{5170, 5172}, 5171},
      {{5170, 5171, 5172, 5173, 5174, 5175, 5176, 5177, 5178}, 5179},
      {{5170, 5171, 5172, 5173, 5174, 5175, 5176, 5177, 5178, 5179}, std::nullopt},
  };
  for (const auto& c : cases) {
    fake::FakeLoopbackNetwork network;
    network.taken = c.taken;
    auto started = start_listener(app, network, {}, keep);
    if (c.port) {
      ASSERT_TRUE(started.ok()) << started.error();
      EXPECT_EQ(started->port, *c.port);
      // The last attempt is the port that was given, so the search stops at the first success.
      EXPECT_EQ(network.attempts.back(), *c.port);
    } else {
      ASSERT_FALSE(started.ok());
      EXPECT_EQ(started.error(), "Aucun port libre dans la plage 5170-5179");
      EXPECT_EQ(network.attempts.size(), 10u);
    }
    // Closed while this round's own network still exists, and before the next round starts.
    close_current_listener();
  }
}

TEST_F(StartListener, DrawsAFreshNonceOfAHundredAndTwentyEightBits) {
  auto first = start_listener(app, network, {}, keep);
  auto second = start_listener(app, network, {}, keep);
  ASSERT_TRUE(first.ok() && second.ok());
  for (const auto* started : {&*first, &*second}) {
    // 32 hexadecimal digits of 4 bits each make the 128 bits. The digits must be lower case,
    // because the nonce is compared as sent.
    EXPECT_EQ(started->nonce.size(), 32u);
    EXPECT_EQ(started->nonce.find_first_not_of("0123456789abcdef"), std::string::npos) << started->nonce;
  }
  EXPECT_NE(first->nonce, second->nonce);
}

TEST_F(StartListener, ANewStartClosesThePreviousListener) {
  auto first = start_listener(app, network, {}, keep);
  ASSERT_TRUE(first.ok());
  // Taken before the second start, which makes another listener on the same port of the fake;
  // front() is the older one.
  auto& first_listener = *network.made.at(5170).front();
  EXPECT_FALSE(first_listener.closed());
  auto second = start_listener(app, network, {}, keep);
  ASSERT_TRUE(second.ok());
  EXPECT_TRUE(first_listener.closed());
  // The fake frees nothing by itself, but the real socket's port is free
  // again once closed: the new listener starts from the bottom of the range.
  EXPECT_EQ(network.attempts, (std::vector<uint16_t>{5170, 5170}));

  // The superseded thread ends at once, without serving anyone.
  spawned.front()();
  // The stored work has just run on this thread, so the future is ready and get() does not block.
  EXPECT_EQ(first->finished.get(), ListenerEnd::Closed);
  EXPECT_TRUE(first_listener.served.empty());
}

// In both cases the port is already bound when the start fails, so the listener must be closed or
// the port would stay taken. An error from reading the port is passed on as it is, while a failed
// spawn is reported with a message of its own.
TEST_F(StartListener, ReleasesThePortWhenTheListenerCannotRun) {
  struct Case {
    const char* name;
    std::optional<std::string> port_error;
    bool spawn_fails;
    std::string error;
  };
  const Case cases[] = {
      {"port not readable", "Bad file descriptor", false, "Bad file descriptor"},
      {"no thread", std::nullopt, true, "Impossible de démarrer l'écoute de la connexion"},
  };
  for (const auto& c : cases) {
    fake::FakeLoopbackNetwork network;
    network.prepare = [&](fake::FakeLoopbackListener& l) { l.port_error = c.port_error; };
    Spawn spawn = c.spawn_fails ? Spawn([](std::function<void()>) -> Status { return make_error("Resource temporarily unavailable"); })
                                : keep;
    auto started = start_listener(app, network, {}, spawn);
    ASSERT_FALSE(started.ok()) << c.name;
    EXPECT_EQ(started.error(), c.error) << c.name;
    EXPECT_TRUE(network.made.at(5170).front()->closed()) << c.name;
  }
}

TEST_F(StartListener, TheThreadServesWithTheNonceItWasGiven) {
  network.prepare = [](fake::FakeLoopbackListener&) {};
  auto started = start_listener(app, network, {}, keep);
  ASSERT_TRUE(started.ok());
  auto& listener = *network.made.at(5170).front();
  // The work has been stored but not run, so connections can still be scripted with the nonce that
  // was drawn. The first request carries the test's constant, which is a wrong nonce here.
  listener.connections = {sends(valid_request()), sends(valid_request(started->nonce))};
  spawned.front()();
  EXPECT_EQ(started->finished.get(), ListenerEnd::TokensReceived);
  ASSERT_EQ(listener.served.size(), 2u);
  EXPECT_EQ(status_line(*listener.served[0]), kNotFound);
  EXPECT_EQ(status_line(*listener.served[1]), kOk);
}

}  // namespace
}  // namespace tolvek::hub_auth
