// What an interrupted batch did, worked out at the next run from the result
// the browser kept and the tree as it stands, so that its items are linked
// rather than made a second time.

#include <limits>
#include <unordered_set>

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

// The node the browser may have made for `creation` without reporting it: a
// new, unclaimed child of its parent with exactly what was sent.
std::optional<std::string> unreportedNode(const PendingCreation& creation, const TextMap<std::string>& found,
                                          const IDSet& claimed, std::int64_t lastKnownID, const TreeIndex& index) {
    std::string parentID = creation.parent.value;
    if (creation.parent.isCreated()) {
        auto resolved = found.find(creation.parent.value);
        if (resolved == found.end()) return std::nullopt;
        parentID = resolved->second;
    }
    const TreeIndex::Node* parent = index.find(parentID);
    if (!parent) return std::nullopt;
    for (const std::string& childID : parent->children) {
        const TreeIndex::Node* child = index.find(childID);
        if (!child || claimed.count(childID) > 0 || !isNewer(childID, lastKnownID)) continue;
        if (!text::canonicallyEqual(child->title, creation.sentTitle)) continue;
        bool sameURL = child->url && creation.sentURL && text::canonicallyEqual(*child->url, *creation.sentURL);
        bool emptyFolder = !child->url && !creation.sentURL && child->children.empty();
        if (sameURL || emptyFolder) return childID;
    }
    return std::nullopt;
}

}  // namespace

TextMap<LinkRecord> SyncRunner::recoverInFlight(const TextMap<PendingCreation>& pending,
                                                const TextMap<std::int64_t>& positions, std::int64_t lastKnownID,
                                                const std::optional<ApplyResult>& result, const TreeIndex& index,
                                                const TextMap<LinkRecord>& links) {
    // Without a result the batch's items are ordinary browser items to the
    // next plan, which adopts them.
    if (!result) return {};

    TextMap<std::string> found;
    for (const auto& [ref, id] : result->created) {
        if (index.contains(id)) found.insert_or_assign(ref, id);
    }
    IDSet claimed;
    for (const auto& [referenceID, link] : links) {
        const TreeIndex::Node* node = index.find(link.chromeID);
        if (node && node->dateAgrees(link.chromeDateAdded)) claimed.insert(link.chromeID);
    }
    for (const auto& [ref, id] : found) claimed.insert(id);

    // The operation after the last reported one may have run all the same.
    std::string ref;
    const PendingCreation* next =
        result->failure ? nullptr : firstUnreported(pending, positions, result->completed, ref);
    if (next && found.count(ref) == 0) {
        if (auto id = unreportedNode(*next, found, claimed, lastKnownID, index)) found.insert_or_assign(ref, *id);
    }

    IDSet createdIDs;
    for (const auto& [createdRef, id] : found) createdIDs.insert(id);

    TextMap<LinkRecord> records;
    for (const auto& [referenceID, link] : links) {
        if (createdIDs.count(link.chromeID) > 0) continue;
        auto written = result->written.find(link.chromeID);
        if (written == result->written.end()) continue;
        LinkRecord refreshed = link;
        refreshed.chromeTitle = written->second.title;
        refreshed.chromeURL = written->second.url;
        refreshed.shareEqualTexts();
        records.insert_or_assign(referenceID, std::move(refreshed));
    }
    for (const auto& [createdRef, id] : found) {
        auto creation = pending.find(createdRef);
        if (creation == pending.end()) continue;
        auto written = result->written.find(id);
        const WrittenNode* wrote = written == result->written.end() ? nullptr : &written->second;
        records.insert_or_assign(creation->second.safariID, createdLinkRecord(creation->second, id, wrote, index));
    }
    return records;
}

}  // namespace quendral
