/*
 * Turns each target's current status into at most one user notice per distinct state.
 * notifyNewStates builds a Notice whose key names the state. It posts the notice through the
 * notify callback only when that key differs from the one stored in lastNotified for the target,
 * and it clears the stored key once the target is up to date or synced. postingTo adapts a
 * Notifier into that callback, and failureRepeated reads the history so a failure is held back
 * until it repeats.
 */
#include "app/coordination/sync_coordinator.h"

#include <algorithm>

#include "app/coordination/history_text.h"
#include "app/coordination/localized.h"

namespace quendral {
namespace {

struct Notice {
    std::string key;  // compared, never shown
    std::string title;
    std::string body;
};

// Joins the four counts, so 2 added, 0 updated, 1 moved and 5 removed gives "2/0/1/5". The same
// reason with other counts is therefore a new notice.
std::string countsKey(const SyncSummary& summary) {
    return std::to_string(summary.added) + "/" + std::to_string(summary.updated) + "/" +
           std::to_string(summary.moved) + "/" + std::to_string(summary.removed);
}

}  // namespace

// The notifier is captured by reference and must outlive the callback; the key argument is
// ignored.
SyncCoordinator::NotifyCallback SyncCoordinator::postingTo(Notifier& notifier) {
    return [&notifier](const std::string&, const std::string& title, const std::string& body) {
        notifier.post(title, body, "status");
    };
}

bool SyncCoordinator::failureRepeated(const std::string& profileID) const {
    auto newest = std::find_if(history_.rbegin(), history_.rend(),
                               [&](const SyncHistoryEntry& entry) { return entry.profile == profileID; });
    // Only the newest entry for this profile counts: a failed entry with repeats 1 gives false,
    // one with 2 or more gives true.
    return newest != history_.rend() && newest->kind == SyncHistoryEntry::Kind::failed && newest->repeats >= 2;
}

void SyncCoordinator::notifyNewStates() {
    using Reason = ConfirmationRequest::Reason;
    std::vector<std::string> targets = targets_;
    for (const std::string& target : targets) {
        Status status = state(target).status;
        std::optional<Notice> notice;
        if (status.as<Status::UpToDate>() != nullptr || status.as<Status::Synced>() != nullptr) {
            // The next problem of this target is told again, even the same one.
            lastNotified.erase(target);
        } else if (const auto* waiting = status.as<Status::NeedsConfirmation>()) {
            const ConfirmationRequest& request = waiting->request;
            // These two reasons post nothing, and the target keeps whatever key was stored before.
            if (request.reason == Reason::firstSync || request.reason == Reason::twoWayStart) continue;
            std::string reason = ConfirmationRequest::reasonName(request.reason);
            notice = Notice{"confirm " + reason + " " + countsKey(request.summary),
                            localized("Quendral is waiting for your confirmation"),
                            HistoryText::reasonText(reason) + " (" + HistoryText::summaryText(request.summary) + ")" +
                                localized(". Nothing is written until you confirm in Quendral's menu.")};
        } else if (const auto* failed = status.as<Status::Failed>()) {
            // A failure is told once it has been recorded twice in a row.
            if (!failureRepeated(target)) continue;
            // The key carries the message, so a different failure text is told as a new notice.
            notice = Notice{"failed " + failed->message, localized("Quendral can't sync"), failed->message};
        } else if (const auto* outdated = status.as<Status::ExtensionOutdated>()) {
            notice = Notice{"outdated " + outdated->version, localized("Update the Quendral extension"),
                            localized("The extension in a profile is version %@: reload it from the browser's "
                                      "Extensions page.",
                                      outdated->version)};
        } else if (const auto* standby = status.as<Status::Standby>()) {
            notice = Notice{"standby " + standby->writer, localized("Another computer writes these bookmarks"),
                            localized("%@ keeps this profile equal to the reference, so this computer waits. You can "
                                      "switch from Quendral's menu.",
                                      standby->writer)};
        }
        if (!notice) continue;
        auto told = lastNotified.find(target);
        if (told != lastNotified.end() && told->second == notice->key) continue;
        // Stored first: a post that fails is not tried again for the same state.
        lastNotified[target] = notice->key;
        // With no callback set, the key is still stored, so this state isn't told later either.
        if (notify) notify(notice->key, notice->title, notice->body);
    }
}

}  // namespace quendral
