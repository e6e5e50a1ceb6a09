// The push of a two-way target's own changes into the reference profile, the
// first step of a sync whose reference is a browser profile. The target is
// only read; the reference is written; the target's links are kept so that
// its ordinary sync right after finds both sides equal.
//
// No batch of a push is recorded as in flight: a stopped push starts over
// from the two trees, and the merge finds what the stopped one made by its
// content.

#include <algorithm>
#include <utility>

#include "core/planning/two_way_merge.h"
#include "core/running/run_planning.h"
#include "core/running/sync_runner.h"
#include "core/support/uuid.h"

namespace quendral {
namespace {

using IDs = std::set<std::string, CanonicalLess>;
using Outcome = TowardReferenceOutcome;
using Reason = ConfirmationRequest::Reason;

// The target's last sync ran to its end against this same reference profile.
bool syncedAgainst(const SyncState::Profile& stored, const std::string& reference) {
    if (!stored.targets || stored.inFlight || stored.inherited || stored.pendingAdoption) return false;
    if (!stored.reference || !SyncReference::fromRawValue(*stored.reference)) return false;
    return *stored.reference == SyncReference::profile(reference).rawValue();
}

std::optional<TargetFolders> foldersOf(const ChromeBookmarks& tree) {
    const ChromeBookmarks::Root* bar = tree.root(ChromeFolderType::bookmarksBar);
    const ChromeBookmarks::Root* other = tree.root(ChromeFolderType::other);
    if (!bar || !other) return std::nullopt;
    return TargetFolders{bar->folder.id, other->folder.id,
                         bar->syncing.value_or(false) || other->syncing.value_or(false)};
}

IDs nodeIDs(const std::vector<WriterMarker>& markers) {
    IDs ids;
    for (const WriterMarker& marker : markers) ids.insert(marker.nodeID);
    return ids;
}

// The tree with its Other root's writer-marker folders (and all they hold)
// left out.
ChromeBookmarks withoutMarkerFolders(ChromeBookmarks tree) {
    if (ChromeBookmarks::Root* other = tree.root(ChromeFolderType::other)) {
        std::erase_if(other->folder.children,
                      [](const BookmarkNode& child) { return WriterMarker::isMarkerFolder(child); });
    }
    return tree;
}

ChromeBookmarks removing(ChromeBookmarks tree, const IDs& ids) {
    if (ids.empty()) return tree;
    for (ChromeBookmarks::Root& root : tree.roots) root.folder = removingDescendants(root.folder, ids);
    return tree;
}

// Keeps reference items the merge must not see out of it: drops their links,
// and keeps the target items linked to them (with their subtrees) out too.
// Returns those target ids.
IDs setAside(const IDs& referenceIDs, const TreeIndex& target, TextMap<LinkRecord>& links) {
    IDs excluded;
    if (referenceIDs.empty()) return excluded;
    TextMap<std::string> referenceOf;
    for (auto& [chromeID, referenceID] : SafariToChromePlanner::chromeIDPairs(links)) {
        referenceOf.try_emplace(std::move(chromeID), std::move(referenceID));
    }
    std::vector<std::string> linkedNodes;
    for (const std::string& id : referenceIDs) {
        if (auto link = links.find(id); link != links.end()) linkedNodes.push_back(link->second.chromeID);
    }
    for (const std::string& node : linkedNodes) {
        if (!target.contains(node)) continue;
        for (const std::string& below : target.subtreeIDs(node)) {
            excluded.insert(below);
            if (auto referenceID = referenceOf.find(below); referenceID != referenceOf.end()) {
                links.erase(referenceID->second);
            }
        }
    }
    for (const std::string& id : referenceIDs) links.erase(id);
    return excluded;
}

// Reference id -> target id for the items the push pairs anew: those the
// merge paired by content, and the target's own items that the plan found
// already present in the reference.
TextMap<std::string> newPairs(const TwoWayMerge& merge, const SyncPlan& plan) {
    TextMap<std::string> pairs = merge.adopted;
    for (const auto& [desiredID, node] : plan.links) {
        if (node.isCreated()) continue;
        if (auto target = merge.fromTarget.find(desiredID); target != merge.fromTarget.end()) {
            pairs.insert_or_assign(node.value, target->second);
        }
    }
    return pairs;
}

LinkRecord linkTo(const std::string& targetID, const TreeIndex::Node& target, std::string referenceTitle,
                  std::optional<std::string> referenceURL) {
    return LinkRecord{targetID, std::move(referenceTitle), std::move(referenceURL),
                      target.title, target.url, target.dateAdded};
}

void keepPairs(TextMap<LinkRecord>& links, const TextMap<std::string>& pairs, const TreeIndex& reference,
               const TreeIndex& target) {
    for (const auto& [referenceID, targetID] : pairs) {
        const TreeIndex::Node* item = reference.find(referenceID);
        const TreeIndex::Node* node = target.find(targetID);
        if (item && node) {
            links.insert_or_assign(referenceID, linkTo(targetID, *node, item->title, item->url));
        } else {
            links.erase(referenceID);
        }
    }
}

// What the browser stored for `id`, else what was sent.
std::string writtenTitle(const ApplyResult& reply, const std::string& id, const std::string& sent) {
    auto written = reply.written.find(id);
    return written == reply.written.end() ? sent : written->second.title;
}

std::optional<std::string> writtenURL(const ApplyResult& reply, const std::string& id,
                                      const std::optional<std::string>& sent) {
    auto written = reply.written.find(id);
    return written != reply.written.end() && written->second.url ? written->second.url : sent;
}

// The replies of one push folded into the target's links as they arrive.
class PushFold {
public:
    PushFold(const SyncPlan& plan, const TwoWayMerge& merge, const TreeIndex& target, TextMap<LinkRecord>& links)
        : plan_(plan), merge_(merge), target_(target), links_(links), removed_(plan.summary.removed) {}

    void fold(const ApplyResult& reply, const std::vector<ChromeOperation>& batch) {
        for (const auto& [ref, id] : reply.created) created_.insert_or_assign(ref, id);
        for (const auto& [ref, id] : reply.created) linkCreated(reply, ref, id);
        std::size_t ran = std::min(batch.size(), static_cast<std::size_t>(std::max(reply.completed, 0)));
        for (std::size_t i = 0; i < ran; ++i) {
            if (const auto* remove = batch[i].as<ChromeOperation::Remove>()) {
                foldRemove(reply, *remove);
            } else if (const auto* update = batch[i].as<ChromeOperation::Update>()) {
                foldUpdate(reply, *update);
            }
        }
    }

    const SyncRunner::CreatedIDs& created() const { return created_; }
    int removed() const { return removed_; }

private:
    // An item the target alone held is now in the reference: linked to it.
    void linkCreated(const ApplyResult& reply, const std::string& ref, const std::string& id) {
        auto creation = plan_.pendingCreations.find(ref);
        if (creation == plan_.pendingCreations.end()) return;
        auto targetID = merge_.fromTarget.find(creation->second.safariID);
        if (targetID == merge_.fromTarget.end()) return;
        const TreeIndex::Node* node = target_.find(targetID->second);
        if (!node) return;
        links_.insert_or_assign(id, linkTo(targetID->second, *node, writtenTitle(reply, id, creation->second.sentTitle),
                                           writtenURL(reply, id, creation->second.sentURL)));
    }

    void foldRemove(const ApplyResult& reply, const ChromeOperation::Remove& remove) {
        if (std::find(reply.skipped.begin(), reply.skipped.end(), remove.id) != reply.skipped.end()) {
            // The browser kept the folder for content it did not expect.
            removed_ -= 1 + static_cast<int>(remove.expected.size());
            return;
        }
        links_.erase(remove.id);
        for (const std::string& id : remove.expected) links_.erase(id);
    }

    void foldUpdate(const ApplyResult& reply, const ChromeOperation::Update& update) {
        auto link = links_.find(update.id);
        if (link == links_.end()) return;
        const TreeIndex::Node* node = target_.find(link->second.chromeID);
        if (!node) return;
        LinkRecord& record = link->second;
        if (update.title) record.safariTitle = writtenTitle(reply, update.id, *update.title);
        if (update.url) record.safariURL = writtenURL(reply, update.id, update.url);
        record.chromeTitle = node->title;
        record.chromeURL = node->url;
        record.shareEqualTexts();
    }

    const SyncPlan& plan_;
    const TwoWayMerge& merge_;
    const TreeIndex& target_;
    TextMap<LinkRecord>& links_;
    SyncRunner::CreatedIDs created_;  // client reference -> new reference id, over all replies
    int removed_;
};

// The target's folders are those its last sync stored, and no other
// computer writes them. `markers`: the writer markers of its Other bookmarks.
bool foldersAsStored(const ChromeBookmarks& target, const SyncState::Profile& entry,
                     const std::optional<MacIdentity>& thisMac, const std::vector<WriterMarker>& markers) {
    std::optional<TargetFolders> current = foldersOf(target);
    if (!current || !(*current == *entry.targets)) return false;
    return !thisMac || !current->syncsWithAccount || markers.empty() || markers.front().macID == thisMac->id;
}

// What the target changed, merged into `mergeable` (the writable reference
// without its writer markers), leaving out the reference's mobile items and
// markers with what the target linked to them. None when the links no longer
// hold enough to tell what changed, or the trees cannot be merged.
std::optional<TwoWayMerge> mergeForPush(const ChromeBookmarks& mergeable, const ChromeBookmarks& target,
                                        const TreeIndex& targetIndex, const SyncState::Profile& entry,
                                        const IDs& outside, const IDs& targetMarkers) {
    TextMap<LinkRecord> links = entry.links;
    IDs excluded = setAside(outside, targetIndex, links);
    std::optional<TwoWayMerge> merge;
    try {
        merge = TwoWayMerge::merge(mergeable, removing(target, excluded), links, entry.structure, targetMarkers);
    } catch (const TwoWayMergeError&) {
        return std::nullopt;
    }
    if (merge->lostLinks >= 3 && merge->lostLinks > merge->trustedLinks) return std::nullopt;
    return merge;
}

// The operations that make the writable reference equal to the merge, each
// reference item matched with itself; the markers are never touched.
SyncPlan planForPush(const SafetyLimits& limits, const TwoWayMerge& merge, const ChromeBookmarks& writable,
                     const ChromeBookmarks& mergeable, const IDs& referenceMarkers) {
    PlanOptions options;
    options.adoption = AdoptionPolicy::exactOnly;
    options.canonicalURL = [](const std::string& url) -> std::optional<std::string> { return url; };
    options.chromeOnly = ChromeOnlyItems::keep;
    options.untouchable = referenceMarkers;
    return RunPlanning::plan(SafariToChromePlanner(limits), merge.desired, writable,
                             TwoWayMerge::identityLinks(mergeable), options);
}

// Why the push must wait for the user: always before a target's first push
// writes, later only beyond the limits, unless the consent covers it.
std::optional<ConfirmationRequest> confirmationForPush(const SyncPlan& plan, const SyncState::Profile& entry,
                                                       const SyncConsent& consent, const SafetyLimits& limits) {
    int removed = plan.summary.removed;
    int changes = plan.summary.updated + plan.summary.moved;
    if (consent.towardReference && removed <= consent.removalsUpTo && changes <= consent.changesUpTo) {
        return std::nullopt;
    }
    std::optional<Reason> reason;
    if (!entry.twoWay) {
        reason = Reason::twoWayStart;
    } else if (limits.exceedsRemovals(removed, plan.trustedLinks)) {
        reason = Reason::largeRemoval;
    } else if (limits.exceedsChanges(changes, plan.trustedLinks)) {
        reason = Reason::largeChange;
    }
    if (!reason) return std::nullopt;
    ConfirmationRequest request;
    request.reason = *reason;
    request.summary = plan.summary;
    request.targets = *entry.targets;
    request.towardReference = true;
    return request;
}

}  // namespace

void SyncRunner::forgetTwoWay(const std::set<std::string>& except) const {
    SyncState state = loadState();
    IDs kept(except.begin(), except.end());
    bool cleared = false;
    for (auto& [id, profile] : state.profiles) {
        if (!profile.twoWay || kept.count(id) > 0) continue;
        profile.twoWay = false;
        cleared = true;
    }
    if (cleared) saveState(state);
}

TowardReferenceOutcome SyncRunner::runTowardReference(const std::string& profile, ChromeProfileClient& client,
                                                      const std::string& reference,
                                                      ChromeProfileClient& referenceClient, const SyncConsent& consent,
                                                      Date now) const {
    // Only a target whose own sync ran to its end against this reference has
    // links to push with; no tree is read otherwise.
    SyncState state = loadState();
    auto found = state.profiles.find(profile);
    if (found == state.profiles.end() || !syncedAgainst(found->second, reference)) return Outcome::waitsForSync();
    SyncState::Profile& entry = found->second;

    ChromeBookmarks referenceTree = referenceClient.getTree();
    ChromeBookmarks targetTree = client.getTree();
    RunPlanning::requireUniqueIDs(referenceTree);
    RunPlanning::requireUniqueIDs(targetTree);
    const ChromeBookmarks::Root* targetOther = targetTree.root(ChromeFolderType::other);
    std::vector<WriterMarker> markers =
        targetOther ? WriterMarker::markers(targetOther->folder) : std::vector<WriterMarker>{};
    if (!foldersAsStored(targetTree, entry, thisMac, markers)) return Outcome::waitsForSync();

    // The reference's writer-marker folders stay where they are with all they
    // hold: the merge does not see them and the plan never touches them, so
    // no push makes a folder titled as a marker.
    std::optional<ChromeBookmarks> writable = TwoWayMerge::writableReference(referenceTree);
    if (!writable) return Outcome::referenceHasTwoCopies();
    IDs referenceMarkers = WriterMarker::markerSubtreeIDs(writable->root(ChromeFolderType::other)->folder);
    ChromeBookmarks mergeable = withoutMarkerFolders(*writable);
    IDs outside = SafariBookmarks::mobileIDs(referenceTree);
    outside.insert(referenceMarkers.begin(), referenceMarkers.end());
    TreeIndex targetIndex(targetTree);
    std::optional<TwoWayMerge> merge =
        mergeForPush(mergeable, targetTree, targetIndex, entry, outside, nodeIDs(markers));
    if (!merge) return Outcome::waitsForSync();

    SyncPlan plan = planForPush(planner.limits, *merge, *writable, mergeable, referenceMarkers);
    TreeIndex referenceIndex(*writable);
    TextMap<std::string> pairs = newPairs(*merge, plan);
    if (plan.operations.empty()) {
        keepPairs(entry.links, pairs, referenceIndex, targetIndex);
        entry.twoWay = true;
        saveState(state);
        return Outcome::unchanged();
    }
    if (auto request = confirmationForPush(plan, entry, consent, planner.limits)) {
        return Outcome::needsConfirmation(std::move(*request));
    }

    // The links learned from each reply are saved before the reply is judged;
    // the target becomes two-way only once every batch ran.
    backUp(referenceTree, std::nullopt, reference, now);
    keepPairs(entry.links, pairs, referenceIndex, targetIndex);
    PushFold fold(plan, *merge, targetIndex, entry.links);
    for (const std::vector<ChromeOperation>& batch : ChromeOperations::batches(plan.operations, batchLimits)) {
        ApplyResult reply = referenceClient.apply(batch, parentRefs(batch, fold.created()), makeUUID());
        fold.fold(reply, batch);
        saveState(state);
        expectAllRan(reply, batch.size());
    }
    entry.twoWay = true;
    saveState(state);
    SyncSummary summary = plan.summary;
    summary.removed = fold.removed();
    return Outcome::applied(summary);
}

}  // namespace quendral
