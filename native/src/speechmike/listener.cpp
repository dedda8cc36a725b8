// The SpeechMike listener: scans the HID interfaces, switches a device out of
// browser mode, reads every interface of the connected device and writes the
// output reports that the web side queues.
#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>

#include "common/log.h"
#include "speechmike/listener_loop.h"
#include "speechmike/scan.h"

namespace tolvek::speechmike {
namespace {

using std::chrono::milliseconds;
using namespace std::chrono_literals;

// Switches tried before a device that stays in browser mode is opened as it is. The count goes
// back to zero only when a device outside browser mode is opened.
constexpr int kBrowserSwitchAttempts = 3;
// Longest wait for one interface in a round of listen(). With three silent interfaces open, a
// queued output report can wait about 90 ms for its turn.
constexpr milliseconds kReadTimeout = 30ms;
constexpr size_t kReadBufferSize = 64;
constexpr milliseconds kNothingUsableDelay = 1s;
constexpr milliseconds kRetryDelay = 2s;
// LED reports start with this byte; every other report is a mode report.
constexpr uint8_t kLedReportFirstByte = 0x02;

// Used whenever the scan lists Philips interfaces but chooses none, which includes the case where
// only secondary collections were found.
constexpr std::string_view kWrongModeMessage =
    "Un dictaphone Philips est branché mais dans un mode non géré (clavier ?). Passez-le en mode « Event / HID » "
    "via Philips SpeechControl / Device Control Center, puis rebranchez-le.";
// On this system an interface that cannot be opened is a hidraw node without
// access for the user: the repository ships the udev rule that grants it.
constexpr std::string_view kPermissionMessage =
    "Dictaphone détecté mais impossible à ouvrir. Sous Linux, installez la règle udev fournie avec Velkaro Tolvek "
    "(packaging/udev/70-speechmike.rules) dans /etc/udev/rules.d/, rechargez les règles avec « sudo udevadm control "
    "--reload-rules && sudo udevadm trigger », puis rebranchez-le.";
// Sent once the automatic attempts are used up and the device still shows the browser-mode product
// id.
constexpr std::string_view kBrowserModeMessage =
    "Dictaphone en mode Navigateur : les boutons ne répondent pas dans ce mode. La bascule automatique a été tentée "
    "— DÉBRANCHEZ puis REBRANCHEZ le SpeechMike (le mode Event a été enregistré), ou utilisez « Passer en mode HID ».";

// Reports that arrive while no device is open. At the next connection only
// the latest LED state and the latest mode request still mean anything;
// replaying every older one would flash stale LED states and switch modes
// back and forth.
class ParkedReports {
 public:
  // Keeps at most one report of each kind. The new one displaces the parked one of its kind and
  // goes to the end: parking LED A, mode 1, LED B leaves mode 1, LED B.
  void park(OutputReport report) {
    const bool led = is_led(report);
    std::erase_if(items_, [&](const OutputReport& kept) { return is_led(kept) == led; });
    items_.push_back(std::move(report));
  }
  // Leaves the list empty, so that a parked report is written at one connection and not again at
  // the next.
  std::vector<OutputReport> take() { return std::exchange(items_, {}); }

 private:
  // An empty report counts as a mode report; testing for it first keeps the read of byte 0 in
  // bounds.
  static bool is_led(const OutputReport& report) { return !report.empty() && report[0] == kLedReportFirstByte; }
  std::vector<OutputReport> items_;
};

// An open handle with the ids it was opened under. `main` marks the interface whose read error
// ends the session; the list built by open_listening_interfaces has it in front, where the writers
// look for it.
struct ListeningInterface {
  std::unique_ptr<platform::HidDevice> device;
  HidInterfaceEntry entry;
  bool main = false;
};

// Works on one thread as a loop of passes: scan, open, then either switch the mode or listen until
// the device goes, and scan again. Output reports that come in between connections are parked and
// written at the next one. Status and diagnostics are shared with the commands and are touched
// only under their locks.
class Listener {
 public:
  Listener(ListenerEnv env, Receiver<OutputReport> reports) : env_(std::move(env)), reports_(std::move(reports)) {}

  void run() {
    // Null means stop() answered true before a session could be created; the loop below is then
    // skipped.
    api_ = create_api_until_ready();
    while (api_ && !env_.stop()) scan_pass();
  }

 private:
  // Retries without limit. Queued reports are parked before each wait, so that they do not pile up
  // in the channel while there is no HID session.
  std::unique_ptr<platform::HidApi> create_api_until_ready() {
    while (!env_.stop()) {
      auto api = env_.hid.create_api();
      if (api) return std::move(api.value());
      LOG_WARN(kLogTarget, fmt::format("SpeechMike : init hidapi échouée ({}), nouvelle tentative", api.error()));
      park_queued_reports();
      env_.sleep(kRetryDelay);
    }
    return nullptr;
  }

  // One pass. It pauses and returns when nothing is usable, when the open fails or after a mode
  // switch; otherwise it stays inside listen() for as long as the device is connected.
  void scan_pass() {
    park_queued_reports();
    // A failed refresh does not end the pass: the scan goes on with the list the session holds.
    if (auto refreshed = api_->refresh_devices(); !refreshed)
      LOG_WARN(kLogTarget, fmt::format("SpeechMike : refresh_devices échoué ({})", refreshed.error()));

    ScanResult scan = scan_interfaces(api_->devices());
    // Copies the entries, because the branch below still needs them for its log lines and its
    // empty test.
    env_.diagnostics->with([&](SpeechMikeDiagnostics& d) { d.devices = scan.entries; });

    if (!scan.chosen) {
      SpeechMikeStatus status = default_speechmike_status();
      // With no Philips interface at all the default status stands; with some, but none chosen,
      // the user is told about the mode.
      if (!scan.entries.empty()) {
        for (const auto& e : scan.entries)
          LOG_INFO(kLogTarget, fmt::format("SpeechMike diag : 0x{:04x}:0x{:04x} usage=0x{:04x}/{} → {}", e.vendor_id,
                                           e.product_id, e.usage_page, e.usage, e.reason));
        status.status = "wrong-mode";
        status.message = std::string(kWrongModeMessage);
      }
      // Runs about once a second while nothing is usable, but the page gets an event only on a
      // change, as update_speechmike_connection compares before it emits.
      update(std::move(status));
      env_.sleep(kNothingUsableDelay);
      return;
    }

    // A copy: a mode switch replaces the session that owns the list.
    const platform::HidDeviceInfo main_info = api_->devices()[*scan.chosen];
    auto opened = api_->open(main_info);
    if (!opened) {
      LOG_WARN(kLogTarget, fmt::format("SpeechMike : ouverture échouée ({}) — probable permission macOS", opened.error()));
      // Any failure to open is reported as "permission"; the library's own error text goes to the
      // log only.
      update(SpeechMikeStatus{
          .connected = false,
          .status = "permission",
          .vendor_id = main_info.vendor_id,
          .product_id = main_info.product_id,
          .model = speechmike_model_name(main_info.product_id),
          .message = std::string(kPermissionMessage),
      });
      env_.sleep(kRetryDelay);
      return;
    }
    std::unique_ptr<platform::HidDevice> main_device = std::move(opened.value());
    (void)main_device->set_nonblocking();

    const bool browser_mode = main_info.product_id == kBrowserModeProductId;
    // The first three browser-mode passes find the count at 0, 1 and 2 and end here. The fourth
    // finds 3 and falls through, so the device is opened and listened to in browser mode.
    if (browser_mode && switch_attempts_ < kBrowserSwitchAttempts) {
      switch_out_of_browser_mode(main_info, std::move(main_device));
      return;
    }
    // A device that later returns to browser mode gets its full three attempts again.
    if (!browser_mode) switch_attempts_ = 0;

    std::vector<ListeningInterface> listening = open_listening_interfaces(main_info, std::move(main_device));
    std::vector<HidInterfaceEntry> entries;
    for (const auto& l : listening) entries.push_back(l.entry);
    env_.diagnostics->with([&](SpeechMikeDiagnostics& d) {
      // The list holds at least the main interface, and holds it first, so front() exists and is
      // the one shown as opened.
      d.opened = entries.front();
      d.listening = entries;
    });

    update(SpeechMikeStatus{
        .connected = true,
        .status = browser_mode ? "connected-browser" : "connected",
        .vendor_id = main_info.vendor_id,
        .product_id = main_info.product_id,
        .model = speechmike_model_name(main_info.product_id),
        .message = browser_mode ? std::optional(std::string(kBrowserModeMessage)) : std::nullopt,
    });
    LOG_INFO(kLogTarget, fmt::format("SpeechMike connecté (0x{:04x}:0x{:04x}) — {} collection(s) écoutée(s){}",
                                     main_info.vendor_id, main_info.product_id, listening.size(),
                                     browser_mode ? " — MODE NAVIGATEUR (boutons inactifs)" : ""));

    platform::HidDevice& main = *listening.front().device;
    // Written at every connection, in browser mode or not. A failure is logged and shown in the
    // diagnostics, but listening goes on.
    if (auto written = main.write(kSetEventModeReport)) {
      LOG_INFO(kLogTarget, fmt::format("SpeechMike : SET_EVENT_MODE→HID envoyé à la connexion ({} octets)", *written));
      set_last_switch(fmt::format("SET_EVENT_MODE→HID à la connexion ({} octets)", *written));
    } else {
      LOG_WARN(kLogTarget, fmt::format("SpeechMike : SET_EVENT_MODE→HID (connexion) échoué ({})", written.error()));
      set_last_switch(fmt::format("SET_EVENT_MODE→HID (connexion) ÉCHOUÉ ({})", written.error()));
    }
    // Comes after SET_EVENT_MODE, so that a mode the page asked for while no device was open is
    // the later of the two writes.
    for (const auto& report : parked_.take()) write_output_report(main, report);

    listen(listening);
  }

  // Takes ownership of the device, writes the mode change and leaves with a new HID session in
  // api_ if one can be created. The next pass scans again and finds the device under whatever
  // product id it then has.
  void switch_out_of_browser_mode(const platform::HidDeviceInfo& info, std::unique_ptr<platform::HidDevice> device) {
    // Counted before the write, so a failed write uses up an attempt too.
    const int attempt = ++switch_attempts_;
    LOG_INFO(kLogTarget,
             fmt::format("SpeechMike mode Navigateur (0x0fa0, collection 0x{:04x}/{}) → bascule auto "
                         "SET_EVENT_MODE→HID (tentative {}/{})",
                         info.usage_page, info.usage, attempt, kBrowserSwitchAttempts));
    if (auto written = device->write(kSetEventModeReport)) {
      set_last_switch(fmt::format("0x0fa0 : SET_EVENT_MODE→HID écrit ({} octets, tentative {}/{})", *written, attempt,
                                  kBrowserSwitchAttempts));
    } else {
      LOG_WARN(kLogTarget, fmt::format("SpeechMike : écriture SET_EVENT_MODE échouée ({})", written.error()));
      set_last_switch(fmt::format("0x0fa0 : écriture SET_EVENT_MODE ÉCHOUÉE ({})", written.error()));
    }
    // Closes the handle before the wait, and before the session that opened it is replaced below.
    device.reset();
    env_.sleep(kRetryDelay);
    // The device comes back as a new USB device; a new session sees it.
    if (auto fresh = env_.hid.create_api()) {
      api_ = std::move(fresh.value());
    } else {
      // The old session stays in place when no new one can be created, so api_ is still usable in
      // the next pass.
      LOG_WARN(kLogTarget, fmt::format("SpeechMike : recréation HidApi après bascule échouée ({})", fresh.error()));
      (void)api_->refresh_devices();
    }
  }

  // Puts the main interface in front, an order that scan_pass and listen() rely on, then adds the
  // others with the same vendor and product id. The class given by the scan plays no part here:
  // secondary collections are read as well.
  std::vector<ListeningInterface> open_listening_interfaces(const platform::HidDeviceInfo& main_info,
                                                            std::unique_ptr<platform::HidDevice> main_device) {
    std::vector<ListeningInterface> list;
    list.push_back({std::move(main_device), interface_entry(main_info), true});
    // Several collections can share one node (hidraw gives one node per USB
    // interface); a node opened twice would deliver every report twice.
    std::vector<std::string> open_paths{main_info.path};
    for (const auto& info : api_->devices()) {
      if (info.vendor_id != main_info.vendor_id || info.product_id != main_info.product_id) continue;
      if (std::find(open_paths.begin(), open_paths.end(), info.path) != open_paths.end()) continue;
      auto opened = api_->open(info);
      // Only the main interface has to open; another one that fails is logged and left out.
      if (!opened) {
        LOG_INFO(kLogTarget, fmt::format("SpeechMike : collection 0x{:04x}/{} non ouverte ({}) — ignorée",
                                         info.usage_page, info.usage, opened.error()));
        continue;
      }
      (void)opened.value()->set_nonblocking();
      HidInterfaceEntry entry = interface_entry(info);
      LOG_INFO(kLogTarget, fmt::format("SpeechMike : écoute AUSSI collection 0x{:04x}/{} (path={})", info.usage_page,
                                       info.usage, entry.path));
      // Recorded only after a successful open, so a later collection on a path that failed is
      // still tried.
      open_paths.push_back(info.path);
      list.push_back({std::move(opened.value()), std::move(entry), false});
    }
    return list;
  }

  // Takes turns on one thread: writes all queued reports to the main interface, then reads each
  // interface once. It returns when stop() answers true or when the main interface fails; only the
  // failure resets the status.
  void listen(std::vector<ListeningInterface>& listening) {
    std::array<uint8_t, kReadBufferSize> buffer{};
    platform::HidDevice& main = *listening.front().device;
    while (!env_.stop()) {
      while (auto report = reports_.try_recv()) write_output_report(main, *report);
      for (auto& l : listening) {
        auto read = l.device->read_timeout(buffer, kReadTimeout);
        if (!read) {
          // A secondary interface that fails stays in the list and is read again in the next
          // round.
          if (!l.main) continue;
          disconnect(read.error());
          return;
        }
        // Never trust a count beyond the buffer the library was given.
        const size_t count = std::min(*read, buffer.size());
        // A count of zero carries no report and is passed over.
        if (count > 0) forward_input_report(std::span(buffer.data(), count), l.entry);
      }
    }
  }

  // Clears what was open but leaves the report count, the last report and the last switch, which
  // can still be read after the device is gone.
  void disconnect(const std::string& error) {
    LOG_INFO(kLogTarget, fmt::format("SpeechMike déconnecté ({})", error));
    env_.diagnostics->with([](SpeechMikeDiagnostics& d) {
      d.opened.reset();
      d.listening.clear();
    });
    update(default_speechmike_status());
  }

  // Both texts are built and logged before the lock is taken: the lock then covers only the
  // assignments, and the moves inside it empty strings that are no longer needed.
  void forward_input_report(std::span<const uint8_t> bytes, const HidInterfaceEntry& from) {
    std::string hex = report_hex(bytes);
    std::string source = report_source(from.usage_page, from.usage);
    LOG_INFO(kLogTarget, fmt::format("SpeechMike report reçu [{}] ({} octets) : {}", source, bytes.size(), hex));
    env_.diagnostics->with([&](SpeechMikeDiagnostics& d) {
      d.reports_received += 1;
      d.last_report_hex = std::move(hex);
      d.last_report_source = std::move(source);
    });
    // The page gets the bytes as JSON numbers, without their source: 80 01 in hex is emitted as
    // {"data":[128,1]}.
    shell::Json payload;
    payload["data"] = shell::Json::array();
    for (uint8_t b : bytes) payload["data"].push_back(b);
    (void)env_.app.emit("speechmike-input", payload);
  }

  // A nine-byte report goes out as ten: 00 first, then its own bytes unchanged, so the 02 of an
  // LED report sits at index 1. A failed write is logged and the report dropped; a lost device is
  // noticed by the read in listen(), not here.
  void write_output_report(platform::HidDevice& main, const OutputReport& report) {
    std::vector<uint8_t> framed;
    framed.reserve(report.size() + 1);
    framed.push_back(0x00);  // report id
    framed.insert(framed.end(), report.begin(), report.end());
    if (auto written = main.write(framed); !written)
      LOG_WARN(kLogTarget, fmt::format("SpeechMike : écriture rapport échouée ({})", written.error()));
  }

  // For the times when no device is open; once one is, listen() empties the channel itself.
  void park_queued_reports() {
    while (auto report = reports_.try_recv()) parked_.park(std::move(*report));
  }

  void set_last_switch(std::string text) {
    env_.diagnostics->with([&](SpeechMikeDiagnostics& d) { d.last_switch = std::move(text); });
  }

  void update(SpeechMikeStatus status) {
    update_speechmike_connection(env_.app, *env_.status, *env_.diagnostics, std::move(status));
  }

  ListenerEnv env_;
  Receiver<OutputReport> reports_;
  ParkedReports parked_;
  // Set by run() before the first pass. Replacing it after a mode switch ends the life of its
  // device list, so no reference into that list may be kept across the switch.
  std::unique_ptr<platform::HidApi> api_;
  int switch_attempts_ = 0;
};

}  // namespace

void update_speechmike_connection(shell::App& app, Locked<SpeechMikeStatus>& status,
                                  Locked<SpeechMikeDiagnostics>& diagnostics, SpeechMikeStatus new_status) {
  // Written even when nothing changed, since the comparison below looks at the status record only.
  diagnostics.with([&](SpeechMikeDiagnostics& d) { d.status = new_status.status; });
  // Comparing and storing under one lock keeps another caller from changing the record in between.
  const bool changed = status.with([&](SpeechMikeStatus& current) {
    // A change in `connected`, the vendor id or the model alone is stored but not emitted.
    const bool differs = current.status != new_status.status || current.product_id != new_status.product_id ||
                         current.message != new_status.message;
    // Copied, not moved, because the event below is built from new_status.
    current = new_status;
    return differs;
  });
  if (changed) (void)app.emit("speechmike-connection", to_json(new_status));
}

// Blocks the calling thread until the listener's loop ends.
void run_speechmike_listener(ListenerEnv env, Receiver<OutputReport> reports) {
  Listener(std::move(env), std::move(reports)).run();
}

}  // namespace tolvek::speechmike
