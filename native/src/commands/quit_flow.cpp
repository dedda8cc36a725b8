/*
 * Ends the application once, by whichever comes first: the pages' answer, a failed emit or the
 * bound. after_saves(), request() and the bound's thread all lead to end(), where ended_, read and
 * set under mutex_, lets only the first through to exit.
 */
#include "commands/quit_flow.h"

#include "common/log.h"

namespace tolvek::commands {

QuitFlow::~QuitFlow() {
  {
    // Set under the mutex, ended_ cannot change between the thread's check and its wait, so the
    // wake-up is not missed and the join need not last the whole bound.
    std::lock_guard lock(mutex_);
    ended_ = true;
  }
  woken_.notify_all();
  if (bound_.joinable()) bound_.join();
}

void QuitFlow::request(shell::App& app, std::chrono::milliseconds bound) {
  {
    std::lock_guard lock(mutex_);
    if (requested_) return;
    requested_ = true;
  }
  if (auto emitted = app.emit("tray-quit-requested", shell::Json(nullptr)); !emitted) {
    LOG_WARN(log::kLibTarget, "demande d'enregistrement avant la fin impossible", {"erreur", emitted.error()});
    end(app);
    return;
  }
  bound_ = std::thread([this, &app, bound] {
    std::unique_lock lock(mutex_);
    if (woken_.wait_for(lock, bound, [this] { return ended_; })) return;
    // end() locks the same mutex, so the lock must be released before it can run.
    lock.unlock();
    LOG_WARN(log::kLibTarget, "fin de l'application sans réponse des pages");
    (void)app.run_on_main_thread([this, &app] { end(app); });
  });
}

Result<shell::Json> QuitFlow::after_saves(shell::App& app) {
  {
    std::lock_guard lock(mutex_);
    if (!requested_) return make_error("aucune fin de l'application demandée");
  }
  end(app);
  return shell::Json(nullptr);
}

void QuitFlow::end(shell::App& app) {
  {
    std::lock_guard lock(mutex_);
    if (ended_) return;
    ended_ = true;
  }
  woken_.notify_all();
  app.exit(0);
}

QuitFlow& application_quit() {
  static QuitFlow flow;
  return flow;
}

Command quit_after_saves_command() {
  return {"quit_after_saves", [](const Invocation& in) { return application_quit().after_saves(in.app); }};
}

}  // namespace tolvek::commands
