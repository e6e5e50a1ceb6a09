/*
 * Builds the exception for a failed run from each kind of underlying failure. Each factory sets
 * the kind, uses the source's message as what() and keeps the source error, or the apply text, in
 * its own field, so operator== can compare them field by field.
 */
#include "core/running/sync_run_error.h"

#include <algorithm>

namespace quendral {

SyncRunError::SyncRunError(Kind kind, const std::string& message) : std::runtime_error(message), kind(kind) {}

SyncRunError SyncRunError::stateFailed(const SyncStateError& error) {
    SyncRunError result(Kind::state, error.what());
    result.stateError = error;
    return result;
}

SyncRunError SyncRunError::planningFailed(const SyncPlanningError& error) {
    SyncRunError result(Kind::planning, error.what());
    result.planningError = error;
    return result;
}

SyncRunError SyncRunError::backupFailed(const BackupError& error) {
    SyncRunError result(Kind::backup, error.what());
    result.backupError = error;
    return result;
}

// The prefix goes only into what(); text keeps the bare message.
SyncRunError SyncRunError::applyFailed(std::string text) {
    SyncRunError result(Kind::applyFailed, "apply failed: " + text);
    result.text = std::move(text);
    return result;
}

// Example: 3 completed of 5 gives "apply failed: only 3 of 5 operations ran"; a completed count of
// -2 of 5 reads "only 0 of 5".
SyncRunError SyncRunError::tooFewOperations(int completed, std::size_t count) {
    // The extension never reports less than nothing; a negative count means nothing ran.
    int ran = std::max(completed, 0);
    return applyFailed("only " + std::to_string(ran) + " of " + std::to_string(count) + " operations ran");
}

}  // namespace quendral
