/*
 * Merges a reference bookmark tree and a target tree into one desired tree, guided by link records
 * that pair reference items with target ids and keep each side's last known title, URL and date.
 * Merger runs a fixed order of steps over one MergeTables: match links, confirm deletions in the
 * reference, adopt unlinked items by content, settle each reference item, add target-only items,
 * repair parents until settled, then assemble. The steps share the pairing tables
 * (referenceToTarget, targetToReference) and per-node flags (dropped, movedByTarget, broughtBack,
 * confirmedDeletions), so each step relies on what the earlier ones wrote. TwoWayMerge also offers
 * helpers that pick a writable reference, link a tree to itself, and record the linked structure
 * of a tree.
 */
#include "core/planning/two_way_merge.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/model/bookmark_walk.h"
#include "core/model/writer_marker.h"
#include "core/planning/merge_child_order.h"
#include "core/planning/merge_tables.h"
#include "core/support/text_key.h"

namespace quendral {
namespace {

using ReferenceItem = MergeSide<ReferenceIndex>::Item;
using TargetItem = MergeSide<TargetIndex>::Item;
using Node = MergeTables::Node;

// Compares through text::canonicalEqual, so texts with the same canonical form count as the same
// text.
bool sameText(std::string_view a, std::string_view b) { return text::canonicallyEqual(a, b); }
// Two absent URLs agree; an absent and a present one never do.
template <typename Text>  // std::string, CompactText
bool sameURL(const std::optional<std::string>& a, const std::optional<Text>& b) {
    return a.has_value() == b.has_value() && (!a || sameText(*a, std::string_view(*b)));
}

// A folder holding only empty marker folders counts as having no content.
bool hasContent(const BookmarkNode& folder) {
    return std::any_of(folder.children.begin(), folder.children.end(),
                       [](const BookmarkNode& child) { return !WriterMarker::isEmptyMarkerFolder(child); });
}

// Ids are stored in canonical form, so callers must canonicalize an id before looking it up, as
// they do.
std::unordered_set<std::string> canonicalSet(const TwoWayMerge::IDs& ids) {
    std::unordered_set<std::string> set;
    for (const std::string& id : ids) set.insert(text::canonical(id));
    return set;
}

// The items directly in a root's folder that take part.
template <typename Keep>
std::vector<const BookmarkNode*> itemsOf(const ChromeBookmarks::Root& root, Keep keep) {
    std::vector<const BookmarkNode*> items;
    for (const BookmarkNode& child : root.folder.children) {
        if (keep(child)) items.push_back(&child);
    }
    return items;
}

// Content of an item as one injective key, for pairing by exact title and URL.
template <typename Item>
std::string contentKey(const Item& item) {
    // The length prefix fixes where the title ends, so the key is injective: "a" with URL "b"
    // gives "1:a\x01b", which no title alone can produce. A folder gets no URL part and so never
    // shares a key with a bookmark of the same title.
    std::string title = text::canonical(item.title());
    std::string key = std::to_string(title.size()) + ':' + title;
    if (item.url()) key += '\x01' + text::canonical(*item.url());
    return key;
}

// Only dates present on both sides can differ; a date missing on either side never rules out a
// match.
bool datesDiffer(const TargetItem& item, const LinkRecord& record) {
    return item.dateAdded() && record.chromeDateAdded && *item.dateAdded() != *record.chromeDateAdded;
}

// A record without a Chrome URL describes a folder.
bool sameKind(const TargetItem& item, const LinkRecord& record) {
    return item.isFolder() == !record.chromeURL.has_value();
}

// True when the reference item still has the record's safariTitle and, for a bookmark, its
// safariURL. A bookmark whose record has no safariURL counts as changed.
bool referenceLeftAlone(const ReferenceItem& item, const LinkRecord& record) {
    if (!sameText(item.title(), record.safariTitle)) return false;
    return item.isFolder() || (record.safariURL && sameText(*item.url(), *record.safariURL));
}

// The steps of one merge, in order, on its working tables.
class Merger {
public:
    explicit Merger(MergeTables tables) : tables_(std::move(tables)) {}

    // The order matters: confirmDeletions reads what matchLinks marked, and adoption only sees
    // items that no link and no confirmed deletion claimed. repair needs every node written, and
    // assemble trusts the settled parents.
    TwoWayMerge run(const BookmarkNode& referenceBar) {
        matchLinks();
        confirmDeletions();
        adoptByContent();
        mergeReferenceItems();
        addTargetOnlyItems();
        if (!repair()) throw TwoWayMergeError::unplaceableItems();
        return assemble(referenceBar);
    }

private:
    MergeTables tables_;
    // These bind to tables_, so they must stay declared after it; placed before tables_, they
    // would bind to members not yet built.
    MergeTables::ReferenceSide& reference_ = tables_.reference;
    MergeTables::TargetSide& target_ = tables_.target;
    // Reference id to target id for pairs made by content alone; returned as merge.adopted.
    TextMap<std::string> adopted_;
    // Reference ids whose merged title or URL came out as the target's.
    TwoWayMerge::IDs takenFromTarget_;
    // Records whose pairing held, and records whose reference item exists but whose target item no
    // longer fits.
    int trustedLinks_ = 0;
    int lostLinks_ = 0;

    Node& node(MergedIndex index) { return tables_.node(index); }
    const Node& node(MergedIndex index) const { return tables_.node(index); }

    // A target item fits a record only when no earlier record has claimed it, the dates don't
    // disagree and its kind matches the record. The record handled first wins, so a chromeID named
    // twice pairs only once.
    bool isSameItem(TargetIndex index, const TargetItem& item, const LinkRecord& record) const {
        if (!tables_.targetToReference[index].isNone()) return false;
        if (datesDiffer(item, record)) return false;
        return sameKind(item, record);
    }

    // When the reference item exists, both sides are paired if the target item still fits and is
    // the same kind as the reference item; otherwise the link counts as lost. When the reference
    // item is gone but the target item still fits, the target item is only noted as a deletion
    // candidate for confirmDeletions.
    void matchLinks() {
        for (const auto& [referenceIndex, record] : tables_.links) {
            TargetIndex targetIndex = target_.ids.find(record->chromeID);
            const TargetItem* targetItem = target_.item(targetIndex);
            bool holds = targetItem && isSameItem(targetIndex, *targetItem, *record);
            const ReferenceItem* referenceItem = reference_.item(referenceIndex);
            if (referenceItem) {
                if (holds && targetItem->isFolder() == referenceItem->isFolder()) {
                    tables_.referenceToTarget[referenceIndex] = targetIndex;
                    tables_.targetToReference[targetIndex] = referenceIndex;
                    ++trustedLinks_;
                } else {
                    ++lostLinks_;
                }
            } else if (holds) {
                tables_.deletedInReference[targetIndex] = referenceIndex;
                tables_.deletedRecord[targetIndex] = record;
            }
        }
    }

    // A deletion in the reference stands when the target left the item alone.
    void confirmDeletions() {
        for (std::size_t number = 0; number < tables_.targetCount; ++number) {
            TargetIndex targetIndex(number);
            ReferenceIndex referenceIndex = tables_.deletedInReference[targetIndex];
            if (referenceIndex.isNone()) continue;
            const TargetItem& item = *target_.item(targetIndex);
            const LinkRecord& record = *tables_.deletedRecord[targetIndex];
            // A target that renamed the item since the record keeps its edit, so the deletion does
            // not stand.
            if (!sameText(item.title(), record.chromeTitle)) continue;
            // A bookmark must still have the recorded URL. A target folder has no URL and is
            // judged on its title alone.
            if (item.url() && !(record.chromeURL && sameText(*item.url(), *record.chromeURL))) continue;
            // When the record knows the old parent, the target must still hold the item there: a
            // move in the target also keeps the item alive.
            ReferenceIndex storedParent = tables_.oldParent[referenceIndex];
            if (!storedParent.isNone() && tables_.formerMergedID(item.parent) != MergeTables::merged(storedParent)) {
                continue;
            }
            tables_.confirmedDeletions[targetIndex] = true;
        }
    }

    // Unlinked reference children of one folder by content, in list order; a
    // cursor per content skips those taken already.
    struct Candidates {
        std::vector<ReferenceIndex> ids;
        std::size_t next = 0;
    };
    using CandidatesByContent = std::unordered_map<std::string, Candidates>;

    // A target-only parent has no reference children to adopt. Only reference children without a
    // link record are candidates, grouped by contentKey in list order.
    CandidatesByContent candidatesUnder(MergedIndex parent) const {
        CandidatesByContent byContent;
        if (tables_.isTargetOnly(parent)) return byContent;
        for (ReferenceIndex child : reference_.childList(MergeTables::referenceNumber(parent))) {
            if (tables_.linkFor[child]) continue;
            if (const ReferenceItem* item = reference_.item(child)) byContent[contentKey(*item)].ids.push_back(child);
        }
        return byContent;
    }

    bool isPaired(TargetIndex index) const {
        return !tables_.targetToReference[index].isNone() || tables_.confirmedDeletions[index];
    }

    // Each unpaired target item, in target order, takes the first unclaimed reference sibling with
    // exactly the same title and URL under the same merged parent. For example, two target "News"
    // links and three reference "News" links in one folder pair first with first and second with
    // second, and the third reference link stays unpaired. Candidate maps are built once per
    // parent, and only on first use.
    void adoptByContent() {
        std::unordered_map<std::size_t, CandidatesByContent> byParent;  // by merged number
        for (TargetIndex targetIndex : target_.order) {
            if (isPaired(targetIndex)) continue;
            const TargetItem& item = *target_.item(targetIndex);
            MergedIndex parent = tables_.mergedID(item.parent);
            if (tables_.isTargetOnly(parent)) continue;
            auto slot = byParent.find(parent.at());
            if (slot == byParent.end()) slot = byParent.emplace(parent.at(), candidatesUnder(parent)).first;
            auto found = slot->second.find(contentKey(item));
            if (found == slot->second.end()) continue;
            Candidates& candidates = found->second;
            // Skips candidates already paired. The cursor only moves forward, so over the whole
            // walk each candidate list is scanned once.
            while (candidates.next < candidates.ids.size() &&
                   !tables_.referenceToTarget[candidates.ids[candidates.next]].isNone()) {
                ++candidates.next;
            }
            if (candidates.next == candidates.ids.size()) continue;
            ReferenceIndex referenceIndex = candidates.ids[candidates.next++];
            adopted_[reference_.item(referenceIndex)->id()] = item.id();
            tables_.referenceToTarget[referenceIndex] = targetIndex;
            tables_.targetToReference[targetIndex] = referenceIndex;
        }
    }

    // Whether the item a record named is gone from the target or is plainly
    // another item. A node still there, only claimed by another record, says
    // nothing about a deletion: dropping the reference item then would delete
    // what nobody deleted, in the reference and from there in every target.
    bool linkedItemIsGone(const LinkRecord& record, const ReferenceItem& referenceItem) const {
        const TargetItem* item = target_.item(target_.ids.find(record.chromeID));
        if (!item) return true;
        // A target item with another date, another kind, or a kind unlike the reference item is
        // taken to be a different item that reused the id.
        return datesDiffer(*item, record) || !sameKind(*item, record) || item->isFolder() != referenceItem.isFolder();
    }

    // Each reference item becomes the node at its own merged index, starting from its own title,
    // URL and parent. A paired item may then take the target's edits and moves, and an unpaired
    // linked item may be dropped.
    void mergeReferenceItems() {
        for (ReferenceIndex index : reference_.order) {
            const ReferenceItem& item = *reference_.item(index);
            const MergedIndex mergedIndex = MergeTables::merged(index);
            const MergedIndex referenceParent = MergeTables::merged(item.parent);
            Node merged{&item.title(), &item.url(), referenceParent, true};
            const LinkRecord* record = tables_.linkFor[index];
            const MergedIndex storedParent = MergeTables::merged(tables_.oldParent[index]);
            TargetIndex targetIndex = tables_.referenceToTarget[index];
            if (!targetIndex.isNone()) {
                const TargetItem& targetItem = *target_.item(targetIndex);
                if (record) takeEditsFromTarget(item, targetItem, *record, merged);
                MergedIndex targetParent = tables_.mergedID(targetItem.parent);
                // Only the target moved the item: the reference parent equals the stored one,
                // while the target parent differs. The move is flagged so that repair and
                // breakCycles can undo it.
                if (!storedParent.isNone() && referenceParent == storedParent && targetParent != storedParent) {
                    merged.parent = targetParent;
                    tables_.movedByTarget[mergedIndex] = true;
                }
            } else if (record && referenceLeftAlone(item, *record) &&
                       (storedParent.isNone() || storedParent == referenceParent) &&
                       linkedItemIsGone(*record, item)) {
                tables_.dropped[mergedIndex] = true;
            }
            node(mergedIndex) = merged;
        }
    }

    // Title and URL move as a unit, and only when the target alone changed them.
    void takeEditsFromTarget(const ReferenceItem& item, const TargetItem& targetItem, const LinkRecord& record,
                             Node& merged) {
        // A folder counts as changed by its title only.
        bool targetChanged = !sameText(targetItem.title(), record.chromeTitle) ||
                             (!item.isFolder() && !sameURL(targetItem.url(), record.chromeURL));
        // When both sides edited the item, the reference's title and URL stay.
        if (!targetChanged || !referenceLeftAlone(item, record)) return;
        merged.title = &targetItem.title();
        if (!item.isFolder()) merged.url = &targetItem.url();
        // Recorded only when the result differs from the reference. For example, with recorded
        // chromeTitle "A" and safariTitle "B", a target now titled "B" is taken over but changes
        // nothing, so nothing is recorded.
        if (!sameText(*merged.title, item.title()) || !sameURL(*merged.url, item.url())) {
            takenFromTarget_.insert(item.id());
        }
    }

    // Unpaired target items, which excludes confirmed deletions, become new nodes at their
    // targetOnly index, under their target parent mapped through mergedID.
    void addTargetOnlyItems() {
        for (TargetIndex targetIndex : target_.order) {
            if (isPaired(targetIndex)) continue;
            const TargetItem& item = *target_.item(targetIndex);
            node(tables_.targetOnly(targetIndex)) = Node{&item.title(), &item.url(), tables_.mergedID(item.parent), true};
        }
    }

    // Repair until every kept node hangs under a folder that is kept. Well-formed
    // trees settle in a few passes; a node dropped again after it was brought
    // back can only come from repeated ids and would never settle, so the
    // merge gives up then, and the passes are bounded besides.
    bool repair() {
        // Only present nodes take part, in the order sortByText gives.
        std::vector<MergedIndex> ids;
        for (std::size_t number = 0; number < tables_.mergedCount(); ++number) {
            if (node(MergedIndex(number)).present) ids.emplace_back(number);
        }
        tables_.sortByText(ids);
        std::size_t revivable = 0;
        for (std::size_t number = 0; number < tables_.targetCount; ++number) {
            revivable += tables_.confirmedDeletions[TargetIndex(number)] ? 1 : 0;
        }
        // Each changing pass drops a node, undoes a target move or brings back a confirmed
        // deletion, which bounds the passes. For example, 10 nodes and 2 revivable deletions allow
        // 26 passes.
        const std::size_t maxPasses = 2 * (ids.size() + revivable) + 2;
        for (std::size_t pass = 0;; ++pass) {
            if (pass == maxPasses) return false;
            std::vector<MergedIndex> added;
            std::optional<bool> changed = repairParents(ids, added);
            if (!changed) return false;
            // A broken loop counts as a change, so the next pass checks the parents it restored.
            if (breakCycles(ids)) changed = true;
            if (!*changed) return true;
            // Folders brought back from confirmed deletions join the list, so their own parents
            // get repaired as well.
            if (!added.empty()) {
                ids.insert(ids.end(), added.begin(), added.end());
                tables_.sortByText(ids);
            }
        }
    }

    // parentBroughtBack makes the walk go on to that parent; failed means a node that was brought
    // back would be dropped again.
    enum class Repair { none, changed, parentBroughtBack, failed };

    // One walk of the four rules; none when a node would be dropped again. A
    // parent brought back is repaired right away, so that a chain of folders
    // comes back in one walk rather than one level a walk.
    std::optional<bool> repairParents(const std::vector<MergedIndex>& ids, std::vector<MergedIndex>& added) {
        bool changed = false;
        for (MergedIndex id : ids) {
            // Climbs from the node through each parent just brought back, and stops at the first
            // step that needed nothing or made a plain change.
            for (MergedIndex current = id;; current = node(current).parent) {
                Repair repair = repairParent(current, added);
                if (repair == Repair::failed) return std::nullopt;
                if (repair != Repair::none) changed = true;
                if (repair != Repair::parentBroughtBack) break;
            }
        }
        return changed;
    }

    // Tries, in order: nothing when the node is dropped or its parent can take it; reviving a
    // dropped reference parent that is still present; bringing back a target folder whose deletion
    // was confirmed; undoing the target's move; and otherwise dropping the node. Dropping a node
    // that was brought back fails the merge.
    Repair repairParent(MergedIndex id, std::vector<MergedIndex>& added) {
        if (tables_.dropped[id]) return Repair::none;
        const MergedIndex parent = node(id).parent;
        if (tables_.isPlaceableParent(parent)) return Repair::none;
        if (tables_.dropped[parent] && node(parent).present && !tables_.isTargetOnly(parent)) {
            tables_.dropped[parent] = false;
            tables_.broughtBack[parent] = true;
            return Repair::parentBroughtBack;
        }
        if (bringBackDeletedFolder(parent)) {
            added.push_back(parent);
            return Repair::parentBroughtBack;
        }
        if (const ReferenceItem* item = tables_.referenceItem(id); tables_.movedByTarget[id] && item) {
            node(id).parent = MergeTables::merged(item->parent);
            tables_.movedByTarget[id] = false;
        } else {
            if (tables_.broughtBack[id]) return Repair::failed;
            tables_.dropped[id] = true;
        }
        return Repair::changed;
    }

    // A folder the reference deleted comes back when the target put something new in it.
    bool bringBackDeletedFolder(MergedIndex parent) {
        // Only a target-only parent whose deletion was confirmed qualifies. Clearing the flag lets
        // this happen once, and the node is rebuilt from the target item under its mapped parent.
        if (!tables_.isTargetOnly(parent)) return false;
        TargetIndex targetIndex = tables_.targetNumber(parent);
        if (!tables_.confirmedDeletions[targetIndex]) return false;
        const TargetItem& item = *target_.item(targetIndex);
        tables_.confirmedDeletions[targetIndex] = false;
        node(parent) = Node{&item.title(), &item.url(), tables_.mergedID(item.parent), true};
        return true;
    }

    // Parents that loop come from moves on both sides; the target's moves in
    // the loop give way. Walks remember where each id led, so a pass stays
    // linear in the number of nodes.
    bool breakCycles(const std::vector<MergedIndex>& ids) {
        // walking marks the current path. A finished walk stamps reachesTop or loopsForGood on its
        // ids, so later walks stop at them.
        enum Seen : unsigned char { unseen, walking, reachesTop, loopsForGood };
        MergeTable<MergedIndex, unsigned char> seen;
        seen.assign(tables_.mergedCount(), unseen);
        MergeTable<MergedIndex, std::size_t> place;
        place.resize(tables_.mergedCount());
        std::vector<MergedIndex> walk;
        bool changed = false;
        for (MergedIndex start : ids) {
            if (tables_.dropped[start] || seen[start] != unseen) continue;
            walk.clear();
            MergedIndex current = start;
            unsigned char outcome = unseen;
            while (outcome == unseen) {
                // A container, or a parent that is not a present node, ends the climb outside any
                // loop.
                if (current.isContainer() || !node(current).present) {
                    outcome = reachesTop;
                } else if (seen[current] == unseen) {
                    seen[current] = walking;
                    place[current] = walk.size();
                    walk.push_back(current);
                    current = node(current).parent;
                } else if (seen[current] != walking) {
                    outcome = seen[current];
                } else if (restoreReferenceParents(walk, place[current])) {
                    changed = true;
                    break;
                } else {
                    // A loop with no target move to undo stays as it is; assemble then finds its
                    // nodes unplaced and throws.
                    outcome = loopsForGood;
                }
            }
            // After a repair the walk is stale: its ids are walked afresh later.
            for (MergedIndex id : walk) seen[id] = outcome;
        }
        return changed;
    }

    bool restoreReferenceParents(const std::vector<MergedIndex>& walk, std::size_t from) {
        bool changed = false;
        for (std::size_t i = from; i < walk.size(); ++i) {
            MergedIndex id = walk[i];
            const ReferenceItem* item = tables_.referenceItem(id);
            if (!tables_.movedByTarget[id] || !item) continue;
            node(id).parent = MergeTables::merged(item->parent);
            tables_.movedByTarget[id] = false;
            changed = true;
        }
        return changed;
    }

    // Builds the nodes under one container: folders are opened parents first,
    // then each node is moved into its parent from the last one back.
    std::vector<BookmarkNode> build(MergedIndex container, MergeTable<MergedIndex, std::vector<MergedIndex>>& childrenOf,
                                    MergeChildOrder& childOrder, std::size_t& placed) {
        // Entries are opened breadth-first, each remembering its parent's entry index. Every child
        // comes after its parent, so walking back from the end completes each node before it is
        // moved into its parent.
        constexpr std::size_t atTop = static_cast<std::size_t>(-1);
        struct Entry {
            MergedIndex id;
            BookmarkNode node;
            std::size_t parent;
        };
        std::vector<Entry> entries;
        auto open = [&](MergedIndex folder, std::size_t index) {
            // childOrder.of gets the folder's list by move, so each folder's children are consumed
            // once.
            for (MergedIndex id : childOrder.of(folder, std::move(childrenOf[folder]))) {
                const Node& merged = node(id);
                entries.push_back(
                    Entry{id, BookmarkNode(tables_.outputID(id), *merged.title, *merged.url, {}, std::nullopt), index});
            }
        };
        open(container, atTop);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].node.isFolder()) open(entries[i].id, i);
        }
        // Counts every node reached from this container, for the check in assemble.
        placed += entries.size();
        std::vector<BookmarkNode> tops;
        for (std::size_t i = entries.size(); i-- > 0;) {
            Entry& entry = entries[i];
            // Children arrive last first, so they are reversed once the node is complete. For
            // folder F with children a and b, the back walk pushes b and then a, and the reversal
            // gives a, b.
            std::reverse(entry.node.children.begin(), entry.node.children.end());
            auto& siblings = entry.parent == atTop ? tops : entries[entry.parent].node.children;
            siblings.push_back(std::move(entry.node));
        }
        std::reverse(tops.begin(), tops.end());
        return tops;
    }

    // Groups kept nodes by their final parent and builds both containers. A kept node not reached
    // from either container lies in a loop of parents and makes the merge throw.
    TwoWayMerge assemble(const BookmarkNode& referenceBar) {
        MergeTable<MergedIndex, std::vector<MergedIndex>> childrenOf;
        childrenOf.resize(tables_.mergedCount());
        std::size_t kept = 0;
        for (std::size_t number = 0; number < tables_.mergedCount(); ++number) {
            MergedIndex id(number);
            if (!node(id).present || tables_.dropped[id]) continue;
            childrenOf[node(id).parent].push_back(id);
            ++kept;
        }
        MergeChildOrder childOrder(tables_);
        std::size_t placed = 0;
        TwoWayMerge merge;
        // The bar keeps the reference bar's id and title. Everything outside the bar goes to
        // rootItems, and the menu stays absent.
        merge.desired.favoritesBar = BookmarkNode(referenceBar.id, referenceBar.title, std::nullopt,
                                                  build(MergedIndex::bar(), childrenOf, childOrder, placed),
                                                  std::nullopt);
        merge.desired.bookmarksMenu = std::nullopt;
        merge.desired.rootItems = build(MergedIndex::other(), childrenOf, childOrder, placed);
        // Whatever is not under a container hangs in a loop of parents.
        if (placed != kept) throw TwoWayMergeError::unplaceableItems();
        // Indices from referenceCount on are target-only nodes. Each kept one maps its output id
        // to the target item's id.
        for (std::size_t number = tables_.referenceCount; number < tables_.mergedCount(); ++number) {
            MergedIndex id(number);
            if (!node(id).present || tables_.dropped[id]) continue;
            merge.fromTarget[tables_.outputID(id)] = target_.item(tables_.targetNumber(id))->id();
        }
        merge.adopted = std::move(adopted_);
        merge.takenFromTarget = std::move(takenFromTarget_);
        merge.trustedLinks = trustedLinks_;
        merge.lostLinks = lostLinks_;
        return merge;
    }
};

// Both trees need a bookmarks bar and an other folder; the error says which tree lacks one.
const ChromeBookmarks::Root& rootOf(const ChromeBookmarks& tree, ChromeFolderType type, bool isReference) {
    const ChromeBookmarks::Root* root = tree.root(type);
    if (root) return *root;
    throw isReference ? TwoWayMergeError::missingReferenceFolder(type) : TwoWayMergeError::missingTargetFolder(type);
}

}  // namespace

// Before the merge, empty marker folders are left out of the reference's other folder, and target
// items whose canonical id is in untouchable are left out of the target's other folder. An id
// reserved on either side stops the merge.
TwoWayMerge TwoWayMerge::merge(const ChromeBookmarks& reference, const ChromeBookmarks& target, const Links& links,
                               const std::optional<Structure>& structure, const IDs& untouchable) {
    const ChromeBookmarks::Root& referenceBar = rootOf(reference, ChromeFolderType::bookmarksBar, true);
    const ChromeBookmarks::Root& referenceOther = rootOf(reference, ChromeFolderType::other, true);
    const ChromeBookmarks::Root& targetBar = rootOf(target, ChromeFolderType::bookmarksBar, false);
    const ChromeBookmarks::Root& targetOther = rootOf(target, ChromeFolderType::other, false);

    auto everything = [](const BookmarkNode&) { return true; };
    MergeSide<ReferenceIndex> referenceSide(
        itemsOf(referenceBar, everything),
        itemsOf(referenceOther, [](const BookmarkNode& node) { return !WriterMarker::isEmptyMarkerFolder(node); }),
        true);
    if (referenceSide.clash) throw TwoWayMergeError::reservedReferenceIdentifier(*referenceSide.clash);
    std::unordered_set<std::string> hidden = canonicalSet(untouchable);
    MergeSide<TargetIndex> targetSide(
        itemsOf(targetBar, everything),
        itemsOf(targetOther, [&](const BookmarkNode& node) { return !hidden.contains(text::canonical(node.id)); }),
        false);
    if (targetSide.clash) throw TwoWayMergeError::reservedTargetIdentifier(*targetSide.clash);
    MergeTables tables(std::move(referenceSide), std::move(targetSide), links, structure);
    return Merger(std::move(tables)).run(referenceBar.folder);
}

// For the bar and the other folder, picks the single root of that type that has content, or
// reference.root(type) when none has content. More than one root with content, or no root at all,
// gives nullopt.
std::optional<ChromeBookmarks> TwoWayMerge::writableReference(const ChromeBookmarks& reference) {
    ChromeBookmarks writable;
    for (ChromeFolderType type : {ChromeFolderType::bookmarksBar, ChromeFolderType::other}) {
        std::vector<const ChromeBookmarks::Root*> withContent;
        for (const ChromeBookmarks::Root& root : reference.roots) {
            if (root.folderType == ChromeFolderTypes::rawValue(type) && hasContent(root.folder)) {
                withContent.push_back(&root);
            }
        }
        if (withContent.size() > 1) return std::nullopt;
        const ChromeBookmarks::Root* chosen = withContent.empty() ? reference.root(type) : withContent.front();
        if (!chosen) return std::nullopt;
        writable.roots.push_back(*chosen);
    }
    return writable;
}

// Links every item to itself: each node under each root, apart from top-level empty marker
// folders, gets a record whose id, both titles and both URLs are its own. A repeated id keeps the
// node visited last.
TwoWayMerge::Links TwoWayMerge::identityLinks(const ChromeBookmarks& tree) {
    Links links;
    for (const ChromeBookmarks::Root& root : tree.roots) {
        std::vector<const BookmarkNode*> tops;
        for (const BookmarkNode& child : root.folder.children) {
            if (!WriterMarker::isEmptyMarkerFolder(child)) tops.push_back(&child);
        }
        BookmarkWalk::trees(tops, [&](const BookmarkNode& node) {
            links[node.id] = LinkRecord{node.id, node.title, node.url, node.title, node.url, node.dateAdded};
        });
    }
    return links;
}

// For the bar, the other list (menu children, then root items) and each linked folder, records the
// ids of its linked children in order, keyed by the parent key. Lists without linked children are
// left out, and unlinked folders are not descended into.
TwoWayMerge::Structure TwoWayMerge::structure(const SafariBookmarks& of, const IDs& linked) {
    std::unordered_set<std::string> linkedKeys = canonicalSet(linked);
    auto isLinked = [&](const BookmarkNode& node) { return linkedKeys.contains(text::canonical(node.id)); };
    Structure result;
    std::vector<const BookmarkNode*> other;
    if (of.bookmarksMenu) {
        for (const BookmarkNode& child : of.bookmarksMenu->children) other.push_back(&child);
    }
    for (const BookmarkNode& child : of.rootItems) other.push_back(&child);
    std::vector<const BookmarkNode*> bar;
    for (const BookmarkNode& child : of.favoritesBar.children) bar.push_back(&child);

    // Lists to walk, each under its parent key; a list's linked folders are
    // walked before the lists that follow it, as a recursive walk would.
    std::vector<std::pair<std::string, std::vector<const BookmarkNode*>>> stack;
    // The bar is pushed last, so it is walked first.
    stack.emplace_back(std::string(otherKey), std::move(other));
    stack.emplace_back(std::string(barKey), std::move(bar));
    while (!stack.empty()) {
        auto [parent, nodes] = std::move(stack.back());
        stack.pop_back();
        std::vector<std::string> ids;
        for (const BookmarkNode* node : nodes) {
            if (isLinked(*node)) ids.push_back(node->id);
        }
        if (!ids.empty()) result[parent] = std::move(ids);
        // Folders are pushed in reverse, so the first folder is popped first.
        for (auto node = nodes.rbegin(); node != nodes.rend(); ++node) {
            if (!(*node)->isFolder() || !isLinked(**node)) continue;
            std::vector<const BookmarkNode*> children;
            for (const BookmarkNode& child : (*node)->children) children.push_back(&child);
            stack.emplace_back((*node)->id, std::move(children));
        }
    }
    return result;
}

}  // namespace quendral
