/*
 * Reads Safari's bookmarks into the model and keeps them current. reloadSafari is the one place
 * that sets the Safari status and the last tree. A successful read also starts the folder watcher,
 * and a refused read starts a two-second poll. The watcher's events are posted to a later turn of
 * the main thread, where the file is reloaded and a sync is requested unless both reads gave equal
 * trees. The poll reads on its own until a read succeeds, then clears its timer and repeats the
 * start-up steps.
 */
#include "app/application/app_model.h"

#include "app/coordination/localized.h"
#include "core/model/safari_bookmarks_reader.h"

namespace quendral {

std::optional<SafariBookmarks> AppModel::reloadSafari() {
    try {
        SafariBookmarks bookmarks = services_.readSafari();
        lastSafari_ = bookmarks;
        setSafari(SafariStatus::loaded(bookmarks.stats()));
        // Every successful read calls start again, but the watcher is built only once, on the
        // first success.
        startSafariWatcher();
        return bookmarks;
    } catch (const SafariBookmarksError& error) {
        // A failure leaves the last tree, the watcher and a running poll alone.
        switch (error.kind) {
        // Only a refusal starts the poll; the other failures just set a message for the user.
        case SafariBookmarksError::Kind::permissionDenied:
            setSafari(SafariStatus::needsFullDiskAccess());
            watchFullDiskAccess();
            break;
        case SafariBookmarksError::Kind::fileNotFound:
            setSafari(SafariStatus::failed(localized("Safari's bookmarks file is missing")));
            break;
        case SafariBookmarksError::Kind::unrecognizedFormat:
            setSafari(SafariStatus::failed(localized("Unrecognized Safari bookmarks format (%@)", error.text)));
            break;
        }
        return std::nullopt;
    }
}

void AppModel::startSafariWatcher() {
    if (!watcher_) {
        std::filesystem::path folder = SafariBookmarksReader::defaultURL(services_.paths).parent_path();
        // Posted rather than run here, so the reload happens on the main thread and is dropped
        // once the model is gone.
        watcher_ = std::make_unique<SafariBookmarksWatcher>(folder, safariWatchLatency, services_.clock, [this] {
            later([](AppModel& self) { self.safariBookmarksChanged(); });
        });
    }
    watcher_->start();
}

void AppModel::safariBookmarksChanged() {
    // Copied first, because a successful reload overwrites lastSafari_.
    std::optional<SafariBookmarks> previous = lastSafari_;
    std::optional<SafariBookmarks> current = reloadSafari();
    // The file was touched but its bookmarks stayed the same.
    if (previous && current && *previous == *current) return;
    // A failed read also gets here, so an unreadable file still asks for a sync when Safari is the
    // reference.
    if (sync_->reference() && sync_->reference()->isSafari()) sync_->requestSync("Safari bookmarks changed");
}

void AppModel::watchFullDiskAccess() {
    // At most one poll waits at a time, so a repeated refusal adds no second timer.
    if (fullDiskAccessWatch_) return;
    scheduleFullDiskAccessPoll();
}

void AppModel::scheduleFullDiskAccessPoll() {
    // On the continuous clock: time asleep counts toward the wait.
    fullDiskAccessWatch_ = services_.clock.schedule(
        ClockKind::continuous, fullDiskAccessPollInterval,
        [model = std::weak_ptr<AppModel*>(alive_)] {
            if (std::shared_ptr<AppModel*> self = model.lock()) (*self)->pollFullDiskAccess();
        });
}

void AppModel::pollFullDiskAccess() {
    try {
        // A look of its own: the status and the last tree are the reload's to set.
        services_.readSafari();
    } catch (const SafariBookmarksError&) {
        // The next poll is scheduled only after this one ends, so polls never overlap.
        scheduleFullDiskAccessPoll();
        return;
    }
    // Cleared before the reload, so a new refusal there finds no timer and starts a fresh poll.
    fullDiskAccessWatch_.reset();
    reloadSafari();
    installNativeHosts();
    hub_->pingAll();
    sync_->requestSync("refresh");
}

void AppModel::openFullDiskAccessSettings() {
    std::filesystem::path folder = SafariBookmarksReader::defaultURL(services_.paths).parent_path();
    std::error_code ignored;
    // Only an existing folder is shown; a failed check counts as missing.
    if (std::filesystem::is_directory(folder, ignored)) services_.showFolder(folder);
}

}  // namespace quendral
