/*
 * Drives the window and webview command modules as a page would, with a command name, JSON
 * arguments and the label of the calling window. The modules find their target through a
 * WindowDirectory backed by the fixture's map, and the RecordingWindow found there notes what
 * reached it. Tests then compare the JSON answer, the recorded values, or both. A refused command
 * must leave the recorded values as they were.
 */
#include "shell/window_commands.h"

#include <gtest/gtest.h>

#include <map>

namespace tolvek::shell {
namespace {

// A window that records what it is asked, at a given scale.
class RecordingWindow : public ShellWindow {
 public:
  RecordingWindow(std::string label, double scale) : label_(std::move(label)), scale_(scale) {}
  std::vector<std::string> calls;
  // These stay empty until a setter is called, so an empty value after a refused command shows
  // that the window was not touched.
  std::optional<LogicalSize> size, min, max;
  std::optional<std::pair<double, double>> position;
  bool ignore_cursor = false;
  // Makes show() fail after it has recorded the call, to follow a window's own error up to the
  // page.
  bool fail_show = false;

  const std::string& label() const override { return label_; }
  Status show() override {
    calls.push_back("show");
    if (fail_show) return make_error("show failed");
    return {};
  }
  Status hide() override { calls.push_back("hide"); return {}; }
  Status set_focus() override { calls.push_back("set_focus"); return {}; }
  Result<bool> is_visible() const override { return true; }
  Status set_visible_on_all_workspaces(bool) override { calls.push_back("all_workspaces"); return {}; }
  std::optional<unsigned long> native_handle() const override { return std::nullopt; }
  std::string title() const override { return "Consultation ambiante"; }
  WindowTraits traits() const override {
    WindowTraits t;
    t.resizable = false;
    return t;
  }
  Status set_focusable(bool) override { calls.push_back("focusable"); return {}; }
  Status set_always_on_top(bool) override { calls.push_back("on_top"); return {}; }
  Status set_ignore_cursor_events(bool ignore) override { ignore_cursor = ignore; return {}; }
  Status set_position(double x, double y) override { position = {x, y}; return {}; }
  Status set_size(LogicalSize s) override { size = s; return {}; }
  Status set_min_size(std::optional<LogicalSize> s) override { min = s; return {}; }
  Status set_max_size(std::optional<LogicalSize> s) override { max = s; return {}; }
  Status minimize() override { calls.push_back("minimize"); return {}; }
  Status request_close() override { calls.push_back("close"); return {}; }
  Status start_dragging() override { calls.push_back("drag"); return {}; }
  Status toggle_devtools() override { return make_error("off"); }
  double scale_factor() const override { return scale_; }
  // Physical pixels: at the fixture's scale of 2 this is 300 by 248 logical.
  Result<PhysicalSize> inner_size() const override { return PhysicalSize{600, 496}; }
  Result<PhysicalSize> outer_size() const override { return PhysicalSize{600, 496}; }
  Result<PhysicalPosition> inner_position() const override { return PhysicalPosition{-10, 20}; }
  Result<PhysicalPosition> outer_position() const override { return PhysicalPosition{-10, 20}; }
  Result<bool> is_focused() const override { return false; }
  std::optional<MonitorInfo> current_monitor() const override { return monitors_.front(); }
  std::optional<MonitorInfo> primary_monitor() const override { return std::nullopt; }
  std::vector<MonitorInfo> available_monitors() const override { return monitors_; }
  Result<PhysicalPosition> cursor_position() const override { return make_error("aucun pointeur"); }

 private:
  std::string label_;
  double scale_;
  // The second monitor has no name and starts at x 3840, where the first one ends, so a point's x
  // alone tells which of them holds it.
  std::vector<MonitorInfo> monitors_ = {
      {"DP-1", {3840, 2160}, {0, 0}, 2, {3840, 2100}, {0, 60}},
      {std::nullopt, {1920, 1080}, {3840, 0}, 1, {1920, 1080}, {3840, 0}},
  };
};

struct WindowModuleFixture : ::testing::Test {
  // Owns the windows; the modules only get raw pointers through the directory. It is declared
  // before them and so destroyed after them. std::less<> lets find() take a string_view without
  // building a string.
  std::map<std::string, std::unique_ptr<RecordingWindow>, std::less<>> windows;
  ModuleHandler module;
  ModuleHandler webviews;
  WindowModuleFixture() {
    windows.emplace("main", std::make_unique<RecordingWindow>("main", 2));
    windows.emplace("overlay", std::make_unique<RecordingWindow>("overlay", 2));
    WindowDirectory directory{[this](std::string_view label) -> ShellWindow* {
                                auto it = windows.find(label);
                                return it == windows.end() ? nullptr : it->second.get();
                              },
                              [] { return std::vector<std::string>{"main", "overlay"}; }};
    module = make_window_module(directory);
    webviews = make_webview_module(directory);
  }
  // The module answers nullopt for a command it doesn't know, which is turned into an ordinary
  // error here. A test that must tell the two apart calls module directly.
  Result<Json> call(std::string_view command, const char* args, std::string_view caller = "main") {
    auto answer = module(command, Json::parse(args), Caller{caller, "tolvek://localhost/"});
    if (!answer) return make_error("unknown");
    return std::move(*answer);
  }
};

TEST_F(WindowModuleFixture, TargetsTheLabelGivenOrElseTheCaller) {
  ASSERT_TRUE(call("show", R"({"label":"overlay"})").ok());
  // No label is given, so the target is the caller, overlay; main must record nothing.
  ASSERT_TRUE(call("hide", R"({})", "overlay").ok());
  EXPECT_EQ(windows["overlay"]->calls, (std::vector<std::string>{"show", "hide"}));
  EXPECT_TRUE(windows["main"]->calls.empty());
  auto missing = call("show", R"({"label":"ambient-widget"})");
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find("ambient-widget"), std::string::npos);
  // A label of the wrong type is an error and does not fall back to the caller.
  EXPECT_FALSE(call("show", R"({"label":7})").ok());
}

TEST_F(WindowModuleFixture, PhysicalValuesAreDividedByTheScale) {
  ASSERT_TRUE(call("set_size", R"({"value":{"type":"Physical","width":600,"height":496}})").ok());
  // At scale 2, 600 by 496 physical becomes 300 by 248. The logical size below passes through
  // undivided.
  EXPECT_EQ(windows["main"]->size, (LogicalSize{300, 248}));
  ASSERT_TRUE(call("set_size", R"({"value":{"type":"Logical","width":260,"height":64}})").ok());
  EXPECT_EQ(windows["main"]->size, (LogicalSize{260, 64}));
  // A negative coordinate is valid, unlike a negative size, since a monitor can lie left of the
  // origin: -48 / 2 = -24.
  ASSERT_TRUE(call("set_position", R"({"value":{"type":"Physical","x":-48,"y":100}})").ok());
  EXPECT_EQ(windows["main"]->position, (std::pair<double, double>{-24, 50}));
  ASSERT_TRUE(call("set_min_size", R"({"value":{"type":"Logical","width":280,"height":180}})").ok());
  EXPECT_EQ(windows["main"]->min, (LogicalSize{280, 180}));
  // An explicit null is accepted for a size limit and stands for no limit, which is why the setter
  // takes an optional.
  ASSERT_TRUE(call("set_max_size", R"({"value":null})").ok());
  EXPECT_EQ(windows["main"]->max, std::nullopt);
}

TEST_F(WindowModuleFixture, BadGeometryChangesNothing) {
  // In turn: no value, no unit, an unknown unit, a negative width, a zero width, and a number
  // written as text. There is no default unit, because guessing one would be wrong by the scale
  // factor.
  for (const char* args : {R"({})", R"({"value":{"width":1,"height":1}})", R"({"value":{"type":"Inches","width":1,"height":1}})",
                           R"({"value":{"type":"Logical","width":-5,"height":10}})",
                           R"({"value":{"type":"Logical","width":0,"height":10}})",
                           R"({"value":{"type":"Logical","width":"10","height":10}})"})
    EXPECT_FALSE(call("set_size", args).ok()) << args;
  // A position needs both coordinates; a missing y is not read as 0.
  EXPECT_FALSE(call("set_position", R"({"value":{"type":"Logical","x":1}})").ok());
  EXPECT_EQ(windows["main"]->size, std::nullopt);
  EXPECT_EQ(windows["main"]->position, std::nullopt);
}

TEST_F(WindowModuleFixture, BooleanSettersNeedABoolean) {
  ASSERT_TRUE(call("set_ignore_cursor_events", R"({"value":true})").ok());
  EXPECT_TRUE(windows["main"]->ignore_cursor);
  // The text "false" is not converted to a boolean. The flag set above must still be true
  // afterwards, which shows the refused call never reached the window.
  EXPECT_FALSE(call("set_ignore_cursor_events", R"({"value":"false"})").ok());
  EXPECT_FALSE(call("set_always_on_top", R"({})").ok());
  EXPECT_TRUE(windows["main"]->ignore_cursor);
}

TEST_F(WindowModuleFixture, AnswersHaveTheShapesPagesRead) {
  // Comparing the dumped text also fixes the order of the keys, not just their values.
  EXPECT_EQ(call("inner_size", "{}")->dump(), R"({"width":600,"height":496})");
  EXPECT_EQ(call("outer_position", "{}")->dump(), R"({"x":-10,"y":20})");
  EXPECT_EQ(*call("scale_factor", "{}"), Json(2.0));
  EXPECT_EQ(call("current_monitor", "{}")->dump(),
            R"({"name":"DP-1","size":{"width":3840,"height":2160},"position":{"x":0,"y":0},"scaleFactor":2.0,)"
            R"("workArea":{"position":{"x":0,"y":60},"size":{"width":3840,"height":2100}}})");
  EXPECT_TRUE(call("primary_monitor", "{}")->is_null());
  // A monitor without a name keeps its name key, with null as the value.
  EXPECT_EQ((*call("available_monitors", "{}"))[1]["name"], Json(nullptr));
  // 4000 lies between 3840 and 5760, on the second monitor. A point at x -1 is on neither and
  // gives null, not the nearest monitor.
  EXPECT_EQ((*call("monitor_from_point", R"({"x":4000,"y":10})"))["position"]["x"], 3840);
  EXPECT_TRUE(call("monitor_from_point", R"({"x":-1,"y":10})")->is_null());
  EXPECT_EQ(*call("is_resizable", "{}"), Json(false));
  EXPECT_EQ(*call("title", "{}"), Json("Consultation ambiante"));
  EXPECT_EQ(call("get_all_windows", "{}")->dump(), R"(["main","overlay"])");
}

TEST_F(WindowModuleFixture, WindowErrorsAreTheAnswer) {
  // The window's error text must arrive unchanged, with nothing put before it.
  windows["main"]->fail_show = true;
  auto answer = call("show", "{}");
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "show failed");
  EXPECT_FALSE(call("cursor_position", "{}").ok());
  // An unknown command is nullopt, not an error, so the caller can tell "not mine" from "failed".
  EXPECT_FALSE(module("set_title", Json::object(), Caller{"main", ""}).has_value());
}

TEST_F(WindowModuleFixture, WebviewsBearTheirWindowsLabels) {
  // Each window has one webview under the same label. The size asked for below is found by the
  // given label, although the caller is main.
  auto all = webviews("get_all_webviews", Json::object(), Caller{"main", ""});
  ASSERT_TRUE(all && all->ok());
  EXPECT_EQ(all->value().dump(), R"([{"label":"main","windowLabel":"main"},{"label":"overlay","windowLabel":"overlay"}])");
  auto size = webviews("webview_size", Json::parse(R"({"label":"overlay"})"), Caller{"main", ""});
  ASSERT_TRUE(size && size->ok());
  EXPECT_EQ(size->value().dump(), R"({"width":600,"height":496})");
}

}  // namespace
}  // namespace tolvek::shell
