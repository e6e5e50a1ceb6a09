#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/clock.h"

class QSocketNotifier;

namespace quendral {

// Watches the folder of Safari's bookmarks file, and its sub-folders, and
// calls back once per batch of file events that names a file called
// "Bookmarks.plist". A batch gathers the events of `latency` from its first
// one (later events do not push it back, so steady writes still get through).
// Lives on a thread with a Qt event loop (the main thread); `onChange` runs
// there. A watch that cannot be set (no folder, no inotify) watches nothing
// and says nothing; `start` tries again.
class SafariBookmarksWatcher {
public:
    SafariBookmarksWatcher(std::filesystem::path directory, Clock::Duration latency, Clock& clock,
                           std::function<void()> onChange);
    ~SafariBookmarksWatcher();
    SafariBookmarksWatcher(const SafariBookmarksWatcher&) = delete;
    SafariBookmarksWatcher& operator=(const SafariBookmarksWatcher&) = delete;

    // Starts watching; does nothing while a watch runs. Events from before
    // the start are never reported.
    void start();
    // Whether a watch runs. It ends when the watched folder goes away.
    bool isWatching() const { return fd_ >= 0; }

    const std::filesystem::path& directory() const { return directory_; }

private:
    void stop();
    void readEvents();
    // Watches `folder` and the folders below it; true when a file named
    // Bookmarks.plist is already in one (it may have been written before the
    // watch was set).
    bool watchTree(const std::filesystem::path& folder);
    bool watchFolder(const std::filesystem::path& folder);
    void unwatchTree(const std::filesystem::path& folder);
    void noteEvent(bool namesBookmarks);
    void deliverBatch();

    std::filesystem::path directory_;
    Clock::Duration latency_;
    Clock& clock_;
    std::function<void()> onChange_;

    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::map<int, std::filesystem::path> folders_;  // watch descriptor -> folder
    int rootWatch_ = -1;

    bool batchOpen_ = false;
    bool batchNamesBookmarks_ = false;
    Timer batchTimer_;
};

}  // namespace quendral
