#pragma once
// One connection to the PulseAudio server over its threaded main loop, shared
// by the devices and streams opened through it. Private to the PulseAudio
// backends.

#include <pulse/pulseaudio.h>

#include <functional>
#include <memory>
#include <string>

#include "common/result.h"
#include "platform/audio_capture.h"

namespace tolvek::platform::pulse {

inline constexpr const char* kClientName = "Velkaro Tolvek";

class Connection {
 public:
  // Connects without spawning a server; gives up when keep_waiting says so.
  static Result<std::shared_ptr<Connection>> open(KeepWaiting keep_waiting);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  pa_context* context() const { return context_; }
  pa_threaded_mainloop* loop() const { return loop_; }

  // The loop's lock: every call into libpulse happens under it, except from
  // the loop's own callbacks, which already hold it.
  class Lock {
   public:
    explicit Lock(const Connection& c) : loop_(c.loop_) { pa_threaded_mainloop_lock(loop_); }
    ~Lock() { pa_threaded_mainloop_unlock(loop_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    pa_threaded_mainloop* loop_;
  };

  // With the lock held: waits until done() holds. False when the caller gave
  // up or the connection failed first.
  bool wait_until(const std::function<bool()>& done);
  // With the lock held: waits for an operation; false when it did not
  // complete (it is cancelled then). Takes the operation's reference.
  bool wait_operation(pa_operation* op);
  // The server's text for the last error of this connection.
  std::string last_error() const;
  bool failed() const;
  // Wakes wait_until; safe from the loop's callbacks.
  void signal() { pa_threaded_mainloop_signal(loop_, 0); }

 private:
  explicit Connection(KeepWaiting keep_waiting) : keep_waiting_(std::move(keep_waiting)) {}

  KeepWaiting keep_waiting_;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
};

// Wakes the waiters of the connection given as userdata.
void signal_connection(void* userdata);

struct ServerDefaults {
  std::string source;
  std::string sink;
};
// With the lock held.
Result<ServerDefaults> server_defaults(Connection& connection);
// With the lock held: corks (pauses) or uncorks a stream and waits for it.
Status cork(Connection& connection, pa_stream* stream, bool paused);

}  // namespace tolvek::platform::pulse
