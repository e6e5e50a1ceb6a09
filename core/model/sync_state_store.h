#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/model/sync_state.h"
#include "core/model/sync_state_journal.h"
#include "core/support/user_paths.h"

namespace quendral {

class SyncStateError : public std::runtime_error {
public:
    enum class Kind { unreadable, writeFailed };

    // `text`: the system's description of the error, or "unknown format";
    // `journal`: the journal's file when the error is the journal's, not
    // state.json's.
    SyncStateError(Kind kind, std::string text, std::optional<std::filesystem::path> journal = std::nullopt);

    Kind kind;
    std::string text;
    std::optional<std::filesystem::path> journal;

    friend bool operator==(const SyncStateError& a, const SyncStateError& b) {
        return a.kind == b.kind && a.text == b.text && a.journal == b.journal;
    }
};

// state.json, read whole, and written whole or, between two whole saves,
// as changes appended to its journal (SyncStateJournal) beside it; holds
// nothing between calls.
struct SyncStateStore {
    std::filesystem::path url;
    // Called around every save, whole or appended; none unless a test sets
    // them to stand for a crash: a callback that throws ends the save there
    // (before: nothing written; after: the file written; afterReplace: a
    // whole save's file in place, its journal not removed yet).
    std::function<void(const SyncState&)> beforeSave;
    std::function<void(const SyncState&)> afterSave;
    std::function<void(const SyncState&)> afterReplace;
    // Told by load when it left journal entries out, and why; none unless set.
    // Called on the loading thread.
    std::function<void(const SyncStateJournal::Dropped&)> journalDropped;

    explicit SyncStateStore(std::filesystem::path url) : url(std::move(url)) {}

    // state.json in the support folder.
    static std::filesystem::path defaultURL(const UserPaths& paths);

    SyncStateJournal journal() const { return SyncStateJournal::beside(url); }

    // The file with its journal's entries over it. A missing file is an
    // empty state and creates nothing; throws unreadable (naming the journal
    // when it is the journal that cannot be read).
    SyncState load() const;
    // Pretty-printed with sorted keys, atomically, then the journal goes:
    // the file holds it all. Returns what a change saved next extends.
    // Throws writeFailed.
    SyncStateJournal::Base save(const SyncState& state) const;
    // One profile's change, appended to the journal over `base` (what the
    // last save returned); `state` is the whole state with the change in it.
    // Unless `synced`, it reaches the disk with the next synced change: a
    // change that can wait for the next. Throws writeFailed, naming the journal.
    void saveChange(const SyncStateJournal::Base& base, const SyncState& state,
                    const SyncStateJournal::Change& change, bool synced = true) const;
};

}  // namespace quendral
