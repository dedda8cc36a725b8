// The application's listener: the HID library it is handed, real sleeps, no stop.
#include <system_error>
#include <thread>

#include "speechmike/listener.h"
#include "speechmike/listener_loop.h"

namespace tolvek::speechmike {
namespace {

[[noreturn]] void speechmike_thread(shell::App& app, std::shared_ptr<Locked<SpeechMikeStatus>> status,
                                    std::shared_ptr<Locked<SpeechMikeDiagnostics>> diagnostics,
                                    Receiver<OutputReport> reports, platform::HidHost& hid) {
  run_speechmike_listener(
      ListenerEnv{
          .app = app,
          .status = std::move(status),
          .diagnostics = std::move(diagnostics),
          .hid = hid,
          .sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); },
      },
      std::move(reports));
  // The loop has no stop in the application; never hand the thread back.
  for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
}

}  // namespace

Status spawn_speechmike_listener(shell::App& app, Receiver<OutputReport> reports, SpeechMikeState& state,
                                 platform::HidHost& hid) {
  try {
    std::thread(speechmike_thread, std::ref(app), state.status, state.diagnostics, std::move(reports), std::ref(hid))
        .detach();
  } catch (const std::system_error& e) {
    return make_error(std::string("impossible de démarrer le thread d'écoute SpeechMike : ") + e.what());
  }
  return {};
}

}  // namespace tolvek::speechmike
