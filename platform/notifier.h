#pragma once

#include <functional>
#include <optional>
#include <string>

namespace quendral {

// The user's notifications. Lives on the main thread; nothing here blocks or
// reports an error.
class Notifier {
public:
    virtual ~Notifier() = default;

    // Shows a notification at once, replacing the one posted before under the
    // same identifier. Returns without waiting. The first post asks whether
    // notifications may be shown (see requestAuthorization); while they may
    // not, posts are dropped.
    virtual void post(const std::string& title, const std::string& body, const std::string& identifier) = 0;

    // Asks once per run whether notifications may be shown and calls `done`
    // with the answer on the main thread, later or at once when the answer is
    // known. An unanswered question counts as refused.
    virtual void requestAuthorization(std::function<void(bool)> done) = 0;

    // Absent until the question was answered in this run; then the answer.
    virtual std::optional<bool> authorized() const = 0;

    // What a click on one of the notifications posted here does; runs on the
    // main thread. Nothing until set.
    virtual void setOnOpen(std::function<void()> onOpen) = 0;
};

}  // namespace quendral
