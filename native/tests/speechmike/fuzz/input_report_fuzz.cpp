// Fuzzes the way from the bytes a HID read gives to the emitted input report
// and the diagnostics text, including a library that claims more bytes than
// the buffer holds. Built with clang's libFuzzer; ctest runs it for a
// bounded time.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/fake/fake_app.h"
#include "platform/fake/fake_hid.h"
#include "speechmike/listener_loop.h"
#include "speechmike/scan.h"

namespace {

using namespace tolvek;
using namespace std::chrono_literals;

void require(bool condition) {
  if (!condition) std::abort();
}

struct Expected {
  std::vector<uint8_t> head;  // what the read put in the buffer
  size_t count;               // what the event must carry
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string main_path = "/dev/hidraw1";
  fake::FakeApp app;
  fake::FakeHidWorld hid;
  speechmike::SpeechMikeState state;
  hid.enumerations = {{{platform::HidDeviceInfo{main_path, speechmike::kPhilipsVendorId, 0x0C1C, 0xFFA0, 1,
                                                "SpeechMike", std::nullopt}},
                       std::nullopt}};

  // Each step: a kind byte, a length byte, that many data bytes, and for a
  // lying read a claimed count.
  std::vector<Expected> expected;
  auto& reads = hid.reads[main_path];
  size_t i = 0;
  while (i + 2 <= size) {
    const uint8_t kind = data[i] % 4;
    const size_t len = data[i + 1] % 80;
    i += 2;
    std::vector<uint8_t> bytes(data + i, data + std::min(size, i + len));
    i += bytes.size();
    switch (kind) {
      case 0: {
        const size_t copied = std::min<size_t>(bytes.size(), 64);
        if (copied > 0) expected.push_back({{bytes.begin(), bytes.begin() + copied}, copied});
        reads.push_back(fake::ReadStep::data(std::move(bytes)));
        break;
      }
      case 1:
        reads.push_back(fake::ReadStep::timeout());
        break;
      case 2:
        // The device goes away; the enumeration still lists it, so it comes back.
        reads.push_back(fake::ReadStep::failure("gone"));
        break;
      case 3: {
        const size_t claimed = i < size ? data[i++] : 0;
        const size_t copied = std::min<size_t>(bytes.size(), 64);
        const size_t count = std::min<size_t>(claimed, 64);
        if (count > 0) expected.push_back({{bytes.begin(), bytes.begin() + std::min(copied, count)}, count});
        fake::ReadStep step = fake::ReadStep::data(std::move(bytes));
        step.claimed_count = claimed;
        reads.push_back(std::move(step));
        break;
      }
    }
  }

  auto [sender, receiver] = make_channel<speechmike::OutputReport>();
  speechmike::run_speechmike_listener(
      speechmike::ListenerEnv{
          .app = app,
          .status = state.status,
          .diagnostics = state.diagnostics,
          .hid = hid,
          .sleep = [&hid](std::chrono::milliseconds d) { hid.sleep(d); },
          .stop = [&reads, &hid] { return reads.empty() || hid.now > 100s; },
      },
      std::move(receiver));

  std::vector<std::vector<uint8_t>> emitted;
  for (const auto& e : app.events())
    if (e.event == "speechmike-input") emitted.push_back(e.payload["data"].get<std::vector<uint8_t>>());

  // The loop stops once the script is used up, which may leave the last step
  // unread; everything read must match, in order.
  require(emitted.size() <= expected.size());
  require(expected.size() - emitted.size() <= 1);
  for (size_t k = 0; k < emitted.size(); ++k) {
    require(emitted[k].size() == expected[k].count);
    require(std::equal(expected[k].head.begin(), expected[k].head.end(), emitted[k].begin()));
  }
  const auto diagnostics = state.diagnostics->copy();
  require(diagnostics.reports_received == emitted.size());
  if (!emitted.empty()) {
    require(diagnostics.last_report_hex == speechmike::report_hex(emitted.back()));
    require(diagnostics.last_report_hex->size() == emitted.back().size() * 3 - 1);
    require(diagnostics.last_report_source == "0xffa0/1");
    (void)speechmike::to_json(diagnostics).dump();
  }
  return 0;
}
