// Shared state kept by type for the life of the process: registered once at set-up, taken by command tasks.
// Each value carries its own locks; this registry only guards the table.
#pragma once

#include <any>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <typeindex>
#include <unordered_map>

namespace pelliquart {

class ManagedState {
  public:
    // Keeps the first value of a type: registering a type that is present drops the new value and answers
    // false.
    template <class T>
    bool manage(std::shared_ptr<T> value) {
        std::unique_lock lock(mutex_);
        return values_.try_emplace(std::type_index(typeid(T)), std::move(value)).second;
    }

    // The registered value of the type, or null when none was registered.
    template <class T>
    std::shared_ptr<T> get() const {
        std::shared_lock lock(mutex_);
        auto found = values_.find(std::type_index(typeid(T)));
        if (found == values_.end()) return nullptr;
        return std::any_cast<std::shared_ptr<T>>(found->second);
    }

  private:
    mutable std::shared_mutex mutex_;
    std::unordered_map<std::type_index, std::any> values_;
};

}  // namespace pelliquart
