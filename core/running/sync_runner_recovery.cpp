// What an interrupted batch did, worked out at the next run from the result
// the browser kept, or from the tree alone when it kept none, so that its
// items are linked rather than made a second time.

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/running/sync_runner.h"
#include "core/support/decimal_integer.h"

namespace quendral {
namespace {

using IDSet = std::unordered_set<std::string, CanonicalHash, CanonicalEqual>;

// Made after the batch was sent: a larger number than any known then. A
// browser with ids that are no numbers gives no order, so any counts, unless
// nothing was known at all.
bool isNewer(const std::string& id, std::int64_t lastKnownID) {
    if (auto number = decimalInteger(id)) return *number > lastKnownID;
    return lastKnownID != std::numeric_limits<std::int64_t>::max();
}

const PendingCreation* firstUnreported(const TextMap<PendingCreation>& pending,
                                       const TextMap<std::int64_t>& positions, int completed, std::string& ref) {
    for (const auto& [candidate, position] : positions) {
        if (position != completed) continue;
        auto found = pending.find(candidate);
        if (found == pending.end()) continue;
        ref = candidate;
        return &found->second;
    }
    return nullptr;
}

// The folder `creation` was made in, as far as it is known.
const TreeIndex::Node* parentOf(const PendingCreation& creation, const TextMap<std::string>& found,
                                const TreeIndex& index) {
    if (!creation.parent.isCreated()) return index.find(creation.parent.value);
    auto resolved = found.find(creation.parent.value);
    return resolved == found.end() ? nullptr : index.find(resolved->second);
}

// A new, unclaimed node with exactly the title and URL that were sent; a
// folder has no URL.
bool holdsWhatWasSent(const std::string& id, const TreeIndex::Node& node, const PendingCreation& creation,
                      const IDSet& claimed, std::int64_t lastKnownID) {
    if (claimed.count(id) > 0 || !isNewer(id, lastKnownID)) return false;
    if (!text::canonicallyEqual(node.title, creation.sentTitle)) return false;
    if (node.url && creation.sentURL) return text::canonicallyEqual(*node.url, *creation.sentURL);
    return !node.url && !creation.sentURL;
}

// The node the browser may have made for `creation` without reporting it: the
// first child of its parent that holds what was sent, and, as the result
// says the batch went no further, no content of its own.
std::optional<std::string> unreportedNode(const PendingCreation& creation, const TextMap<std::string>& found,
                                          const IDSet& claimed, std::int64_t lastKnownID, const TreeIndex& index) {
    const TreeIndex::Node* parent = parentOf(creation, found, index);
    if (!parent) return std::nullopt;
    for (const std::string& childID : parent->children) {
        const TreeIndex::Node* child = index.find(childID);
        if (!child || !holdsWhatWasSent(childID, *child, creation, claimed, lastKnownID)) continue;
        if (child->url || child->children.empty()) return childID;
    }
    return std::nullopt;
}

// The client references of the creations in the order they were sent; one
// without a position comes last.
std::vector<std::pair<std::int64_t, const std::string*>> inBatchOrder(const TextMap<PendingCreation>& pending,
                                                                      const TextMap<std::int64_t>& positions) {
    std::vector<std::pair<std::int64_t, const std::string*>> order;
    for (const auto& [ref, creation] : pending) {
        auto position = positions.find(ref);
        order.emplace_back(position == positions.end() ? std::numeric_limits<std::int64_t>::max() : position->second,
                           &ref);
    }
    std::sort(order.begin(), order.end(),
              [](const auto& a, const auto& b) { return a.first != b.first ? a.first < b.first : *a.second < *b.second; });
    return order;
}

// Without a result, every creation of the batch is looked for, in the order
// they were sent, so that a folder found gives the place of what was made in
// it. Only a single candidate is taken: of two alike, which one the batch
// made is unknown, and the next plan adopts either.
TextMap<std::string> madeByTheBatch(const TextMap<PendingCreation>& pending, const TextMap<std::int64_t>& positions,
                                    std::int64_t lastKnownID, const TreeIndex& index, IDSet& claimed) {
    // A folder may hold far more than a batch makes: its new children are
    // picked out once.
    std::unordered_map<const TreeIndex::Node*, std::vector<std::pair<std::string, const TreeIndex::Node*>>> newChildren;
    auto newChildrenOf = [&](const TreeIndex::Node* parent) -> const auto& {
        auto [entry, added] = newChildren.try_emplace(parent);
        if (added) {
            for (const std::string& childID : parent->children) {
                const TreeIndex::Node* child = index.find(childID);
                if (child && isNewer(childID, lastKnownID)) entry->second.emplace_back(childID, child);
            }
        }
        return entry->second;
    };

    TextMap<std::string> found;
    for (const auto& [position, ref] : inBatchOrder(pending, positions)) {
        const PendingCreation& creation = pending.at(*ref);
        const TreeIndex::Node* parent = parentOf(creation, found, index);
        if (!parent) continue;
        std::optional<std::string> match;
        bool ambiguous = false;
        for (const auto& [childID, child] : newChildrenOf(parent)) {
            if (!holdsWhatWasSent(childID, *child, creation, claimed, lastKnownID)) continue;
            ambiguous = ambiguous || match.has_value();
            match = childID;
        }
        if (!match || ambiguous) continue;
        claimed.insert(*match);
        found.insert_or_assign(*ref, *match);
    }
    return found;
}

}  // namespace

TextMap<LinkRecord> SyncRunner::recoverInFlight(const TextMap<PendingCreation>& pending,
                                                const TextMap<std::int64_t>& positions, std::int64_t lastKnownID,
                                                const std::optional<ApplyResult>& result, const TreeIndex& index,
                                                const TextMap<LinkRecord>& links) {
    IDSet claimed;
    for (const auto& [referenceID, link] : links) {
        const TreeIndex::Node* node = index.find(link.chromeID);
        if (node && node->dateAgrees(link.chromeDateAdded)) claimed.insert(link.chromeID);
    }

    // A browser that restarted since keeps no result, though the batch may
    // have run in part or whole: the tree has to tell.
    TextMap<std::string> found;
    if (!result) {
        found = madeByTheBatch(pending, positions, lastKnownID, index, claimed);
    } else {
        for (const auto& [ref, id] : result->created) {
            if (index.contains(id)) found.insert_or_assign(ref, id);
        }
        for (const auto& [ref, id] : found) claimed.insert(id);

        // The operation after the last reported one may have run all the same.
        std::string ref;
        const PendingCreation* next =
            result->failure ? nullptr : firstUnreported(pending, positions, result->completed, ref);
        if (next && found.count(ref) == 0) {
            if (auto id = unreportedNode(*next, found, claimed, lastKnownID, index)) found.insert_or_assign(ref, *id);
        }
    }

    IDSet createdIDs;
    for (const auto& [createdRef, id] : found) createdIDs.insert(id);

    auto writtenFor = [&](const std::string& id) -> const WrittenNode* {
        if (!result) return nullptr;
        auto written = result->written.find(id);
        return written == result->written.end() ? nullptr : &written->second;
    };

    TextMap<LinkRecord> records;
    for (const auto& [referenceID, link] : links) {
        if (createdIDs.count(link.chromeID) > 0) continue;
        const WrittenNode* written = writtenFor(link.chromeID);
        if (!written) continue;
        LinkRecord refreshed = link;
        refreshed.chromeTitle = written->title;
        refreshed.chromeURL = written->url;
        refreshed.shareEqualTexts();
        records.insert_or_assign(referenceID, std::move(refreshed));
    }
    for (const auto& [createdRef, id] : found) {
        auto creation = pending.find(createdRef);
        if (creation == pending.end()) continue;
        records.insert_or_assign(creation->second.safariID,
                                 createdLinkRecord(creation->second, id, writtenFor(id), index));
    }
    return records;
}

}  // namespace quendral
