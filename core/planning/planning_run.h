#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/model/chrome_operation.h"
#include "core/model/sync_state.h"
#include "core/planning/desired_index.h"
#include "core/planning/link_analysis.h"
#include "core/planning/plan_options.h"
#include "core/planning/sync_summary.h"
#include "core/planning/working_tree.h"

namespace quendral {

class FolderContents;

// A set of tree nodes by handle, with its members in the order they came.
class HandleSet {
public:
    bool contains(WorkingTree::Handle node) const { return node < flags_.size() && flags_[node]; }
    bool insert(WorkingTree::Handle node);
    const std::vector<WorkingTree::Handle>& members() const { return members_; }
    std::size_t size() const { return members_.size(); }

private:
    std::vector<bool> flags_;
    std::vector<WorkingTree::Handle> members_;
};

// A set of a plan's texts by id, a flag each: no node per member, for sets
// that can hold a text of every bookmark.
class TextSet {
public:
    explicit TextSet(std::size_t textCount = 0) : flags_(textCount, false) {}
    void insert(TextID text) {
        if (text == noText) return;
        if (text >= flags_.size()) flags_.resize(text + 1, false);
        flags_[text] = true;
    }
    bool contains(TextID text) const { return text < flags_.size() && flags_[text]; }

private:
    std::vector<bool> flags_;
};

// The target's bookmarks under the two synced roots by content (title key,
// U+0000, URL), in tree order, with the groupings the matching asks for
// built on first use. Shared by every pass of a plan; the passes keep their
// own places in the lists.
class BookmarksByContent {
public:
    using Handle = WorkingTree::Handle;
    using List = std::vector<Handle>;

    BookmarksByContent(const WorkingTree& tree, std::array<Handle, 2> roots, const std::vector<TextID>& titleKeys);

    // The list under a key; with a date, only the bookmarks added at that
    // date; with a parent, only those standing in that folder.
    const List* list(std::uint64_t key, std::optional<double> date, Handle parent = WorkingTree::none) const;

private:
    struct Groups {
        std::unordered_map<double, List> byDate;
        std::unordered_map<Handle, List> byParent;
        std::unordered_map<double, std::unordered_map<Handle, List>> byDateAndParent;
    };
    const Groups& groups(std::uint64_t key, const List& all) const;

    const WorkingTree& tree_;
    std::unordered_map<std::uint64_t, List> lists_;
    mutable std::unordered_map<std::uint64_t, Groups> groups_;
};

// What every pass of one plan shares and never changes, but for `tree`,
// which the last pass may take (setUpLast).
struct PlanContext {
    std::shared_ptr<TextTable> texts;
    WorkingTree tree;  // the target as received, all roots; blank once the last pass took it
    DesiredIndex desired;
    std::vector<DesiredIndex::Index> barItems;    // the favourites bar's children
    std::vector<DesiredIndex::Index> otherItems;  // the bookmarks menu's children, then the loose items
    LinkAnalysis analysis;
    std::array<WorkingTree::Handle, 2> roots{WorkingTree::none, WorkingTree::none};  // bar, other
    PlanOptions options;
    HandleSet untouchable;
    HandleSet reserved;  // nodes of resolved links whose reference item still exists
    std::vector<TextID> titleKeys;  // by handle of `tree`
    // Full adoption only, and only when a bookmark's link was given up.
    std::optional<BookmarksByContent> bookmarksByContent;

    PlanContext(std::shared_ptr<TextTable> texts, WorkingTree tree, DesiredIndex::CanonicalURL canonicalURL)
        : texts(std::move(texts)), tree(std::move(tree)), desired(*this->texts, std::move(canonicalURL)) {}

    // Whether the item's link resolved and neither side changed its texts
    // since the last sync, `tree` holding the browser's texts as received.
    // Asked only of the few items whose texts differ, so not known ahead.
    bool unchangedSinceSync(DesiredIndex::Index item, const WorkingTree& tree) const;
};

// The working state of one planning pass: the target tree as the operations
// planned so far leave it, what the pass has claimed, created and linked, and
// the operations and counts it has planned. A copy is independent.
class PlanningRun {
public:
    using Handle = WorkingTree::Handle;
    using Index = DesiredIndex::Index;
    using Relocations = std::unordered_map<Index, Handle>;  // reference item -> bookmark to move in
    using URLSet = TextSet;

    // Enters one pair's reference items; throws SyncPlanningError.
    static std::vector<Index> indexDesired(const std::vector<const BookmarkNode*>& children,
                                           DesiredIndex& desired);
    static PlanningRun setUp(std::shared_ptr<const PlanContext> context, Relocations relocations);
    // The last pass of a plan: it takes the target's tree as received from
    // the context instead of a copy, unless the index by content, which
    // reads that tree, exists. No pass may be set up after it.
    static PlanningRun setUpLast(std::shared_ptr<PlanContext> context, Relocations relocations);

    // Room for a creation per reference item: the pass into empty roots,
    // whose tables would otherwise grow (and move) all the way to that size.
    void reserveCreations();
    // Makes the folder hold the desired children, in content and order, and
    // then each subfolder likewise. Never removes anything.
    void reconcileFolder(std::span<const Index> desiredChildren, Handle folder);
    // Target bookmarks that still stand for reference items deleted since the
    // last sync although their link no longer resolves (full adoption).
    HandleSet lostLinkTargets() const;
    // Creations this pass plans that an unclaimed bookmark with the same URL
    // elsewhere under the roots can serve (full adoption).
    Relocations findRelocations(std::array<Handle, 2> roots, const HandleSet& lost) const;
    // Removes linked nodes the run does not claim, shallowest first.
    void planRemovals(const HandleSet& held, const HandleSet& extra);
    // Removes the unclaimed items below the folder: all of them, or with a
    // URL set those whose bookmarks all carry URLs of the set.
    void removeChromeOnly(Handle folder, const URLSet* urls);
    // How many items removeChromeOnly would remove, leaving the run as it is.
    int chromeOnlyCount(Handle folder, const URLSet* urls) const;
    // Every reference bookmark's URL and its canonical form.
    URLSet referenceURLs() const;

    const PlanContext& context() const { return *context_; }

    WorkingTree tree;
    Relocations relocations;
    HandleSet claimed;
    HandleSet created;
    HandleSet kept;
    HandleSet removedIDs;
    std::vector<Handle> newLinks;  // by reference item
    std::vector<PendingCreation> pendingCreations;  // "new-1", "new-2", ... in order
    std::vector<Index> createdItems;                // the reference item of each creation
    std::vector<ChromeOperation> operations;
    SyncSummary summary;
    int keptFolders = 0;
    int chromeOnlyRemoved = 0;
    std::vector<TextID> comparableTitles;  // by handle: the title key of the node's title

private:
    // A folder's unclaimed bookmarks by title key and URL, and by URL, in
    // child order; lists are used up from the front.
    struct BookmarkIndex {
        struct List {
            std::vector<Handle> ids;
            std::size_t front = 0;
        };
        std::unordered_map<std::uint64_t, List> byTitleAndURL;
        std::unordered_map<TextID, List> byURL;
    };

    // Reconciliation of one folder; gives the node placed for each child.
    std::vector<Handle> reconcileOne(std::span<const Index> desiredChildren, Handle folder);
    std::vector<Handle> stableChildren(const std::vector<std::pair<Handle, int>>& sequence) const;
    Handle createItem(Index child, Handle parent, int index);
    void updateItem(Handle node, Index child);
    ChromeNodeRef parentReference(Handle folder) const;

    // Matching of unlinked children.
    Handle usableLink(Index child) const;
    bool isAvailable(Handle node, bool folderWanted) const;
    class FolderMatching;  // folder_matching.cpp
    // Something in the folder changed (its children or their texts).
    void contentsChanged(Handle folder);
    std::vector<Handle> matchFolders(std::span<const Index> desiredChildren, Handle folder) const;
    BookmarkIndex folderIndex(const std::vector<Handle>& candidates) const;
    Handle matchBookmark(Index child, Handle folder, BookmarkIndex& index);
    Handle takeFrom(const std::vector<Handle>* list, std::size_t& front) const;
    Handle takeFromContent(const std::vector<Handle>* list);

    static PlanningRun setUp(std::shared_ptr<const PlanContext> context, Relocations relocations, WorkingTree tree);

    // Removal helpers.
    std::vector<Handle> chromeOnlyRemovals(Handle folder, const URLSet* urls) const;
    void removeNode(Handle node, bool countAsChromeOnly);

    std::shared_ptr<const PlanContext> context_;
    // What the folder matching learnt of the subtrees it compared, while
    // one synced pair is reconciled.
    std::shared_ptr<FolderContents> folderContents_;
    // Per list of the shared content index: how far this pass has used it up.
    std::unordered_map<const std::vector<Handle>*, std::size_t> contentCursors_;
};

}  // namespace quendral
