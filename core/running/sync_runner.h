#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/bridge/batch_limits.h"
#include "core/bridge/chrome_profile_client.h"
#include "core/model/backup_store.h"
#include "core/model/mac_identity.h"
#include "core/model/safari_bookmarks.h"
#include "core/model/sync_state.h"
#include "core/model/sync_state_store.h"
#include "core/model/writer_marker.h"
#include "core/planning/plan_options.h"
#include "core/planning/safari_to_chrome_planner.h"
#include "core/planning/sync_plan.h"
#include "core/running/confirmation_request.h"
#include "core/running/sync_consent.h"
#include "core/running/sync_outcome.h"
#include "core/running/sync_run_error.h"
#include "core/running/tree_index.h"

namespace quendral {

// Everything one sync needs besides its inputs. The application builds a
// fresh runner for every run from its settings of the moment; a runner holds
// no connection, no cache and nothing between calls. Each operation that
// talks to a profile blocks on its client's requests, one at a time.
struct SyncRunner {
    SyncStateStore stateStore;
    BackupStore backupStore;
    SafariToChromePlanner planner{};  // its limits are also the confirmation brakes
    BatchLimits batchLimits = BatchLimits::standard;
    BackupRetention backupRetention = BackupRetention::standard();
    ChromeOnlyItems chromeOnly = ChromeOnlyItems::keep;  // for one-way runs
    std::optional<MacIdentity> thisMac{};  // absent: no writer marker is read or written

    // ---- Link records, parked links, inherited state ------------------------

    // A desired item's texts, by reference id.
    struct DesiredItem {
        std::string title;
        std::optional<std::string> url;
        friend bool operator==(const DesiredItem&, const DesiredItem&) = default;
    };
    using DesiredIndex = TextMap<DesiredItem>;

    // Which fields an update that ran carried, by browser id.
    struct SentField {
        bool title = false;
        bool url = false;
        friend bool operator==(const SentField&, const SentField&) = default;
    };
    using SentFields = TextMap<SentField>;
    using WrittenNodes = TextMap<WrittenNode>;

    // Every node of a reference-shaped tree: the bar, the menu when present
    // and the loose items, each with everything below; a repeated id keeps
    // the later node.
    static DesiredIndex indexDesired(const SafariBookmarks& desired);
    // The fields of the updates among `ran` (operations that ran, in order).
    static void noteSentFields(SentFields& sent, const std::vector<ChromeOperation>& ran);

    // The link of an item the run created as `id`.
    static LinkRecord createdLinkRecord(const PendingCreation& pending, const std::string& id,
                                        const WrittenNode* written, const TreeIndex& index);
    // The link of an existing node, for the desired title and URL.
    static LinkRecord existingLinkRecord(const std::string& id, const std::string& title,
                                         const std::optional<std::string>& url, const WrittenNodes& written,
                                         const SentFields& sent, const TreeIndex& index);
    // The links a run keeps after applying `plan`: the plan's links resolved
    // through the created ids, for nodes still in `after` and items still
    // desired, with the orphans that still stand.
    static TextMap<LinkRecord> makeLinkRecords(const SyncPlan& plan, const TextMap<std::string>& created,
                                               const WrittenNodes& written, const SentFields& sent,
                                               const TreeIndex& before, const TreeIndex& after,
                                               const DesiredIndex& desired);

    // "account" for folders that sync with an account, else "local".
    static std::string locationKey(const TargetFolders& folders);
    // The folders moved between local and account storage: another key and
    // another bar or Other id.
    static bool liesElsewhere(const TargetFolders& stored, const TargetFolders& current);
    // The links to plan with: the stored links, with those parked for the
    // current location put back when the folders moved there.
    static TextMap<LinkRecord> linksForPlanning(const SyncState::Profile* stored, const TargetFolders& current);
    // The parked links to save: the stored links parked under the old
    // location when the folders moved; never an entry for the current one.
    static TextMap<TextMap<LinkRecord>> parkLinks(const SyncState::Profile* stored, const TargetFolders& current);

    // Gives a renewed profile the stored state of its former id (a first sync
    // follows). Writes nothing when the new id has state or the old one none.
    // Throws SyncRunError state.
    void inheritState(const std::string& from, const std::string& to) const;
};

}  // namespace quendral
