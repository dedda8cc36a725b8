#pragma once
// The shell-open plugin: plugin:shell|open {path} hands a web, mail or
// telephone address (http, https, mailto, tel) to the desktop's default
// application for it. Every other scheme is refused, and so is a request
// to choose the application.

#include <memory>

#include "common/result.h"
#include "platform/url_opener.h"
#include "shell/bridge.h"

namespace tolvek::plugins {

// Ok when the address may leave the application; otherwise the French
// refusal the page receives.
Status check_openable_address(std::string_view address);

Status install_shell_open_plugin(shell::PluginRegistry& registry, std::shared_ptr<platform::UrlOpener> opener);

}  // namespace tolvek::plugins
