#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "platform/update_feed.h"

namespace quendral {

// The updater's small windows. None of them waits: a choice comes back
// through its callback, on the main thread, at most once.
class UpdatePresenter {
public:
    enum class Choice { download, skip, later };

    virtual ~UpdatePresenter() = default;

    // No feed was built in: this installation is updated by its package manager.
    virtual void showNoFeed() = 0;
    virtual void showUpToDate(const std::string& currentVersion) = 0;
    // A newer version: "Download", "Skip This Version" or later.
    virtual void offer(const UpdateRelease& release, const std::string& currentVersion,
                       std::function<void(Choice)> choose) = 0;
    // The release's file is in `file`, checked; it is never opened or run.
    virtual void showDownloaded(const UpdateRelease& release, const std::filesystem::path& file) = 0;
    virtual void showFailure(const std::string& message) = 0;
};

}  // namespace quendral
