#pragma once
// Helper processes of the system suites (a session bus, an X server, a
// window manager), each started by the test and stopped at its end, and the
// wait for what such a process does.

#include <glib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace tolvek::testing_support {

// Whether a program a system suite needs is on the PATH.
inline bool installed(const char* program) {
  gchar* found = g_find_program_in_path(program);
  const bool present = found != nullptr;
  g_free(found);
  return present;
}

class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() { stop(); }

  // Starts `argv` (searched on PATH) with `extra_env` added to the
  // environment. With `first_line`, waits for the first line the program
  // writes on its standard output and answers it; otherwise answers "ok".
  // Empty string on failure, with `problem` set.
  std::string start(std::vector<std::string> argv, const std::vector<std::string>& extra_env, bool first_line) {
    std::vector<gchar*> args;
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    gchar** env = g_get_environ();
    for (const std::string& entry : extra_env) {
      const size_t eq = entry.find('=');
      env = g_environ_setenv(env, entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), TRUE);
    }
    gint out = -1;
    GError* error = nullptr;
    const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                                G_SPAWN_STDERR_TO_DEV_NULL |
                                                (first_line ? 0 : G_SPAWN_STDOUT_TO_DEV_NULL));
    const bool spawned = g_spawn_async_with_pipes(nullptr, args.data(), env, flags, nullptr, nullptr, &pid_, nullptr,
                                                  first_line ? &out : nullptr, nullptr, &error);
    g_strfreev(env);
    if (!spawned) {
      problem = argv[0] + " cannot start: " + error->message;
      g_error_free(error);
      return "";
    }
    if (!first_line) return "ok";
    std::string line;
    const bool whole = read_line(out, line);
    close(out);
    if (!whole) {
      problem = argv[0] + " wrote no whole line within " + std::to_string(kFirstLineWait.count()) + " s";
      return "";
    }
    if (line.empty()) problem = argv[0] + " printed nothing";
    return line;
  }

  // SIGTERM, then SIGKILL after a grace: xfwm4 can deadlock in its own
  // SIGTERM handler and would hang the suite forever.
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (waitpid(pid_, nullptr, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= give_up) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    g_spawn_close_pid(pid_);
    pid_ = 0;
  }

  void signal(int number) const {
    if (pid_ > 0) kill(pid_, number);
  }

  std::string problem;

  // A program that never writes its line (a GTK program that is never given
  // the focus, say) fails its test after this long instead of holding it
  // until the suite's own time-out, which says nothing of where it stood.
  static constexpr std::chrono::seconds kFirstLineWait{30};

 private:
  // Reads up to the first newline or the end of the output (a failed poll
  // counts as its end); false when the wait for it ran out.
  static bool read_line(int fd, std::string& line) {
    const auto give_up = std::chrono::steady_clock::now() + kFirstLineWait;
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd readable{fd, POLLIN, 0};
      const int ready = poll(&readable, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) return false;
      char c = 0;
      if (read(fd, &c, 1) != 1 || c == '\n') return true;
      line += c;
    }
  }

  GPid pid_ = 0;
};

// Polls every `pause` until `done` holds. The deadline only keeps a broken
// build from hanging.
inline bool eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds pause = std::chrono::milliseconds(20),
                       std::chrono::seconds deadline = std::chrono::seconds(15)) {
  const auto give_up = std::chrono::steady_clock::now() + deadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(pause);
  }
  return true;
}

}  // namespace tolvek::testing_support
