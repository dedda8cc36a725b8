// Calls the injection commands on the display of $DISPLAY, for the
// end-to-end tests, without the rest of the application.
//
//   inject_probe inject TEXT       inject_text
//   inject_probe paste MS TEXT     the paste alone, with a settle delay of MS
//
// Log lines go to stdout, then the answer as one JSON line:
// {"ok":true,"value":null} or {"ok":false,"error":"…"}. The program then
// stays until its standard input closes: the clipboard it restored is served
// by this process, as it is by the application.

#include <iostream>
#include <limits>
#include <string>

#include "common/log.h"
#include "injector/commands.h"
#include "injector/paste.h"
#include "platform/linux/backends.h"

int main(int argc, char** argv) {
  using namespace tolvek;
  log::install_from_env();
  // The application's facilities on the display of $DISPLAY; the clipboard
  // lives until the process ends, as it does in the application.
  injector::Injector injector({
      .clipboard = platform::make_x11_clipboard().release(),
      .open_input = [] { return platform::make_xtest_input(); },
  });
  const std::string mode = argc > 1 ? argv[1] : "";
  shell::Json answer;
  if (mode == "inject" && argc == 3) {
    auto result = injector::inject_text(injector, argv[2]);
    answer =
        result ? shell::Json{{"ok", true}, {"value", *result}} : shell::Json{{"ok", false}, {"error", result.error()}};
  } else if (mode == "paste" && argc == 4) {
    Status result = injector.paste_text_via_clipboard(argv[3], std::chrono::milliseconds(std::stoi(argv[2])));
    answer =
        result ? shell::Json{{"ok", true}, {"value", nullptr}} : shell::Json{{"ok", false}, {"error", result.error()}};
  } else {
    std::cerr << "usage: inject_probe inject TEXT | paste MS TEXT\n";
    return 64;
  }
  log::flush();
  std::cout << answer.dump() << std::endl;
  std::cin.ignore(std::numeric_limits<std::streamsize>::max());
  return 0;
}
