// The machine's own HID library, without a SpeechMike plugged in.
#include <gtest/gtest.h>

#include "platform/linux/backends.h"
#include "rig.h"
#include "speechmike/commands.h"

namespace tolvek::speechmike::testing {
namespace {

// Enumeration is real here, while the application is a fake and sleeping does nothing, so the pass
// takes no waiting time. Any device with the Philips vendor id skips the test, SpeechMike or not,
// because the expected defaults hold only when the scan finds none.
TEST(SpeechMikeSystemHid, WithoutASpeechMikeOnePassLeavesTheDefaultStatus) {
  auto hid = platform::make_hidapi_host();
  auto api = hid->create_api();
  ASSERT_TRUE(api.ok()) << api.error();
  for (const auto& d : (*api)->devices())
    if (d.vendor_id == kPhilipsVendorId) GTEST_SKIP() << "a Philips device is plugged into this machine";

  fake::FakeApp app;
  SpeechMikeState state;
  auto [sender, receiver] = make_channel<OutputReport>();
  // The stop callback answers false on calls one and two and true on the third, which ends the
  // listener.
  int checks = 0;
  run_speechmike_listener(ListenerEnv{
                              .app = app,
                              .status = state.status,
                              .diagnostics = state.diagnostics,
                              .hid = *hid,
                              .sleep = [](milliseconds) {},
                              .stop = [&checks] { return ++checks > 2; },  // set-up, then one scan pass
                          },
                          std::move(receiver));

  // Compared as dumped text, so key order and the explicit nulls are part of what is checked.
  EXPECT_EQ(speechmike_get_status(state)->dump(),
            R"j({"connected":false,"status":"none","vendorId":0,"productId":0,"model":null,"message":null})j");
  EXPECT_EQ(state.diagnostics->copy().status, "none");
  EXPECT_TRUE(app.events().empty());
}

}  // namespace
}  // namespace tolvek::speechmike::testing
