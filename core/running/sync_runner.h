#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/bridge/batch_limits.h"
#include "core/bridge/chrome_profile_client.h"
#include "core/model/backup_store.h"
#include "core/model/mac_identity.h"
#include "core/model/safari_bookmarks.h"
#include "core/model/sync_state.h"
#include "core/model/sync_reference.h"
#include "core/model/sync_state_store.h"
#include "core/model/writer_marker.h"
#include "core/planning/plan_options.h"
#include "core/planning/safari_to_chrome_planner.h"
#include "core/planning/sync_plan.h"
#include "core/running/confirmation_request.h"
#include "core/running/sync_consent.h"
#include "core/running/sync_outcome.h"
#include "core/running/sync_run_error.h"
#include "core/running/toward_reference_outcome.h"
#include "core/running/tree_index.h"
#include "core/support/dates.h"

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

    // Browser ids that replies gave, by client reference; looked up one at a time.
    using CreatedIDs = std::unordered_map<std::string, std::string, CanonicalHash, CanonicalEqual>;

    // ---- One sync run ---------------------------------------------------------

    // Makes the bookmarks bar and Other bookmarks of target `profile` equal to
    // `safari`, the reference read from `reference`, touching the target only
    // through `client`. In order: loads the state, reads the tree and the
    // canonical addresses, recovers an interrupted apply, checks the stored
    // reference and the writer markers, plans, asks for confirmation, backs
    // up, sends the batches (each recorded as in flight first), keeps this
    // computer's marker and saves. `consent`: what the user allowed for this
    // run (SyncConsent::none when nothing); `twoWay`: the target syncs both
    // ways; `now`: the backup's date and the last sync's.
    // Throws SyncRunError, or a request's own error unchanged; what was saved
    // before stays, and the next run starts from the file.
    SyncResult run(const std::string& profile, const SafariBookmarks& safari, const SyncReference& reference,
                   ChromeProfileClient& client, const SyncConsent& consent, bool twoWay, Date now) const;

    // The links an interrupted batch made, from what the browser kept of it
    // (`result`) and the tree as read now (`index`); when the browser kept
    // nothing, from new nodes alone that hold what the batch sent where it
    // sent it. Each record replaces the stored link under its key. Pure.
    static TextMap<LinkRecord> recoverInFlight(const TextMap<PendingCreation>& pending,
                                               const TextMap<std::int64_t>& positions, std::int64_t lastKnownID,
                                               const std::optional<ApplyResult>& result, const TreeIndex& index,
                                               const TextMap<LinkRecord>& links);

    // ---- Push toward the reference --------------------------------------------

    // Carries what two-way target `profile` changed since its last sync into
    // the reference profile `reference`: merges the two trees, plans the
    // reference against the merge, asks for confirmation where needed, backs
    // the reference up and writes it through `referenceClient`. The target is
    // only read (through `client`); of the state only the target's links and
    // two-way flag change, saved after every answered batch and at the end.
    // Throws SyncRunError, or a request's own error unchanged.
    TowardReferenceOutcome runTowardReference(const std::string& profile, ChromeProfileClient& client,
                                              const std::string& reference, ChromeProfileClient& referenceClient,
                                              const SyncConsent& consent, Date now) const;
    // Clears the two-way flag of every stored profile not in `except`; saves
    // only when it cleared one. Throws SyncRunError state.
    void forgetTwoWay(const std::set<std::string>& except) const;

    // ---- Restore from a backup -----------------------------------------------

    // The operations that make `onto` (a profile's tree now) equal to `from`
    // (a backup of that profile): every item that kept its id and kind is
    // matched with itself; writer markers are neither restored nor touched.
    // Pure; throws SyncRunError planning.
    static SyncPlan restorePlan(const ChromeBookmarks& from, const ChromeBookmarks& onto);
    // Makes profile `profile` equal to backup `from` through `client`: a
    // safety backup of the tree first, then the profile's state reset so the
    // next sync adopts by content, then the batches. Nothing is written when
    // nothing differs. Returns the plan's counts. Throws SyncRunError, or a
    // request's own error unchanged; there is no retry and no rollback.
    // `beganWriting`, when given, is set just before the first batch is sent:
    // from then on a failure may leave the profile half restored.
    SyncSummary restore(const std::string& profile, const ChromeBookmarks& from, ChromeProfileClient& client,
                        Date now, bool* beganWriting = nullptr) const;

    // ---- Files and apply requests -----------------------------------------------

    // The state file, read with its journal, saved whole (returning what a
    // change saved next extends) or as one profile's change appended to the
    // journal; throws SyncRunError state.
    SyncState loadState() const;
    SyncStateJournal::Base saveState(const SyncState& state) const;
    void saveStateChange(const SyncStateJournal::Base& base, const SyncState& state,
                         const SyncStateJournal::Change& change, bool synced) const;
    // A backup of `tree` for `profile` (with the reference's tree when given),
    // dated `now`, pruned by the retention; throws SyncRunError backup.
    void backUp(const ChromeBookmarks& tree, const std::optional<SafariBookmarks>& reference,
                const std::string& profile, Date now) const;
    // The refs an apply request of `batch` carries: of the browser ids that
    // earlier replies gave (`created`, by client reference), those its creates
    // and moves take as parent.
    static std::map<std::string, std::string> parentRefs(const std::vector<ChromeOperation>& batch,
                                                         const CreatedIDs& created);
    // Throws SyncRunError applyFailed when the reply reports a failure, or
    // fewer than the `sent` operations ran.
    static void expectAllRan(const ApplyResult& reply, std::size_t sent);

    // ---- Canonical addresses -------------------------------------------------

    // Address as spelled in the reference -> the browser's canonical form.
    using CanonicalMap = std::unordered_map<std::string, std::string>;

    // Largest address sent (its encoded size; a larger one is skipped), and
    // largest running size of one request.
    static constexpr std::size_t canonicalURLMaxSize = 262'144;
    static constexpr std::size_t canonicalBatchMaxSize = 524'288;

    // The canonical form of every bookmark address of `safari`, asked in
    // sorted, bounded requests one after another. Only addresses the browser
    // gave a form for are present. A failed request throws its error
    // unchanged, and nothing of the lookup is kept.
    static CanonicalMap canonicalURLs(const SafariBookmarks& safari, ChromeProfileClient& client);
    // Whether a bookmark with this address takes part: it has a canonical
    // form and the browser did not refuse it before.
    static bool isSyncable(const std::string& url, const CanonicalMap& canonical,
                           const std::unordered_set<std::string>& rejected);
    // `safari` without the bookmarks that cannot take part, with their count.
    static SafariBookmarks::Kept syncableBookmarks(const SafariBookmarks& safari, const CanonicalMap& canonical,
                                                   const std::vector<std::string>& rejectedURLs);
    // Whether every bookmark of `safari` takes part: syncableBookmarks would
    // then give the same tree, which need not be copied.
    static bool everyBookmarkSyncable(const SafariBookmarks& safari, const CanonicalMap& canonical,
                                      const std::vector<std::string>& rejectedURLs);

    // ---- Confirmation ---------------------------------------------------------

    // Whether the run must stop and wait for the user before writing, and why.
    // `pendingReason`: a first-sync, folder or lost-content reason found
    // earlier; `approved`: the stored approved removals (those the plan does
    // not remove are ignored). Pure; uses the planner's limits.
    std::optional<ConfirmationRequest> confirmationRequest(const SyncPlan& plan,
                                                           std::optional<ConfirmationRequest::Reason> pendingReason,
                                                           const TargetFolders& current, const SyncConsent& consent,
                                                           const std::set<std::string, CanonicalLess>& approved) const;

    // ---- Writer markers ------------------------------------------------------

    // The reference of the creation of this computer's marker.
    static constexpr const char* writerMarkerRef = "writer-marker";

    // What the claim-or-yield step decided.
    struct Claim {
        // Present: another computer writes the target; the run stands by with
        // this writer's name (this computer's markers were removed).
        std::optional<std::string> standbyWriter;
        // The markers the run goes on with (after a take-over, the first one
        // names this computer).
        std::vector<WriterMarker> markers;
    };

    // The markers of the target's Other root, when this computer is known and
    // the target syncs with an account; otherwise none.
    std::vector<WriterMarker> writerMarkers(const BookmarkNode& other, bool syncsWithAccount) const;
    // Before planning: go on, take over (`consent.takeOver`) or stand by.
    Claim claimOrYield(std::vector<WriterMarker> markers, const SyncConsent& consent,
                       ChromeProfileClient& client) const;
    // After the last batch (or at once for an empty plan): create this
    // computer's marker at the end of the watched root, retitle it after a
    // name change, remove its duplicates.
    void maintainWriterMarker(const std::vector<WriterMarker>& markers, const std::optional<std::string>& watchedRoot,
                              ChromeProfileClient& client) const;
    // One apply request outside the batches, with no in-flight record. A
    // reply with a failure, or with fewer operations run than sent, throws
    // SyncRunError applyFailed. An empty list sends nothing.
    static void applyNow(const std::vector<ChromeOperation>& operations, ChromeProfileClient& client);

    // ---- Link records, parked links, inherited state ------------------------

    // A desired item's texts, by reference id: views of the desired tree,
    // which outlives the index. Looked up one id at a time, never in order.
    struct DesiredItem {
        std::string_view title;
        std::optional<std::string_view> url;
        friend bool operator==(const DesiredItem&, const DesiredItem&) = default;
    };
    using DesiredIndex = std::unordered_map<std::string, DesiredItem, CanonicalHash, CanonicalEqual>;

    // Which fields an update that ran carried, by browser id.
    struct SentField {
        bool title = false;
        bool url = false;
        friend bool operator==(const SentField&, const SentField&) = default;
    };
    // Looked up one browser id at a time, never in order.
    using SentFields = std::unordered_map<std::string, SentField, CanonicalHash, CanonicalEqual>;
    using WrittenNodes = std::unordered_map<std::string, WrittenNode, CanonicalHash, CanonicalEqual>;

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
    static LinkRecord existingLinkRecord(const std::string& id, std::string_view title,
                                         std::optional<std::string_view> url, const WrittenNodes& written,
                                         const SentFields& sent, const TreeIndex& index);
    // The links a run keeps after applying `plan`: the plan's links resolved
    // through the created ids, for nodes still in `after` and items still
    // desired, with the orphans that still stand.
    static TextMap<LinkRecord> makeLinkRecords(const SyncPlan& plan, const CreatedIDs& created,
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
    // The links parked for the current location that linksForPlanning puts
    // back, or none: the stored links are then planned with as they are.
    static const TextMap<LinkRecord>* parkedLinksBack(const SyncState::Profile& stored, const TargetFolders& current);
    // The parked links to save: the stored links parked under the old
    // location when the folders moved; never an entry for the current one.
    static TextMap<TextMap<LinkRecord>> parkLinks(const SyncState::Profile* stored, const TargetFolders& current);

    // Gives a renewed profile the stored state of its former id (a first sync
    // follows). Writes nothing when the new id has state or the old one none.
    // Throws SyncRunError state.
    void inheritState(const std::string& from, const std::string& to) const;
};

}  // namespace quendral
