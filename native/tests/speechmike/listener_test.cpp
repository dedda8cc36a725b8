/*
 * Runs the listener loop against a scripted HID world with its own clock, one scenario after
 * another. A scenario's setup says which interfaces are listed, what reads return and which calls
 * fail, and may schedule changes for later moments; the loop then runs to a given time, and check
 * looks at the writes, opened paths, sleeps, events, logs and stored records. Exact times can be
 * compared because time moves in the script and not on the wall.
 */
#include <gtest/gtest.h>

#include "rig.h"

namespace tolvek::speechmike::testing {
namespace {

const std::string kMain = "/dev/hidraw1";
const auto kPremium = iface(0x0C1C, 0xFFA0, 1, kMain);
// The same product as kPremium on another node, but with usage page and usage both 0, which the
// logs print as 0x0000/0.
const auto kPremiumUndeclared = iface(0x0C1C, 0, 0, "/dev/hidraw0");
const std::string kBrowserPath = "/dev/hidraw2";
// It shows the same vendor collection as kPremium, 0xFFA0/1, so the product id alone marks browser
// mode.
const auto kBrowser = iface(0x0FA0, 0xFFA0, 1, kBrowserPath);

// What the device is handed for a queued report: hidapi expects a report id in front, 0 when
// reports aren't numbered. {0x02, 0x01} is written as {0x00, 0x02, 0x01}.
Bytes framed(Bytes report) {
  report.insert(report.begin(), 0x00);
  return report;
}
std::vector<std::string> paths(const std::vector<HidInterfaceEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.path);
  return out;
}
// The bytes of each speechmike-input event, in the order emitted.
std::vector<Bytes> input_reports(Rig& rig) {
  std::vector<Bytes> out;
  for (const auto& e : rig.events("speechmike-input")) out.push_back(e.payload["data"].get<Bytes>());
  return out;
}
// Both halves are needed. The failed read ends the connection, and the empty listing keeps the
// rescan from finding the device again; with the failure alone the loop would reconnect at once.
void unplug(Rig& rig, const std::string& path, std::string error = "périphérique retiré") {
  rig.hid.reads[path].push_back(fake::ReadStep::failure(std::move(error)));
  rig.plug({});
}

// One run of the loop. setup and the actions it schedules capture the Rig by reference, which
// holds because the Rig outlives the run.
struct Scenario {
  std::string name;
  std::function<void(Rig&)> setup;
  milliseconds until;
  std::function<void(Rig&)> check;
};

const std::vector<Scenario>& scenarios() {
  static const std::vector<Scenario> table = {
      {"0/0 listed before 0xFFA0/1: the vendor collection is the main interface",
       [](Rig& r) { r.plug({kPremiumUndeclared, kPremium}); }, 500ms,
       [](Rig& r) {
         // The vendor collection is opened first although it is listed second; the other one is
         // opened afterwards as an extra to listen to.
         EXPECT_EQ(r.hid.opened_paths, (std::vector<std::string>{kMain, "/dev/hidraw0"}));
         const auto d = r.state.diagnostics->copy();
         EXPECT_EQ(d.opened, interface_entry(kPremium));
         EXPECT_EQ(paths(d.listening), (std::vector<std::string>{kMain, "/dev/hidraw0"}));
         EXPECT_EQ(d.last_switch, "SET_EVENT_MODE→HID à la connexion (10 octets)");
         EXPECT_EQ(r.state.status->copy(), (SpeechMikeStatus{true, "connected", 0x0911, 0x0C1C,
                                                             "SpeechMike III / Premium (filaire)", std::nullopt}));
         EXPECT_EQ(r.connection_statuses(), (std::vector<std::string>{"connected"}));
         // The mode write goes to the main interface only, never to the extra collection.
         EXPECT_EQ(r.hid.writes_to(kMain), (std::vector<Bytes>{kEventMode}));
         EXPECT_TRUE(r.hid.writes_to("/dev/hidraw0").empty());
         EXPECT_EQ(r.log_count("SpeechMike : écoute AUSSI collection 0x0000/0 (path=/dev/hidraw0)"), 1u);
         EXPECT_EQ(r.log_count("SpeechMike connecté (0x0911:0x0c1c) — 2 collection(s) écoutée(s)"), 1u);
         EXPECT_EQ(r.log_count("MODE NAVIGATEUR"), 0u);
         EXPECT_EQ(r.log_count("SpeechMike : SET_EVENT_MODE→HID envoyé à la connexion (10 octets)"), 1u);
       }},

      {"browser mode: three switch writes two seconds apart, then connected-browser and one more write",
       [](Rig& r) {
         r.plug({kBrowser});
         // One second falls between the first switch write at 0 s and the second at 2 s, so the
         // record still speaks of attempt 1.
         r.at(1s, [&r] {
           EXPECT_EQ(r.state.diagnostics->copy().last_switch,
                     "0x0fa0 : SET_EVENT_MODE→HID écrit (10 octets, tentative 1/3)");
         });
       },
       7s,
       [](Rig& r) {
         // Three switch attempts at 0, 2 and 4 s, then the usual connection write at 6 s, once the
         // loop accepts the device as it is.
         EXPECT_EQ(r.hid.writes_to(kBrowserPath), (std::vector<Bytes>(4, kEventMode)));
         std::vector<milliseconds> at;
         for (const auto& w : r.hid.writes) at.push_back(w.at);
         EXPECT_EQ(at, (std::vector<milliseconds>{0s, 2s, 4s, 6s}));
         // The first session plus one after each of the three switches.
         EXPECT_EQ(r.hid.creations, 4) << "a new session after each switch";
         const auto s = r.state.status->copy();
         EXPECT_TRUE(s.connected);
         EXPECT_EQ(s.status, "connected-browser");
         EXPECT_EQ(s.product_id, 0x0FA0);
         EXPECT_EQ(s.model, "SpeechMike (mode Navigateur/Gamepad)");
         EXPECT_TRUE(s.message && s.message->starts_with("Dictaphone en mode Navigateur"));
         // No event goes out during the attempts; pages hear of the device once, at 6 s.
         EXPECT_EQ(r.connection_statuses(), (std::vector<std::string>{"connected-browser"}));
         for (int n = 1; n <= 3; ++n)
           EXPECT_EQ(r.log_count(fmt::format("SpeechMike mode Navigateur (0x0fa0, collection 0xffa0/1) → bascule auto "
                                             "SET_EVENT_MODE→HID (tentative {}/3)",
                                             n)),
                     1u);
         EXPECT_EQ(r.log_count("SpeechMike connecté (0x0911:0x0fa0) — 1 collection(s) écoutée(s) — MODE NAVIGATEUR "
                               "(boutons inactifs)"),
                   1u);
         EXPECT_EQ(r.state.diagnostics->copy().last_switch, "SET_EVENT_MODE→HID à la connexion (10 octets)");
       }},

      {"browser mode left after one switch: the product id changes under a new session",
       [](Rig& r) {
         // The listings are used in turn: the first session takes one, the refresh before the scan
         // takes the next, and the session made after the switch sees the new product id.
         r.hid.enumerations = {{{kBrowser}, {}}, {{kBrowser}, {}}, {{kPremium}, {}}};
       },
       3s,
       [](Rig& r) {
         EXPECT_EQ(r.hid.writes_to(kBrowserPath), (std::vector<Bytes>{kEventMode}));
         EXPECT_EQ(r.hid.writes_to(kMain), (std::vector<Bytes>{kEventMode}));
         // The device was never reported in browser mode, since the first switch worked before the
         // attempts ran out.
         EXPECT_EQ(r.connection_statuses(), (std::vector<std::string>{"connected"}));
         EXPECT_EQ(r.state.status->copy().product_id, 0x0C1C);
       }},

      {"a browser-mode device replugged after its three attempts is connected without new attempts",
       [](Rig& r) {
         r.plug({kBrowser});
         // The connection comes at 6 s, so at 7 s the device is connected and its attempts are
         // used up.
         r.at(7s, [&r] { unplug(r, kBrowserPath); });
         r.at(8s, [&r] { r.plug({kBrowser}); });
       },
       9s,
       [](Rig& r) {
         // Three switches and a connection write before the unplugging, then a single connection
         // write after it: replugging the same product doesn't reset the count.
         EXPECT_EQ(r.hid.writes_to(kBrowserPath).size(), 5u) << "three switches and two connections";
         EXPECT_EQ(r.connection_statuses(), (std::vector<std::string>{"connected-browser", "none", "connected-browser"}));
       }},

      {"connecting another product gives a browser-mode device three new attempts",
       [](Rig& r) {
         r.plug({kBrowser});
         r.at(7s, [&r] { unplug(r, kBrowserPath); });
         r.at(8s, [&r] { r.plug({kPremium}); });
         r.at(9s, [&r] { unplug(r, kMain); });
         r.at(10s, [&r] { r.plug({kBrowser}); });
       },
       17s,
       [](Rig& r) {
         // Twice three switches and one connection write. The second round writes at 10, 12, 14
         // and 16 s, which is why the run lasts until 17 s.
         EXPECT_EQ(r.hid.writes_to(kBrowserPath).size(), 8u);
         EXPECT_EQ(r.connection_statuses(), (std::vector<std::string>{"connected-browser", "none", "connected", "none",
                                                                       "connected-browser"}));
       }},

      {"an input report gives one speechmike-input with exactly the bytes read",
       [](Rig& r) {
         r.plug({kPremiumUndeclared, kPremium});
         r.hid.reads[kMain] = {fake::ReadStep::data({0x0d, 0x00, 0x41})};
       },
       500ms,
       [](Rig& r) {
         const auto inputs = r.events("speechmike-input");
         ASSERT_EQ(inputs.size(), 1u);
         EXPECT_EQ(inputs[0].target, "");
         // The payload is a list of plain numbers: 0x0d is 13 and 0x41 is 65. No report id or
         // padding is added to the three bytes read.
         EXPECT_EQ(inputs[0].payload.dump(), R"({"data":[13,0,65]})");
         const auto d = r.state.diagnostics->copy();
         EXPECT_EQ(d.reports_received, 1u);
         EXPECT_EQ(d.last_report_hex, "0d 00 41");
         EXPECT_EQ(d.last_report_source, "0xffa0/1");
         EXPECT_EQ(r.log_count("SpeechMike report reçu [0xffa0/1] (3 octets) : 0d 00 41"), 1u);
       }},

      {"64-byte reports are forwarded whole, a count claimed beyond the buffer is cut to it",
       [](Rig& r) {
         r.plug({kPremium, kPremiumUndeclared});
         // The two contents can't be confused: longer counts up from 1, full counts down from
         // 0xff. Being 70 bytes long, longer also exceeds the 64 bytes kept of a read.
         Bytes full(64), longer(70);
         for (size_t i = 0; i < longer.size(); ++i) longer[i] = static_cast<uint8_t>(i + 1);
         for (size_t i = 0; i < full.size(); ++i) full[i] = static_cast<uint8_t>(0xff - i);
         fake::ReadStep lying = fake::ReadStep::data(longer);
         // The read claims 200 bytes. Trusting that count would read past the buffer, so 64 bytes
         // must come out, holding 1 to 64.
         lying.claimed_count = 200;
         r.hid.reads[kMain] = {lying};
         // The timeout makes this collection's first read come back empty, so its report follows
         // the one from the main interface.
         r.hid.reads["/dev/hidraw0"] = {fake::ReadStep::timeout(), fake::ReadStep::data(full)};
       },
       500ms,
       [](Rig& r) {
         const auto inputs = input_reports(r);
         ASSERT_EQ(inputs.size(), 2u);
         Bytes first64(64);
         for (size_t i = 0; i < 64; ++i) first64[i] = static_cast<uint8_t>(i + 1);
         EXPECT_EQ(inputs[0], first64);
         ASSERT_EQ(inputs[1].size(), 64u);
         EXPECT_EQ(inputs[1].front(), 0xff);
         EXPECT_EQ(inputs[1].back(), 0xff - 63);
         const auto d = r.state.diagnostics->copy();
         EXPECT_EQ(d.reports_received, 2u);
         EXPECT_EQ(d.last_report_source, "0x0000/0");
         // Two hex digits for each byte and a space between bytes: 64 * 3 - 1 = 191 characters.
         EXPECT_EQ(d.last_report_hex->size(), 64u * 3 - 1);
       }},

      {"reports queued while no device is open: only the latest LED and mode reports, after the connection write",
       [](Rig& r) {
         r.plug({});
         r.queue({0x02, 0x01});  // LED, superseded
         r.queue({0x0D, 0x00, 0x01});
         r.queue({0x02, 0x02});
         // Scans come once a second while nothing is found, so a device plugged at 1.5 s is picked
         // up at 2 s. The reports queued at 2.1 s therefore meet an open device.
         r.at(1500ms, [&r] { r.plug({kPremium}); });
         // While connected every report goes out, in order.
         r.at(2100ms, [&r] {
           r.queue({0x02, 0x03});
           r.queue({0x02, 0x04});
         });
       },
       2500ms,
       [](Rig& r) {
         // Of the three reports that waited, {0x02, 0x01} is dropped for the later {0x02, 0x02},
         // while the mode report stays because its first byte differs. The connection write goes
         // first.
         EXPECT_EQ(r.hid.writes_to(kMain), (std::vector<Bytes>{kEventMode, framed({0x0D, 0x00, 0x01}),
                                                                 framed({0x02, 0x02}), framed({0x02, 0x03}),
                                                                 framed({0x02, 0x04})}));
       }},

      {"unplug emits the default status and rescans at once; replug emits again",
       [](Rig& r) {
         r.plug({kPremium});
         r.hid.reads[kMain] = {fake::ReadStep::data({0x80, 0x01})};
         // Shared ownership, since the scheduled actions run after setup has returned and a
         // captured local would be gone by then.
         auto unplugged_at = std::make_shared<milliseconds>();
         r.at(1s, [&r, unplugged_at] {
           unplug(r, kMain);
           *unplugged_at = r.hid.now;
           // Emptied so that front() at 2 s gives the first scan and the first sleep after the
           // unplugging.
           r.hid.enumerated_at.clear();
           r.hid.sleeps.clear();
         });
         r.at(2s, [&r, unplugged_at] {
           EXPECT_EQ(r.hid.enumerated_at.front(), *unplugged_at) << "the rescan follows the failed read at once";
           EXPECT_EQ(r.hid.sleeps.front(), 1s);
           // All nodes must be closed on disconnection, not only the one whose read failed.
           EXPECT_EQ(r.hid.open_handles, 0);
           const auto d = r.state.diagnostics->copy();
           EXPECT_EQ(d.opened, std::nullopt);
           EXPECT_TRUE(d.listening.empty());
           EXPECT_EQ(d.status, "none");
           EXPECT_EQ(d.last_report_hex, "80 01") << "the last report survives the disconnection";
         });
         r.at(3s, [&r] { r.plug({kPremium}); });
       },
       3500ms,
       [](Rig& r) {
         EXPECT_EQ(r.connection_statuses(), (std::vector<std::string>{"connected", "none", "connected"}));
         EXPECT_EQ(r.events("speechmike-connection")[1].payload, to_json(default_speechmike_status()));
         EXPECT_EQ(r.log_count("SpeechMike déconnecté (périphérique retiré)"), 1u);
         EXPECT_EQ(r.hid.writes_to(kMain), (std::vector<Bytes>(2, kEventMode)));
       }},

      {"an unknown product id gives wrong-mode, one diag line per interface and a rescan each second",
       [](Rig& r) { r.plug({iface(0x0C1F, 0xFFA0, 1, "/dev/hidraw4"), iface(0x0C1F, 0x0001, 6, "/dev/hidraw5")}); },
       3s,
       [](Rig& r) {
         const auto s = r.state.status->copy();
         EXPECT_FALSE(s.connected);
         EXPECT_EQ(s.status, "wrong-mode");
         // The ids stay 0 although a device was seen, because the status describes no usable
         // device; its ids are found in the diagnostics and the log.
         EXPECT_EQ(s.vendor_id, 0);
         EXPECT_EQ(s.product_id, 0);
         EXPECT_EQ(s.model, std::nullopt);
         EXPECT_TRUE(s.message && s.message->starts_with("Un dictaphone Philips est branché"));
         // Three scans reach the same result, but only the first changes the status and so emits.
         EXPECT_EQ(r.connection_statuses(), (std::vector<std::string>{"wrong-mode"}));
         // Opening the session lists the devices once and the first scan refreshes the list at the
         // same moment, hence 0 s twice; then one refresh a second.
         EXPECT_EQ(r.hid.enumerated_at, (std::vector<milliseconds>{0s, 0s, 1s, 2s}));
         EXPECT_EQ(r.hid.sleeps, (std::vector<milliseconds>(3, 1s)));
         EXPECT_TRUE(r.hid.opened_paths.empty());
         EXPECT_EQ(r.log_count("SpeechMike diag : 0x0911:0x0c1f usage=0xffa0/1 → Philips en mode non géré (clavier ?) — "
                               "passer en mode Event/HID"),
                   3u);
         EXPECT_EQ(r.log_count("SpeechMike diag : 0x0911:0x0c1f usage=0x0001/6 →"), 3u);
         EXPECT_EQ(r.state.diagnostics->copy().devices.size(), 2u);
       }},

      {"a known product showing only a pedal collection is wrong-mode",
       [](Rig& r) { r.plug({iface(0x0C1C, 0x000C, 1, "/dev/hidraw6")}); }, 500ms,
       [](Rig& r) {
         // A known product id isn't enough: without a collection fit to be the main interface,
         // nothing is connected.
         EXPECT_EQ(r.state.status->copy().status, "wrong-mode");
         EXPECT_EQ(r.log_count("usage=0x000c/1 → Collection HID secondaire (gamepad/pédale) — ignorée"), 1u);
       }},

      {"no Philips interface: none, and nothing emitted since nothing changed",
       [](Rig& r) { r.plug({iface(0x0C1C, 0xFFA0, 1, "/dev/hidraw0", 0x046D)}); }, 500ms,
       [](Rig& r) {
         EXPECT_EQ(r.state.status->copy(), default_speechmike_status());
         EXPECT_TRUE(r.app.events().empty());
         const auto d = r.state.diagnostics->copy();
         // An interface with another vendor id is left out of the diagnostics altogether, even
         // though its product id and usage match.
         EXPECT_TRUE(d.devices.empty());
         EXPECT_EQ(d.status, "none");
       }},

      {"the chosen interface cannot be opened: permission with the udev hint, retried every two seconds",
       [](Rig& r) {
         r.plug({kPremium});
         r.hid.open_errors[kMain] = "Permission denied";
         // The attempts come at 0, 2 and 4 s. Clearing the error at 3 s lets the third succeed,
         // after two failures and two sleeps.
         r.at(3s, [&r] { r.hid.open_errors.clear(); });
       },
       5s,
       [](Rig& r) {
         const auto events = r.events("speechmike-connection");
         // The second failure yields the same status as the first, so it emits nothing.
         ASSERT_EQ(r.connection_statuses(), (std::vector<std::string>{"permission", "connected"}));
         const auto& p = events[0].payload;
         EXPECT_EQ(p["connected"], false);
         // Unlike wrong-mode, a refused opening names the device, because a supported interface
         // had been chosen.
         EXPECT_EQ(p["vendorId"], 0x0911);
         EXPECT_EQ(p["productId"], 0x0C1C);
         EXPECT_EQ(p["model"], "SpeechMike III / Premium (filaire)");
         EXPECT_NE(p["message"].get<std::string>().find("packaging/udev/70-speechmike.rules"), std::string::npos);
         EXPECT_EQ(r.hid.sleeps, (std::vector<milliseconds>{2s, 2s}));
         EXPECT_EQ(r.log_count("SpeechMike : ouverture échouée (Permission denied)"), 2u);
       }},

      {"HID set-up failures are retried every two seconds and leave the status alone",
       [](Rig& r) {
         r.hid.creation_failures = {"no hidraw", "no hidraw"};
         r.plug({kPremium});
         // Checked during the first wait: a failed set-up emits no event, since it says nothing
         // about the device.
         r.at(1s, [&r] { EXPECT_TRUE(r.app.events().empty()); });
       },
       4500ms,
       [](Rig& r) {
         // Two failed creations at 0 and 2 s, then the one that works at 4 s.
         EXPECT_EQ(r.hid.creations, 3);
         EXPECT_EQ(r.hid.sleeps, (std::vector<milliseconds>{2s, 2s}));
         EXPECT_EQ(r.log_count("SpeechMike : init hidapi échouée (no hidraw), nouvelle tentative"), 2u);
         EXPECT_EQ(r.connection_statuses(), (std::vector<std::string>{"connected"}));
       }},

      {"a failed refresh keeps the previous list",
       [](Rig& r) { r.hid.enumerations = {{{kPremium}, {}}, {{}, "udev gone"}}; }, 500ms,
       [](Rig& r) {
         // The refresh reports an error along with an empty list. Taking that list would look like
         // an unplugged device, so the one read when the session opened is used.
         EXPECT_EQ(r.log_count("SpeechMike : refresh_devices échoué (udev gone)"), 1u);
         EXPECT_EQ(r.connection_statuses(), (std::vector<std::string>{"connected"}));
       }},

      {"extra collections: one that cannot be opened is left out, one that fails reading is skipped",
       [](Rig& r) {
         const auto gamepad = iface(0x0C1C, 0x0001, 4, "/dev/hidraw7");
         // Another product id, so this is a second device and not a further collection of the
         // connected one; it must never be opened.
         const auto other_model = iface(0x0C1D, 0xFFA0, 1, "/dev/hidraw8");
         r.plug({kPremiumUndeclared, kPremium, gamepad, other_model});
         r.hid.open_errors["/dev/hidraw0"] = "busy";
         // The failure comes before the data, so the report can only arrive if the loop keeps
         // reading this collection after an error.
         r.hid.reads["/dev/hidraw7"] = {fake::ReadStep::failure("EIO"), fake::ReadStep::data({1, 2})};
       },
       500ms,
       [](Rig& r) {
         EXPECT_EQ(paths(r.state.diagnostics->copy().listening), (std::vector<std::string>{kMain, "/dev/hidraw7"}));
         EXPECT_EQ(r.log_count("SpeechMike : collection 0x0000/0 non ouverte (busy) — ignorée"), 1u);
         // A failed read on an extra collection does not disconnect; only the main interface
         // decides that.
         EXPECT_EQ(r.connection_statuses(), (std::vector<std::string>{"connected"}));
         EXPECT_EQ(input_reports(r), (std::vector<Bytes>{{1, 2}}));
         EXPECT_EQ(r.state.diagnostics->copy().last_report_source, "0x0001/4");
         EXPECT_EQ(std::count(r.hid.opened_paths.begin(), r.hid.opened_paths.end(), "/dev/hidraw8"), 0);
       }},

      {"two collections on one node: the node is opened and read once",
       [](Rig& r) {
         r.plug({kPremium, iface(0x0C1C, 0x0001, 4, "/dev/hidraw3"), iface(0x0C1C, 0x000C, 1, "/dev/hidraw3")});
         r.hid.reads["/dev/hidraw3"] = {fake::ReadStep::data({7})};
       },
       500ms,
       [](Rig& r) {
         // Two listed collections share /dev/hidraw3. Opening it twice would deliver its input
         // twice, so handles are kept one to a path.
         EXPECT_EQ(r.hid.opened_paths, (std::vector<std::string>{kMain, "/dev/hidraw3"}));
         EXPECT_EQ(input_reports(r), (std::vector<Bytes>{{7}}));
       }},

      {"write failures are logged and never retried",
       [](Rig& r) {
         r.plug({kPremium});
         r.hid.write_errors[kMain] = "EPIPE";
         r.at(100ms, [&r] { r.queue({0x02, 0x01}); });
       },
       500ms,
       [](Rig& r) {
         // A failed mode write is recorded but the device counts as connected all the same, as the
         // status below shows.
         EXPECT_EQ(r.state.diagnostics->copy().last_switch, "SET_EVENT_MODE→HID (connexion) ÉCHOUÉ (EPIPE)");
         EXPECT_EQ(r.log_count("SpeechMike : SET_EVENT_MODE→HID (connexion) échoué (EPIPE)"), 1u);
         EXPECT_EQ(r.log_count("SpeechMike : écriture rapport échouée (EPIPE)"), 1u);
         EXPECT_EQ(r.connection_statuses(), (std::vector<std::string>{"connected"}));
       }},

      {"failed switch writes and a failed new session are recorded, the scan goes on",
       [](Rig& r) {
         r.plug({kBrowser});
         r.hid.write_errors[kBrowserPath] = "EPIPE";
         r.at(1s, [&r] {
           EXPECT_EQ(r.state.diagnostics->copy().last_switch, "0x0fa0 : écriture SET_EVENT_MODE ÉCHOUÉE (EPIPE)");
           // Set at 1 s, after the first session has opened, so the failure strikes one created
           // after a switch. The loop must carry on to connected-browser in spite of it.
           r.hid.creation_failures = {"busy"};
         });
       },
       7s,
       [](Rig& r) {
         // A failed switch write uses up an attempt like a successful one; otherwise the loop
         // would try for ever.
         EXPECT_EQ(r.log_count("SpeechMike : écriture SET_EVENT_MODE échouée (EPIPE)"), 3u);
         EXPECT_EQ(r.log_count("SpeechMike : recréation HidApi après bascule échouée (busy)"), 1u);
         EXPECT_EQ(r.connection_statuses(), (std::vector<std::string>{"connected-browser"}));
       }},
  };
  return table;
}

TEST(SpeechMikeListener, Scenarios) {
  for (const auto& s : scenarios()) {
    SCOPED_TRACE(s.name);
    // A new Rig for each scenario, so clock, listings, status and attempt count start afresh and
    // the order of the table doesn't matter.
    Rig rig;
    s.setup(rig);
    rig.run_until(s.until);
    s.check(rig);
  }
}

}  // namespace
}  // namespace tolvek::speechmike::testing
