// Restarts itself once, then writes what the new image sees to the file
// named by TOLVEK_PROBE_OUT: its arguments, the executable it runs and
// whether a descriptor the first image left open survived.
//
// TOLVEK_PROBE_REPLACE: a file the first image moves over its own
// executable before restarting, as an installed update does.

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/linux/process_restart.h"

int main(int argc, char** argv) {
  const char* out = getenv("TOLVEK_PROBE_OUT");
  if (out == nullptr) return 2;
  if (getenv("TOLVEK_PROBE_FD") == nullptr) {
    const int kept = open("/dev/null", O_RDONLY);  // deliberately inheritable
    setenv("TOLVEK_PROBE_FD", std::to_string(kept).c_str(), 1);
    if (const char* replacement = getenv("TOLVEK_PROBE_REPLACE")) {
      char self[4096] = {0};
      if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0 || rename(replacement, self) != 0) return 4;
    }
    const auto failed = tolvek::platform::restart_process({});
    fprintf(stderr, "%s\n", failed.error().c_str());
    return 3;
  }
  // Before anything opens a descriptor that could take the same number.
  const bool inherited = fcntl(atoi(getenv("TOLVEK_PROBE_FD")), F_GETFD) != -1;
  std::ofstream file(out);
  for (int i = 0; i < argc; ++i) file << "arg " << argv[i] << "\n";
  char self[4096] = {0};
  if (readlink("/proc/self/exe", self, sizeof self - 1) > 0) file << "exe " << self << "\n";
  file << (inherited ? "descriptor inherited" : "descriptor closed") << "\n";
  return 0;
}
