/*
 * Feeds a chain of statuses to update_speechmike_connection and watches the stored status, the
 * diagnostics and the emitted events. The status is stored whole at each step, but windows hear of
 * it only if its status text, product id or message differs from the one stored before. A second
 * test fixes the JSON text that those events carry.
 */
#include <gtest/gtest.h>

#include "rig.h"

namespace tolvek::speechmike::testing {
namespace {

// A connected status as for a real device, with the model name looked up from the product id and
// no message.
SpeechMikeStatus connected(uint16_t product_id) {
  return {true, "connected", kPhilipsVendorId, product_id, speechmike_model_name(product_id), std::nullopt};
}

TEST(SpeechMikeConnection, EmitsOnlyWhenStatusProductIdOrMessageChange) {
  struct Step {
    std::string name;
    std::function<SpeechMikeStatus(SpeechMikeStatus)> next;  // from the stored status
    bool emitted;
  };
  // Order matters, because most steps alter the status the previous one left. "product id" still
  // carries the changed model, vendor id and connected flag that went out silently before it, and
  // its event delivers them all. An absent message and an empty one count as different.
  const std::vector<Step> steps = {
      {"default again", [](auto) { return default_speechmike_status(); }, false},
      {"connected", [](auto) { return connected(0x0C1C); }, true},
      {"model alone", [](auto s) { s.model = "autre"; return s; }, false},
      {"vendor id alone", [](auto s) { s.vendor_id = 0x1234; return s; }, false},
      {"connected flag alone", [](auto s) { s.connected = false; return s; }, false},
      {"product id", [](auto s) { s.product_id = 0x0C1D; return s; }, true},
      {"message absent to empty", [](auto s) { s.message = ""; return s; }, true},
      {"message text", [](auto s) { s.message = "é"; return s; }, true},
      {"same message", [](auto s) { return s; }, false},
      {"status value", [](auto s) { s.status = "connected-browser"; return s; }, true},
      {"unplugged", [](auto) { return default_speechmike_status(); }, true},
  };
  fake::FakeApp app;
  SpeechMikeState state;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    // Without this the count below would include the events of earlier steps.
    app.clear_events();
    const SpeechMikeStatus next = step.next(state.status->copy());
    update_speechmike_connection(app, *state.status, *state.diagnostics, next);

    EXPECT_EQ(state.status->copy(), next) << "stored whole, changed or not";
    EXPECT_EQ(state.diagnostics->copy().status, next.status);
    const auto events = app.events();
    ASSERT_EQ(events.size(), step.emitted ? 1u : 0u);
    if (step.emitted) {
      EXPECT_EQ(events[0].target, "") << "to every window";
      EXPECT_EQ(events[0].event, "speechmike-connection");
      EXPECT_EQ(events[0].payload, to_json(next));
    }
  }
}

TEST(SpeechMikeConnection, StatusJsonKeepsItsKeyOrder) {
  // Ids appear in decimal: 0x0911 is 2321 and 0x0FA0 is 4000.
  SpeechMikeStatus s{true, "connected-browser", 0x0911, 0x0FA0, "SpeechMike (mode Navigateur/Gamepad)", "m"};
  EXPECT_EQ(to_json(s).dump(),
            R"j({"connected":true,"status":"connected-browser","vendorId":2321,"productId":4000,)j"
            R"j("model":"SpeechMike (mode Navigateur/Gamepad)","message":"m"})j");
  EXPECT_EQ(to_json(default_speechmike_status()).dump(),
            R"j({"connected":false,"status":"none","vendorId":0,"productId":0,"model":null,"message":null})j");
}

}  // namespace
}  // namespace tolvek::speechmike::testing
