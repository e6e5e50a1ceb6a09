#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/update_presenter.h"

namespace quendral::testing {

// Keeps what the updater showed, in order, and answers an offer with
// `answer` (nothing: the offer waits until the test calls `choose`).
class RecordingUpdatePresenter final : public UpdatePresenter {
public:
    struct Shown {
        std::string kind;  // "noFeed", "upToDate", "offer", "downloaded", "failure"
        std::string text;  // the version, the file or the message
        friend bool operator==(const Shown&, const Shown&) = default;
    };

    void showNoFeed() override { shown.push_back({"noFeed", ""}); }
    void showUpToDate(const std::string& currentVersion) override { shown.push_back({"upToDate", currentVersion}); }
    void offer(const UpdateRelease& release, const std::string&, std::function<void(Choice)> choose) override {
        shown.push_back({"offer", release.version});
        offered = release;
        pending_ = std::move(choose);
        if (answer) this->choose(*answer);
    }
    void showDownloaded(const UpdateRelease&, const std::filesystem::path& file) override {
        shown.push_back({"downloaded", file.string()});
    }
    void showFailure(const std::string& message) override { shown.push_back({"failure", message}); }

    void choose(Choice choice) {
        if (auto pending = std::exchange(pending_, nullptr)) pending(choice);
    }

    std::optional<Choice> answer;
    std::optional<UpdateRelease> offered;
    std::vector<Shown> shown;

private:
    std::function<void(Choice)> pending_;
};

}  // namespace quendral::testing
