#include "core/running/apply_phase.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/bridge/batch_limits.h"
#include "core/planning/two_way_merge.h"
#include "core/support/decimal_integer.h"
#include "core/support/uuid.h"

namespace quendral {
namespace {

using IDSet = ApplyPhase::IDSet;

// The largest id that reads as a number; 0 when none does.
std::int64_t largestNumericID(const TreeIndex& index) {
    std::optional<std::int64_t> largest;
    for (const auto& [id, node] : index.nodes) {
        if (auto number = decimalInteger(id); number && (!largest || *number > *largest)) largest = number;
    }
    return largest.value_or(0);
}

std::vector<std::string> sortedList(const IDSet& set) {
    return std::vector<std::string>(set.begin(), set.end());
}

}  // namespace

ApplyPhase::ApplyPhase(const SyncRunner& runner, SyncState& state, Inputs inputs)
    : runner_(runner), state_(state), in_(std::move(inputs)), plan_(*in_.plan) {}

SyncResult ApplyPhase::write(SyncState::Profile profile, ChromeProfileClient& client) {
    // What the batches and their replies look up; a run with nothing to write needs none of it.
    pending_ = plan_.indexPending();
    // A reply's entries for each operation at most: sized once, never rehashed.
    created_.reserve(plan_.pendingCreations.size());
    written_.reserve(plan_.operations.size());
    reverseLinks_.reserve(plan_.links.size());
    for (const auto& [referenceID, node] : plan_.links) {
        if (!node.isCreated()) reverseLinks_.insert_or_assign(node.value, referenceID);
    }
    lastKnownID_ = largestNumericID(*in_.startIndex);
    // Written in place: every save writes the state with this entry in it.
    profile_ = &state_.profiles.insert_or_assign(in_.profileID, std::move(profile)).first->second;
    std::vector<std::vector<ChromeOperation>> batches = ChromeOperations::batches(plan_.operations, runner_.batchLimits);
    for (std::size_t i = 0; i < batches.size(); ++i) sendBatch(batches[i], i + 1 == batches.size(), client);
    runner_.maintainWriterMarker(in_.markers, in_.watchedRoot, client);
    TreeIndex fresh(client.getTree());

    TextMap<LinkRecord> links =
        SyncRunner::makeLinkRecords(plan_, created_, written_, sent_, *in_.startIndex, fresh, in_.desired);
    IDSet approved;
    for (const std::string& id : in_.approved) {
        if (fresh.contains(id)) approved.insert(id);
    }
    save(finalProfile(std::move(links), sortedList(in_.rejected), sortedList(approved)));

    SyncSummary summary = plan_.summary;
    summary.removed = removedAfterSkips(fresh);
    return SyncResult{SyncOutcome::applied(summary), in_.unsyncable, static_cast<int>(skipped_.size()),
                      plan_.chromeOnlyCopies};
}

SyncResult ApplyPhase::finishUpToDate(const std::vector<std::string>& storedRejected, ChromeProfileClient& client) {
    runner_.maintainWriterMarker(in_.markers, in_.watchedRoot, client);
    TextMap<LinkRecord> links =
        SyncRunner::makeLinkRecords(plan_, {}, {}, {}, *in_.startIndex, *in_.startIndex, in_.desired);
    save(finalProfile(std::move(links), storedRejected, {}));
    return SyncResult{SyncOutcome::upToDate(), in_.unsyncable, 0, plan_.chromeOnlyCopies};
}

void ApplyPhase::sendBatch(const std::vector<ChromeOperation>& batch, bool last, ChromeProfileClient& client) {
    // Recorded before it leaves: should the run stop before the reply is
    // saved, the next run asks the browser what became of this request.
    profile_->inFlight = inFlightRecord(batch);
    std::string requestID = profile_->inFlight->requestID;
    // The first record goes with the whole profile being written; from then
    // on the state file is written only where it changes.
    if (saved_) {
        saveChange({}, true);
    } else {
        saved_ = runner_.saveState(state_);
    }

    ApplyResult reply = client.apply(batch, SyncRunner::parentRefs(batch, created_), requestID);

    // What ran is stored before the reply is judged, so a failure loses nothing.
    // It reaches the disk with the next batch's record, synced before that
    // batch leaves; the last reply, or one that ends the run, is synced now.
    bool ranAll = !reply.failure && reply.completed >= static_cast<int>(batch.size());
    saveChange(fold(reply, batch), last || !ranAll);
    SyncRunner::expectAllRan(reply, batch.size());
}

InFlightApply ApplyPhase::inFlightRecord(const std::vector<ChromeOperation>& batch) const {
    InFlightApply record;
    record.requestID = makeUUID();
    record.lastKnownID = lastKnownID_;
    for (std::size_t i = 0; i < batch.size(); ++i) {
        const auto* create = batch[i].as<ChromeOperation::Create>();
        if (!create) continue;
        auto found = pending_.find(create->ref);
        if (found == pending_.end()) continue;
        PendingCreation creation = *found->second;
        // A parent an earlier batch made is a node the recovery can look in.
        if (creation.parent.isCreated()) {
            if (auto parent = created_.find(creation.parent.value); parent != created_.end()) {
                creation.parent = ChromeNodeRef::existing(parent->second);
            }
        }
        record.pending.insert_or_assign(create->ref, std::move(creation));
        record.positions.insert_or_assign(create->ref, static_cast<std::int64_t>(i));
    }
    return record;
}

std::vector<ApplyPhase::Touched> ApplyPhase::fold(const ApplyResult& reply, const std::vector<ChromeOperation>& batch) {
    std::vector<Touched> touched;
    profile_->inFlight.reset();
    for (const auto& [ref, id] : reply.created) {
        created_.insert_or_assign(ref, id);
        if (auto number = decimalInteger(id)) lastKnownID_ = std::max(lastKnownID_, *number);
    }
    for (const auto& [id, node] : reply.written) written_.insert_or_assign(id, node);
    skipped_.insert(skipped_.end(), reply.skipped.begin(), reply.skipped.end());

    for (const auto& [ref, id] : reply.created) {
        auto creation = pending_.find(ref);
        if (creation == pending_.end()) continue;
        const PendingCreation& pending = *creation->second;
        auto written = reply.written.find(id);
        const WrittenNode* wrote = written == reply.written.end() ? nullptr : &written->second;
        auto link = profile_->links.insert_or_assign(pending.safariID,
                                                     SyncRunner::createdLinkRecord(pending, id, wrote, *in_.startIndex));
        touched.push_back({pending.safariID, &link.first->second});
    }

    std::size_t ran = std::min(batch.size(), static_cast<std::size_t>(std::max(reply.completed, 0)));
    std::unordered_set<std::string> skipped(reply.skipped.begin(), reply.skipped.end());
    std::unordered_set<std::string, CanonicalHash, CanonicalEqual> removed;
    for (std::size_t i = 0; i < ran; ++i) {
        if (const auto* remove = batch[i].as<ChromeOperation::Remove>()) {
            // A folder the browser kept for content it did not expect keeps its link.
            if (skipped.count(remove->id) > 0) continue;
            removed.insert(remove->id);
            removed.insert(remove->expected.begin(), remove->expected.end());
        } else if (const auto* update = batch[i].as<ChromeOperation::Update>()) {
            sent_.insert_or_assign(update->id, SyncRunner::SentField{update->title.has_value(), update->url.has_value()});
            auto referenceID = reverseLinks_.find(update->id);
            if (referenceID == reverseLinks_.end()) continue;
            auto item = in_.desired.find(referenceID->second);
            if (item == in_.desired.end()) continue;
            auto link = profile_->links.insert_or_assign(
                referenceID->second, SyncRunner::existingLinkRecord(update->id, item->second.title, item->second.url,
                                                                    written_, sent_, *in_.startIndex));
            touched.push_back({referenceID->second, &link.first->second});
        }
    }
    if (!removed.empty()) {
        std::erase_if(profile_->links, [&](const auto& entry) {
            bool gone = removed.count(entry.second.chromeID) > 0;
            if (gone) touched.push_back({entry.first, nullptr});
            return gone;
        });
    }
    noteRefusedURLs(reply, batch, ran);
    profile_->rejectedURLs = sortedList(in_.rejected);
    return touched;
}

void ApplyPhase::noteRefusedURLs(const ApplyResult& reply, const std::vector<ChromeOperation>& batch,
                                 std::size_t ran) {
    auto refuse = [&](const std::optional<std::string>& url) {
        if (url && !url->empty()) in_.rejected.insert(*url);
    };
    std::unordered_map<std::string, std::string> createdBy;
    for (const auto& [ref, id] : reply.created) createdBy.insert_or_assign(id, ref);
    // Stored with an empty URL: the browser took the item but not its address.
    for (const auto& [id, node] : reply.written) {
        if (!node.url || !node.url->empty()) continue;
        std::optional<std::string> url;
        if (auto ref = createdBy.find(id); ref != createdBy.end()) {
            if (auto creation = pending_.find(ref->second); creation != pending_.end()) url = creation->second->safariURL;
        }
        if (!url) url = desiredURL(id);
        refuse(url);
    }
    // Stopped on the address: the operation after the last that ran is the one.
    bool refusedURL = reply.failure && reply.failure->find("Invalid URL") != std::string::npos;
    if (!refusedURL || reply.completed < 0 || ran >= batch.size()) return;
    const ChromeOperation& refused = batch[ran];
    if (const auto* create = refused.as<ChromeOperation::Create>(); create && create->url) {
        if (auto creation = pending_.find(create->ref); creation != pending_.end()) refuse(creation->second->safariURL);
    } else if (const auto* update = refused.as<ChromeOperation::Update>(); update && update->url) {
        refuse(desiredURL(update->id));
    }
}

std::optional<std::string> ApplyPhase::desiredURL(const std::string& browserID) const {
    auto referenceID = reverseLinks_.find(browserID);
    if (referenceID == reverseLinks_.end()) return std::nullopt;
    auto item = in_.desired.find(referenceID->second);
    if (item == in_.desired.end() || !item->second.url) return std::nullopt;
    return std::string(*item->second.url);
}

int ApplyPhase::removedAfterSkips(const TreeIndex& fresh) const {
    std::unordered_map<std::string, const ChromeOperation::Remove*> firstRemoval;
    for (const ChromeOperation& operation : plan_.operations) {
        if (const auto* remove = operation.as<ChromeOperation::Remove>()) firstRemoval.try_emplace(remove->id, remove);
    }
    int removed = plan_.summary.removed;
    for (const std::string& id : skipped_) {
        auto found = firstRemoval.find(id);
        if (found == firstRemoval.end()) continue;
        // The folder stayed, and so did what it was expected to hold.
        removed -= 1;
        for (const std::string& below : found->second->expected) {
            if (fresh.contains(below)) removed -= 1;
        }
    }
    return removed;
}

SyncState::Profile ApplyPhase::finalProfile(TextMap<LinkRecord> links, std::vector<std::string> rejectedURLs,
                                            std::vector<std::string> approvedRemovals) const {
    SyncState::Profile profile;
    if (!in_.reference.isSafari()) {
        IDSet linked;
        for (const auto& [referenceID, link] : links) linked.insert(linked.end(), referenceID);
        profile.structure = TwoWayMerge::structure(*in_.desiredTree, linked);
    }
    profile.links = std::move(links);
    profile.targets = in_.current;
    profile.pendingAdoption = false;
    profile.rejectedURLs = std::move(rejectedURLs);
    profile.approvedRemovals = std::move(approvedRemovals);
    profile.parkedLinks = in_.parked;
    profile.inherited = false;
    profile.lastSync = in_.now;
    profile.reference = in_.reference.rawValue();
    profile.twoWay = in_.twoWay;
    return profile;
}

void ApplyPhase::save(SyncState::Profile profile) {
    state_.profiles.insert_or_assign(in_.profileID, std::move(profile));
    runner_.saveState(state_);
}

void ApplyPhase::saveChange(const std::vector<Touched>& touched, bool synced) {
    SyncStateJournal::Change change(in_.profileID, profile_->inFlight, profile_->rejectedURLs);
    // In key order, each link once with its last change, which is what the
    // profile holds: a record an earlier change points at may since have been removed.
    std::vector<const Touched*> order;
    order.reserve(touched.size());
    for (const Touched& link : touched) order.push_back(&link);
    CanonicalLess less;
    std::stable_sort(order.begin(), order.end(),
                     [&](const Touched* a, const Touched* b) { return less(a->referenceID, b->referenceID); });
    change.links.reserve(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i + 1 < order.size() && !less(order[i]->referenceID, order[i + 1]->referenceID)) continue;
        change.links.emplace_back(order[i]->referenceID, order[i]->record);
    }
    runner_.saveStateChange(*saved_, state_, change, synced);
}

}  // namespace quendral
