// What every writing operation of the runner shares: the state file read and
// written (whole, or a change appended to its journal), the backup before the
// first write, and the apply requests judged the same way.

#include "core/planning/sync_plan.h"
#include "core/running/sync_runner.h"
#include "core/support/day_calendar.h"

namespace quendral {

// Store errors are rethrown as SyncRunError::stateFailed, so callers deal with a single error type
// for any state problem.
SyncState SyncRunner::loadState() const {
    try {
        return stateStore.load();
    } catch (const SyncStateError& error) {
        throw SyncRunError::stateFailed(error);
    }
}

// The whole state is written, and the returned base is the kind saveStateChange takes to record a
// change against it.
SyncStateJournal::Base SyncRunner::saveState(const SyncState& state) const {
    try {
        return stateStore.save(state);
    } catch (const SyncStateError& error) {
        throw SyncRunError::stateFailed(error);
    }
}

void SyncRunner::saveStateChange(const SyncStateJournal::Base& base, const SyncState& state,
                                 const SyncStateJournal::Change& change, bool synced) const {
    try {
        stateStore.saveChange(base, state, change, synced);
    } catch (const SyncStateError& error) {
        throw SyncRunError::stateFailed(error);
    }
}

// The configured retention and today's calendar day go to the store. The push calls this before
// its first batch, and a failure here becomes backupFailed before anything is written.
void SyncRunner::backUp(const ChromeBookmarks& tree, const std::optional<SafariBookmarks>& reference,
                        const std::string& profile, Date now) const {
    try {
        backupStore.save(tree, reference, profile, now, backupRetention, DayCalendar::current());
    } catch (const BackupError& error) {
        throw SyncRunError::backupFailed(error);
    }
}

// Only created-parent refs of this batch that earlier replies resolved are mapped; unresolved refs
// are left out. E.g. refs r1 and r2 with created {r1: "55"} give {r1: "55"}.
std::map<std::string, std::string> SyncRunner::parentRefs(const std::vector<ChromeOperation>& batch,
                                                          const CreatedIDs& created) {
    std::map<std::string, std::string> refs;
    for (const std::string& ref : SyncPlan::createdParentRefs(batch)) {
        if (auto found = created.find(ref); found != created.end()) refs.insert_or_assign(ref, found->second);
    }
    return refs;
}

// A reported failure is thrown before the count is checked. Otherwise, completing 3 of 5 sent
// operations throws tooFewOperations.
void SyncRunner::expectAllRan(const ApplyResult& reply, std::size_t sent) {
    if (reply.failure) throw SyncRunError::applyFailed(*reply.failure);
    if (reply.completed < static_cast<int>(sent)) throw SyncRunError::tooFewOperations(reply.completed, sent);
}

}  // namespace quendral
