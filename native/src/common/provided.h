#pragma once
// A facility that a module reached only through its commands is handed by
// the application's composition root at start-up, and keeps for the rest
// of the process. The module never creates it: until it is handed over, a
// command that needs it fails with a French sentence that names it.
//
// Modules with a managed state or a service object receive their facilities
// in its constructor instead.
//
// Thread-safe: handed over before the event loop runs, read from any thread.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tolvek {

template <typename T>
class Provided {
 public:
  // `what` names the facility in the error, "presse-papier" for example.
  explicit Provided(std::string_view what) : what_(what) {}

  void provide(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }

  Result<T> get() const {
    std::lock_guard lock(mutex_);
    if (!value_) return make_error(what_ + " : aucun accès fourni au démarrage de l'application");
    return *value_;
  }

 private:
  mutable std::mutex mutex_;
  std::string what_;
  std::optional<T> value_;
};

}  // namespace tolvek
