/*
 * Drives the SpeechMike listener on the calling thread against fakes. A test first scripts the
 * run: plug() sets what enumeration yields, queue() puts output reports in the channel, and at()
 * files actions under a fake time. run_until() then enters the listener, whose sleep goes to the
 * fake HID world and whose stop check doubles as the scheduler. The query methods read what the
 * run left behind; log_count() needs run_until() to have returned, because only then is log
 * filled.
 */
#pragma once
// A listener run against scripted HID devices on fake time, with the
// application's log captured.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "common/log.h"
#include "platform/fake/fake_app.h"
#include "platform/fake/fake_hid.h"
#include "speechmike/listener_loop.h"
#include "speechmike/scan.h"

namespace tolvek::speechmike::testing {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using Bytes = std::vector<uint8_t>;

inline platform::HidDeviceInfo iface(uint16_t product_id, uint16_t usage_page, uint16_t usage, std::string path,
                                     uint16_t vendor_id = kPhilipsVendorId) {
  return {std::move(path), vendor_id, product_id, usage_page, usage, "SpeechMike", std::nullopt};
}

inline const Bytes kEventMode(std::begin(kSetEventModeReport), std::end(kSetEventModeReport));

// The function-local static makes the installation happen once per process, however many rigs the
// tests build.
inline void install_test_logger() {
  static const bool installed = log::install(
      log::Filter({{std::string(kLogTarget), log::LevelFilter::Debug}}), /*colour=*/false);
  (void)installed;
}

struct Rig {
  fake::FakeApp app;
  fake::FakeHidWorld hid;
  SpeechMikeState state;
  Receiver<OutputReport> receiver;
  // A multimap lets several actions share one time; those with equal keys run in the order they
  // were added.
  std::multimap<milliseconds, std::function<void()>> actions;
  std::string log;

  // install_channel() writes to state.sender while receiver is being initialised, so state has to
  // stay declared before receiver.
  Rig() : receiver(install_channel()) { install_test_logger(); }

  Receiver<OutputReport> install_channel() {
    auto [sender, rx] = make_channel<OutputReport>();
    state.sender.set(std::move(sender));
    return std::move(rx);
  }

  // Runs `action` on the listener's thread once fake time reaches `at`.
  void at(milliseconds when, std::function<void()> action) { actions.emplace(when, std::move(action)); }

  void plug(std::vector<platform::HidDeviceInfo> devices) { hid.enumerations = {{std::move(devices), std::nullopt}}; }

  void queue(Bytes report) { ASSERT_TRUE(state.sender.copy()->try_send(std::move(report))); }

  // One run per rig: the receiver goes to the listener.
  void run_until(milliseconds end) {
    ::testing::internal::CaptureStdout();
    run_speechmike_listener(
        ListenerEnv{
            .app = app,
            .status = state.status,
            .diagnostics = state.diagnostics,
            .hid = hid,
            .sleep = [this](milliseconds d) { hid.sleep(d); },
            .stop =
                [this, end] {
                  // Each action is moved out and erased before it is called, so it may itself call
                  // at(). One added for a time already reached runs in this same loop.
                  while (!actions.empty() && actions.begin()->first <= hid.now) {
                    auto action = std::move(actions.begin()->second);
                    actions.erase(actions.begin());
                    action();
                  }
                  // Compared after the due actions have run, so an action filed exactly at end
                  // still executes when the clock lands on it.
                  return hid.now >= end;
                },
        },
        std::move(receiver));
    log = ::testing::internal::GetCapturedStdout();
  }

  std::vector<fake::EmittedEvent> events(std::string_view name) {
    std::vector<fake::EmittedEvent> out;
    for (auto& e : app.events())
      if (e.event == name) out.push_back(e);
    return out;
  }
  std::vector<std::string> connection_statuses() {
    std::vector<std::string> out;
    for (auto& e : events("speechmike-connection")) out.push_back(e.payload["status"]);
    return out;
  }
  size_t log_count(std::string_view text) const {
    size_t n = 0;
    // Advancing by one character counts overlapping matches too: "aa" is found twice in "aaa".
    for (size_t pos = log.find(text); pos != std::string::npos; pos = log.find(text, pos + 1)) ++n;
    return n;
  }
};

}  // namespace tolvek::speechmike::testing
