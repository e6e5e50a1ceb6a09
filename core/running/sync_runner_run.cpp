// One sync of one target, from the saved state to a saved result. The order
// of the requests and the saves is what makes a run safe to stop anywhere:
// nothing is sent before the batch is recorded as in flight, and the next run
// settles a recorded batch before it decides anything.

#include <optional>
#include <utility>

#include "core/running/apply_phase.h"
#include "core/running/run_planning.h"
#include "core/running/sync_runner.h"

namespace quendral {
namespace {

using Reason = ConfirmationRequest::Reason;
using IDSet = ApplyPhase::IDSet;

SyncState::Profile* storedProfile(SyncState& state, const std::string& profile) {
    auto found = state.profiles.find(profile);
    return found == state.profiles.end() ? nullptr : &found->second;
}

// Why the run may have to wait, and how freely it may adopt existing items.
struct Footing {
    std::optional<Reason> pendingReason;
    AdoptionPolicy adoption = AdoptionPolicy::exactOnly;
};

Footing footing(const SyncState::Profile* stored, const TargetFolders& current) {
    if (!stored || !stored->targets || stored->inherited) return {Reason::firstSync, AdoptionPolicy::full};
    if (!(*stored->targets == current)) return {Reason::targetFoldersChanged, AdoptionPolicy::full};
    // An earlier writing run stopped before its final save (or a restore
    // reset the links): what it made must be found again by content.
    if (stored->pendingAdoption) return {std::nullopt, AdoptionPolicy::full};
    return {std::nullopt, AdoptionPolicy::exactOnly};
}

ChromeOnlyItems chromeOnlyFor(ChromeOnlyItems configured, bool twoWay, const SyncConsent& consent) {
    if (!twoWay && configured != ChromeOnlyItems::keep) return configured;
    return consent.removeCopies ? ChromeOnlyItems::removeCopies : ChromeOnlyItems::keep;
}

// The links the profile holds while it is being written: the base links, and
// a link for every existing node the plan matched, with both sides as the
// node is now, so that a stopped run still sees every reference change
// it did not write.
TextMap<LinkRecord> linksWhileWriting(TextMap<LinkRecord> links, const SyncPlan& plan, const TreeIndex& start) {
    TextMap<IDSet> baseByNode;
    for (const auto& [referenceID, link] : links) baseByNode[link.chromeID].insert(referenceID);
    for (const auto& [referenceID, node] : plan.links) {
        if (node.isCreated()) continue;
        if (auto earlier = baseByNode.find(node.value); earlier != baseByNode.end()) {
            for (const std::string& other : earlier->second) {
                // Only a link that still names this node gives way; one this
                // pass already moved elsewhere stays.
                auto entry = links.find(other);
                if (entry != links.end() && !text::canonicallyEqual(other, referenceID) &&
                    text::canonicallyEqual(entry->second.chromeID, node.value)) {
                    links.erase(entry);
                }
            }
        }
        auto current = links.find(referenceID);
        if (current != links.end() && text::canonicallyEqual(current->second.chromeID, node.value)) continue;
        const TreeIndex::Node* found = start.find(node.value);
        if (!found) continue;
        links.insert_or_assign(referenceID,
                               LinkRecord{node.value, found->title, found->url, found->title, found->url,
                                          found->dateAdded});
    }
    return links;
}

}  // namespace

SyncResult SyncRunner::run(const std::string& profile, const SafariBookmarks& safari, const SyncReference& reference,
                           ChromeProfileClient& client, const SyncConsent& consent, bool twoWay, Date now) const {
    // 1. The whole state, written back whole by every save of this run.
    SyncState state = loadState();

    // 2-3. The target as it is, and how it spells the reference's addresses.
    ChromeBookmarks tree = client.getTree();
    RunPlanning::requireUniqueIDs(tree);
    // The tree by id, a copy of every node, is made once the plan's tables
    // are gone (they are the run's peak), unless a recovery needs it first.
    std::optional<TreeIndex> startIndex;
    CanonicalMap canonical = canonicalURLs(safari, client);

    // 4. A batch an earlier run left in flight is settled before anything is decided.
    if (SyncState::Profile* stored = storedProfile(state, profile); stored && stored->inFlight) {
        const InFlightApply& record = *stored->inFlight;
        std::optional<ApplyResult> result = client.getApplyResult(record.requestID);
        startIndex.emplace(tree);
        for (auto& [referenceID, link] : recoverInFlight(record.pending, record.positions, record.lastKnownID, result,
                                                         *startIndex, stored->links)) {
            stored->links.insert_or_assign(referenceID, std::move(link));
        }
        stored->inFlight.reset();
        saveState(state);
    }

    // 5. State built against another reference counts for nothing; it goes
    // from the file only if this run saves.
    if (SyncState::Profile* stored = storedProfile(state, profile);
        stored && !(stored->syncReference() == reference)) {
        state.profiles.erase(profile);
    }
    const SyncState::Profile* stored = storedProfile(state, profile);

    // 6. What takes part.
    std::vector<std::string> storedRejected = stored ? stored->rejectedURLs : std::vector<std::string>{};
    // When every bookmark takes part, as usual, the reference is planned as
    // it is, not as a copy of a tree of every bookmark.
    std::optional<SafariBookmarks::Kept> kept;
    if (!everyBookmarkSyncable(safari, canonical, storedRejected)) {
        kept = syncableBookmarks(safari, canonical, storedRejected);
    }
    const SafariBookmarks& desired = kept ? kept->bookmarks : safari;
    int unsyncable = kept ? kept->removed : 0;

    // 7. The two folders that follow the reference.
    const ChromeBookmarks::Root& bar = RunPlanning::requiredRoot(tree, ChromeFolderType::bookmarksBar);
    const ChromeBookmarks::Root& other = RunPlanning::requiredRoot(tree, ChromeFolderType::other);
    TargetFolders current{bar.folder.id, other.folder.id, bar.syncing.value_or(false) || other.syncing.value_or(false)};

    // 8. Only one computer writes a profile that syncs with an account.
    Claim claim = claimOrYield(writerMarkers(other.folder, current.syncsWithAccount), consent, client);
    if (claim.standbyWriter) return SyncResult{SyncOutcome::standby(*claim.standbyWriter), 0, 0, 0};

    // 9-12. The plan.
    auto [pendingReason, adoption] = footing(stored, current);
    // The stored links as they are, not a copy of a map of a link per
    // bookmark, unless links parked for these folders come back.
    bool linksAsStored = stored && parkedLinksBack(*stored, current) == nullptr;
    TextMap<LinkRecord> linksBack;
    if (!linksAsStored) linksBack = linksForPlanning(stored, current);
    const TextMap<LinkRecord>& planningLinks = linksAsStored ? stored->links : linksBack;
    PlanOptions options;
    options.adoption = adoption;
    options.canonicalURL = [&canonical](const std::string& url) -> std::optional<std::string> {
        auto found = canonical.find(url);
        if (found == canonical.end()) return std::nullopt;
        return found->second;
    };
    options.chromeOnly = chromeOnlyFor(chromeOnly, twoWay, consent);
    for (const WriterMarker& marker : claim.markers) options.untouchable.insert(marker.nodeID);
    SyncPlan accepted = RunPlanning::plan(planner, desired, tree, planningLinks, options);

    // 13. Most links lost: the target's content changed under us.
    if (!pendingReason) {
        int lost = accepted.distrustedLinks + accepted.missingLinks;
        if (lost >= 3 && lost > accepted.trustedLinks) {
            pendingReason = Reason::chromeContentChanged;
            if (adoption == AdoptionPolicy::exactOnly) {
                adoption = AdoptionPolicy::full;
                options.adoption = adoption;
                accepted = RunPlanning::plan(planner, desired, tree, planningLinks, options);
            }
        }
    }

    // The plan holds the canonical forms it read; the map goes before
    // anything else is made.
    CanonicalMap().swap(canonical);

    // 14. The user's word, where the plan needs it.
    IDSet alreadyApproved;
    if (stored) {
        for (const std::string& id : stored->approvedRemovals) {
            if (accepted.removedIDs.count(id) > 0) alreadyApproved.insert(id);
        }
    }
    if (auto request = confirmationRequest(accepted, pendingReason, current, consent, alreadyApproved)) {
        return SyncResult{SyncOutcome::needsConfirmation(std::move(*request)), unsyncable, 0, 0};
    }

    // 15. Removals the user saw are remembered, should this run stop halfway.
    IDSet approved = alreadyApproved;
    if (accepted.summary.removed >= 1 && accepted.summary.removed <= consent.removalsUpTo) {
        approved.insert(accepted.removedIDs.begin(), accepted.removedIDs.end());
    }

    // 16. What the link records are built from.
    if (!startIndex) startIndex.emplace(tree);
    ApplyPhase::Inputs inputs;
    inputs.profileID = profile;
    inputs.plan = &accepted;
    inputs.startIndex = &*startIndex;
    inputs.desiredTree = &desired;
    inputs.desired = indexDesired(desired);
    inputs.rejected = IDSet(storedRejected.begin(), storedRejected.end());
    inputs.approved = approved;
    inputs.parked = parkLinks(stored, current);
    inputs.markers = claim.markers;
    if (current.syncsWithAccount) inputs.watchedRoot = other.folder.id;
    inputs.current = current;
    inputs.reference = reference;
    inputs.twoWay = twoWay && stored && stored->twoWay;
    inputs.now = now;
    inputs.unsyncable = unsyncable;

    // What was read for the plan goes before the saves: the tree once backed
    // up (the rest reads the start index), and with nothing to write the
    // links planned with, which the final save replaces with the profile
    // rather than have them stand beside the links made anew.

    // 17. Nothing to write.
    if (accepted.operations.empty()) {
        tree = ChromeBookmarks();
        if (SyncState::Profile* old = storedProfile(state, profile)) TextMap<LinkRecord>().swap(old->links);
        TextMap<LinkRecord>().swap(linksBack);
        return ApplyPhase(*this, state, std::move(inputs)).finishUpToDate(storedRejected, client);
    }

    // 18. A copy of the target (and the reference) before the first write.
    backUp(tree, safari, profile, now);
    tree = ChromeBookmarks();

    // 19. The profile the batches are recorded in: should the run stop, the
    // next one finds the new folders, the reference, the approvals and a
    // link for every item the plan matched.
    SyncState::Profile writing = stored ? *stored : SyncState::Profile();
    bool baseIsOrphans = pendingReason == Reason::targetFoldersChanged || pendingReason == Reason::chromeContentChanged;
    writing.links = linksWhileWriting(baseIsOrphans ? accepted.orphanRecords : planningLinks, accepted, *startIndex);
    writing.targets = current;
    writing.pendingAdoption = adoption == AdoptionPolicy::full;
    writing.approvedRemovals = std::vector<std::string>(approved.begin(), approved.end());
    writing.parkedLinks = inputs.parked;
    writing.inherited = false;
    writing.reference = reference.rawValue();

    // 20. The batches, the marker upkeep and the final save.
    return ApplyPhase(*this, state, std::move(inputs)).write(std::move(writing), client);
}

}  // namespace quendral
