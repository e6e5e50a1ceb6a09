/*
 * Keeps one State shared by every copy of a handle: cancel() sets the flag once and calls each
 * registered wake, while onCancel() and forget() add and remove wakes by key.
 */
#include "app/coordination/task_handle.h"

#include <utility>

namespace quendral {

TaskHandle::TaskHandle() : state_(std::make_shared<State>()) {}

void TaskHandle::cancel() {
    if (state_->cancelled) return;
    state_->cancelled = true;
    // The map is emptied before the wakes run, so a wake that calls forget() or onCancel() never
    // changes the map being walked.
    std::map<std::uint64_t, std::function<void()>> wakes = std::exchange(state_->wakes, {});
    for (auto& [key, wake] : wakes) wake();
}

bool TaskHandle::isCancelled() const {
    return state_->cancelled;
}

std::uint64_t TaskHandle::onCancel(std::function<void()> wake) {
    std::uint64_t key = state_->nextKey++;
    state_->wakes.emplace(key, std::move(wake));
    return key;
}

void TaskHandle::forget(std::uint64_t key) {
    state_->wakes.erase(key);
}

}  // namespace quendral
