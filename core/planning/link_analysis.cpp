/*
 * Works out, for each stored link between a reference item and a browser node, whether that node
 * can still be trusted as the item, and builds the tables the planner reads. Analyzer::run joins
 * each link to its desired item by id and to its node by browser id. It then trusts each node that
 * verify confirms. Only if some links fail does it index the tree's nodes by date added and try to
 * re-find each failing link's node. A node is trusted by at most one link. analyze copies each
 * link's resolved node and record into per-item tables, and the result holds pointers into the
 * link map, which must outlive it.
 */
#include "core/planning/link_analysis.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "core/planning/date_key.h"
#include "core/planning/text_order.h"
#include "core/support/text_key.h"

namespace quendral {
namespace {

using Handle = WorkingTree::Handle;

// Key for nodes whose date several records share: the date plus one text key covering title and
// URL together.
struct DateContentKey {
    double date;
    std::uint64_t content;  // the node's title (as stored), U+0000, its URL
    friend bool operator==(const DateContentKey&, const DateContentKey&) = default;
};

struct DateContentHash {
    std::size_t operator()(const DateContentKey& key) const {
        return std::hash<double>{}(key.date) * 31 + std::hash<std::uint64_t>{}(key.content);
    }
};

class Analyzer {
public:
    Analyzer(const WorkingTree& tree, const DesiredIndex& desired, std::array<Handle, 2> roots, bool local,
             LinkAnalysis& result)
        : tree_(tree), texts_(tree.texts()), desired_(desired), roots_(roots), local_(local), result_(result) {}

    void run(const TextMap<LinkRecord>& links) {
        readLinks(links);
        // With no links underRoots_ stays empty, and verifyAll then has nothing to look up.
        if (!result_.links.empty()) markUnderRoots();
        std::vector<std::uint32_t> failing = verifyAll();
        // When every link holds, the date indexes are never built and the record dates never
        // sorted.
        if (failing.empty()) return;
        indexDates();
        // Bookmarks are settled before folders and deeper items before shallower, with id order
        // kept otherwise: re-finding a folder looks at where its children's links were already
        // resolved.
        std::stable_sort(failing.begin(), failing.end(), [&](std::uint32_t a, std::uint32_t b) {
            bool aIsBookmark = link(a).record->chromeURL.has_value();
            bool bIsBookmark = link(b).record->chromeURL.has_value();
            if (aIsBookmark != bIsBookmark) return aIsBookmark;
            return depthOf(a) > depthOf(b);
        });
        for (std::uint32_t number : failing) settle(number);
    }

private:
    const LinkAnalysis::Link& link(std::uint32_t number) const { return result_.links[number]; }

    bool isRoot(Handle node) const { return node == roots_[0] || node == roots_[1]; }
    bool isUnderRoots(Handle node) const { return underRoots_[node]; }

    // One bit a node, not its top ancestor: the links come in id order, and
    // a million of them read these out of the tree's order.
    void markUnderRoots() {
        std::vector<Handle> tops = tree_.topAncestors();
        underRoots_.assign(tops.size(), false);
        for (Handle node = 0; node < tops.size(); ++node) underRoots_[node] = !isRoot(node) && isRoot(tops[node]);
    }

    int depthOf(std::uint32_t number) const {
        DesiredIndex::Index item = link(number).desired;
        // Links without a reference item sort as depth 0, after every deeper one.
        return item == DesiredIndex::none ? 0 : desired_.item(item).depth;
    }

    void readLinks(const TextMap<LinkRecord>& links) {
        // linkOf is indexed by reference item and reverse_ by browser handle; both start at
        // noLink.
        result_.linkOf.assign(desired_.size(), LinkAnalysis::noLink);
        reverse_.assign(tree_.handleCount(), LinkAnalysis::noLink);
        result_.links.reserve(links.size());
        // The map's nodes first, each one's id asked for as it is passed.
        for (const auto& [referenceID, record] : links) {
            __builtin_prefetch(referenceID.data());
            LinkAnalysis::Link entry;
            // Entries point into the map rather than copying it, so the map must outlive the
            // analysis.
            entry.referenceID = &referenceID;
            entry.record = &record;
            result_.links.push_back(entry);
        }
        // The links and the reference items both in the order of their ids'
        // canonical forms: each link finds its item by walking forward, over
        // the items' prefixes, reading an item's id only where they agree.
        // What the links and the items ahead will read is asked for first:
        // a link's id and record, then the handle its browser id names.
        const std::vector<DesiredIndex::Index>& items = desired_.inIDOrder();
        const std::vector<std::uint64_t>& prefixes = desired_.idPrefixesInOrder();
        constexpr std::size_t ahead = 8;
        const std::size_t count = result_.links.size();
        // cursor only moves forward over the items, so the join is a single pass, provided the
        // links arrive in the same canonical order as inIDOrder.
        std::size_t cursor = 0;
        std::string canonical;
        for (std::uint32_t number = 0; number < count; ++number) {
            if (number + 3 * ahead < count) {
                __builtin_prefetch(result_.links[number + 3 * ahead].referenceID->data());
                __builtin_prefetch(result_.links[number + 3 * ahead].record);
            }
            if (number + ahead < count) tree_.prefetchFind(result_.links[number + ahead].record->chromeID);
            if (cursor + 2 * ahead < items.size()) desired_.prefetchID(items[cursor + 2 * ahead], false);
            if (cursor + ahead < items.size()) desired_.prefetchID(items[cursor + ahead], true);
            LinkAnalysis::Link& entry = result_.links[number];
            const std::string& referenceID = *entry.referenceID;
            const LinkRecord& record = *entry.record;
            std::string_view key = referenceID;
            // Only non-ASCII ids are canonicalised, into a buffer reused across links; key then
            // views that buffer.
            if (!text::isASCII(key)) key = canonical = text::canonical(referenceID);
            std::uint64_t prefix = textPrefix(key);
            // Items are compared by their 64-bit prefix first, and by full id text only on a tie.
            while (cursor < items.size() &&
                   (prefixes[cursor] < prefix || (prefixes[cursor] == prefix && desired_.idText(items[cursor]) < key))) {
                ++cursor;
            }
            if (cursor < items.size() && prefixes[cursor] == prefix && desired_.idText(items[cursor]) == key) {
                entry.desired = items[cursor];
            }
            // A browser id that names no node leaves node as none; settle then counts the link as
            // missing if it has an item.
            entry.node = tree_.find(record.chromeID);
            // Every record's date, whatever its node, feeds the counts behind recordsWithDate.
            if (record.chromeDateAdded) recordDates_.push_back(dateKey(*record.chromeDateAdded));
        }
        // Each link entered by its item and by its node: writes out of order,
        // their places asked for ahead.
        for (std::uint32_t number = 0; number < count; ++number) {
            if (number + ahead < count) {
                const LinkAnalysis::Link& next = result_.links[number + ahead];
                if (next.desired != DesiredIndex::none) __builtin_prefetch(&result_.linkOf[next.desired], 1);
                if (next.node != WorkingTree::none) __builtin_prefetch(&reverse_[next.node], 1);
            }
            const LinkAnalysis::Link& entry = result_.links[number];
            // If two links reach the same item, the later one is what linkOf keeps.
            if (entry.desired != DesiredIndex::none) result_.linkOf[entry.desired] = number;
            // The links in this order are the browser id / reference id pairs:
            // when two name one node, the first keeps it.
            if (entry.node != WorkingTree::none && reverse_[entry.node] == LinkAnalysis::noLink) reverse_[entry.node] = number;
        }
        // resolved is kept per link and trusted per browser handle; nothing is resolved before
        // verifyAll.
        result_.resolved.assign(result_.links.size(), WorkingTree::none);
        result_.trusted.assign(tree_.handleCount(), false);
    }

    // How many records carry exactly this date. The dates are sorted at the
    // first count: most plans (a local profile whose links all hold) count none.
    int recordsWithDate(double date) const {
        if (!datesSorted_) {
            std::sort(recordDates_.begin(), recordDates_.end());
            datesSorted_ = true;
        }
        // Dates are compared as dateKey values, so two times with one key count as the same date.
        auto [first, last] = std::equal_range(recordDates_.begin(), recordDates_.end(), dateKey(date));
        return static_cast<int>(last - first);
    }

    void indexDates() {
        for (Handle root : roots_) {
            for (Handle node : tree_.descendants(root)) {
                std::optional<double> date = tree_.dateAdded(node);
                if (!date) continue;
                // Nodes whose date no record carries cannot be re-found, so they are not indexed.
                int records = recordsWithDate(*date);
                if (records == 0) continue;
                double key = dateKey(*date);
                // A date carried by one record puts every node with it, folder or bookmark, in
                // uniqueDate_, and refind filters them by kind. For shared dates, folders are
                // indexed by date alone and bookmarks by date, title and URL.
                if (records == 1) {
                    uniqueDate_[key].push_back(node);
                } else if (tree_.isFolder(node)) {
                    folderDate_[key].push_back(node);
                } else {
                    dateContent_[{key, texts_.pairKey(tree_.title(node), '\0', tree_.url(node))}].push_back(node);
                }
            }
        }
    }

    // Marks both sides: the link gets the node, and trusted bars that node from any later link.
    void resolve(std::uint32_t number, Handle node) {
        result_.resolved[number] = node;
        result_.trusted[node] = true;
        result_.trustedNodes.push_back(node);
    }

    std::vector<std::uint32_t> verifyAll() {
        std::vector<std::uint32_t> failing;
        for (std::uint32_t number = 0; number < result_.links.size(); ++number) {
            Handle node = link(number).node;
            // A node is accepted only when it lies below one of the roots, is not yet trusted by
            // an earlier link, and passes verify with the child check on.
            bool holds = node != WorkingTree::none && isUnderRoots(node) && !result_.trusted[node] &&
                         verify(number, true);
            if (holds) {
                resolve(number, node);
            } else {
                failing.push_back(number);
            }
        }
        return failing;
    }

    bool verify(std::uint32_t number, bool checkChildren) const {
        const LinkAnalysis::Link& entry = link(number);
        Handle node = entry.node;
        if (!tree_.contains(node)) return false;
        const LinkRecord& record = *entry.record;
        // A folder node must face a record without a URL, and a bookmark node one with a URL.
        if (tree_.isFolder(node) == record.chromeURL.has_value()) return false;
        std::optional<double> nodeDate = tree_.dateAdded(node);
        // Different dates fail at once. Matching dates settle it when the profile is local or only
        // one record has that date; for example, in a non-local plan where three records share the
        // date, the title or URL must also agree. With a date missing on either side, the texts
        // decide.
        if (record.chromeDateAdded && nodeDate) {
            if (dateKey(*record.chromeDateAdded) != dateKey(*nodeDate)) return false;
            if (local_ || recordsWithDate(*nodeDate) == 1) return true;
        }
        if (texts_.equals(tree_.title(node), record.chromeTitle)) return true;
        if (!tree_.isFolder(node)) return texts_.equalsOrAbsent(tree_.url(node), record.chromeURL);
        // A renamed folder can still hold if one of its browser children is linked to a child of
        // the folder's item and that link verifies on its own; this looks one level down only.
        if (!checkChildren || entry.desired == DesiredIndex::none) return false;
        bool found = false;
        tree_.forEachChild(node, [&](Handle child) {
            if (found) return;
            std::uint32_t reverse = reverse_[child];
            if (reverse == LinkAnalysis::noLink) return;
            DesiredIndex::Index item = link(reverse).desired;
            found = item != DesiredIndex::none && desired_.item(item).parent == entry.desired &&
                    link(reverse).node == child && verify(reverse, false);
        });
        return found;
    }

    template <typename Keep>
    static void keepCandidates(const std::vector<Handle>* list, Keep&& keep, std::vector<Handle>& into) {
        if (list == nullptr) return;
        for (Handle node : *list) {
            if (keep(node)) into.push_back(node);
        }
    }

    template <typename Map, typename Key>
    static const std::vector<Handle>* listAt(const Map& map, const Key& key) {
        auto found = map.find(key);
        return found == map.end() ? nullptr : &found->second;
    }

    // A date alone says little: another item made in the same millisecond
    // would be taken for the linked one, and removed when the reference item
    // is gone. The one node of the date must also still carry the record's
    // title or, for a bookmark, its URL.
    bool carriesRecordTexts(Handle node, const LinkRecord& record) const {
        if (texts_.equals(tree_.title(node), record.chromeTitle)) return true;
        return !tree_.isFolder(node) && texts_.equalsOrAbsent(tree_.url(node), record.chromeURL);
    }

    Handle refind(std::uint32_t number) {
        const LinkAnalysis::Link& entry = link(number);
        const LinkRecord& record = *entry.record;
        if (!record.chromeDateAdded) return WorkingTree::none;
        double date = dateKey(*record.chromeDateAdded);
        bool isBookmark = record.chromeURL.has_value();
        std::vector<Handle> candidates;
        // Example: when one record carries the date, every indexed node with that date and the
        // right kind is a candidate; two such nodes give two candidates, and nothing is re-found.
        bool byDateAlone = recordsWithDate(date) == 1;
        if (byDateAlone) {
            keepCandidates(
                listAt(uniqueDate_, date),
                [&](Handle node) { return tree_.contains(node) && tree_.isFolder(node) != isBookmark; }, candidates);
        } else if (isBookmark) {
            DateContentKey key{date, texts_.pairKey(texts_.id(record.chromeTitle), '\0', texts_.id(*record.chromeURL))};
            keepCandidates(listAt(dateContent_, key), [](Handle) { return true; }, candidates);
        } else if (entry.desired != DesiredIndex::none) {
            // Folders that already hold the re-found node of one of the folder's children.
            std::unordered_set<Handle> holders;
            for (DesiredIndex::Index child : desired_.children(entry.desired)) {
                std::uint32_t childLink = result_.linkOf[child];
                Handle found = childLink == LinkAnalysis::noLink ? WorkingTree::none : result_.resolved[childLink];
                // Only resolved children still listed in the tree count, and their parents are the
                // folders that qualify.
                if (tree_.contains(found) && tree_.isListed(found)) holders.insert(tree_.parent(found));
            }
            keepCandidates(listAt(folderDate_, date), [&](Handle node) { return holders.count(node) > 0; },
                           candidates);
        } else {
            keepCandidates(listAt(folderDate_, date),
                           [&](Handle node) { return texts_.equals(tree_.title(node), record.chromeTitle); },
                           candidates);
        }
        // Nodes already trusted by another link are dropped; exactly one candidate must remain, or
        // the link stays unresolved.
        std::erase_if(candidates, [&](Handle node) { return result_.trusted[node]; });
        if (candidates.size() != 1) return WorkingTree::none;
        if (byDateAlone && !carriesRecordTexts(candidates.front(), record)) return WorkingTree::none;
        return candidates.front();
    }

    void settle(std::uint32_t number) {
        Handle found = refind(number);
        if (found != WorkingTree::none) {
            resolve(number, found);
            return;
        }
        const LinkAnalysis::Link& entry = link(number);
        // Links without a reference item are counted neither as missing nor as distrusted.
        if (entry.desired == DesiredIndex::none) return;
        // A node that exists outside both roots counts as neither missing nor distrusted.
        if (entry.node == WorkingTree::none) {
            ++result_.missing;
        } else if (isUnderRoots(entry.node)) {
            ++result_.distrusted;
        }
    }

    const WorkingTree& tree_;
    TextTable& texts_;
    const DesiredIndex& desired_;
    std::array<Handle, 2> roots_;
    bool local_;
    LinkAnalysis& result_;
    std::vector<std::uint32_t> reverse_;  // by browser node: the first link naming it
    std::vector<bool> underRoots_;        // by browser node: below one of the two roots
    // Date keys of all records that have a date; mutable so the const verify can sort them on
    // first use.
    mutable std::vector<double> recordDates_;
    mutable bool datesSorted_ = false;
    // Date key to the nodes whose date exactly one record carries.
    std::unordered_map<double, std::vector<Handle>> uniqueDate_;
    // Folders whose date several records share, by date key.
    std::unordered_map<double, std::vector<Handle>> folderDate_;
    // Bookmarks whose date several records share, by date and content.
    std::unordered_map<DateContentKey, std::vector<Handle>, DateContentHash> dateContent_;
};

}  // namespace

LinkAnalysis LinkAnalysis::analyze(const WorkingTree& tree, const TextMap<LinkRecord>& links,
                                   const DesiredIndex& desired, std::array<Handle, 2> roots, bool local) {
    LinkAnalysis result;
    Analyzer(tree, desired, roots, local, result).run(links);
    // Filled per reference item once the analyzer has resolved every link it can; items with no
    // link keep none and nullptr.
    result.resolvedByItem.assign(desired.size(), WorkingTree::none);
    result.recordByItem.assign(desired.size(), nullptr);
    // In the links' order, the writes out of order asked for ahead.
    constexpr std::size_t ahead = 8;
    for (std::size_t number = 0; number < result.links.size(); ++number) {
        if (number + ahead < result.links.size()) {
            DesiredIndex::Index next = result.links[number + ahead].desired;
            if (next != DesiredIndex::none) {
                __builtin_prefetch(&result.resolvedByItem[next], 1);
                __builtin_prefetch(&result.recordByItem[next], 1);
            }
        }
        const Link& link = result.links[number];
        if (link.desired == DesiredIndex::none) continue;
        // Where links share an item, the later link's values end up here.
        result.resolvedByItem[link.desired] = result.resolved[number];
        result.recordByItem[link.desired] = link.record;
    }
    return result;
}

// Linear scan in link order: the first resolved link whose reference id is canonically equal gives
// the browser id of its node, and nullopt is returned otherwise.
std::optional<std::string> LinkAnalysis::resolvedID(const WorkingTree& tree, std::string_view referenceID) const {
    for (std::size_t number = 0; number < links.size(); ++number) {
        if (resolved[number] != WorkingTree::none && text::canonicallyEqual(*links[number].referenceID, referenceID)) {
            return tree.id(resolved[number]);
        }
    }
    return std::nullopt;
}

}  // namespace quendral
