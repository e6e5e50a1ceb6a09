// Restore of one profile from a backup of it: the backup is read as a
// reference, every item that kept its id is matched with itself, and the
// planner turns the profile's tree into the backup. A safety backup and the
// state reset come before the first write, so that whatever a stopped
// restore leaves, the next sync finds its items again by content.

#include <limits>

#include "core/model/bookmark_walk.h"
#include "core/running/run_planning.h"
#include "core/running/sync_runner.h"
#include "core/support/uuid.h"

namespace quendral {
namespace {

// The backup as a reference: its bar as the bar, its Other bookmarks less the
// writer markers as the menu.
SafariBookmarks backupAsReference(const BookmarkNode& bar, const BookmarkNode& other) {
    BookmarkNode menu(other.id, other.title, std::nullopt, {}, std::nullopt);
    for (const BookmarkNode& child : other.children) {
        if (!WriterMarker::isMarkerFolder(child)) menu.children.push_back(child);
    }
    return SafariBookmarks(bar, std::move(menu));
}

bool sameKind(const BookmarkNode& item, const TreeIndex::Node& node) {
    return item.url.has_value() == node.url.has_value();
}

// Every backup item whose id still names a node of the same kind and age,
// linked to that node as it is now.
TextMap<LinkRecord> linksByID(const SafariBookmarks& backup, const TreeIndex& current) {
    TextMap<LinkRecord> links;
    std::vector<const BookmarkNode*> tops;
    for (const BookmarkNode& child : backup.favoritesBar.children) tops.push_back(&child);
    for (const BookmarkNode& child : backup.bookmarksMenu->children) tops.push_back(&child);
    BookmarkWalk::trees(tops, [&](const BookmarkNode& item) {
        const TreeIndex::Node* node = current.find(item.id);
        if (!node || !sameKind(item, *node) || !node->dateAgrees(item.dateAdded)) return;
        links.insert_or_assign(item.id,
                               LinkRecord{item.id, node->title, node->url, node->title, node->url, node->dateAdded});
    });
    return links;
}

// A restore brakes at nothing: the user chose the backup.
constexpr SafetyLimits unlimited{.maxRemovals = std::numeric_limits<int>::max(),
                                 .maxRemovalFraction = std::numeric_limits<double>::infinity(),
                                 .minimumForFraction = 5,
                                 .maxChanges = std::numeric_limits<int>::max(),
                                 .maxChangeFraction = std::numeric_limits<double>::infinity(),
                                 .minimumChangesForFraction = 20};

// An entry made to be found again by content: no links, nothing in flight,
// no approvals; the folders, the reference and the rest stay.
void resetForAdoption(SyncState::Profile& profile) {
    profile.links.clear();
    profile.pendingAdoption = true;
    profile.inFlight.reset();
    profile.approvedRemovals.clear();
}

}  // namespace

SyncPlan SyncRunner::restorePlan(const ChromeBookmarks& from, const ChromeBookmarks& onto) {
    const ChromeBookmarks::Root& bar = RunPlanning::requiredRoot(from, ChromeFolderType::bookmarksBar);
    const ChromeBookmarks::Root& other = RunPlanning::requiredRoot(from, ChromeFolderType::other);
    const ChromeBookmarks::Root& currentOther = RunPlanning::requiredRoot(onto, ChromeFolderType::other);
    RunPlanning::requireUniqueIDs(onto);

    SafariBookmarks backup = backupAsReference(bar.folder, other.folder);
    TextMap<LinkRecord> links = linksByID(backup, TreeIndex(onto));

    PlanOptions options;
    options.adoption = AdoptionPolicy::exactOnly;
    options.canonicalURL = [](const std::string& url) -> std::optional<std::string> { return url; };
    options.chromeOnly = ChromeOnlyItems::remove;
    // Neither the markers nor anything put inside them is removed or moved.
    options.untouchable = WriterMarker::markerSubtreeIDs(currentOther.folder);
    return RunPlanning::plan(SafariToChromePlanner(unlimited), backup, onto, links, options);
}

SyncSummary SyncRunner::restore(const std::string& profile, const ChromeBookmarks& from, ChromeProfileClient& client,
                                Date now, bool* beganWriting) const {
    SyncState state = loadState();
    ChromeBookmarks tree = client.getTree();
    SyncPlan plan = restorePlan(from, tree);
    if (plan.operations.empty()) return SyncSummary{};

    backUp(tree, std::nullopt, profile, now);
    // Reset before the first write: the links would be stale after it.
    resetForAdoption(state.profiles[profile]);
    saveState(state);

    CreatedIDs created;
    for (const std::vector<ChromeOperation>& batch : ChromeOperations::batches(plan.operations, batchLimits)) {
        if (beganWriting) *beganWriting = true;
        ApplyResult reply = client.apply(batch, parentRefs(batch, created), makeUUID());
        for (const auto& [ref, id] : reply.created) created.insert_or_assign(ref, id);
        expectAllRan(reply, batch.size());
    }
    return plan.summary;
}

}  // namespace quendral
