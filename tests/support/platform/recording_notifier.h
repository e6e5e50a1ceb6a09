#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/notifier.h"

namespace quendral::testing {

// Keeps what was posted, as the notification service would have shown it.
// The question of authorisation is answered at once with `grants`, once per
// run; a click is played with `click`.
class RecordingNotifier final : public Notifier {
public:
    struct Post {
        std::string title;
        std::string body;
        std::string identifier;
        friend bool operator==(const Post&, const Post&) = default;
    };

    explicit RecordingNotifier(bool grants = true) : grants_(grants) {}

    void post(const std::string& title, const std::string& body, const std::string& identifier) override {
        requestAuthorization([this, post = Post{title, body, identifier}](bool granted) {
            if (granted) posts.push_back(post);
        });
    }

    void requestAuthorization(std::function<void(bool)> done) override {
        if (!authorized_) {
            ++questions;
            authorized_ = grants_;
        }
        if (done) done(*authorized_);
    }

    std::optional<bool> authorized() const override { return authorized_; }
    void setOnOpen(std::function<void()> onOpen) override { onOpen_ = std::move(onOpen); }

    // The user clicks the notification shown last.
    void click() {
        if (onOpen_) onOpen_();
    }

    // What the notification centre shows now: the last post of each identifier.
    std::optional<Post> shown(const std::string& identifier) const {
        for (auto post = posts.rbegin(); post != posts.rend(); ++post) {
            if (post->identifier == identifier) return *post;
        }
        return std::nullopt;
    }

    std::vector<Post> posts;  // every accepted post, in order
    int questions = 0;        // how often authorisation was asked

private:
    bool grants_;
    std::optional<bool> authorized_;
    std::function<void()> onOpen_;
};

}  // namespace quendral::testing
