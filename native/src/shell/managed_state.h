#pragma once
// Managed state: one object per type, created at start-up and reached by
// type for the life of the process.
//
// manage() runs during start-up on the main thread; get() may be called from
// any thread once start-up is over (the registry no longer changes).

#include <any>
#include <memory>
#include <typeindex>
#include <unordered_map>

#include "common/result.h"

namespace tolvek::shell {

class StateRegistry {
 public:
  template <typename T, typename... Args>
  Status manage(Args&&... args) {
    const std::type_index key(typeid(T));
    if (objects_.count(key)) return make_error(std::string("state already managed: ") + typeid(T).name());
    objects_.emplace(key, std::make_shared<T>(std::forward<Args>(args)...));
    return {};
  }

  // The object of type T, or nullptr when none was registered.
  template <typename T>
  T* try_get() const {
    auto it = objects_.find(std::type_index(typeid(T)));
    if (it == objects_.end()) return nullptr;
    return std::any_cast<std::shared_ptr<T>>(it->second).get();
  }

  template <typename T>
  T& get() const {
    T* object = try_get<T>();
    if (object == nullptr) std::abort();  // programming error: every state is registered at start
    return *object;
  }

 private:
  std::unordered_map<std::type_index, std::any> objects_;
};

}  // namespace tolvek::shell
