#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "core/model/backup_store.h"
#include "core/model/sync_state_store.h"
#include "core/planning/sync_planning_error.h"

namespace quendral {

// Why a run itself failed. A failed request of the profile client is not
// wrapped: it reaches the caller as the client's own error.
class SyncRunError : public std::runtime_error {
public:
    enum class Kind {
        state,        // the state file cannot be read or written
        planning,     // no plan: a target root is missing, or a reference id is empty or repeated
        backup,       // the backup before the writes cannot be written
        applyFailed,  // the browser reported a failure or ran fewer operations than sent
    };

    static SyncRunError stateFailed(const SyncStateError& error);
    static SyncRunError planningFailed(const SyncPlanningError& error);
    static SyncRunError backupFailed(const BackupError& error);
    // The extension's failure text, or how many operations ran.
    static SyncRunError applyFailed(std::string text);
    static SyncRunError tooFewOperations(int completed, std::size_t count);

    Kind kind;
    std::optional<SyncStateError> stateError;
    std::optional<SyncPlanningError> planningError;
    std::optional<BackupError> backupError;
    std::string text;  // applyFailed

    friend bool operator==(const SyncRunError& a, const SyncRunError& b) {
        return a.kind == b.kind && a.stateError == b.stateError && a.planningError == b.planningError &&
               a.backupError == b.backupError && a.text == b.text;
    }

private:
    SyncRunError(Kind kind, const std::string& message);
};

}  // namespace quendral
