/*
 * Calls the four command functions directly on a SpeechMikeState, without the dispatcher. Two of
 * them answer a stored record as JSON; the other two put an output report on the channel whose
 * sender sits in the state, while the test holds the receiving end in place of the listener. The
 * content of a report isn't judged at this level: these functions queue the bytes they are given,
 * and refusals belong to the dispatcher's argument checks.
 */
#include <gtest/gtest.h>

#include "rig.h"
#include "speechmike/commands.h"

namespace tolvek::speechmike::testing {
namespace {

TEST(SpeechMikeCommands, StatusAndDiagnosticsBeforeTheFirstScan) {
  // In a fresh state the two records differ: the status is already "none", while the diagnostics
  // status is still empty text.
  SpeechMikeState state;
  auto status = speechmike_get_status(state);
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(status->dump(),
            R"j({"connected":false,"status":"none","vendorId":0,"productId":0,"model":null,"message":null})j");
  auto diagnostics = speechmike_get_diagnostics(state);
  ASSERT_TRUE(diagnostics.ok());
  EXPECT_EQ(diagnostics->dump(),
            R"j({"status":"","devices":[],"opened":null,"listening":[],"reportsReceived":0,)j"
            R"j("lastReportHex":null,"lastReportSource":null,"lastSwitch":null})j");
}

TEST(SpeechMikeCommands, DiagnosticsJsonKeepsEveryKeyOrder) {
  SpeechMikeState state;
  const HidInterfaceEntry main{"/dev/hidraw1", 0x0911, 0x0C1C, 0xFFA0, 1};
  // The values show conversion errors: the count is 2 to the power 32, one more than 32 bits can
  // hold, and the second device has no product name, which must appear as null. Ids are written in
  // decimal: 0x0911 is 2321, 0x0C1C is 3100 and 0xFFA0 is 65440.
  state.diagnostics->set(SpeechMikeDiagnostics{
      .status = "connected",
      .devices = {{"Compatible (collection HID vendeur)", "SpeechMike", 0x0911, 0x0C1C, 0xFFA0, 1, true},
                  {"Collection HID secondaire (gamepad/pédale) — ignorée", std::nullopt, 0x0911, 0x0C1C, 1, 4, false}},
      .opened = main,
      .listening = {main},
      .reports_received = 4294967296ull,
      .last_report_hex = "0d 00 41",
      .last_report_source = "0xffa0/1",
      .last_switch = "SET_EVENT_MODE→HID à la connexion (10 octets)",
  });
  // The JSON order is not that of the struct: reason comes first in the initialiser above but last
  // in each device object. Pages see this exact text.
  EXPECT_EQ(speechmike_get_diagnostics(state)->dump(),
            R"j({"status":"connected","devices":[)j"
            R"j({"vendorId":2321,"productId":3100,"usagePage":65440,"usage":1,"product":"SpeechMike","supported":true,)j"
            R"j("reason":"Compatible (collection HID vendeur)"},)j"
            R"j({"vendorId":2321,"productId":3100,"usagePage":1,"usage":4,"product":null,"supported":false,)j"
            R"j("reason":"Collection HID secondaire (gamepad/pédale) — ignorée"}],)j"
            R"j("opened":{"vendorId":2321,"productId":3100,"usagePage":65440,"usage":1,"path":"/dev/hidraw1"},)j"
            R"j("listening":[{"vendorId":2321,"productId":3100,"usagePage":65440,"usage":1,"path":"/dev/hidraw1"}],)j"
            R"j("reportsReceived":4294967296,"lastReportHex":"0d 00 41","lastReportSource":"0xffa0/1",)j"
            R"j("lastSwitch":"SET_EVENT_MODE→HID à la connexion (10 octets)"})j");
}

TEST(SpeechMikeCommands, BothReportCommandsQueueTheReportAsGiven) {
  using Command = Result<shell::Json> (*)(SpeechMikeState&, std::vector<uint8_t>);
  // Both commands share one signature and must behave alike, so one body tests them, with a new
  // state and channel for each.
  for (Command command : {&speechmike_set_led, &speechmike_write_report}) {
    SpeechMikeState state;
    auto [sender, receiver] = make_channel<OutputReport>();
    state.sender.set(std::move(sender));

    auto answer = command(state, {0x02, 0x01, 0xff});
    ASSERT_TRUE(answer.ok());
    EXPECT_TRUE(answer->is_null());
    EXPECT_EQ(receiver.try_recv(), (OutputReport{0x02, 0x01, 0xff})) << "no report id added here";
    // A second receive finds nothing, so the report was queued once.
    EXPECT_EQ(receiver.try_recv(), std::nullopt);
  }
}

TEST(SpeechMikeCommands, NullWhenNoSenderOrTheListenerIsGone) {
  SpeechMikeState state;
  // No sender has been stored yet. That counts as success with a null answer, so a page can't
  // learn from the answer whether a device took the report.
  auto answer = speechmike_set_led(state, {0x02});
  ASSERT_TRUE(answer.ok());
  EXPECT_TRUE(answer->is_null());

  {
    auto [sender, receiver] = make_channel<OutputReport>();
    state.sender.set(std::move(sender));
  }  // the receiving end is gone: the send fails, the answer stays null
  answer = speechmike_write_report(state, {0x0D});
  ASSERT_TRUE(answer.ok());
  EXPECT_TRUE(answer->is_null());
}

TEST(SpeechMikeCommands, StatusIsACopyOfTheStoredOne) {
  SpeechMikeState state;
  state.status->set({true, "connected", 0x0911, 0x0C1E, "SpeechOne / SpeechMike Ambient", std::nullopt});
  EXPECT_EQ(*speechmike_get_status(state),
            to_json(SpeechMikeStatus{true, "connected", 0x0911, 0x0C1E, "SpeechOne / SpeechMike Ambient", std::nullopt}));
}

}  // namespace
}  // namespace tolvek::speechmike::testing
