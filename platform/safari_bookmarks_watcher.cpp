/*
 * Watches a folder tree with inotify and, after a batching delay, reports whether any event in the
 * batch touched a file named Bookmarks.plist. start opens a nonblocking inotify descriptor,
 * watches the root and each real sub-folder, and hands the descriptor to a Qt socket notifier so
 * that readEvents runs in the event loop. readEvents keeps folders_ in step as folders are
 * created, moved and removed, then passes each event to noteEvent. The first event opens a timer
 * on the injected clock, and deliverBatch calls back only if some event in that batch named the
 * file.
 */
#include "platform/safari_bookmarks_watcher.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include <QAbstractEventDispatcher>
#include <QSocketNotifier>

namespace quendral {
namespace {

namespace fs = std::filesystem;

// Compared whole against an event's name or an entry's file name, so case must match exactly.
constexpr std::string_view bookmarksFileName = "Bookmarks.plist";

// Everything that changes a file or a folder's entries.
constexpr std::uint32_t watchedEvents = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                                        IN_DELETE | IN_ATTRIB | IN_ONLYDIR | IN_DONT_FOLLOW;

// A bound on the folders watched below Safari's, which holds a handful.
constexpr std::size_t maxWatchedFolders = 1024;

}  // namespace

SafariBookmarksWatcher::SafariBookmarksWatcher(fs::path directory, Clock::Duration latency, Clock& clock,
                                               std::function<void()> onChange)
    : directory_(std::move(directory)), latency_(latency), clock_(clock), onChange_(std::move(onChange)) {}

// The batch timer is cancelled as well, because its callback captures this and must not run
// deliverBatch after the object is gone.
SafariBookmarksWatcher::~SafariBookmarksWatcher() {
    stop();
    batchTimer_.cancel();
}

void SafariBookmarksWatcher::start() {
    if (isWatching()) return;
    // Without an event loop no event would ever be read.
    if (QAbstractEventDispatcher::instance() == nullptr) return;
    // Nonblocking, so readEvents can drain the descriptor until read fails instead of blocking the
    // event loop.
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) return;
    rootWatch_ = ::inotify_add_watch(fd_, directory_.c_str(), watchedEvents);
    // stop closes the new descriptor and resets the state, so isWatching stays false and a later
    // start can try again.
    if (rootWatch_ < 0) {
        stop();
        return;
    }
    // The root's path and descriptor are recorded so that its IN_IGNORED ends watching and
    // unwatchTree never removes it.
    folders_[rootWatch_] = directory_;
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readEvents(); });
    std::error_code error;
    // The root is watched before its sub-folders are listed, so a folder created during the
    // listing still raises an event and gets watched from readEvents. A bookmarks file that is
    // already present is not reported here, because the return value of watchTree is ignored.
    for (fs::directory_iterator entry(directory_, error), end; !error && entry != end; entry.increment(error)) {
        if (entry->is_directory(error) && !entry->is_symlink(error)) watchTree(entry->path());
    }
}

// The notifier goes before the descriptor is closed, so Qt never polls a closed descriptor.
// Closing it drops every watch at once. A batch that is still open is left alone and is still
// delivered.
void SafariBookmarksWatcher::stop() {
    notifier_.reset();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    rootWatch_ = -1;
    folders_.clear();
}

void SafariBookmarksWatcher::readEvents() {
    // The buffer is aligned so that events can be read in place through the cast.
    alignas(inotify_event) std::array<char, 16 * 1024> buffer{};
    bool rootGone = false;
    for (;;) {
        ssize_t length = ::read(fd_, buffer.data(), buffer.size());
        if (length < 0 && errno == EINTR) continue;
        // A result of zero, or -1 with EAGAIN once the queue is empty, ends the drain.
        if (length <= 0) break;
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + offset);
            // Each record is the fixed header followed by len bytes of padded name, so this moves
            // the offset to the next record.
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            // An overflow event carries descriptor -1, which is not in folders_, so it must be
            // handled before the lookup.
            if (event->mask & IN_Q_OVERFLOW) {
                // Events were lost: one of them may have been the file's.
                noteEvent(true);
                continue;
            }
            auto folder = folders_.find(event->wd);
            if (folder == folders_.end()) continue;
            // IN_IGNORED arrives when a watch is removed, either because its folder went away or
            // through inotify_rm_watch. If it was the root, watching stops only after the whole
            // buffer has been handled.
            if (event->mask & IN_IGNORED) {
                if (event->wd == rootWatch_) rootGone = true;
                folders_.erase(folder);
                continue;
            }
            std::string_view name = event->len > 0 ? std::string_view(event->name) : std::string_view();
            bool namesBookmarks = name == bookmarksFileName;
            if ((event->mask & IN_ISDIR) && (event->mask & IN_MOVED_FROM) && !name.empty()) {
                // A folder moved out is no longer watched (one moved within comes back under its new name).
                unwatchTree(folder->second / name);
                folder = folders_.find(event->wd);
                if (folder == folders_.end()) continue;
            }
            // A folder created or moved in gets watched together with everything below it. If a
            // Bookmarks.plist is already inside, the event counts as naming the file.
            if ((event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO)) && !name.empty()) {
                // Files written in a new folder before its watch was set count too.
                namesBookmarks = watchTree(folder->second / name) || namesBookmarks;
            }
            // Every event opens or joins a batch; only the flag decides whether the callback runs.
            noteEvent(namesBookmarks);
        }
    }
    // The folder itself went away: watching ends, and the next start retries.
    if (rootGone) stop();
}

// Walks depth-first using an explicit stack. A folder that cannot be watched (limit reached, or
// gone) is skipped along with its contents, so any file inside it is not counted. Symlinks are
// neither followed nor counted.
bool SafariBookmarksWatcher::watchTree(const fs::path& top) {
    bool holdsBookmarks = false;
    std::vector<fs::path> folders{top};
    while (!folders.empty()) {
        fs::path folder = std::move(folders.back());
        folders.pop_back();
        if (!watchFolder(folder)) continue;
        std::error_code error;
        for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
            std::error_code typeError;
            if (entry->is_symlink(typeError)) continue;
            if (entry->is_directory(typeError)) {
                folders.push_back(entry->path());
            } else if (entry->path().filename() == bookmarksFileName) {
                holdsBookmarks = true;
            }
        }
    }
    return holdsBookmarks;
}

bool SafariBookmarksWatcher::watchFolder(const fs::path& folder) {
    // The root counts toward the limit; once 1024 folders are watched, no further folder is added.
    if (fd_ < 0 || folders_.size() >= maxWatchedFolders) return false;
    int watch = ::inotify_add_watch(fd_, folder.c_str(), watchedEvents);
    if (watch < 0) return false;
    // inotify returns the existing descriptor when the same folder is watched again, so the entry
    // is overwritten rather than duplicated.
    folders_[watch] = folder;
    return true;
}

void SafariBookmarksWatcher::unwatchTree(const fs::path& top) {
    for (auto entry = folders_.begin(); entry != folders_.end();) {
        // Compares path components, so top "/a/b" matches "/a/b" and "/a/b/c" but not "/a/bc".
        auto [mismatch, ignored] = std::mismatch(top.begin(), top.end(), entry->second.begin(), entry->second.end());
        if (mismatch == top.end() && entry->first != rootWatch_) {
            ::inotify_rm_watch(fd_, entry->first);
            entry = folders_.erase(entry);
        } else {
            ++entry;
        }
    }
}

// The window starts at the first event, and later events only add their flag. With a latency of 1
// s, events at 0, 0.4 and 0.9 s give one delivery at 1 s, and an event at 1.2 s opens a new batch.
void SafariBookmarksWatcher::noteEvent(bool namesBookmarks) {
    batchNamesBookmarks_ = batchNamesBookmarks_ || namesBookmarks;
    if (batchOpen_) return;
    batchOpen_ = true;
    batchTimer_ = clock_.schedule(ClockKind::awake, latency_, [this] { deliverBatch(); });
}

void SafariBookmarksWatcher::deliverBatch() {
    // The flag is cleared and the batch closed before the callback runs, so an event raised during
    // onChange_ opens a fresh batch.
    bool call = std::exchange(batchNamesBookmarks_, false);
    batchOpen_ = false;
    batchTimer_ = Timer();
    if (call && onChange_) onChange_();
}

}  // namespace quendral
