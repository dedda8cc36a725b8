#pragma once
// Handing an address to the application the desktop chose for its scheme
// (the default browser, the mail client, the telephony application). The
// address goes to that application as one argument: no shell runs.

#include <memory>
#include <string>

#include "common/result.h"

namespace tolvek::platform {

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // Main thread. Fails with a French sentence when no application takes the
  // address or it cannot be started.
  virtual Status open(const std::string& url) = 0;
};

}  // namespace tolvek::platform
