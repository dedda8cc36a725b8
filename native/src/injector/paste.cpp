#include "injector/paste.h"

#include <algorithm>
#include <mutex>
#include <thread>

#include "common/log.h"
#include "injector/errors.h"

namespace tolvek::injector {
namespace {

constexpr std::string_view kTarget = "velkaro_tolvek_lib::commands";

// Another program may hold the display's attention for a moment; a few
// quick attempts absorb that.
Status open_with_retries(PasteServices& services) {
  Status opened = services.clipboard.open();
  for (int retry = 0; !opened && retry < kOpenRetries; ++retry) {
    services.sleep(kOpenRetryPause);
    opened = services.clipboard.open();
  }
  return opened;
}

// Ctrl down, V down, V up, Ctrl up, each alone, with no wait of their own:
// the display takes a client's events in the order they were sent, so V
// comes with Ctrl held, and the input layer already paces its events for
// the toolkits (as for the copy's Ctrl+C). Whatever fails, no key stays
// down: Ctrl is let go here, V by the instance when it is dropped.
KeysSent send_paste_keys(PasteServices& services, Status& failure) {
  auto input = services.open_input();
  if (!input) {
    failure = coded(kPasteKeysFailed, input.error());
    return KeysSent::None;
  }
  platform::InputSimulation& keys = **input;
  const platform::Key ctrl = platform::Key::control();
  const platform::Key v = platform::Key::of(U'v');
  auto step = [&](Status sent) {
    if (!sent && failure) failure = coded(kPasteKeysFailed, sent.error());
    return sent.ok();
  };
  if (!step(keys.key_down(ctrl))) return KeysSent::None;
  if (!step(keys.key_down(v))) {
    (void)step(keys.key_up(ctrl));
    return KeysSent::ControlOnly;
  }
  (void)step(keys.key_up(v));
  (void)step(keys.key_up(ctrl));
  return KeysSent::Paste;
}

// Whether `content` offers the text we put on the clipboard: a clipboard
// manager that takes the clipboard over serves a copy of it.
bool offers_text(const platform::ClipboardContent& content, const std::string& text) {
  return std::any_of(content.begin(), content.end(), [&](const platform::ClipboardItem& item) {
    return (item.target == "UTF8_STRING" || item.target == "text/plain;charset=utf-8") && item.bytes == text;
  });
}

// Puts the saved content back once nothing can paste our text any more;
// answers whether the user's content, or a newer one, stands there. Errors
// are only returned when `first_error` holds none yet: the earlier failure is
// the one the caller needs.
bool restore(PasteServices& services, const platform::ClipboardContent& saved, const std::string& pasted,
             Status& first_error) {
  if (Status reopened = open_with_retries(services); !reopened) {
    if (first_error) first_error = coded(kClipboardReopenFailed, reopened.error());
    return false;
  }
  Status failed;
  auto restored = services.clipboard.restore(saved);
  if (!restored) {
    failed = make_error(restored.error());
  } else if (*restored == platform::RestoreOutcome::LeftToNewerOwner) {
    // Newer content of another client stays, but a copy of our text, which
    // a clipboard manager took over, is not the user's.
    auto now = services.clipboard.snapshot();
    if (!now) {
      failed = make_error(now.error());
    } else if (offers_text(*now, pasted)) {
      LOG_DEBUG(kTarget, "texte repris par un autre client : le presse-papier de l'utilisateur est remis par-dessus");
      failed = services.clipboard.serve(saved);
    } else {
      LOG_DEBUG(kTarget, "presse-papier repris par une autre application : restauration omise");
    }
  }
  services.clipboard.close();
  if (!failed && first_error) first_error = coded(kClipboardRestoreFailed, failed.error());
  return failed.ok();
}

// Another client took the clipboard before the application was seen
// fetching the text. When that client serves our text (a clipboard manager
// does), the application may still fetch it from there: the user's content is
// not put back over it. Answers whether the user's content, or a newer one,
// stands there.
bool after_take_over(PasteServices& services, const std::string& pasted) {
  if (Status reopened = open_with_retries(services); !reopened) return false;
  auto now = services.clipboard.snapshot();
  services.clipboard.close();
  if (!now) return false;
  if (!offers_text(*now, pasted)) return true;
  LOG_DEBUG(kTarget, "texte repris par un autre client avant sa lecture : il reste dans le presse-papier");
  return false;
}

// After the fetch: the text stays served until the application shows it or
// the landing wait runs out.
void wait_for_landing(PasteServices& services) {
  for (milliseconds waited{0}; !services.landed(); waited += kLandingPoll) {
    if (waited >= kLandingWait) {
      LOG_DEBUG(kTarget, "le texte lu ne se montre pas dans l'application : le presse-papier est remis quand même");
      return;
    }
    services.sleep(kLandingPoll);
  }
}

}  // namespace

PasteReport paste_with(PasteServices& services, const std::string& text, milliseconds settle) {
  PasteReport report;
  if (Status opened = open_with_retries(services); !opened) {
    report.status = coded(kClipboardOpenFailed, opened.error());
    return report;
  }
  auto saved = services.clipboard.snapshot();
  if (!saved) {
    services.clipboard.close();
    report.status = coded(kClipboardSnapshotFailed, saved.error());
    return report;
  }
  // A NUL ends the text for every application that reads it as a C string.
  const std::string pasted = text.substr(0, text.find('\0'));
  if (Status set = services.clipboard.set_text(pasted); !set) {
    services.clipboard.close();
    report.status = coded(kClipboardSetFailed, set.error());
    return report;
  }
  services.clipboard.close();

  if (services.before_keys) report.status = services.before_keys();
  if (report.status) report.keys = send_paste_keys(services, report.status);
  if (report.keys != KeysSent::Paste) {
    report.clipboard_restored = restore(services, *saved, pasted, report.status);
    return report;
  }
  // The application fetches the text when it handles the key, which may come
  // late: restoring before would paste the old content instead. Once it has
  // the text and stopped reading it, nothing is gained by waiting. A browser
  // reads it as soon as it sees our ownership, before its page has the key,
  // and again for the paste, which a loaded machine sends late: where the
  // caller can tell that the text shows, the text stays until it does.
  report.fetch = services.clipboard.wait_for_fetch(settle + kFetchGrace);
  switch (report.fetch) {
    case platform::FetchState::Fetched:
      if (services.landed) wait_for_landing(services);
      report.clipboard_restored = restore(services, *saved, pasted, report.status);
      break;
    case platform::FetchState::Waiting:
      LOG_DEBUG(kTarget, "le texte n'a pas été lu par l'application cible : il reste dans le presse-papier");
      report.clipboard_restored = false;
      break;
    case platform::FetchState::TakenOver:
      report.clipboard_restored = after_take_over(services, pasted);
      break;
  }
  return report;
}

Injector::Injector(PasteBackends backends) : backends_(std::move(backends)) {}

Result<PasteServices> Injector::paste_services() const {
  if (backends_.clipboard == nullptr || !backends_.open_input) return make_error("presse-papier et clavier absents");
  return PasteServices{
      .clipboard = *backends_.clipboard,
      .open_input = backends_.open_input,
      .sleep = [](milliseconds pause) { std::this_thread::sleep_for(pause); },
  };
}

std::unique_lock<std::mutex> Injector::take_paste_turn() { return std::unique_lock(one_paste_at_a_time_); }

Status Injector::paste_text_via_clipboard(const std::string& text, milliseconds settle) {
  std::lock_guard lock(one_paste_at_a_time_);
  auto services = paste_services();
  if (!services) return coded(kClipboardOpenFailed, services.error());
  return paste_with(*services, text, settle).status;
}

void Injector::hand_over_clipboard() {
  // A paste in flight finishes first: its restore decides what is handed over.
  std::lock_guard lock(one_paste_at_a_time_);
  if (backends_.clipboard == nullptr) return;
  if (backends_.clipboard->hand_over_to_manager()) {
    LOG_DEBUG(kTarget, "presse-papier confié au gestionnaire de presse-papier");
  }
}

}  // namespace tolvek::injector
