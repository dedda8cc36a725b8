// The CLIPBOARD selection of X11.
//
// Reading goes over a short-lived connection of the calling thread (open to
// close, x11_clipboard_reader.*). What we put on the clipboard is owned and
// served by a thread of our own with its own connection
// (x11_clipboard_server.*).

#include <fmt/format.h>

#include "platform/clipboard.h"
#include "platform/linux/backends.h"
#include "platform/linux/x11_clipboard_reader.h"
#include "platform/linux/x11_clipboard_server.h"

namespace tolvek::platform {
namespace {

using std::chrono::milliseconds;
using x11::ClipboardReader;
using x11::ClipboardServer;

// Divides the clipboard between a reader, which exists from open() to close(), and a server, which
// owns and serves what we put there. Only snapshot() uses the reader; the other operations go to
// the server and need an earlier open(). Since close() drops the reader alone, content set or
// restored before it goes on being served.
class X11Clipboard final : public Clipboard {
 public:
  explicit X11Clipboard(const char* display_name) {
    // A null name stays unset, so XOpenDisplay() falls back on the DISPLAY variable.
    if (display_name != nullptr) display_name_ = display_name;
  }

  Status open() override {
    const char* name = display_name_ ? display_name_->c_str() : nullptr;
    // A server that has died is replaced; the old one is destroyed before its successor starts.
    if (!server_ || !server_->alive()) {
      server_.reset();
      auto started = ClipboardServer::start(name);
      if (!started) return make_error(started.error());
      server_ = std::move(*started);
    }
    // Opening twice keeps the existing reader. It takes over the display and closes it when
    // destroyed.
    if (!reader_) {
      Display* display = XOpenDisplay(name);
      if (display == nullptr) {
        return make_error(fmt::format("impossible d'ouvrir l'affichage X « {} »", x11::display_label(name)));
      }
      reader_ = std::make_unique<ClipboardReader>(display);
    }
    return {};
  }

  void close() override { reader_.reset(); }

  Result<ClipboardContent> snapshot() override {
    if (!reader_) return make_error("presse-papier non ouvert");
    return reader_->snapshot();
  }

  Status set_text(const std::string& utf8) override {
    if (!server_) return make_error("presse-papier non ouvert");
    return server_->own_text(utf8);
  }

  FetchState wait_for_fetch(milliseconds timeout) override {
    // Returns at once, without waiting out the timeout.
    if (!server_) return FetchState::Waiting;
    return server_->wait_for_fetch(timeout);
  }

  Result<RestoreOutcome> restore(const ClipboardContent& content) override {
    if (!server_) return make_error("presse-papier non ouvert");
    return server_->restore(content);
  }

  std::optional<uint32_t> owner_process() override {
    if (!server_) return std::nullopt;
    auto pid = server_->owner_process();
    // Zero or a negative pid counts as unknown; the check also keeps the cast below from wrapping.
    if (!pid || *pid <= 0) return std::nullopt;
    return static_cast<uint32_t>(*pid);
  }

  Status serve(const ClipboardContent& content) override {
    if (!server_) return make_error("presse-papier non ouvert");
    return server_->serve(content);
  }

  bool hand_over_to_manager() override { return server_ && server_->alive() && server_->hand_over(); }

 private:
  std::optional<std::string> display_name_;
  std::unique_ptr<ClipboardServer> server_;
  std::unique_ptr<ClipboardReader> reader_;
};

}  // namespace

std::unique_ptr<Clipboard> make_x11_clipboard(const char* display_name) {
  return std::make_unique<X11Clipboard>(display_name);
}

}  // namespace tolvek::platform
