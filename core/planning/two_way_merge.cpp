#include "core/planning/two_way_merge.h"

#include <algorithm>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/model/bookmark_walk.h"
#include "core/model/writer_marker.h"
#include "core/support/text_key.h"

namespace quendral {
namespace {

// Ids are numbered densely per tree so that the working state of a merge is
// held in vectors; canonically equal spellings share one number.
using Index = int;
constexpr Index none = -1;
constexpr Index barIndex = 0;
constexpr Index otherIndex = 1;
constexpr std::string_view targetPrefix = "t:";

bool isContainer(Index index) { return index == barIndex || index == otherIndex; }
std::size_t at(Index index) { return static_cast<std::size_t>(index); }

bool sameText(std::string_view a, std::string_view b) { return text::canonicallyEqual(a, b); }
bool sameURL(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    return a.has_value() == b.has_value() && (!a || sameText(*a, *b));
}

bool hasContent(const BookmarkNode& folder) {
    return std::any_of(folder.children.begin(), folder.children.end(),
                       [](const BookmarkNode& child) { return !WriterMarker::isEmptyMarkerFolder(child); });
}

std::unordered_set<std::string> canonicalSet(const TwoWayMerge::IDs& ids) {
    std::unordered_set<std::string> set;
    for (const std::string& id : ids) set.insert(text::canonical(id));
    return set;
}

// The ids of one tree by number, the two containers first.
class IDTable {
public:
    IDTable() {
        intern(TwoWayMerge::barKey);
        intern(TwoWayMerge::otherKey);
    }

    Index intern(std::string_view id) {
        auto [slot, added] = numbers_.try_emplace(text::canonical(id), static_cast<Index>(keys_.size()));
        if (added) keys_.push_back(&slot->first);
        return slot->second;
    }
    void reserve(std::size_t count) {
        numbers_.reserve(count);
        keys_.reserve(count);
    }
    Index find(std::string_view id) const {
        auto found = numbers_.find(text::canonical(id));
        return found == numbers_.end() ? none : found->second;
    }
    const std::string& key(Index index) const { return *keys_[at(index)]; }
    Index size() const { return static_cast<Index>(keys_.size()); }

private:
    std::unordered_map<std::string, Index> numbers_;
    std::vector<const std::string*> keys_;  // keys of a node-based map stay put
};

// One tree seen flat: items by number, child lists by parent, numbers in pre-order.
struct Side {
    // The node itself stays in the caller's tree for the whole merge.
    struct Item {
        const BookmarkNode* node = nullptr;
        Index parent = none;

        const std::string& id() const { return node->id; }
        const std::string& title() const { return node->title; }
        const std::optional<std::string>& url() const { return node->url; }
        const std::optional<double>& dateAdded() const { return node->dateAdded; }
        bool isFolder() const { return node->isFolder(); }
    };

    IDTable ids;
    std::vector<Item> items;  // no node: the number names no item of this tree
    std::vector<std::vector<Index>> children;
    std::vector<Index> order;
    std::optional<std::string> clash;  // the first id that reads as a container or as a target-only merged id

    const Item* item(Index index) const {
        if (index < 0 || at(index) >= items.size() || !items[at(index)].node) return nullptr;
        return &items[at(index)];
    }
    std::span<const Index> childList(Index index) const {
        if (index < 0 || at(index) >= children.size()) return {};
        return children[at(index)];
    }
    void grow() {
        items.resize(at(ids.size()));
        children.resize(at(ids.size()));
    }

    // A repeated id replaces the earlier item, as the tree's last word on it.
    void add(Index parent, const std::vector<const BookmarkNode*>& nodes, bool isReference) {
        struct Frame {
            Index parent;
            std::vector<std::pair<Index, const BookmarkNode*>> entries;
            std::size_t next = 0;
        };
        std::vector<Frame> stack;
        auto open = [&](Index folder, const std::vector<const BookmarkNode*>& list) {
            Frame frame{folder, {}};
            std::vector<Index> childIDs;
            for (const BookmarkNode* child : list) {
                Index index = ids.intern(child->id);
                bool reserved = isContainer(index) || (isReference && child->id.starts_with(targetPrefix));
                if (reserved && !clash) clash = child->id;
                frame.entries.emplace_back(index, child);
                childIDs.push_back(index);
            }
            grow();
            children[at(folder)] = std::move(childIDs);
            stack.push_back(std::move(frame));
        };
        open(parent, nodes);
        while (!stack.empty()) {
            Frame& frame = stack.back();
            if (frame.next == frame.entries.size()) {
                stack.pop_back();
                continue;
            }
            auto [index, node] = frame.entries[frame.next++];
            items[at(index)] = Item{node, frame.parent};
            order.push_back(index);
            if (!node->isFolder()) continue;
            std::vector<const BookmarkNode*> children;
            for (const BookmarkNode& child : node->children) children.push_back(&child);
            open(index, children);
        }
    }
};

std::size_t countNodes(const std::vector<const BookmarkNode*>& tops) {
    std::size_t count = 0;
    BookmarkWalk::trees(tops, [&](const BookmarkNode&) { ++count; });
    return count;
}

template <typename Keep>
Side makeSide(const ChromeBookmarks::Root& bar, const ChromeBookmarks::Root& other, bool isReference, Keep keepInOther) {
    Side side;
    std::vector<const BookmarkNode*> barItems;
    for (const BookmarkNode& child : bar.folder.children) barItems.push_back(&child);
    std::vector<const BookmarkNode*> otherItems;
    for (const BookmarkNode& child : other.folder.children) {
        if (keepInOther(child)) otherItems.push_back(&child);
    }
    // Room for the links' and the stored structure's ids of the reference too.
    side.ids.reserve(2 * (countNodes(barItems) + countNodes(otherItems)) + 2);
    side.add(barIndex, barItems, isReference);
    side.add(otherIndex, otherItems, isReference);
    return side;
}

// Content of an item as one injective key, for pairing by exact title and URL.
std::string contentKey(const Side::Item& item) {
    std::string title = text::canonical(item.title());
    std::string key = std::to_string(title.size()) + ':' + title;
    if (item.url()) key += '\x01' + text::canonical(*item.url());
    return key;
}

// Merged ids are numbers too: a reference item keeps its reference number,
// an item found only on the target is the reference table's size plus its
// target number, and the containers are 0 and 1 on every side.
class Merger {
public:
    Merger(Side reference, Side target, const TwoWayMerge::Links& links,
           const std::optional<TwoWayMerge::Structure>& structure)
        : reference_(std::move(reference)), target_(std::move(target)) {
        // Both maps iterate in plain text order of their canonical keys.
        for (const auto& [id, record] : links) links_.emplace_back(reference_.ids.intern(id), &record);
        std::vector<std::pair<Index, std::vector<Index>>> stored;
        if (structure) {
            for (const auto& [parent, ids] : *structure) {
                std::vector<Index> numbers;
                for (const std::string& id : ids) numbers.push_back(reference_.ids.intern(id));
                stored.emplace_back(reference_.ids.intern(parent), std::move(numbers));
            }
        }
        reference_.grow();
        referenceCount_ = reference_.ids.size();
        targetCount_ = target_.ids.size();
        const std::size_t references = at(referenceCount_);
        const std::size_t targets = at(targetCount_);
        linkFor_.assign(references, nullptr);
        for (const auto& [index, record] : links_) linkFor_[at(index)] = record;
        oldParent_.assign(references, none);
        storedChildren_.resize(references);
        hasStored_.assign(references, false);
        for (auto& [parent, numbers] : stored) {
            for (Index child : numbers) oldParent_[at(child)] = parent;
            hasStored_[at(parent)] = true;
            storedChildren_[at(parent)] = std::move(numbers);
        }
        referenceToTarget_.assign(references, none);
        targetToReference_.assign(targets, none);
        deletedInReference_.assign(targets, none);
        deletedRecord_.assign(targets, nullptr);
        confirmedDeletions_.assign(targets, false);
        const std::size_t merged = references + targets;
        mergedNodes_.assign(merged, Node{});
        dropped_.assign(merged, false);
        movedByTarget_.assign(merged, false);
        broughtBack_.assign(merged, false);
        flags_.assign(merged, 0);
        next_.assign(merged, none);
    }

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
    struct Node {
        const std::string* title = nullptr;
        const std::optional<std::string>* url = nullptr;
        Index parent = none;
        bool present = false;
        bool isFolder() const { return !url->has_value(); }
    };

    Side reference_;
    Side target_;
    Index referenceCount_ = 0;
    Index targetCount_ = 0;
    std::vector<std::pair<Index, const LinkRecord*>> links_;
    std::vector<const LinkRecord*> linkFor_;
    std::vector<Index> oldParent_;
    std::vector<std::vector<Index>> storedChildren_;
    std::vector<bool> hasStored_;

    std::vector<Index> referenceToTarget_;
    std::vector<Index> targetToReference_;
    std::vector<Index> deletedInReference_;  // target number -> the deleted reference number
    std::vector<const LinkRecord*> deletedRecord_;
    std::vector<bool> confirmedDeletions_;
    std::vector<Node> mergedNodes_;
    std::vector<bool> dropped_;
    std::vector<bool> movedByTarget_;
    std::vector<bool> broughtBack_;
    TextMap<std::string> adopted_;
    TwoWayMerge::IDs takenFromTarget_;
    int trustedLinks_ = 0;
    int lostLinks_ = 0;

    // Scratch space of childOrder.
    std::vector<unsigned char> flags_;
    std::vector<Index> next_;

    bool isTargetOnly(Index merged) const { return merged >= referenceCount_; }
    Index targetOnly(Index targetIndex) const { return referenceCount_ + targetIndex; }
    Node& node(Index merged) { return mergedNodes_[at(merged)]; }
    const Node& node(Index merged) const { return mergedNodes_[at(merged)]; }

    std::string outputID(Index merged) const {
        if (!isTargetOnly(merged)) return reference_.item(merged)->id();
        return std::string(targetPrefix) + target_.item(merged - referenceCount_)->id();
    }

    static bool datesDiffer(const Side::Item& item, const LinkRecord& record) {
        return item.dateAdded() && record.chromeDateAdded && *item.dateAdded() != *record.chromeDateAdded;
    }
    static bool sameKind(const Side::Item& item, const LinkRecord& record) {
        return item.isFolder() == !record.chromeURL.has_value();
    }

    bool isSameItem(Index targetIndex, const Side::Item& item, const LinkRecord& record) const {
        if (targetToReference_[at(targetIndex)] != none) return false;
        if (datesDiffer(item, record)) return false;
        return sameKind(item, record);
    }

    Index mergedID(Index targetIndex) const {
        if (isContainer(targetIndex)) return targetIndex;
        Index linked = targetToReference_[at(targetIndex)];
        return linked != none ? linked : targetOnly(targetIndex);
    }

    Index formerMergedID(Index targetIndex) const {
        Index deleted = deletedInReference_[at(targetIndex)];
        return deleted != none ? deleted : mergedID(targetIndex);
    }

    Index targetID(Index merged) const {
        if (isContainer(merged)) return merged;
        if (isTargetOnly(merged)) return merged - referenceCount_;
        return referenceToTarget_[at(merged)];
    }

    bool isPlaceableParent(Index merged) const {
        if (isContainer(merged)) return true;
        return node(merged).present && node(merged).isFolder() && !dropped_[at(merged)];
    }

    static bool referenceLeftAlone(const Side::Item& item, const LinkRecord& record) {
        if (!sameText(item.title(), record.safariTitle)) return false;
        return item.isFolder() || (record.safariURL && sameText(*item.url(), *record.safariURL));
    }

    void matchLinks() {
        for (const auto& [referenceIndex, record] : links_) {
            Index targetIndex = target_.ids.find(record->chromeID);
            const Side::Item* targetItem = target_.item(targetIndex);
            bool holds = targetItem && isSameItem(targetIndex, *targetItem, *record);
            const Side::Item* referenceItem = reference_.item(referenceIndex);
            if (referenceItem) {
                if (holds && targetItem->isFolder() == referenceItem->isFolder()) {
                    referenceToTarget_[at(referenceIndex)] = targetIndex;
                    targetToReference_[at(targetIndex)] = referenceIndex;
                    ++trustedLinks_;
                } else {
                    ++lostLinks_;
                }
            } else if (holds) {
                deletedInReference_[at(targetIndex)] = referenceIndex;
                deletedRecord_[at(targetIndex)] = record;
            }
        }
    }

    // A deletion in the reference stands when the target left the item alone.
    void confirmDeletions() {
        for (Index targetIndex = 0; targetIndex < targetCount_; ++targetIndex) {
            Index referenceIndex = deletedInReference_[at(targetIndex)];
            if (referenceIndex == none) continue;
            const Side::Item& item = *target_.item(targetIndex);
            const LinkRecord& record = *deletedRecord_[at(targetIndex)];
            if (!sameText(item.title(), record.chromeTitle)) continue;
            if (item.url() && !(record.chromeURL && sameText(*item.url(), *record.chromeURL))) continue;
            Index storedParent = oldParent_[at(referenceIndex)];
            if (storedParent != none && formerMergedID(item.parent) != storedParent) continue;
            confirmedDeletions_[at(targetIndex)] = true;
        }
    }

    // Unlinked reference children of one folder by content, in list order; a
    // cursor per content skips those taken already.
    struct Candidates {
        std::vector<Index> ids;
        std::size_t next = 0;
    };
    using CandidatesByContent = std::unordered_map<std::string, Candidates>;

    CandidatesByContent candidatesUnder(Index parent) const {
        CandidatesByContent byContent;
        if (isTargetOnly(parent)) return byContent;
        for (Index child : reference_.childList(parent)) {
            if (linkFor_[at(child)]) continue;
            if (const Side::Item* item = reference_.item(child)) byContent[contentKey(*item)].ids.push_back(child);
        }
        return byContent;
    }

    bool isPaired(Index targetIndex) const {
        return targetToReference_[at(targetIndex)] != none || confirmedDeletions_[at(targetIndex)];
    }

    void adoptByContent() {
        std::unordered_map<Index, CandidatesByContent> byParent;
        for (Index targetIndex : target_.order) {
            if (isPaired(targetIndex)) continue;
            const Side::Item& item = *target_.item(targetIndex);
            Index parent = mergedID(item.parent);
            if (isTargetOnly(parent)) continue;
            auto slot = byParent.find(parent);
            if (slot == byParent.end()) slot = byParent.emplace(parent, candidatesUnder(parent)).first;
            auto found = slot->second.find(contentKey(item));
            if (found == slot->second.end()) continue;
            Candidates& candidates = found->second;
            while (candidates.next < candidates.ids.size() &&
                   referenceToTarget_[at(candidates.ids[candidates.next])] != none) {
                ++candidates.next;
            }
            if (candidates.next == candidates.ids.size()) continue;
            Index referenceIndex = candidates.ids[candidates.next++];
            adopted_[reference_.item(referenceIndex)->id()] = item.id();
            referenceToTarget_[at(referenceIndex)] = targetIndex;
            targetToReference_[at(targetIndex)] = referenceIndex;
        }
    }

    // Whether the item a record named is gone from the target or is plainly
    // another item. A node still there, only claimed by another record, says
    // nothing about a deletion: dropping the reference item then would delete
    // what nobody deleted, in the reference and from there in every target.
    bool linkedItemIsGone(const LinkRecord& record, const Side::Item& referenceItem) const {
        const Side::Item* item = target_.item(target_.ids.find(record.chromeID));
        if (!item) return true;
        return datesDiffer(*item, record) || !sameKind(*item, record) || item->isFolder() != referenceItem.isFolder();
    }

    void mergeReferenceItems() {
        for (Index index : reference_.order) {
            const Side::Item& item = *reference_.item(index);
            Node merged{&item.title(), &item.url(), item.parent, true};
            const LinkRecord* record = linkFor_[at(index)];
            Index storedParent = oldParent_[at(index)];
            Index targetIndex = referenceToTarget_[at(index)];
            if (targetIndex != none) {
                const Side::Item& targetItem = *target_.item(targetIndex);
                if (record) takeEditsFromTarget(item, targetItem, *record, merged);
                Index targetParent = mergedID(targetItem.parent);
                if (storedParent != none && item.parent == storedParent && targetParent != storedParent) {
                    merged.parent = targetParent;
                    movedByTarget_[at(index)] = true;
                }
            } else if (record && referenceLeftAlone(item, *record) &&
                       (storedParent == none || storedParent == item.parent) && linkedItemIsGone(*record, item)) {
                dropped_[at(index)] = true;
            }
            node(index) = merged;
        }
    }

    // Title and URL move as a unit, and only when the target alone changed them.
    void takeEditsFromTarget(const Side::Item& item, const Side::Item& targetItem, const LinkRecord& record,
                             Node& merged) {
        bool targetChanged = !sameText(targetItem.title(), record.chromeTitle) ||
                             (!item.isFolder() && !sameURL(targetItem.url(), record.chromeURL));
        if (!targetChanged || !referenceLeftAlone(item, record)) return;
        merged.title = &targetItem.title();
        if (!item.isFolder()) merged.url = &targetItem.url();
        if (!sameText(*merged.title, item.title()) || !sameURL(*merged.url, item.url())) {
            takenFromTarget_.insert(item.id());
        }
    }

    void addTargetOnlyItems() {
        for (Index targetIndex : target_.order) {
            if (isPaired(targetIndex)) continue;
            const Side::Item& item = *target_.item(targetIndex);
            node(targetOnly(targetIndex)) = Node{&item.title(), &item.url(), mergedID(item.parent), true};
        }
    }

    std::string textOf(Index merged) const {
        if (!isTargetOnly(merged)) return reference_.ids.key(merged);
        return std::string(targetPrefix) + target_.ids.key(merged - referenceCount_);
    }

    // Plain text order of the merged ids, sorted beside their texts so that
    // comparing stays within one array.
    void sortByText(std::vector<Index>& ids) const {
        std::vector<std::pair<std::string, Index>> keyed;
        keyed.reserve(ids.size());
        for (Index id : ids) keyed.emplace_back(textOf(id), id);
        std::sort(keyed.begin(), keyed.end());
        for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = keyed[i].second;
    }

    // Repair until every kept node hangs under a folder that is kept. Well-formed
    // trees settle in a few passes; a node dropped again after it was brought
    // back can only come from repeated ids and would never settle, so the
    // merge gives up then, and the passes are bounded besides.
    bool repair() {
        std::vector<Index> ids;
        for (Index merged = 0; merged < static_cast<Index>(mergedNodes_.size()); ++merged) {
            if (node(merged).present) ids.push_back(merged);
        }
        sortByText(ids);
        const std::size_t revivable = static_cast<std::size_t>(
            std::count(confirmedDeletions_.begin(), confirmedDeletions_.end(), true));
        const std::size_t maxPasses = 2 * (ids.size() + revivable) + 2;
        for (std::size_t pass = 0;; ++pass) {
            if (pass == maxPasses) return false;
            std::vector<Index> added;
            std::optional<bool> changed = repairParents(ids, added);
            if (!changed) return false;
            if (breakCycles(ids)) changed = true;
            if (!*changed) return true;
            if (!added.empty()) {
                ids.insert(ids.end(), added.begin(), added.end());
                sortByText(ids);
            }
        }
    }

    // One walk of the four rules; none when a node would be dropped again.
    std::optional<bool> repairParents(const std::vector<Index>& ids, std::vector<Index>& added) {
        bool changed = false;
        for (Index id : ids) {
            if (dropped_[at(id)]) continue;
            const Index parent = node(id).parent;
            if (isPlaceableParent(parent)) continue;
            changed = true;
            if (dropped_[at(parent)] && node(parent).present && !isTargetOnly(parent)) {
                dropped_[at(parent)] = false;
                broughtBack_[at(parent)] = true;
            } else if (bringBackDeletedFolder(parent)) {
                added.push_back(parent);
            } else if (movedByTarget_[at(id)] && reference_.item(id)) {
                node(id).parent = reference_.item(id)->parent;
                movedByTarget_[at(id)] = false;
            } else {
                if (broughtBack_[at(id)]) return std::nullopt;
                dropped_[at(id)] = true;
            }
        }
        return changed;
    }

    // A folder the reference deleted comes back when the target put something new in it.
    bool bringBackDeletedFolder(Index parent) {
        if (!isTargetOnly(parent)) return false;
        Index targetIndex = parent - referenceCount_;
        if (!confirmedDeletions_[at(targetIndex)]) return false;
        const Side::Item& item = *target_.item(targetIndex);
        confirmedDeletions_[at(targetIndex)] = false;
        node(parent) = Node{&item.title(), &item.url(), mergedID(item.parent), true};
        return true;
    }

    // Parents that loop come from moves on both sides; the target's moves in
    // the loop give way. Walks remember where each id led, so a pass stays
    // linear in the number of nodes.
    bool breakCycles(const std::vector<Index>& ids) {
        enum Seen : unsigned char { unseen, walking, reachesTop, loopsForGood };
        std::vector<unsigned char> seen(mergedNodes_.size(), unseen);
        std::vector<std::size_t> place(mergedNodes_.size());
        std::vector<Index> walk;
        bool changed = false;
        for (Index start : ids) {
            if (dropped_[at(start)] || seen[at(start)] != unseen) continue;
            walk.clear();
            Index current = start;
            unsigned char outcome = unseen;
            while (outcome == unseen) {
                if (isContainer(current) || !node(current).present) {
                    outcome = reachesTop;
                } else if (seen[at(current)] == unseen) {
                    seen[at(current)] = walking;
                    place[at(current)] = walk.size();
                    walk.push_back(current);
                    current = node(current).parent;
                } else if (seen[at(current)] != walking) {
                    outcome = seen[at(current)];
                } else if (restoreReferenceParents(walk, place[at(current)])) {
                    changed = true;
                    break;
                } else {
                    outcome = loopsForGood;
                }
            }
            // After a repair the walk is stale: its ids are walked afresh later.
            for (Index id : walk) seen[at(id)] = outcome;
        }
        return changed;
    }

    bool restoreReferenceParents(const std::vector<Index>& walk, std::size_t from) {
        bool changed = false;
        for (std::size_t i = from; i < walk.size(); ++i) {
            Index id = walk[i];
            const Side::Item* item = reference_.item(id);
            if (!movedByTarget_[at(id)] || !item) continue;
            node(id).parent = item->parent;
            movedByTarget_[at(id)] = false;
            changed = true;
        }
        return changed;
    }

    bool isMember(Index folder, Index id) const {
        return node(id).present && node(id).parent == folder && !dropped_[at(id)];
    }

    enum Flag : unsigned char { inReference = 1, inTarget = 2, inStored = 4, taken = 8 };

    std::vector<Index> referenceList(Index folder) {
        std::vector<Index> list;
        if (isTargetOnly(folder)) return list;
        for (Index id : reference_.childList(folder)) {
            if (!isMember(folder, id) || (flags_[at(id)] & inReference)) continue;
            flags_[at(id)] |= inReference;
            list.push_back(id);
        }
        return list;
    }

    std::vector<Index> targetList(Index folder) {
        std::vector<Index> list;
        Index targetFolder = targetID(folder);
        if (targetFolder == none) return list;
        for (Index child : target_.childList(targetFolder)) {
            Index id = mergedID(child);
            if (!isMember(folder, id) || (flags_[at(id)] & inTarget)) continue;
            flags_[at(id)] |= inTarget;
            list.push_back(id);
        }
        return list;
    }

    // The target's order counts only when the target alone reordered, judged
    // on the items all three lists share.
    bool onlyTargetReordered(Index folder, const std::vector<Index>& referenceOrder,
                             const std::vector<Index>& targetOrder) {
        if (isTargetOnly(folder) || !hasStored_[at(folder)]) return false;
        const std::vector<Index>& stored = storedChildren_[at(folder)];
        for (Index id : stored) flags_[at(id)] |= inStored;
        constexpr unsigned char inAll = inReference | inTarget | inStored;
        auto shared = [&](const std::vector<Index>& list) {
            std::vector<Index> kept;
            for (Index id : list) {
                if ((flags_[at(id)] & inAll) != inAll || (flags_[at(id)] & taken)) continue;
                flags_[at(id)] |= taken;
                kept.push_back(id);
            }
            for (Index id : kept) flags_[at(id)] &= static_cast<unsigned char>(~taken);
            return kept;
        };
        std::vector<Index> storedShared = shared(stored);
        bool result = shared(targetOrder) != storedShared && shared(referenceOrder) == storedShared;
        for (Index id : stored) flags_[at(id)] &= static_cast<unsigned char>(~inStored);
        return result;
    }

    std::vector<Index> childOrder(Index folder, std::vector<Index> members) {
        std::vector<Index> referenceOrder = referenceList(folder);
        std::vector<Index> targetOrder = targetList(folder);
        bool targetFirst = isTargetOnly(folder) || onlyTargetReordered(folder, referenceOrder, targetOrder);
        for (Index id : referenceOrder) flags_[at(id)] = 0;
        for (Index id : targetOrder) flags_[at(id)] = 0;
        const std::vector<Index>& base = targetFirst ? targetOrder : referenceOrder;
        const std::vector<Index>& second = targetFirst ? referenceOrder : targetOrder;

        // A list linked through next_: each id sits in one folder only.
        Index head = none;
        Index tail = none;
        for (Index id : base) {
            (tail == none ? head : next_[at(tail)]) = id;
            next_[at(id)] = none;
            tail = id;
            flags_[at(id)] = taken;
        }
        Index previous = none;
        for (Index id : second) {
            if (!(flags_[at(id)] & taken)) {
                flags_[at(id)] = taken;
                Index& link = previous == none ? head : next_[at(previous)];
                next_[at(id)] = link;
                link = id;
            }
            previous = id;
        }
        std::vector<Index> ordered;
        for (Index id = head; id != none; id = next_[at(id)]) ordered.push_back(id);
        std::erase_if(members, [&](Index id) { return flags_[at(id)] & taken; });
        sortByText(members);
        ordered.insert(ordered.end(), members.begin(), members.end());
        for (Index id : ordered) flags_[at(id)] = 0;
        return ordered;
    }

    // Builds the nodes under one container: folders are opened parents first,
    // then each node is moved into its parent from the last one back.
    std::vector<BookmarkNode> build(Index container, std::vector<std::vector<Index>>& childrenOf, std::size_t& placed) {
        constexpr std::size_t atTop = static_cast<std::size_t>(-1);
        struct Entry {
            Index id;
            BookmarkNode node;
            std::size_t parent;
        };
        std::vector<Entry> entries;
        auto open = [&](Index folder, std::size_t index) {
            for (Index id : childOrder(folder, std::move(childrenOf[at(folder)]))) {
                const Node& merged = node(id);
                entries.push_back(Entry{id, BookmarkNode(outputID(id), *merged.title, *merged.url, {}, std::nullopt), index});
            }
        };
        open(container, atTop);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].node.isFolder()) open(entries[i].id, i);
        }
        placed += entries.size();
        std::vector<BookmarkNode> tops;
        for (std::size_t i = entries.size(); i-- > 0;) {
            Entry& entry = entries[i];
            std::reverse(entry.node.children.begin(), entry.node.children.end());
            auto& siblings = entry.parent == atTop ? tops : entries[entry.parent].node.children;
            siblings.push_back(std::move(entry.node));
        }
        std::reverse(tops.begin(), tops.end());
        return tops;
    }

    TwoWayMerge assemble(const BookmarkNode& referenceBar) {
        std::vector<std::vector<Index>> childrenOf(mergedNodes_.size());
        std::size_t kept = 0;
        for (Index id = 0; id < static_cast<Index>(mergedNodes_.size()); ++id) {
            if (!node(id).present || dropped_[at(id)]) continue;
            childrenOf[at(node(id).parent)].push_back(id);
            ++kept;
        }
        std::size_t placed = 0;
        TwoWayMerge merge;
        merge.desired.favoritesBar = BookmarkNode(referenceBar.id, referenceBar.title, std::nullopt,
                                                  build(barIndex, childrenOf, placed), std::nullopt);
        merge.desired.bookmarksMenu = std::nullopt;
        merge.desired.rootItems = build(otherIndex, childrenOf, placed);
        // Whatever is not under a container hangs in a loop of parents.
        if (placed != kept) throw TwoWayMergeError::unplaceableItems();
        for (Index id = referenceCount_; id < static_cast<Index>(mergedNodes_.size()); ++id) {
            if (!node(id).present || dropped_[at(id)]) continue;
            merge.fromTarget[outputID(id)] = target_.item(id - referenceCount_)->id();
        }
        merge.adopted = std::move(adopted_);
        merge.takenFromTarget = std::move(takenFromTarget_);
        merge.trustedLinks = trustedLinks_;
        merge.lostLinks = lostLinks_;
        return merge;
    }
};

}  // namespace

namespace {

const ChromeBookmarks::Root& rootOf(const ChromeBookmarks& tree, ChromeFolderType type, bool isReference) {
    const ChromeBookmarks::Root* root = tree.root(type);
    if (root) return *root;
    throw isReference ? TwoWayMergeError::missingReferenceFolder(type) : TwoWayMergeError::missingTargetFolder(type);
}

}  // namespace

TwoWayMerge TwoWayMerge::merge(const ChromeBookmarks& reference, const ChromeBookmarks& target, const Links& links,
                               const std::optional<Structure>& structure, const IDs& untouchable) {
    const ChromeBookmarks::Root& referenceBar = rootOf(reference, ChromeFolderType::bookmarksBar, true);
    const ChromeBookmarks::Root& referenceOther = rootOf(reference, ChromeFolderType::other, true);
    const ChromeBookmarks::Root& targetBar = rootOf(target, ChromeFolderType::bookmarksBar, false);
    const ChromeBookmarks::Root& targetOther = rootOf(target, ChromeFolderType::other, false);

    Side referenceSide = makeSide(referenceBar, referenceOther, true,
                                  [](const BookmarkNode& node) { return !WriterMarker::isEmptyMarkerFolder(node); });
    if (referenceSide.clash) throw TwoWayMergeError::reservedReferenceIdentifier(*referenceSide.clash);
    std::unordered_set<std::string> hidden = canonicalSet(untouchable);
    Side targetSide = makeSide(targetBar, targetOther, false, [&](const BookmarkNode& node) {
        return !hidden.contains(text::canonical(node.id));
    });
    if (targetSide.clash) throw TwoWayMergeError::reservedTargetIdentifier(*targetSide.clash);
    return Merger(std::move(referenceSide), std::move(targetSide), links, structure).run(referenceBar.folder);
}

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
