#pragma once
// The end of the application from the tray's "Quitter": the pages are asked
// to save what they hold ("tray-quit-requested"), and the application ends
// when they answer (the command quit_after_saves) or, at the latest, once
// the bound has passed. No page can end the application otherwise: the
// command only finishes a quit that the tray began.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "common/result.h"
#include "shell/app.h"
#include "shell/command.h"

namespace tolvek::commands {

// Longer than the pages' own wait for their saves, which then answer first.
inline constexpr std::chrono::milliseconds kQuitSaveBound{6000};

// One quit in progress. Its bound runs on a thread that the pages' answer
// wakes, so that the thread is gone before the process ends.
class QuitFlow {
 public:
  QuitFlow() = default;
  QuitFlow(const QuitFlow&) = delete;
  QuitFlow& operator=(const QuitFlow&) = delete;
  ~QuitFlow();

  // Main thread. Asks the pages to save; a second request while one runs does nothing.
  void request(shell::App& app, std::chrono::milliseconds bound = kQuitSaveBound);
  // Main thread. The pages have saved: ends the application when a quit was
  // requested, otherwise an error.
  Result<shell::Json> after_saves(shell::App& app);

 private:
  void end(shell::App& app);

  std::mutex mutex_;
  std::condition_variable woken_;
  bool requested_ = false;
  bool ended_ = false;
  std::thread bound_;
};

// The application's one quit.
QuitFlow& application_quit();

// quit_after_saves over application_quit().
Command quit_after_saves_command();

}  // namespace tolvek::commands
