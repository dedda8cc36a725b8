#pragma once
// An address opener for unit tests: records what it was asked to open.

#include <string>
#include <vector>

#include "platform/url_opener.h"

namespace tolvek::fake {

class FakeUrlOpener : public platform::UrlOpener {
 public:
  Status open(const std::string& url) override {
    opened.push_back(url);
    if (fail) return make_error("Impossible d'ouvrir l'adresse dans l'application par défaut : aucune application");
    return {};
  }
  std::vector<std::string> opened;
  bool fail = false;
};

}  // namespace tolvek::fake
