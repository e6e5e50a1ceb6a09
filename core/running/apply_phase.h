#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/bridge/chrome_profile_client.h"
#include "core/model/safari_bookmarks.h"
#include "core/model/sync_reference.h"
#include "core/model/sync_state.h"
#include "core/model/writer_marker.h"
#include "core/planning/sync_plan.h"
#include "core/running/sync_outcome.h"
#include "core/running/sync_runner.h"
#include "core/running/tree_index.h"
#include "core/support/dates.h"

namespace quendral {

// The writing end of one sync run, once the plan is accepted: the batches,
// each recorded as in flight before it leaves and folded into the profile
// being written as soon as its reply is in, then the writer-marker upkeep and
// the final save, built afresh. The state is written whole with the first
// batch's record and at the end; in between, every record and every fold is
// a change appended to the state's journal.
class ApplyPhase {
public:
    using IDSet = std::set<std::string, CanonicalLess>;

    // What the run decided before writing.
    struct Inputs {
        std::string profileID;
        const SyncPlan* plan = nullptr;
        const TreeIndex* startIndex = nullptr;  // the tree as read at the start
        const SafariBookmarks* desiredTree = nullptr;
        SyncRunner::DesiredIndex desired;
        IDSet rejected;  // reference URLs the browser refused, as stored
        IDSet approved;  // browser ids whose removal the user approved
        TextMap<TextMap<LinkRecord>> parked;
        std::vector<WriterMarker> markers;
        std::optional<std::string> watchedRoot;  // the Other root when the target syncs with an account
        TargetFolders current;
        SyncReference reference = SyncReference::safari();
        bool twoWay = false;  // what the final save keeps as the two-way flag
        Date now{};
        int unsyncable = 0;
    };

    ApplyPhase(const SyncRunner& runner, SyncState& state, Inputs inputs);

    // Sends the plan's operations in batches; `profile` is what the first
    // in-flight save writes. Throws SyncRunError or a request's error.
    SyncResult write(SyncState::Profile profile, ChromeProfileClient& client);
    // For a plan without operations: the marker upkeep and the final save.
    SyncResult finishUpToDate(const std::vector<std::string>& storedRejected, ChromeProfileClient& client);

private:
    void sendBatch(const std::vector<ChromeOperation>& batch, bool last, ChromeProfileClient& client);
    InFlightApply inFlightRecord(const std::vector<ChromeOperation>& batch) const;
    // A link a fold changed: its record in the profile, or null when removed.
    struct Touched {
        std::string referenceID;
        const LinkRecord* record = nullptr;
    };
    // Returns the links it changed in the order it changed them, some maybe
    // more than once; only the last change of each is still current.
    std::vector<Touched> fold(const ApplyResult& reply, const std::vector<ChromeOperation>& batch);
    void noteRefusedURLs(const ApplyResult& reply, const std::vector<ChromeOperation>& batch, std::size_t ran);
    std::optional<std::string> desiredURL(const std::string& browserID) const;
    int removedAfterSkips(const TreeIndex& fresh) const;
    SyncState::Profile finalProfile(TextMap<LinkRecord> links, std::vector<std::string> rejectedURLs,
                                    std::vector<std::string> approvedRemovals) const;
    // Puts the profile into the state, then saves the state.
    void save(SyncState::Profile profile);
    // Appends the profile's in-flight record, the links a fold `touched` and
    // its refused URLs to the journal over the last whole save; `synced`: on
    // the disk before it returns.
    void saveChange(const std::vector<Touched>& touched, bool synced);

    const SyncRunner& runner_;
    SyncState& state_;
    Inputs in_;
    const SyncPlan& plan_;
    SyncPlan::PendingIndex pending_;  // by client reference, once writing

    SyncState::Profile* profile_ = nullptr;  // the entry being written, inside the state
    std::optional<SyncStateJournal::Base> saved_;  // the last whole save, once there is one
    SyncRunner::CreatedIDs created_;  // client reference -> browser id, over all replies
    SyncRunner::WrittenNodes written_;
    SyncRunner::SentFields sent_;
    std::int64_t lastKnownID_ = 0;
    std::vector<std::string> skipped_;
    // Existing browser id -> reference id; looked up one at a time.
    std::unordered_map<std::string, std::string, CanonicalHash, CanonicalEqual> reverseLinks_;
};

}  // namespace quendral
