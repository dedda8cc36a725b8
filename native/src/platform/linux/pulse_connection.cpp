/*
 * Runs a PulseAudio context on its own loop thread and turns the library's asynchronous requests
 * into blocking calls. A request's callback stores its answer in a struct on the caller's stack
 * and signals; wait_until(), entered with the loop's lock held, wakes and tests its condition
 * again. A wait ends when the condition holds, the context fails or `keep_waiting_` says no.
 * wait_operation() builds on it for single requests, and server_defaults() and cork() build on
 * that.
 */
#include "platform/linux/pulse_connection.h"

#include <pulse/rtclock.h>

namespace tolvek::platform::pulse {
namespace {

// A wait re-checks its caller's will at this period, so that giving up never
// depends on the server answering.
constexpr pa_usec_t kRecheckPeriod = 20 * PA_USEC_PER_MSEC;

void on_recheck_tick(pa_mainloop_api*, pa_time_event* event, const struct timeval*, void* userdata) {
  // Runs on the loop thread. A time event fires once, so it is armed again for the next 20 ms.
  auto* connection = static_cast<Connection*>(userdata);
  connection->signal();
  pa_context_rttime_restart(connection->context(), event, pa_rtclock_now() + kRecheckPeriod);
}

void on_context_state(pa_context*, void* userdata) { signal_connection(userdata); }

}  // namespace

void signal_connection(void* userdata) { static_cast<Connection*>(userdata)->signal(); }

Result<std::shared_ptr<Connection>> Connection::open(KeepWaiting keep_waiting) {
  std::shared_ptr<Connection> connection(new Connection(std::move(keep_waiting)));
  connection->loop_ = pa_threaded_mainloop_new();
  if (connection->loop_ == nullptr) return make_error("pa_threaded_mainloop_new a échoué");
  pa_threaded_mainloop_set_name(connection->loop_, "tolvek-pulse");
  connection->context_ = pa_context_new(pa_threaded_mainloop_get_api(connection->loop_), kClientName);
  if (connection->context_ == nullptr) return make_error("pa_context_new a échoué");
  pa_context_set_state_callback(connection->context_, on_context_state, connection.get());
  if (pa_threaded_mainloop_start(connection->loop_) < 0) return make_error("pa_threaded_mainloop_start a échoué");

  // Taken once the loop runs, as its thread now uses the context too. Being declared after
  // `connection`, it is released first on an early return, before the destructor needs it.
  Lock lock(*connection);
  // NOAUTOSPAWN: a missing server is an error, not a reason to start one.
  if (pa_context_connect(connection->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
    return make_error(connection->last_error());
  const bool ready = connection->wait_until(
      [&] { return pa_context_get_state(connection->context_) == PA_CONTEXT_READY; });
  if (!ready) {
    if (connection->failed()) return make_error(connection->last_error());
    return make_error("connexion abandonnée");
  }
  return connection;
}

Connection::~Connection() {
  if (context_ != nullptr) {
    {
      // The inner scope frees the lock before the loop is stopped: pa_threaded_mainloop_stop()
      // waits for the loop thread, which may need that lock to finish.
      Lock lock(*this);
      pa_context_set_state_callback(context_, nullptr, nullptr);
      pa_context_disconnect(context_);
      pa_context_unref(context_);
    }
  }
  if (loop_ != nullptr) {
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
  }
}

bool Connection::failed() const {
  const pa_context_state_t state = pa_context_get_state(context_);
  return state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED;
}

bool Connection::wait_until(const std::function<bool()>& done) {
  if (done()) return true;
  pa_time_event* tick = pa_context_rttime_new(context_, pa_rtclock_now() + kRecheckPeriod, on_recheck_tick, this);
  bool reached = false;
  while (true) {
    // Tested before failed(), so an answer that has arrived counts even if the connection broke
    // just after. The loop also absorbs wake-ups meant for something else.
    if (done()) {
      reached = true;
      break;
    }
    if (failed() || (keep_waiting_ && !keep_waiting_())) break;
    // Releases the lock while asleep and holds it again on return; without that, the loop thread
    // could not run the callbacks.
    pa_threaded_mainloop_wait(loop_);
  }
  if (tick != nullptr) pa_threaded_mainloop_get_api(loop_)->time_free(tick);
  return reached;
}

// Takes over `op`. Null, which the library returns when it cannot send a request, counts as
// failure, so callers can pass a call's result straight in.
bool Connection::wait_operation(pa_operation* op) {
  if (op == nullptr) return false;
  const bool done = wait_until([&] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; });
  const bool completed = done && pa_operation_get_state(op) == PA_OPERATION_DONE;
  // After this the callback no longer runs, so the caller may let its stack data go.
  if (!done) pa_operation_cancel(op);
  pa_operation_unref(op);
  return completed;
}

namespace {

struct ServerQuery {
  Connection* connection;
  ServerDefaults defaults;
};

void on_server_info(pa_context*, const pa_server_info* info, void* userdata) {
  auto* query = static_cast<ServerQuery*>(userdata);
  if (info != nullptr) {
    query->defaults.source = info->default_source_name ? info->default_source_name : "";
    query->defaults.sink = info->default_sink_name ? info->default_sink_name : "";
  }
  query->connection->signal();
}

struct CorkOutcome {
  Connection* connection;
  int success = 0;
};

void on_cork(pa_stream*, int success, void* userdata) {
  auto* outcome = static_cast<CorkOutcome*>(userdata);
  outcome->success = success;
  outcome->connection->signal();
}

}  // namespace

Result<ServerDefaults> server_defaults(Connection& connection) {
  ServerQuery query{&connection, {}};
  if (!connection.wait_operation(pa_context_get_server_info(connection.context(), on_server_info, &query)))
    return make_error(connection.last_error());
  return std::move(query.defaults);
}

Status cork(Connection& connection, pa_stream* stream, bool paused) {
  CorkOutcome outcome{&connection};
  // A completed operation only means that the server answered; `success` tells whether it agreed.
  if (!connection.wait_operation(pa_stream_cork(stream, paused ? 1 : 0, on_cork, &outcome)) || outcome.success == 0)
    return make_error(connection.last_error());
  return {};
}

std::string Connection::last_error() const { return pa_strerror(pa_context_errno(context_)); }

}  // namespace tolvek::platform::pulse
