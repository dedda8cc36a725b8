#pragma once
// The shell's window and webview modules: "plugin:window|<command>" and
// "plugin:webview|<command>" over ShellWindow.
//
// Arguments: {"label": target window (default: the caller), "value": ...}.
// A size or position value is {"type": "Logical" | "Physical", "width",
// "height"} or {"type", "x", "y"}; physical values are divided by the
// target's scale factor. Answers: sizes {width, height} and positions
// {x, y} in physical pixels, monitors {name, size, position, scaleFactor,
// workArea: {position, size}}.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/bridge.h"
#include "shell/window_ops.h"

namespace tolvek::shell {

struct WindowDirectory {
  std::function<ShellWindow*(std::string_view label)> find;
  std::function<std::vector<std::string>()> labels;  // in creation order
};

ModuleHandler make_window_module(WindowDirectory windows);
ModuleHandler make_webview_module(WindowDirectory windows);

Json to_json(const PhysicalSize& size);
Json to_json(const PhysicalPosition& position);
Json to_json(const MonitorInfo& monitor);

}  // namespace tolvek::shell
