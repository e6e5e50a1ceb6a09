#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include <QMessageBox>
#include <QPointer>

#include "platform/update_presenter.h"

namespace quendral {

// The updater's small windows: one at a time (a new one closes the one
// before), none of them modal, none waiting.
class UpdateWindows final : public UpdatePresenter {
public:
    // `showFile` shows a downloaded file to the user (its folder in the file
    // manager); without it the window only names the file.
    explicit UpdateWindows(std::function<void(const std::filesystem::path&)> showFile = nullptr);
    ~UpdateWindows() override;
    UpdateWindows(const UpdateWindows&) = delete;
    UpdateWindows& operator=(const UpdateWindows&) = delete;

    void showNoFeed() override;
    void showUpToDate(const std::string& currentVersion) override;
    void offer(const UpdateRelease& release, const std::string& currentVersion,
               std::function<void(Choice)> choose) override;
    void showDownloaded(const UpdateRelease& release, const std::filesystem::path& file) override;
    void showFailure(const std::string& message) override;

    // The window shown now, if any (tests click through it).
    QMessageBox* window() const { return window_; }

private:
    QMessageBox* open(const QString& text, const QString& informativeText);

    std::function<void(const std::filesystem::path&)> showFile_;
    QPointer<QMessageBox> window_;
};

}  // namespace quendral
