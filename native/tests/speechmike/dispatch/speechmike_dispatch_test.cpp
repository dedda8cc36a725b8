// The four commands as the web side calls them, through the dispatcher.
#include <gtest/gtest.h>

#include "commands/dispatcher.h"
#include "platform/fake/fake_app.h"
#include "speechmike/state.h"

namespace tolvek::speechmike {
namespace {

// Sets up what a command needs: an app, the state registry and the receiving end of the report
// channel. Member order matters, because receiver is initialised by install(), which already uses
// states; declared above it, it would run on a registry not yet constructed.
struct Dispatch {
  fake::FakeApp app;
  shell::StateRegistry states;
  Receiver<OutputReport> receiver;

  Dispatch() : receiver(install()) {}
  // Registers the state, leaves the sender in it and hands the receiver out. The std::move on
  // return is needed, since a structured binding is not moved implicitly.
  Receiver<OutputReport> install() {
    EXPECT_TRUE(states.manage<SpeechMikeState>().ok());
    auto [sender, rx] = make_channel<OutputReport>();
    states.get<SpeechMikeState>().sender.set(std::move(sender));
    return std::move(rx);
  }
  Result<shell::Json> call(std::string_view name, shell::Json args) {
    // args is passed by address and lives until call returns. An empty optional means no command
    // has that name, which fails the test instead of passing as a refusal.
    auto answer = commands::invoke_handler({name, &args}, app, states);
    EXPECT_TRUE(answer.has_value()) << name;
    return answer ? *answer : make_error("not found");
  }
};

TEST(SpeechMikeDispatch, ReportCommandsQueueValidReportsAndRefuseOthers) {
  struct Case {
    shell::Json args;
    bool queued;
  };
  // The LED command takes the LED report only, on or off: no mode report,
  // and none of the vendor's other output reports.
  const std::vector<Case> cases = {
      {{{"report", {2, 0, 0, 0, 0, 0, 12, 0, 0}}}, true},
      {{{"report", {2, 0, 0, 0, 0, 0, 0, 0, 0}}}, true},
      {{{"report", {2, 0, 255}}}, false},
      {{{"report", shell::Json::array()}}, false},
      {{{"report", {13, 0, 0, 0, 0, 0, 0, 0, 1}}}, false},
      {{{"report", {2, 0, 0, 0, 0, 0, 13, 0, 0}}}, false},
      {{{"report", {0x1f, 0, 0, 0, 0, 0, 0, 0, 0}}}, false},
      {{{"report", {2, 256}}}, false},
      {{{"report", {2, -1}}}, false},
      {{{"report", "02 01"}}, false},
      {{{"report", nullptr}}, false},
      {shell::Json::object(), false},
  };
  // Written as the web view builds them: the LED report and the mode
  // reports; a page gets nothing else onto the device.
  const std::vector<Case> write_cases = {
      {{{"report", {2, 0, 0, 0, 0, 0, 12, 0, 0}}}, true},
      {{{"report", {2, 0, 0, 0, 0, 0, 0, 0, 0}}}, true},
      {{{"report", {13, 0, 0, 0, 0, 0, 0, 0, 0}}}, true},
      {{{"report", {13, 0, 0, 0, 0, 0, 0, 0, 5}}}, true},
      {{{"report", {13, 0, 0, 0, 0, 0, 0, 0, 6}}}, false},
      {{{"report", {13, 0, 0, 0, 0, 0, 0, 1, 0}}}, false},
      {{{"report", {2, 1, 0, 0, 0, 0, 0, 0, 0}}}, false},
      {{{"report", {2, 0, 0, 0, 0, 0, 13, 0, 0}}}, false},
      {{{"report", {2, 0, 0, 0, 0, 0, 12, 0}}}, false},
      {{{"report", {2, 0, 0, 0, 0, 0, 12, 0, 0, 0}}}, false},
      {{{"report", {0x1f, 0, 0, 0, 0, 0, 0, 0, 0}}}, false},
      {{{"report", shell::Json::array()}}, false},
      {{{"report", {2, 256}}}, false},
      {shell::Json::object(), false},
  };
  // The same bytes can differ by command: the mode report starting with 13 is refused by
  // speechmike_set_led but accepted by speechmike_write_report, where a last byte of 5 passes and
  // 6 does not. Accepted reports have nine bytes; eight or ten are refused.
  for (const auto& [command, table] : {std::pair{std::string_view("speechmike_set_led"), &cases},
                                       std::pair{std::string_view("speechmike_write_report"), &write_cases}}) {
    for (const auto& c : *table) {
      SCOPED_TRACE(std::string(command) + " " + c.args.dump());
      // A new channel for each case, so a report left by one can't be taken for the next one's.
      Dispatch d;
      auto answer = d.call(command, c.args);
      // The command queues before it returns and no listener runs here, so one receive without
      // waiting is enough.
      const auto queued = d.receiver.try_recv();
      if (c.queued) {
        ASSERT_TRUE(answer.ok()) << answer.error();
        EXPECT_TRUE(answer->is_null());
        EXPECT_EQ(queued, c.args["report"].get<OutputReport>());
      } else {
        ASSERT_FALSE(answer.ok());
        // The message names both the argument and the command, so a page can see which call was
        // wrong.
        EXPECT_TRUE(answer.error().starts_with("invalid args `report` for command `" + std::string(command) + "`: "))
            << answer.error();
        // Refusing is not enough: nothing may be queued either. Narrowed to a byte, 256 would
        // become 0 and -1 would become 255, turning a bad list into a different report.
        EXPECT_EQ(queued, std::nullopt);
      }
    }
  }
}

TEST(SpeechMikeDispatch, StatusAndDiagnosticsAnswerTheirRecords) {
  Dispatch d;
  EXPECT_EQ(d.call("speechmike_get_status", shell::Json::object())->dump(),
            R"j({"connected":false,"status":"none","vendorId":0,"productId":0,"model":null,"message":null})j");
  EXPECT_EQ((*d.call("speechmike_get_diagnostics", shell::Json::object()))["reportsReceived"], 0);
}

}  // namespace
}  // namespace tolvek::speechmike
